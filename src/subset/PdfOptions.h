// The options of the FontFile form, the subset's identity, the report and
// the glyphs chosen by text (a field of the run's Options), and the
// report's records (kept by the Run).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/Stream.h"
#include "output/FontWriter.h"
#include "subset/FontFacts.h"
#include "subset/GlyphChoice.h"

struct PdfOptions {
    bool Pdf = false;            // --pdf: the PDF FontFile form
    bool PdfTrailer = true;      // false: --pdf-trailer=none
    bool SubsetTag = false;      // --subset-tag
    std::string Tag;             // --subset-tag=TAG; empty: derived
    bool DropUniqueID = false;   // --drop-uniqueid
    bool ListGlyphs = false;     // --list-glyphs
    bool Requested = false;      // --text, --unicodes or --codes given
    GlyphRequest Request;        // what they ask for
    bool Report = false;         // --report given: a record per font

    bool Tagged() const { return SubsetTag || Pdf; }
    bool DropsUniqueID() const { return DropUniqueID || Tagged(); }
};

// A subset's Subrs array in figures.
struct SubrsFigures {
    long Declared = 0;   // positions the font declared
    long Kept = 0;       // positions written (the array's new length)
    long Emptied = 0;    // of those, positions given an empty body
    long Bytes = 0;      // charstring bytes of the entries written
};

// A glyph's side bearing and advance width as its hsbw or sbw gives them.
struct GlyphMetrics {
    std::string Name;
    bool Known = false;
    double SideBearing = 0;
    double Advance = 0;
};

// One glyph of --list-glyphs.
struct ListedGlyph {
    std::string Name;
    std::vector<int> Codes;
    std::u32string Unicode;
    std::vector<std::string> Seac;            // base and accent, when the glyph is a seac
    std::vector<std::pair<int, int>> Subrs;   // (array, subroutine): array 0 is the font's first
    GlyphMetrics Metrics;
};

// What the report says of one font; members that do not apply stay empty
// (written as null).
struct FontRecord {
    std::string File;
    std::optional<std::string> FontName;
    std::optional<std::string> SubsetName;
    std::string Form;   // "pfa", "pfb", "clear", "pdf" or "list"
    std::optional<FontFileLengths> Lengths;
    bool HasGlyphs = false;
    std::vector<std::string> Asked, Kept, Seac, Missing;
    std::vector<char32_t> MissingUnicodes;
    std::vector<int> MissingCodes;
    std::vector<std::pair<char32_t, std::string>> Characters;   // --text and --unicodes: value and glyph
    std::optional<std::vector<SubrsFigures>> Subrs;
    std::optional<bool> Renumbered;   // --renumber-subrs: whether the Subrs were renumbered
    std::vector<GlyphMetrics> Widths;
    std::optional<FontFacts> Facts;
    std::optional<std::vector<ListedGlyph>> Listing;
    std::vector<std::string> Warnings;
    int Status = 1;   // 1 until the font is done (a fatal error leaves it so)
};

// The report of a run: the records in the order the fonts were processed.
struct ReportLog {
    std::vector<FontRecord> Fonts;
};

// The report of a run and its outputs (the last --report and any given
// before it; each gets the whole document, once).
struct ReportOutput {
    ReportLog Log;
    OutStream* Out = nullptr;
    std::vector<OutStream*> Earlier;
    bool Written = false;
};

// The whole report document (valid JSON whatever the fonts hold).
std::string ReportDocument(const ReportLog& log);
