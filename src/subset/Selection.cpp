#include "subset/Selection.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/Diagnostics.h"
#include "subset/BodyKeeping.h"
#include "subset/CharStringWalker.h"
#include "subset/FontLoader.h"
#include "subset/ListedNames.h"
#include "subset/Run.h"

namespace {

// Unused positions take the body of position 3 (or, in an array too short to
// have one, the smallest valid subroutine); the array ends after its last
// used position and never grows beyond its declared length.
// Position 3 is the plain return of the usual fonts, a few bytes. A long
// body there, repeated in each of up to 32766 unused positions, would make
// the written font thousands of times the size of the input: past
// LendLimit bytes (and longer than the smallest valid subroutine) that
// smallest subroutine serves instead.
constexpr int LendLimit = 64;

void CompactArray(const Font& F, SubrEntry* table, int16_t& count, int& usedCount) {
    int declared = count;
    int last = 0;
    SubrEntry* minimal = nullptr;
    bool lendThird = declared > 3 && (table[3].Length <= LendLimit || table[3].Length <= F.MinimalBodyLength());
    for (int i = 0; i < declared; ++i) {
        SubrEntry& e = table[i];
        if (e.Used) {
            last = i;
            ++usedCount;
        } else if (lendThird) {
            e.Data = table[3].Data;
            e.Length = table[3].Length;
        } else {
            if (minimal == nullptr) {
                F.GiveMinimalBody(&e);
                minimal = &e;
            } else {
                e.Data = minimal->Data;
                e.Length = minimal->Length;
            }
        }
    }
    int kept = last + 1;
    if (kept > declared) kept = declared;
    count = static_cast<int16_t>(kept);
}

}   // namespace

namespace {

// Finds every pattern of a set in one pass over a text (Aho-Corasick): the
// time is linear in the text and the patterns together.
class PatternSet {
  public:
    explicit PatternSet(const std::vector<std::string>& patterns) : Found(patterns.size(), false) {
        NewNode();
        for (size_t i = 0; i < patterns.size(); ++i) {
            int node = 0;
            for (unsigned char c : patterns[i]) {
                int child = Child(node, c);
                if (child < 0) {
                    child = NewNode();
                    Goto[Key(node, c)] = child;
                    Children[static_cast<size_t>(node)].push_back({c, child});
                }
                node = child;
            }
            PatternNode.push_back(node);
            Ends[static_cast<size_t>(node)] = true;
        }
        // Failure links breadth first: a node's links are known before its
        // children's.
        std::vector<int> queue;
        for (const auto& [c, child] : Children[0]) queue.push_back(child);
        for (size_t head = 0; head < queue.size(); ++head) {
            int node = queue[head];
            for (const auto& [c, child] : Children[static_cast<size_t>(node)]) {
                int f = Fail[static_cast<size_t>(node)];
                int next = Child(f, c);
                while (next < 0 && f != 0) {
                    f = Fail[static_cast<size_t>(f)];
                    next = Child(f, c);
                }
                int link = next >= 0 && next != child ? next : 0;
                Fail[static_cast<size_t>(child)] = link;
                Output[static_cast<size_t>(child)] =
                    Ends[static_cast<size_t>(link)] ? link : Output[static_cast<size_t>(link)];
                queue.push_back(child);
            }
        }
    }

    void Scan(const char* text) {
        std::vector<bool> seen(Ends.size(), false);
        int node = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
            int next = Child(node, *p);
            while (next < 0 && node != 0) {
                node = Fail[static_cast<size_t>(node)];
                next = Child(node, *p);
            }
            node = next < 0 ? 0 : next;
            // Each node that ends patterns is reported once; the chain
            // behind a reported node has been reported with it.
            for (int t = Ends[static_cast<size_t>(node)] ? node : Output[static_cast<size_t>(node)];
                 t > 0 && !seen[static_cast<size_t>(t)]; t = Output[static_cast<size_t>(t)]) {
                seen[static_cast<size_t>(t)] = true;
            }
        }
        for (size_t i = 0; i < PatternNode.size(); ++i) Found[i] = seen[static_cast<size_t>(PatternNode[i])];
    }

