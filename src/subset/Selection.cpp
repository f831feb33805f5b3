#include "subset/Selection.h"

#include <cstring>
#include <string>

#include "driver/Diagnostics.h"
#include "driver/RunState.h"
#include "subset/CharStringWalker.h"
#include "subset/FontLoader.h"

namespace {

int UsedCount = 0;

// Unused positions take the body of position 3 (or, in an array too short to
// have one, the smallest valid subroutine); the array ends after its last
// used position and never grows beyond its declared length.
void CompactArray(SubrEntry* table, int16_t& count) {
    int declared = count;
    int last = 0;
    SubrEntry* minimal = nullptr;
    for (int i = 0; i < declared; ++i) {
        SubrEntry& e = table[i];
        if (e.Used) {
            last = i;
            ++UsedCount;
        } else if (declared > 3) {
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

void SelectGlyphs(const char* glyphList) {
    for (int i = 0; i < SubrCount; ++i) SubrTable[i].Used = 0;
    for (int i = 0; FirstSubrTable != nullptr && i < FirstSubrCount; ++i) FirstSubrTable[i].Used = 0;
    for (int i = 0; i < GlyphCount; ++i) CharStringTable[i].Used = 0;
    BeginFontWalks();
    std::string pattern;
    for (int i = 0; i < GlyphCount; ++i) {
        CharStringEntry& glyph = CharStringTable[i];
        pattern.assign(glyph.Name);
        pattern.push_back('/');
        if (pattern != "/.notdef/" && std::strstr(glyphList, pattern.c_str()) == nullptr) continue;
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
