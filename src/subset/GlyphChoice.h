// Glyphs chosen by text, by Unicode values and by character codes: the
// parsers of the --text, --unicodes and --codes values, and the choice of a
// font's glyphs for what they ask. Pure functions of their arguments.
//
// Messages (the caller prints them as "? Glyphcut: <message>\n" and stops
// with exit status 1):
//   "--text is not valid UTF-8 (byte %zu)"               first bad byte, from 1
//   "--unicodes: '%s' is not U+hex or U+hex-U+hex"        the bad item
//   "--unicodes: U+%04lX is not a Unicode character"      a surrogate or above U+10FFFF
//   "--unicodes: range U+%04lX-U+%04lX is reversed"
//   "--unicodes: range U+%04lX-U+%04lX has more than 65536 characters"
//   "--codes: '%s' is not a code from 0 to 255"
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The largest number of characters one --unicodes range may span.
constexpr unsigned long kMaxUnicodeRange = 65536;

// What --text, --unicodes and --codes ask for, in the order given; repeats
// are kept here and dropped when glyphs are chosen.
struct GlyphRequest {
    std::vector<char32_t> Unicodes;
    std::vector<int> Codes;   // 0..255
};

// A parse: Error is empty when it succeeded.
struct RequestParse {
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// --text=STRING: every character of the UTF-8 text, appended to
// request.Unicodes. Overlong forms, surrogates, values above U+10FFFF and cut
// sequences are errors; on an error nothing is appended.
RequestParse AddText(std::string_view utf8, GlyphRequest& request);
// --unicodes=LIST: comma-separated items "U+hex" or a range "U+hex-U+hex"
// (the second "U+" may be left out, as in CSS); "U" and the hex digits in
// either case, one to six digits. Surrogates inside a range are skipped.
RequestParse AddUnicodes(std::string_view list, GlyphRequest& request);
// --codes=LIST: comma-separated decimal codes 0..255.
RequestParse AddCodes(std::string_view list, GlyphRequest& request);

// A font's Encoding: the glyph name at each code, empty (or ".notdef") where
// the code shows nothing. StandardEncoding or the font's explicit vector.
using EncodingNames = std::array<std::string, 256>;

struct GlyphChoice {
    std::vector<std::string> Glyphs;         // chosen, in the order asked, each once
    std::vector<char32_t> MissingUnicodes;   // characters the font cannot show, in order, each once
    std::vector<int> MissingCodes;           // codes with no glyph in the font, in order, each once
    // Each Unicode value asked for, in order, each once, with the glyph
    // chosen for it (empty where the font cannot show it).
    std::vector<std::pair<char32_t, std::string>> ByUnicode;
};

// Chooses for each Unicode value the first of its GlyphNameCandidates that
// the font has; failing that, the first of the font's glyphs (in the order
// given) whose name has no "." suffix and stands for exactly that value by
// the naming rules. Each code chooses the glyph its Encoding entry names when
// the font has it. .notdef is never chosen. The Unicode values come first,
// then the codes.
GlyphChoice ChooseGlyphs(const GlyphRequest& request, const std::vector<std::string>& fontGlyphs,
                         const EncodingNames& encoding);
