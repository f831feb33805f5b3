// A minimal PDF for the tests: one page that shows a line of text in an
// embedded Type 1 font (font dictionary, FontDescriptor, FontFile stream with
// Length1/Length2/Length3, uncompressed), so that PDF readers can judge a
// font program as a PDF carries it. Also the PFB and AFM readers that feed
// it from installed fonts.
//
// Everything here throws std::runtime_error on bad input.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The three parts of a Type 1 font program as a PDF FontFile stream holds
// them: the clear text, the eexec part in binary, the trailer (zeros and
// cleartomark). Length1, Length2 and Length3 are their sizes.
struct FontProgramParts {
    std::string Clear;
    std::string Binary;
    std::string Trailer;
};

// The parts of a PFB file: the text segments before the first binary
// segment, the binary segments, the text segments after them. Any segment
// type but 1, 2 and 3, a length past the end, or a text segment between
// binary ones is an error.
FontProgramParts SplitPfb(std::string_view pfb);

// The parts of a FontFile program by its three lengths, as a report gives
// them; lengths that do not add up to the size of program are an error.
FontProgramParts SplitByLengths(std::string_view program, size_t length1, size_t length2, size_t length3);

// What the page needs of the font.
struct PdfFont {
    std::string BaseFont;         // the font dictionary's /BaseFont (tag included)
    int FirstChar = 32;           // Widths[0] is the width of this code
    std::vector<double> Widths;   // one per code from FirstChar on
    int Flags = 32;               // 32: nonsymbolic
    std::array<double, 4> FontBBox{};
    double ItalicAngle = 0;
    double Ascent = 0;
    double Descent = 0;
    double CapHeight = 0;
    double StemV = 80;
    std::string CharSet;   // the bytes of the CharSet string; empty: no CharSet
    FontProgramParts Program;
};

// A whole PDF file: one page (MediaBox 0 0 612 100) showing text (bytes,
// in the font's own encoding) at fontSize points from (10, 40).
std::string WriteOnePagePdf(const PdfFont& font, std::string_view text, double fontSize = 24);

// The metrics a font descriptor needs, from an AFM file.
struct AfmMetrics {
    std::string FontName;
    std::array<double, 4> FontBBox{};
    double ItalicAngle = 0;
    double CapHeight = 0;
    double Ascender = 0;
    double Descender = 0;
    double StdVW = 0;
    bool IsFixedPitch = false;
    std::map<std::string, double> WidthByName;   // WX of every glyph
    std::map<int, std::string> NameByCode;       // the glyphs with a code (C 0..255)
};

AfmMetrics ReadAfm(const std::string& path);

// The dark pixels (below 128) of a grey page in pgmraw form ("P5"). Throws on
// anything but an 8-bit P5 image.
size_t CountInk(const std::string& pgm);

}   // namespace testsupport
