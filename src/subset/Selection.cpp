#include "subset/Selection.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "driver/Diagnostics.h"
#include "driver/RunState.h"
#include "subset/CharStringWalker.h"
#include "subset/FontLoader.h"

namespace {

int UsedCount = 0;

// Unused positions take the body of position 3 (or, in an array too short to
// have one, the smallest valid subroutine); the array ends after its last
// used position and never grows beyond its declared length.
// Position 3 is the plain return of the usual fonts, a few bytes. A long
// body there, repeated in each of up to 32766 unused positions, would make
// the written font thousands of times the size of the input: past
// LendLimit bytes (and longer than the smallest valid subroutine) that
// smallest subroutine serves instead.
constexpr int LendLimit = 64;

void CompactArray(SubrEntry* table, int16_t& count) {
    int declared = count;
    int last = 0;
    SubrEntry* minimal = nullptr;
    bool lendThird = declared > 3 && (table[3].Length <= LendLimit || table[3].Length <= MinimalBodyLength());
    for (int i = 0; i < declared; ++i) {
        SubrEntry& e = table[i];
        if (e.Used) {
            last = i;
            ++UsedCount;
        } else if (lendThird) {
            e.Data = table[3].Data;
            e.Length = table[3].Length;
        } else {
            if (minimal == nullptr) {
                GiveMinimalBody(&e);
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

}  // namespace

namespace {

// The names that stand between two slashes in the glyph list. The pattern
// "/name/" of a name without a slash occurs in the list exactly when the
// name is one of them; a name holding a slash is looked up in the text.
struct GlyphListIndex {
    const char* List;
    std::unordered_set<std::string_view> Names;

    explicit GlyphListIndex(const char* list) : List(list) {
        const char* p = std::strchr(list, '/');
        while (p != nullptr) {
            const char* next = std::strchr(p + 1, '/');
            if (next == nullptr) break;
            Names.emplace(p + 1, static_cast<size_t>(next - p - 1));
            p = next;
        }
    }

    bool Holds(const char* name) const {
        const char* bare = name[0] == '/' ? name + 1 : name;
        if (name[0] == '/' && std::strchr(bare, '/') == nullptr) return Names.count(std::string_view(bare)) != 0;
        std::string pattern(name);
        pattern.push_back('/');
        return std::strstr(List, pattern.c_str()) != nullptr;
    }
};

}  // namespace

void SelectGlyphs(const char* glyphList) {
    for (int i = 0; i < SubrCount; ++i) SubrTable[i].Used = 0;
    for (int i = 0; FirstSubrTable != nullptr && i < FirstSubrCount; ++i) FirstSubrTable[i].Used = 0;
    for (int i = 0; i < GlyphCount; ++i) CharStringTable[i].Used = 0;
    BeginFontWalks();
    GlyphListIndex wanted(glyphList);
    std::string pattern;
    for (int i = 0; i < GlyphCount; ++i) {
        CharStringEntry& glyph = CharStringTable[i];
        if (std::strcmp(glyph.Name, "/.notdef") != 0 && !wanted.Holds(glyph.Name)) continue;
        pattern.assign(glyph.Name);
        pattern.push_back('/');
        glyph.Used = 1;
        OperandCount = 0;
        WalkGlyph = glyph.Name;
        WalkDamaged = false;
        WalkTooDeep = false;
        if (Trace) Message("<%s", pattern.c_str());
        WalkCharString(glyph.Data, glyph.Length);
        if (Trace) Message(">");
    }
}

void CompactSubrs() {
    UsedCount = 0;
    if (SubrsHeaderSeen && SubrTable != nullptr) CompactArray(SubrTable, SubrCount);
    if (FirstSubrsHeaderSeen && FirstSubrTable != nullptr) CompactArray(FirstSubrTable, FirstSubrCount);
    int positions = (FirstSubrTable != nullptr ? FirstSubrCount : 0) + SubrCount;
    int empty = positions - UsedCount;
    if (Verbose) Message("%d empty array positions\n", empty);
    UnusedSubrBytes += 8L * empty;
}
