// Chooses the glyphs to keep and compacts the Subrs arrays around what they
// reach.
#pragma once

struct Font;

void SelectGlyphs(Font& font, const char* glyphList);
void CompactSubrs(Font& font);
