// One font through the options of PdfOptions: subset (glyphs chosen by -n
// and by text), tagged, without the whole font's identity, written in the
// chosen form or as a PDF FontFile program, and its report record; or
// listed glyph by glyph. The font comes from FontInput and goes to
// FontOutput, as with SubsetFont.
#pragma once

#include "subset/PdfOptions.h"

// record is null when no report is kept.
void SubsetFontWith(const char* glyphList, const PdfOptions& options, FontRecord* record);
// The whole font (no glyph list in force) in the output's form or as a
// FontFile program.
void ReencodeWholeFontWith(const PdfOptions& options, FontRecord* record);
// --list-glyphs: the font's glyphs as text to FontOutput, or into the record.
void ListFontGlyphs(const PdfOptions& options, FontRecord* record);

// The output form's name in the report: "pdf", "pfb", "pfa" or "clear".
const char* ReportFormName(const PdfOptions& options, bool subset);
