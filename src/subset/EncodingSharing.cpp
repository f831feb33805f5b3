#include "subset/EncodingSharing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/RunState.h"
#include "io/Diagnostics.h"
#include "memory/Memory.h"
#include "subset/FontLoader.h"

int16_t EncodingLineCount = 0;
int16_t EncodingCacheCount = 0;

namespace {

struct EncodingCacheEntry {
    char** Lines;
    int16_t LineCount;
};

char* EncodingLines[EncodingLineLimit];
EncodingCacheEntry EncodingCache[EncodingCacheSize];
char SharedEncodingName[32];

// The captured copies of a vector that is not registered are never used
// again.
void ReleaseCapturedLines() {
    for (int i = 0; i < EncodingLineCount; ++i) fFreePlain(EncodingLines[i]);
    EncodingLineCount = 0;
}

bool SameVector(const EncodingCacheEntry& entry) {
    if (entry.LineCount != EncodingLineCount) return false;
    for (int i = 0; i < EncodingLineCount; ++i) {
        if (std::strcmp(entry.Lines[i], EncodingLines[i]) != 0) return false;
    }
    return true;
}

}   // namespace

void ResetEncodingSharing() {
    EncodingLineCount = 0;
    EncodingCacheCount = 0;
}

void BeginEncodingCapture(const char* line) {
    EncodingLineCount = 0;
    EncodingLines[0] = fStrDup(line);
    EncodingLineCount = 1;
}

void AbandonEncodingCapture() { ReleaseCapturedLines(); }

int16_t ContinueEncodingCapture(Font& font, const char* line) {
    if (EncodingLineCount >= EncodingLineLimit) Fatal("? Glyphcut: Too long encoding\n");
    EncodingLines[EncodingLineCount++] = fStrDup(line);
    const char* end = std::strstr(line, " def");
    if (end == nullptr) return 1;
    std::string referring = "/Encoding ";
    referring += ShareEncoding();
    referring += " def\n";
    --font.LineCount;
    if (Verbose) Message("End of encoding vector at: %s by %s", line, end);
    font.PoolAddLine(referring.c_str());
    return 0;
}

const char* ShareEncoding() {
    int index = -1;
    for (int i = 0; i < EncodingCacheCount; ++i) {
        if (SameVector(EncodingCache[i])) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        ReleaseCapturedLines();
    } else {
        index = EncodingCacheCount;
        bool registered = false;
        if (EncodingCacheCount < EncodingCacheSize) {
            EncodingCacheEntry& entry = EncodingCache[EncodingCacheCount];
            entry.Lines = static_cast<char**>(fAlloc(sizeof(char*) * static_cast<size_t>(EncodingLineCount)));
            std::memcpy(entry.Lines, EncodingLines, sizeof(char*) * static_cast<size_t>(EncodingLineCount));
            entry.LineCount = EncodingLineCount;
            ++EncodingCacheCount;
            registered = true;
        } else {
            Message("Too many different encodings...\n");
        }
        // Written straight to the output, ahead of the font that uses it.
        for (int i = 0; i < EncodingLineCount; ++i)
            OutWrite(FontOutput, EncodingLines[i], std::strlen(EncodingLines[i]));
        OutPrintf(FontOutput, "/GlyphcutEncoding-%d Encoding def\n", index);
        if (registered) {
            EncodingLineCount = 0;
        } else {
            ReleaseCapturedLines();
        }
    }
    std::snprintf(SharedEncodingName, sizeof SharedEncodingName, "GlyphcutEncoding-%d", index);
    return SharedEncodingName;
}
