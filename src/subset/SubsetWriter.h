// Writes a loaded, selected and compacted font.
#pragma once

#include <cstdint>

struct Font;

void WriteSubsetFont(const Font& font);
void RewriteArrayCount(char* destination, const char* headerText, int count, const char* source);
