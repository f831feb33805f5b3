#include "subset/SubrRenumbering.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/Diagnostics.h"
#include "memory/Memory.h"
#include "subset/CharStringCodec.h"
#include "subset/FontLoader.h"
#include "subset/Run.h"

namespace {

// Entries 0 to 3 keep their numbers: interpreters reach them by number
// (flex through 0 to 2; hint replacement falls back to Subr 3 where the
// interpreter does not replace hints). Entry 3 is always kept, as the plain
// subset keeps it; 0 to 2 when something reaches them, else they are emptied
// positions as in the plain subset.
constexpr int ConventionalSubrs = 4;
constexpr int HintFallbackSubr = 3;

const char* DoubtText(SubrNumberDoubt doubt) {
    switch (doubt) {
        case SubrNumberDoubt::NoLiteral:
            return "callsubr without a number right before it";
        case SubrNumberDoubt::PopNotHintReplacement:
            return "callsubr on a value taken back from an othersubr other than hint replacement";
        case SubrNumberDoubt::HintValueNotCalled:
            return "a hint-replacement number not called right after";
        case SubrNumberDoubt::CallerNumberNotLiteral:
            return "a subroutine that hands on its caller's number, called without a literal for it";
    }
    return "?";
}

// A charstring of the font, decoded, with the subroutine numbers found in it.
struct Decoded {
    DecodedCharString CharString;
    bool Complete = false;   // decoded to its end (no number or escape cut short)
    SubrNumberLiterals Literals;
};

// One Subrs array of the font.
struct ArrayWork {
    SubrEntry* Table = nullptr;
    int16_t* Count = nullptr;
    std::string Label;
    std::vector<Decoded> Entries;
    std::vector<bool> HandsOn;
    std::vector<bool> Keep;
};

class Renumbering {
  public:
    explicit Renumbering(Font& font) : F(font) {}
    SubrRenumberingResult Run();

  private:
    bool Fail(std::string reason) {
        if (Reason.empty()) Reason = std::move(reason);
        return false;
    }
    void DecodeArrays();
    bool FindInGlyphs();
    bool Close();
    bool Keep(size_t array, int number);
    void Number();
    bool Recode(Decoded& d, const std::string& where, std::vector<uint8_t>& bytes, bool& changed);
    bool Rebuild();

    std::string SubrWhere(size_t array, int index) const {
        return Arrays[array].Label + " entry " + std::to_string(index);
    }

