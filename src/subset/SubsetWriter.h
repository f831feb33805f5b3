// Writes a loaded, selected and compacted font.
#pragma once

class Run;
struct Font;

void WriteSubsetFont(Run& run, const Font& font);
