// The font held in memory while it is subset: pooled lines, the Subrs arrays,
// the CharStrings dictionary and the marker tokens the font uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subset/SubsetOptions.h"

class BodyKeeping;
class LineReader;
struct FirstBodyMarker;
class Run;

constexpr int LinePoolSize = 8192;
constexpr int MaxCharStrings = 32767;   // entries a font may hold
constexpr int MaxSubrs = 32767;         // the longest Subrs array

struct SubrEntry {
    unsigned char* Data;
    int16_t Length;
    int16_t Used;
};

struct CharStringEntry {
    char* Name;
    unsigned char* Data;
    int16_t Length;
    int16_t Used;
};

// The spellings of the marker tokens. A font that never spells one writes
// the spelling of the font before it in the run.
struct MarkerTokens {
    char RDToken[4];
    char NPToken[14];
    char NDToken[14];
};
// One font, loaded: LoadFont fills it; selection, compaction and the writer
// take it. Its tables live in the run's tracked allocations until the
// writer releases them.
struct Font {
    // The font starts with the marker spellings of the run's last font.
    explicit Font(Run& run);

    // Reads the font line by line up to the end of its encrypted part and
    // the text after it.
    void LoadFont(LineReader& reader);
    void PoolAddLine(const char* line);
    void PoolAddBytes(const unsigned char* line, int length);
    // The smallest valid subroutine, for positions that hold no body of
    // their own.
    void GiveMinimalBody(SubrEntry* entry) const;
    int MinimalBodyLength() const;   // its length in bytes

    Run& R;   // the run the font is read in: its options, messages and arena

    // The lines kept for the writer, LineCount of them; the pools grow with
    // the lines (up to LinePoolSize), so that a small font holds little.
    std::vector<char*> LinePool;
    std::vector<int> LinePoolLength;   // bytes of each pooled line, line end included
    int16_t LineCount = 0;

    SubrEntry* SubrTable = nullptr;
    int16_t SubrCount = 0;
    int16_t SubrsHeaderLine = 0;
    int16_t SubrsPending = 0;
    int SubrsCountAt = 0;     // where the count stands in the header line
    bool SubrsOpen = false;   // entries are being read
    SubrEntry* FirstSubrTable = nullptr;
    int16_t FirstSubrCount = 0;
    int16_t FirstSubrsHeaderLine = 0;
    int FirstSubrsCountAt = 0;
    bool FirstSubrsHeaderSeen = false;

    CharStringEntry* CharStringTable = nullptr;
    int16_t GlyphCount = 0;
    long CharStringsPending = 0;   // entries the declared size still expects
    int16_t CharStringsHeaderLine = 0;
    int CharStringsCountAt = 0;
    bool CharStringsOpen = false;
    bool CharStringsHeaderSeen = false;
    bool SubrsHeaderSeen = false;

    char RDToken[4];
    char NPToken[14];
    char NDToken[14];

    bool EncodingCapture = false;

    // The glyphs whose bodies are kept while reading (null: all of them);
    // the others get a null Data and are never walked or written.
    const BodyKeeping* Keep = nullptr;

    int16_t LenIV = 4;         // the last /lenIV setting read
    std::string TrailerTail;   // text kept from after the font's own "cleartomark"

    // Set before loading: keep the clear part as read (ClearText), encoding
    // vector included, and whether -e may share the vector (not in a
    // FontFile program, which must hold its whole font).
    bool KeepClearText = false;
    bool EncodingSharingAllowed = true;
    std::string ClearText;

  private:
    enum class KeyWaiting { None, Subrs, CharStrings };

    const unsigned char* TakeBody(const unsigned char*& p, const unsigned char* end, int16_t length);
    bool TakeSubrsEntry(const unsigned char* line, int n, const FirstBodyMarker& first);
    bool StoreSubr(int16_t index, int16_t length, const unsigned char* p, const unsigned char* end);
    bool StoreSubrAt(int16_t index, int16_t length, const unsigned char* p, const unsigned char* end);
    void GrowCharStringTable(int room = 0);
    bool TakeCharStringsEntry(const unsigned char* line, int n, const FirstBodyMarker& first);
    void StartSubrsArray(const char* text, int offset);
    void StartCharStrings(const char* text, int offset);
    void CloseCharStrings();
    void TakeOrdinaryLine(const unsigned char* line, int n);
    void FillUndefinedSubrs(SubrEntry* table, int count) const;

    bool MoreThanTwoReported = false;
    int CharStringCapacity = 0;   // entries the table has room for
    int CharStringRoom = 0;       // entries its memory has room for
    long ExtraCharStrings = 0;    // entries beyond MaxCharStrings, counted only
    KeyWaiting PendingKey = KeyWaiting::None;
};

SubsetOutcome SubsetFont(Run& run, const char* glyphList);
