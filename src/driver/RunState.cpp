/*
 * Defines the process-wide run state and the function that resets it. The start values stand
 * twice, in the definitions and in ResetRunState, and differ for FontInput and FontOutput: null at
 * process start, the standard streams after a reset.
 */
#include "driver/RunState.h"

int16_t Verbose = 0;
int16_t Trace = 0;
int16_t EncodingSharing = 0;
int16_t EexecOutput = 1;
int16_t BinaryOutput = 0;

InStream* FontInput = nullptr;
std::string FontInputName;
OutStream* FontOutput = nullptr;

bool GlyphListSet = false;
std::string GlyphList;

std::string SearchPath = DefaultSearchPath;
std::string UndefinedFontListName;
bool UndefinedFontListNamed = false;
OutStream* UndefinedFontList = nullptr;

FontMapList FontMap;

long ProcessedCount = 0;
int RunStatus = 0;
long UnusedSubrBytes = 0;

void ResetRunState() {
    Verbose = 0;
    Trace = 0;
    EncodingSharing = 0;
    EexecOutput = 1;
    BinaryOutput = 0;
    FontInput = StdinStream();
    FontInputName.clear();
    FontOutput = StdoutStream();
    GlyphListSet = false;
    GlyphList.clear();
    SearchPath = DefaultSearchPath;
    UndefinedFontListName.clear();
    UndefinedFontListNamed = false;
    UndefinedFontList = nullptr;
    // List and index are emptied together, so that no lookup finds an entry the list has dropped.
    FontMap.Newest = nullptr;
    FontMap.ByName.Clear();
    ProcessedCount = 0;
    RunStatus = 0;
    UnusedSubrBytes = 0;
}
