// Chooses the glyphs to keep and compacts the Subrs arrays around what they
// reach.
#pragma once

class Run;
struct Font;

void SelectGlyphs(Run& run, Font& font, const char* glyphList);
void CompactSubrs(Run& run, Font& font);
