// Identical explicit encoding vectors written once per run and referred to by
// name.
#pragma once

#include <cstdint>

constexpr int EncodingLineLimit = 512;
constexpr int EncodingCacheSize = 64;

extern int16_t EncodingLineCount;
extern int16_t EncodingCacheCount;

void BeginEncodingCapture(const char* line);
int16_t ContinueEncodingCapture(const char* line);
const char* ShareEncoding();
void ResetEncodingSharing();
// A font that ended inside its vector: the captured lines are given back.
void AbandonEncodingCapture();
