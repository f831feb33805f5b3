// Writes a loaded, selected and compacted font.
#pragma once

#include <cstdint>

#include "output/FontWriter.h"

struct Font;

void WriteSubsetFont(const Font& font);
// The font as a PDF FontFile program (the eexec form whatever -x says), and
// the lengths of its three parts.
FontFileLengths WriteSubsetFontFile(const Font& font, const FontFileForm& form);
void RewriteArrayCount(char* destination, const char* headerText, int count, const char* source);
