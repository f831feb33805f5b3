// The run state: option values, the current streams, the glyph list and the
// counters. One instance for the whole process; ResetRunState puts it back to
// its start values.
#pragma once

#include <cstdint>
#include <string>

#include "driver/FontMapIndex.h"
#include "io/Stream.h"

struct FontMapEntry {
    FontMapEntry* Next;
    char* FontName;
    char* FileName;
};

// The font map: its entries from the newest to the oldest, and their index
// by font name, through which every lookup goes.
struct FontMapList {
    FontMapEntry* Newest = nullptr;
    FontMapIndex ByName;
};

extern int16_t Verbose;
extern int16_t Trace;
extern int16_t EncodingSharing;
extern int16_t EexecOutput;
extern int16_t BinaryOutput;

extern InStream* FontInput;
extern std::string FontInputName;   // the name the current font was opened by
extern OutStream* FontOutput;

extern bool GlyphListSet;   // a glyph list is in force
extern std::string GlyphList;

extern std::string SearchPath;
extern std::string UndefinedFontListName;
extern bool UndefinedFontListNamed;
extern OutStream* UndefinedFontList;   // opened on first need

extern FontMapList FontMap;

extern long ProcessedCount;
// 0 while every font of the run went well; 1 once one did not (a font cut
// short, an input that is not a Type 1 font, a subset over its size bound).
// The run goes on with its next font and exits with this status.
extern int RunStatus;
extern long UnusedSubrBytes;

constexpr const char* DefaultSearchPath = ".;C:\\PSFONTS;C:\\GS;C:\\GS\\FONTS";

void ResetRunState();
