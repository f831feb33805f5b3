// Follows what one charstring reaches: subroutines, hint replacement and the
// components of an accented character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "io/Cipher.h"
#include "subset/BodyKeeping.h"

class Diagnostics;
struct CharStringEntry;
struct Font;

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

// What callothersubr leaves for pop. The values stay from one font of a run
// to the next: a pop in a later font takes what an earlier one left.
struct OtherSubrResults {
    int16_t OtherSubrStack[OtherSubrStackSize] = {};
    int16_t OtherSubrCount = 0;
};

// The walks over the chosen glyphs of one font: one Walker per font, so that
// the walk budget counts the whole font.
class Walker {
  public:
    // results carry over from the fonts before; trace: the -t report.
    Walker(Font& font, OtherSubrResults& results, Diagnostics& diag, bool trace)
        : F(font), OtherSubrs(results), Diag(diag), Trace(trace) {}
    // Where seac finds its components: names holds every StandardEncoding
    // name, firstGlyph[slot] is the first glyph of the font with the slot's
    // name (-1 where none has it). Without it the walker makes that index
    // itself at the font's first seac.
    void UseGlyphIndex(const BodyKeeping& names, const int* firstGlyph) {
        Names = &names;
        FirstGlyph = firstGlyph;
    }
    // Before the walk of a chosen glyph, named name in reports.
    void BeginGlyph(const char* name);
    void WalkCharString(const unsigned char* data, int length);

  private:
    void Damaged();
    void TooDeep();
    void Push(int value);
    int16_t Pop();
    int FindGlyph(const char* name);
    void Walk(const unsigned char* data, int length);
    [[noreturn]] void TooLong();
    void CallSubr();
    void SeacComponent(int code);
    void Seac();
    void CallOtherSubr();

    int16_t OperandStack[OperandStackSize] = {};
    int16_t OperandCount = 0;
    Font& F;   // the font walked; the walk of a subroutine sets its tables for a while
    OtherSubrResults& OtherSubrs;
    Diagnostics& Diag;
    bool Trace;

    long WalkedBytes = 0;         // bytes interpreted so far in this font
    bool WalkDamaged = false;     // a damaged-charstring report was made for this glyph
    bool WalkTooDeep = false;     // a nesting report was made for this glyph
    const char* WalkGlyph = "";   // the chosen glyph being walked, for reports

    // Entries of the Subrs array that SubrTable designates: during the walk
    // of the earlier array it is that array's own declared length.
    int ActiveSubrSize = 0;
    int SubrDepth = 0;
    int SeacDepth = 0;

    // The plain bytes of the charstrings being walked, one after the other
    // for the nested walks; Plain[0, PlainTop) is in use.
    std::vector<unsigned char> Plain;
    size_t PlainTop = 0;

    // First entry of each StandardEncoding name, given or (OwnNames, OwnFirst)
    // made at the first seac of the font.
    const BodyKeeping* Names = nullptr;
    const int* FirstGlyph = nullptr;
    std::optional<BodyKeeping> OwnNames;
    std::vector<int> OwnFirst;
    const CharStringEntry* GlyphIndexTable = nullptr;
    int GlyphIndexCount = -1;
};
