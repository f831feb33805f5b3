// The font held in memory while it is subset: pooled lines, the Subrs arrays,
// the CharStrings dictionary and the marker tokens the font uses.
#pragma once

#include <cstdint>
#include <string>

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

extern char* LinePool[LinePoolSize];
extern int LinePoolLength[LinePoolSize];   // bytes of each pooled line, line end included
extern int16_t LineCount;

extern SubrEntry* SubrTable;
extern int16_t SubrCount;
extern int16_t SubrsHeaderLine;
extern int16_t SubrsPending;
extern int SubrsCountAt;   // where the count stands in the header line
extern bool SubrsOpen;     // entries are being read
extern SubrEntry* FirstSubrTable;
extern int16_t FirstSubrCount;
extern int16_t FirstSubrsHeaderLine;
extern int FirstSubrsCountAt;
extern bool FirstSubrsHeaderSeen;

extern CharStringEntry* CharStringTable;
extern int16_t GlyphCount;
extern long CharStringsPending;   // entries the declared size still expects
extern int16_t CharStringsHeaderLine;
extern int CharStringsCountAt;
extern bool CharStringsOpen;
extern bool CharStringsHeaderSeen;
extern bool SubrsHeaderSeen;

extern char RDToken[4];
extern char NPToken[14];
extern char NDToken[14];

extern bool EncodingCapture;

void ResetMarkerTokens();   // program start values
int SubsetFont(const char* glyphList);
void LoadFont();
void PoolAddLine(const char* line);
void PoolAddBytes(const unsigned char* line, int length);
// The smallest valid subroutine, for positions that hold no body of their own.
void GiveMinimalBody(SubrEntry* entry);
int MinimalBodyLength();   // its length in bytes
