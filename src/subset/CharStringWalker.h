// Follows what one charstring reaches: subroutines, hint replacement and the
// components of an accented character.
#pragma once

#include <cstdint>

struct StandardEncodingPair {
    int16_t Code;
    const char* Name;
};

extern const StandardEncodingPair StandardEncodingTable[150];
// The glyph name of code in StandardEncoding; null where it has none or the
// code is out of 0-255.
const char* StandardEncodingName(int code);

constexpr int OperandStackSize = 128;
constexpr int OtherSubrStackSize = 32;
constexpr int MaxSubrDepth = 32;
constexpr long WalkBudget = 1L << 24;   // interpreted charstring bytes per font

extern uint16_t CharStringKey;
extern int16_t OperandStack[OperandStackSize];
extern int16_t OperandCount;
extern int16_t OtherSubrStack[OtherSubrStackSize];
extern int16_t OtherSubrCount;

extern long WalkedBytes;        // bytes interpreted so far in this font
extern bool WalkDamaged;        // a damaged-charstring report was made for this glyph
extern bool WalkTooDeep;        // a nesting report was made for this glyph
extern const char* WalkGlyph;   // the chosen glyph being walked, for reports

void WalkCharString(const unsigned char* data, int length);
void ResetWalker();      // program start state
void BeginFontWalks();   // before the first walk of a font