    Font& F;
    std::vector<ArrayWork> Arrays;                 // the array read last first, then the earlier one
    std::vector<bool> HandsOn;                     // the entry of either array hands on its caller's number
    std::vector<bool> HandsOnInOne;                // ... in one array but not in the other
    std::vector<std::pair<int, Decoded>> Glyphs;   // the kept glyphs, by table index
    std::vector<std::pair<size_t, int>> Work;      // entries kept but not yet looked into
    std::vector<int32_t> NewNumber;
    std::string Reason;
};

void Renumbering::DecodeArrays() {
    auto add = [&](SubrEntry* table, int16_t* count, const char* label) {
        ArrayWork& a = Arrays.emplace_back();
        a.Table = table;
        a.Count = count;
        a.Label = label;
    };
    if (F.SubrsHeaderSeen && F.SubrTable != nullptr) add(F.SubrTable, &F.SubrCount, "Subrs");
    if (F.FirstSubrsHeaderSeen && F.FirstSubrTable != nullptr) add(F.FirstSubrTable, &F.FirstSubrCount, "first Subrs");
    size_t longest = 0;
    for (ArrayWork& a : Arrays) {
        size_t n = static_cast<size_t>(std::max<int16_t>(*a.Count, 0));
        longest = std::max(longest, n);
        a.Entries.resize(n);
        a.HandsOn.assign(n, false);
        a.Keep.assign(n, false);
        // Only the entries kept are held decoded (Keep decodes them); here
        // each passes through one scratch list.
        DecodedCharString scratch;
        for (size_t i = 0; i < n; ++i) {
            const SubrEntry& e = a.Table[i];
            DecodeCharString(e.Data, static_cast<size_t>(std::max<int16_t>(e.Length, 0)), F.LenIV, scratch);
            a.HandsOn[i] = HandsOnCallerNumber(scratch);
        }
    }
    HandsOn.assign(longest, false);
    HandsOnInOne.assign(longest, false);
    for (size_t i = 0; i < longest; ++i) {
        bool any = false;
        bool all = true;
        for (const ArrayWork& a : Arrays) {
            bool h = i < a.HandsOn.size() && a.HandsOn[i];
            any = any || h;
            all = all && h;
        }
        HandsOn[i] = any;
        HandsOnInOne[i] = any && !all;
    }
}

bool Renumbering::Keep(size_t array, int number) {
    ArrayWork& a = Arrays[array];
    if (number < 0 || number >= *a.Count) return false;
    if (!a.Keep[static_cast<size_t>(number)]) {
        a.Keep[static_cast<size_t>(number)] = true;
        const SubrEntry& e = a.Table[number];
        Decoded& d = a.Entries[static_cast<size_t>(number)];
        size_t length = static_cast<size_t>(std::max<int16_t>(e.Length, 0));
        d.Complete = DecodeCharString(e.Data, length, F.LenIV, d.CharString).Status == CharStringDecodeStatus::Ok;
        Work.emplace_back(array, number);
    }
    return true;
}

// The numbers the kept glyphs call: a glyph's callsubr reaches the entry of
// that number in each array.
bool Renumbering::FindInGlyphs() {
    for (int i = 0; i < F.GlyphCount; ++i) {
        const CharStringEntry& glyph = F.CharStringTable[i];
        if (!glyph.Used) continue;
        Decoded d;
        size_t length = static_cast<size_t>(std::max<int16_t>(glyph.Length, 0));
        d.Complete = DecodeCharString(glyph.Data, length, F.LenIV, d.CharString).Status == CharStringDecodeStatus::Ok;
        d.Literals = FindSubrNumberLiterals(d.CharString, HandsOn);
        std::string where = std::string("glyph ") + glyph.Name;
        if (!d.Literals.Undecided.empty()) return Fail(where + ": " + DoubtText(d.Literals.Undecided[0].Doubt));
        if (d.Literals.HandsOnCallerNumber) return Fail(where + ": callsubr on a number it was not given");
        for (size_t p : d.Literals.Positions) {
            int32_t n = d.CharString.Tokens[p].Value;
            if (n >= 0 && static_cast<size_t>(n) < HandsOnInOne.size() && HandsOnInOne[static_cast<size_t>(n)])
                return Fail(where + ": calls entry " + std::to_string(n) +
                            ", which hands on its caller's number in one Subrs array only");
            for (size_t a = 0; a < Arrays.size(); ++a) {
                if (!Keep(a, n)) {
                    return Fail(where + ": subroutine number " + std::to_string(n) + " is past the end of the " +
                                Arrays[a].Label + " array");
                }
            }
        }
        Glyphs.emplace_back(i, std::move(d));
    }
    return true;
}

// Everything the kept entries call, within their own array, and the entries
// the walk marked or the conventions keep.
bool Renumbering::Close() {
    for (size_t a = 0; a < Arrays.size(); ++a) {
        int count = *Arrays[a].Count;
        for (int i = 0; i < count; ++i)
            if (i == HintFallbackSubr || Arrays[a].Table[i].Used) Keep(a, i);
    }
    while (!Work.empty()) {
        auto [a, index] = Work.back();
        Work.pop_back();
        ArrayWork& array = Arrays[a];
        Decoded& d = array.Entries[static_cast<size_t>(index)];
        d.Literals = FindSubrNumberLiterals(d.CharString, array.HandsOn);
        std::string where = SubrWhere(a, index);
        if (!d.Literals.Undecided.empty()) return Fail(where + ": " + DoubtText(d.Literals.Undecided[0].Doubt));
        for (size_t p : d.Literals.Positions) {
            int32_t n = d.CharString.Tokens[p].Value;
            if (!Keep(a, n)) {
                return Fail(where + ": subroutine number " + std::to_string(n) + " is past the end of the " +
                            array.Label + " array");
            }
        }
    }
    return true;
}

// New numbers in the old order after the conventional ones; one numbering
// for both arrays, since a glyph's number stands for the entry of each.
void Renumbering::Number() {
    size_t longest = HandsOn.size();
    NewNumber.assign(longest, SubrNotRenumberable);
    int32_t next = 0;
    for (size_t old = 0; old < longest; ++old) {
        bool kept = false;
        for (const ArrayWork& a : Arrays) kept = kept || (old < a.Keep.size() && a.Keep[old]);
        if (old < ConventionalSubrs) {
            next = static_cast<int32_t>(old) + 1;
            if (kept) NewNumber[old] = static_cast<int32_t>(old);
        } else if (kept) {
            NewNumber[old] = next++;
        }
    }
}

// The stored bytes of a charstring with its numbers rewritten; changed is
// false (and bytes left empty) when no number changes.
bool Renumbering::Recode(Decoded& d, const std::string& where, std::vector<uint8_t>& bytes, bool& changed) {
    DecodedCharString out;
    SubrRenumberResult r = RenumberSubrNumbers(d.CharString, d.Literals.Positions, NewNumber, out);
    if (r.Status != SubrRenumberStatus::Ok) {
        return Fail(where + ": subroutine number " + std::to_string(r.Number) + " has no new number");
    }
    changed = r.Changed;
    if (!changed) return true;
    if (!d.Complete) return Fail(where + ": charstring cut short");
    bytes = EncodeCharString(out, F.LenIV);
    // Numbers only get smaller and each is written in its shortest form: a
    // charstring never grows. Checked all the same, for the 16-bit length.
    if (bytes.size() > 32767) return Fail(where + ": re-encoded charstring too long");
    return true;
}

unsigned char* CopyBody(Arena& arena, const std::vector<uint8_t>& bytes, const char* label) {
    auto* data = static_cast<unsigned char*>(arena.fAllocNamed(bytes.size() + 1, label));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    data[bytes.size()] = 0;
    return data;
}

// Every rewritten body is made before the font changes, so that a failure
// leaves the font as it was.
bool Renumbering::Rebuild() {
    std::vector<std::pair<int, std::vector<uint8_t>>> glyphBodies;
    for (auto& [index, d] : Glyphs) {
        std::vector<uint8_t> bytes;
        bool changed = false;
        if (!Recode(d, std::string("glyph ") + F.CharStringTable[index].Name, bytes, changed)) return false;
        if (changed) glyphBodies.emplace_back(index, std::move(bytes));
    }
    struct NewArray {
        std::vector<SubrEntry> Entries;
        std::vector<std::vector<uint8_t>> Bodies;   // rewritten ones
        std::vector<bool> Rewritten;
    };
    std::vector<NewArray> arrays(Arrays.size());
    for (size_t a = 0; a < Arrays.size(); ++a) {
        ArrayWork& array = Arrays[a];
        // Nothing kept: one emptied position, as the plain subset writes.
        int length = array.Keep.empty() ? 0 : 1;
        for (size_t old = 0; old < array.Keep.size(); ++old)
            if (array.Keep[old]) length = NewNumber[old] + 1;
        NewArray& n = arrays[a];
        n.Entries.assign(static_cast<size_t>(length), SubrEntry{nullptr, 0, 0});
        n.Bodies.resize(static_cast<size_t>(length));
        n.Rewritten.assign(static_cast<size_t>(length), false);
        for (size_t old = 0; old < array.Keep.size(); ++old) {
            if (!array.Keep[old]) continue;
            size_t at = static_cast<size_t>(NewNumber[old]);
            bool changed = false;
            if (!Recode(array.Entries[old], SubrWhere(a, static_cast<int>(old)), n.Bodies[at], changed)) return false;
            n.Entries[at] = array.Table[old];
            n.Entries[at].Used = 1;
            n.Rewritten[at] = changed;
        }
    }
    // From here on nothing fails.
    for (auto& [index, bytes] : glyphBodies) {
        CharStringEntry& glyph = F.CharStringTable[index];
        glyph.Data = CopyBody(F.R.RunArena, bytes, "CharString");
        glyph.Length = static_cast<int16_t>(bytes.size());
    }
    for (size_t a = 0; a < Arrays.size(); ++a) {
        NewArray& n = arrays[a];
        size_t length = n.Entries.size();
        auto* table = static_cast<SubrEntry*>(
            F.R.RunArena.fAllocNamed(sizeof(SubrEntry) * std::max<size_t>(length, 1), "Subr array"));
        for (size_t i = 0; i < length; ++i) {
            table[i] = n.Entries[i];
            if (n.Rewritten[i]) {
                table[i].Data = CopyBody(F.R.RunArena, n.Bodies[i], "Subrs");
                table[i].Length = static_cast<int16_t>(n.Bodies[i].size());
            }
        }
        // Positions between kept entries (an entry one array keeps and the
        // other does not) stay unused; compaction fills them.
        if (Arrays[a].Table == F.SubrTable) {
            F.SubrTable = table;
        } else {
            F.FirstSubrTable = table;
        }
        *Arrays[a].Count = static_cast<int16_t>(length);
    }
    return true;
}

SubrRenumberingResult Renumbering::Run() {
    DecodeArrays();
    if (Arrays.empty()) return {true, ""};
    if (FindInGlyphs() && Close()) {
        Number();
        if (Rebuild()) return {true, ""};
    }
    return {false, Reason};
}

// ---------------------------------------------------------------------------
// Encoding entries.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
    return c == '/' || c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')' || c == '<' || c == '>' ||
           c == '%';
}

