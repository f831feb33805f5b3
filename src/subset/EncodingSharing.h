// Identical explicit encoding vectors written once per run and referred to by
// name.
#pragma once

#include <cstdint>

constexpr int EncodingLineLimit = 512;
constexpr int EncodingCacheSize = 64;

struct EncodingCacheEntry {
    char** Lines;
    int16_t LineCount;
};

// The vectors of a run: the one being captured and those already written.
struct EncodingShare {
    char* EncodingLines[EncodingLineLimit];
    int16_t EncodingLineCount = 0;
    EncodingCacheEntry EncodingCache[EncodingCacheSize];
    int16_t EncodingCacheCount = 0;
    char SharedEncodingName[32];
};

class Run;
struct Font;

void BeginEncodingCapture(Run& run, const char* line);
// The next line of the vector; at its end the font's pool gets the line
// that refers to the shared vector instead.
int16_t ContinueEncodingCapture(Run& run, Font& font, const char* line);
const char* ShareEncoding(Run& run);
// A font that ended inside its vector: the captured lines are given back.
void AbandonEncodingCapture(Run& run);
