#include "subset/Selection.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/Diagnostics.h"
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

// Which glyphs of the font the list names: glyph "/name" is chosen when
// "/name/" occurs in the list. For a name without a further slash that is
// when the name stands between two slashes; names holding slashes are found
// in one pass over the list.
std::vector<bool> ListedGlyphs(const Font& F, const char* list) {
    std::unordered_set<std::string_view> names;
    ForEachListedName(list, [&](std::string_view name) { names.insert(name); });
    std::vector<bool> chosen(static_cast<size_t>(F.GlyphCount), false);
    std::vector<std::string> patterns;
    std::vector<int> patternGlyph;
    for (int i = 0; i < F.GlyphCount; ++i) {
        const char* name = F.CharStringTable[i].Name;
        const char* bare = name[0] == '/' ? name + 1 : name;
        if (name[0] == '/' && std::strchr(bare, '/') == nullptr) {
            chosen[static_cast<size_t>(i)] = names.count(std::string_view(bare)) != 0;
        } else {
            patterns.push_back(std::string(name) + "/");
            patternGlyph.push_back(i);
        }
    }
    if (!patterns.empty()) {
        PatternSet set(patterns);
        set.Scan(list);
        for (size_t k = 0; k < patterns.size(); ++k)
            if (set.Found[k]) chosen[static_cast<size_t>(patternGlyph[k])] = true;
    }
    return chosen;
}

// "? Glyphcut: Not in font ..." for the listed names the font has no glyph
// of, each once, in the order asked. A name is in the font when a glyph has
// it, or when it is part of a chosen glyph's name that holds slashes.
void ReportMissingGlyphs(const Font& F, const char* list, const std::vector<bool>& chosen) {
    // A font without CharStrings is refused as a whole when it is written.
    if (!F.CharStringsHeaderSeen) return;
    // Only the listed names are looked up: the font's names are not all
    // put into a set of their own.
    std::unordered_set<std::string_view> listed;
    ForEachListedName(list, [&](std::string_view name) {
        if (!name.empty()) listed.insert(name);
    });
    std::unordered_set<std::string_view> present;
    auto note = [&](std::string_view name) {
        if (listed.count(name) != 0) present.insert(name);
    };
    for (int i = 0; i < F.GlyphCount && present.size() < listed.size(); ++i) {
        const char* name = F.CharStringTable[i].Name;
        if (name[0] != '/') continue;
        const char* bare = name + 1;
        if (std::strchr(bare, '/') == nullptr) {
            note(bare);
        } else if (chosen[static_cast<size_t>(i)]) {
            for (const char* p = bare;;) {
                const char* slash = std::strchr(p, '/');
                note(std::string_view(p, slash == nullptr ? std::strlen(p) : static_cast<size_t>(slash - p)));
                if (slash == nullptr) break;
                p = slash + 1;
            }
        }
    }
    std::unordered_set<std::string_view> reported;
    std::string missing;
    ForEachListedName(list, [&](std::string_view name) {
        if (name.empty() || present.count(name) != 0 || !reported.insert(name).second) return;
        missing += '/';
        missing.append(name);
    });
    if (missing.empty()) return;
    F.R.Diag.Message("? Glyphcut: Not in font '%s': %s/\n", F.R.FontInputName.c_str(), missing.c_str());
}

}   // namespace

void SelectGlyphs(Run& run, Font& F, const char* glyphList) {
    for (int i = 0; i < F.SubrCount; ++i) F.SubrTable[i].Used = 0;
    for (int i = 0; F.FirstSubrTable != nullptr && i < F.FirstSubrCount; ++i) F.FirstSubrTable[i].Used = 0;
    for (int i = 0; i < F.GlyphCount; ++i) F.CharStringTable[i].Used = 0;
    Walker walker(F, run.RunOtherSubrResults, run.Diag, run.Opt.Trace != 0);
    std::vector<bool> wanted = ListedGlyphs(F, glyphList);
    std::string pattern;
    for (int i = 0; i < F.GlyphCount; ++i) {
        CharStringEntry& glyph = F.CharStringTable[i];
        if (std::strcmp(glyph.Name, "/.notdef") != 0 && !wanted[static_cast<size_t>(i)]) continue;
        pattern.assign(glyph.Name);
        pattern.push_back('/');
        glyph.Used = 1;
        walker.BeginGlyph(glyph.Name);
        if (run.Opt.Trace) run.Diag.Message("<%s", pattern.c_str());
        walker.WalkCharString(glyph.Data, glyph.Length);
        if (run.Opt.Trace) run.Diag.Message(">");
    }
    ReportMissingGlyphs(F, glyphList, wanted);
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
