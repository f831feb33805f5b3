// The parts of a font's report record that are read from the loaded font:
// the Subrs figures, each glyph's metrics, and the glyph listing of
// --list-glyphs (as text or as records).
#pragma once

#include <string>
#include <vector>

#include "io/Stream.h"
#include "subset/PdfOptions.h"

class Run;
struct Font;
struct CharStringEntry;

// The declared length of each Subrs array, in font order (before
// compaction changes the counts).
std::vector<SubrsFigures> DeclaredSubrs(const Font& font);
// The rest of the figures once the arrays are compacted; eexecForm: every
// position up to the new length is written (else only the used ones).
void CompleteSubrsFigures(const Font& font, bool eexecForm, std::vector<SubrsFigures>& figures);

// The side bearing and advance width of a glyph as the hsbw (or sbw) at the
// start of its charstring gives them; Known is false when none stands
// there.
GlyphMetrics ReadGlyphMetrics(const CharStringEntry& glyph, int lenIV);

// Every glyph of the font with its codes, Unicode value, seac components,
// the Subrs its walk reaches and its metrics. Walks each glyph on its own
// (the font's Used flags are changed).
std::vector<ListedGlyph> ListGlyphs(Run& run, Font& font, const EncodingNames& encoding);
// The listing as text: a line naming the file and the font, then one line a
// glyph.
void WriteGlyphListing(OutStream* out, const std::string& file, const std::string& fontName,
                       const std::vector<ListedGlyph>& glyphs);