    std::vector<bool> Found;   // per pattern, after Scan

  private:
    static uint64_t Key(int node, unsigned char c) { return (static_cast<uint64_t>(node) << 8) | c; }

    int Child(int node, unsigned char c) const {
        auto it = Goto.find(Key(node, c));
        return it == Goto.end() ? -1 : it->second;
    }

    int NewNode() {
        Fail.push_back(0);
        Output.push_back(-1);
        Ends.push_back(false);
        Children.emplace_back();
        return static_cast<int>(Fail.size()) - 1;
    }

    std::unordered_map<uint64_t, int> Goto;
    std::vector<std::vector<std::pair<unsigned char, int>>> Children;
    std::vector<int> Fail;
    std::vector<int> Output;   // the nearest node on the failure chain that ends patterns
    std::vector<bool> Ends;
    std::vector<int> PatternNode;
};

// What one pass over the font's glyph names finds out from the table of
// names.
struct ListedChoice {
    std::vector<unsigned char> Walked;    // per glyph: walked as chosen or as /.notdef
    std::vector<int> FirstGlyph;          // per slot: the first glyph of the name, -1 for none
    std::vector<unsigned char> Present;   // per slot: a listed name the font has
    size_t PresentCount = 0;

    void NotePresent(const BodyKeeping& names, size_t slot) {
        if (slot == BodyKeeping::NoSlot || !names.IsListed(slot) || Present[slot] != 0) return;
        Present[slot] = 1;
        ++PresentCount;
    }
};

// Which glyphs of the font the list names: glyph "/name" is chosen when
// "/name/" occurs in the list. For a name without a further slash that is
// when the name stands between two slashes; names holding slashes are found
// in one pass over the list. A listed name is in the font when a glyph has
// it, or when it is part of a chosen glyph's name that holds slashes.
// bodiesKept: the font kept the bodies that names allow, and only those; a
// glyph without a body is then neither listed, nor .notdef, nor one of
// StandardEncoding, and holds no slash.
ListedChoice ChooseListed(const Font& F, const BodyKeeping& names, bool bodiesKept, const char* list) {
    ListedChoice c;
    c.Walked.assign(static_cast<size_t>(F.GlyphCount), 0);
    c.FirstGlyph.assign(names.SlotCount(), -1);
    c.Present.assign(names.SlotCount(), 0);
    std::vector<std::string> patterns;
    std::vector<int> patternGlyph;
    const int glyphCount = F.GlyphCount;
    const CharStringEntry* const glyphs = F.CharStringTable;
    unsigned char* const walked = c.Walked.data();
    for (int i = 0; i < glyphCount; ++i) {
        const CharStringEntry& glyph = glyphs[i];
        if (bodiesKept && glyph.Data == nullptr) continue;
        const char* name = glyph.Name;
        const char* bare = name[0] != 0 ? name + 1 : name;
        size_t n = std::strlen(bare);
        size_t slot = names.Find(bare, n);
        if (slot != BodyKeeping::NoSlot && c.FirstGlyph[slot] < 0) c.FirstGlyph[slot] = i;
        if (name[0] == '/') {
            if (slot != BodyKeeping::NoSlot) {
                // A name of the table holds no slash.
                if (names.IsListed(slot)) {
                    walked[i] = 1;
                    c.NotePresent(names, slot);
                } else if (slot == names.NotdefSlot()) {
                    walked[i] = 1;
                }
                continue;
            }
            if (n == 0) {
                if (names.ListsEmptyName()) walked[i] = 1;
                continue;
            }
            if (std::memchr(bare, '/', n) == nullptr) continue;
        }
        patterns.push_back(std::string(name) + "/");
        patternGlyph.push_back(i);
    }
    if (!patterns.empty()) {
        PatternSet set(patterns);
        set.Scan(list);
        for (size_t k = 0; k < patterns.size(); ++k) {
            if (!set.Found[k]) continue;
            int i = patternGlyph[k];
            c.Walked[static_cast<size_t>(i)] = 1;
            const char* name = F.CharStringTable[i].Name;
            if (name[0] != '/') continue;
            for (const char* p = name + 1;;) {
                const char* slash = std::strchr(p, '/');
                size_t n = slash == nullptr ? std::strlen(p) : static_cast<size_t>(slash - p);
                c.NotePresent(names, names.Find(p, n));
                if (slash == nullptr) break;
                p = slash + 1;
            }
        }
    }
    return c;
}

