// Identical explicit encoding vectors written once per run and referred to by
// name.
#pragma once

#include <cstdint>

constexpr int EncodingLineLimit = 512;
constexpr int EncodingCacheSize = 64;

extern int16_t EncodingLineCount;
extern int16_t EncodingCacheCount;

void BeginEncodingCapture(const char* line);
struct Font;

// The next line of the vector; at its end the font's pool gets the line
// that refers to the shared vector instead.
int16_t ContinueEncodingCapture(Font& font, const char* line);
const char* ShareEncoding();
void ResetEncodingSharing();
// A font that ended inside its vector: the captured lines are given back.
void AbandonEncodingCapture();