// PostScript tokens of a line, roughly: names with their slash, braces apart.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        if (line[i] == '{' || line[i] == '}') {
            ++i;
        } else {
            ++i;   // a slash belongs to its name
            while (i < line.size() && !IsSpace(line[i]) && !IsDelimiter(line[i])) ++i;
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool IsCode(std::string_view t) {
    if (t.empty() || t.size() > 3) return false;
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

// "0 1 255 {1 index exch /.notdef put} for": every code .notdef first.
bool IsNotdefFill(const std::vector<std::string_view>& t, size_t from) {
    static constexpr std::string_view fill[] = {"0",    "1",        "255", "{", "1",  "index",
                                                "exch", "/.notdef", "put", "}", "for"};
    if (t.size() - from != std::size(fill)) return false;
    for (size_t i = 0; i < std::size(fill); ++i)
        if (t[from + i] != fill[i]) return false;
    return true;
}

}   // namespace

SubrRenumberingResult RenumberSubrs(Font& font) { return Renumbering(font).Run(); }

long DropEncodingEntriesOfUnkeptGlyphs(Font& F) {
    std::unordered_set<std::string_view> kept;
    for (int i = 0; i < F.GlyphCount; ++i)
        if (F.CharStringTable[i].Used) kept.insert(F.CharStringTable[i].Name);
    long dropped = 0;
    bool inEncoding = false;
    bool filled = false;
    bool codeKept[256] = {};
    for (int i = 0; i < F.LineCount; ++i) {
        std::string_view line(F.LinePool[i], static_cast<size_t>(F.LinePoolLength[i]));
        // The Encoding is part of the clear text.
        if (line.find("eexec") != std::string_view::npos) break;
        std::vector<std::string_view> t = Tokens(line);
        if (!inEncoding) {
            if (t.size() >= 3 && t[0] == "/Encoding" && t[2] == "array") {
                inEncoding = true;
                filled = t.size() > 3 && IsNotdefFill(t, 3);
            }
            continue;
        }
        if (!t.empty() && IsNotdefFill(t, 0)) {
            filled = true;
            continue;
        }
        // A line of entries only: "dup N /name put", once or more.
        bool entries = !t.empty() && t.size() % 4 == 0;
        for (size_t k = 0; entries && k < t.size(); k += 4)
            entries =
                t[k] == "dup" && IsCode(t[k + 1]) && t[k + 2].size() > 1 && t[k + 2][0] == '/' && t[k + 3] == "put";
        if (!entries) {
            if (!t.empty()) inEncoding = false;
            continue;
        }
        if (!filled) continue;
        std::string rewritten;
        bool changed = false;
        for (size_t k = 0; k < t.size(); k += 4) {
            int code = std::stoi(std::string(t[k + 1]));
            // An entry after a kept one of the same code overrides it: it
            // stays, so that the code keeps what it showed.
            bool keep = kept.count(t[k + 2]) != 0 || codeKept[code];
            if (kept.count(t[k + 2]) != 0) codeKept[code] = true;
            if (!keep) {
                changed = true;
                continue;
            }
            rewritten += rewritten.empty() ? "" : " ";
            rewritten += "dup ";
            rewritten += t[k + 1];
            rewritten += t[k + 2];
            rewritten += " put";
        }
        if (!changed) continue;
        long before = F.LinePoolLength[i];
        if (rewritten.empty()) {
            F.LinePoolLength[i] = 0;
        } else {
            rewritten += '\n';
            char* copy = static_cast<char*>(F.R.RunArena.fAllocNamed(rewritten.size() + 1, "output buffer line"));
            std::memcpy(copy, rewritten.c_str(), rewritten.size() + 1);
            F.LinePool[i] = copy;
            F.LinePoolLength[i] = static_cast<int>(rewritten.size());
        }
        dropped += before - F.LinePoolLength[i];
    }
    return dropped;
}

void RenumberKeptSubrs(Font& font, const std::string& fontName, SubsetOutcome& outcome) {
    SubrRenumberingResult r = RenumberSubrs(font);
    outcome.SubrsRenumbered = r.Renumbered;
    if (!r.Renumbered) {
        outcome.SubrsNotRenumbered = r.Reason;
        font.R.Diag.Message("? Glyphcut: Subrs of '%s' not renumbered: %s\n", fontName.c_str(), r.Reason.c_str());
        return;
    }
    DropEncodingEntriesOfUnkeptGlyphs(font);
}
