// Writes a loaded, selected and compacted font.
#pragma once

#include <cstdint>

void WriteSubsetFont();
void EmitPoolLines(int first, int last);
void EmitCharStringBody(int length, const unsigned char* data);
void RewriteArrayCount(char* destination, const char* headerText, int count, const char* source);
