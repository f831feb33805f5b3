// Writes a loaded, selected and compacted font.
#pragma once

#include "output/FontWriter.h"

class Run;
struct Font;

void WriteSubsetFont(Run& run, const Font& font);
// The font as a PDF FontFile program (the eexec form whatever -x says), and
// the lengths of its three parts.
FontFileLengths WriteSubsetFontFile(Run& run, const Font& font, const FontFileForm& form);
