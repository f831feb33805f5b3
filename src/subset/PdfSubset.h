// One font through the run's PdfOptions: subset (glyphs chosen by -n
// and by text), tagged, without the whole font's identity, written in the
// chosen form or as a PDF FontFile program, and its report record; or
// listed glyph by glyph. The font comes from the run's FontInput and goes
// to its FontOutput, as with SubsetFont.
#pragma once

#include "subset/PdfOptions.h"

class Run;

// record is null when no report is kept.
void SubsetFontWith(Run& run, const char* glyphList, FontRecord* record);
// The whole font (no glyph list in force) in the output's form or as a
// FontFile program.
void ReencodeWholeFontWith(Run& run, FontRecord* record);
// --list-glyphs: the font's glyphs as text to FontOutput, or into the record.
void ListFontGlyphs(Run& run, FontRecord* record);

// The output form's name in the report: "pdf", "pfb", "pfa" or "clear".
const char* ReportFormName(const Run& run, bool subset);
