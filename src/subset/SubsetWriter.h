// Writes a loaded, selected and compacted font.
#pragma once

#include <cstdint>

void WriteSubsetFont();
void RewriteArrayCount(char* destination, const char* headerText, int count, const char* source);