// "? Glyphcut: Not in font ..." for the listed names the font has no glyph
// of, each once, in the order asked.
void ReportMissingGlyphs(const Font& F, const char* list, const BodyKeeping& names, ListedChoice& c) {
    // A font without CharStrings is refused as a whole when it is written.
    if (!F.CharStringsHeaderSeen) return;
    if (c.PresentCount == names.ListedCount()) return;
    std::string missing;
    ForEachListedName(list, [&](std::string_view name) {
        if (name.empty()) return;
        // Each listed name has its slot; Present: 1 in the font, 2 reported.
        size_t slot = names.Find(name.data(), name.size());
        if (slot != BodyKeeping::NoSlot) {
            if (c.Present[slot] != 0) return;
            c.Present[slot] = 2;
        }
        missing += '/';
        missing.append(name);
    });
    if (missing.empty()) return;
    F.R.Diag.Message("? Glyphcut: Not in font '%s': %s/\n", F.R.FontInputName.c_str(), missing.c_str());
}

}   // namespace

void SelectGlyphs(Run& run, Font& F, const char* glyphList) {
    // Counts and tables read once: the stores could otherwise change them.
    const int subrCount = F.SubrCount;
    const int glyphCount = F.GlyphCount;
    CharStringEntry* const glyphs = F.CharStringTable;
    for (int i = 0; i < subrCount; ++i) F.SubrTable[i].Used = 0;
    if (F.FirstSubrTable != nullptr) {
        SubrEntry* const first = F.FirstSubrTable;
        const int firstCount = F.FirstSubrCount;
        for (int i = 0; i < firstCount; ++i) first[i].Used = 0;
    }
    for (int i = 0; i < glyphCount; ++i) glyphs[i].Used = 0;
    // The table the font was read with, where it was made from this list.
    std::optional<BodyKeeping> own;
    bool bodiesKept = F.Keep != nullptr && F.Keep->List() == glyphList;
    const BodyKeeping& names = bodiesKept ? *F.Keep : own.emplace(glyphList);
    ListedChoice choice = ChooseListed(F, names, bodiesKept, glyphList);
    Walker walker(F, run.RunOtherSubrResults, run.Diag, run.Opt.Trace != 0);
    walker.UseGlyphIndex(names, choice.FirstGlyph.data());
    for (int i = 0; i < glyphCount; ++i) {
        if (choice.Walked[static_cast<size_t>(i)] == 0) continue;
        CharStringEntry& glyph = glyphs[i];
        glyph.Used = 1;
        walker.BeginGlyph(glyph.Name);
        if (run.Opt.Trace) run.Diag.Message("<%s/", glyph.Name);
        walker.WalkCharString(glyph.Data, glyph.Length);
        if (run.Opt.Trace) run.Diag.Message(">");
    }
    ReportMissingGlyphs(F, glyphList, names, choice);
}

void CompactSubrs(Run& run, Font& F) {
    int usedCount = 0;
    if (F.SubrsHeaderSeen && F.SubrTable != nullptr) CompactArray(F, F.SubrTable, F.SubrCount, usedCount);
    if (F.FirstSubrsHeaderSeen && F.FirstSubrTable != nullptr)
        CompactArray(F, F.FirstSubrTable, F.FirstSubrCount, usedCount);
    int positions = (F.FirstSubrTable != nullptr ? F.FirstSubrCount : 0) + F.SubrCount;
    int empty = positions - usedCount;
    if (run.Opt.Verbose) run.Diag.Message("%d empty array positions\n", empty);
    run.UnusedSubrBytes += 8L * empty;
}
