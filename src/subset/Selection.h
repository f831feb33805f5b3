// Chooses the glyphs to keep and compacts the Subrs arrays around what they
// reach.
#pragma once

void SelectGlyphs(const char* glyphList);
void CompactSubrs();
