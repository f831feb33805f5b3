// The Adobe Glyph List: glyph names and the Unicode values they stand for,
// and the rules by which any glyph name (uni0041, u1F600, f_i, A.sc, ...)
// gets its Unicode value. The tables are constexpr and shared by every run;
// nothing here holds state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether value is a Unicode scalar value (0..0x10FFFF, not a surrogate).
constexpr bool IsUnicodeScalar(char32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// The Unicode value(s) the list itself gives to glyphName (one, or up to four
// for the few names of a character sequence); empty when the name is not in
// the list. The view points into the constant table.
std::u32string_view AglValues(std::string_view glyphName);

// The list's names of the single character value, the preferred name (the
// one of the list for new fonts) first; empty when the list names none.
std::vector<std::string_view> AglNames(char32_t value);

// Every glyph name a font may give the character value, in order of
// preference: the list's names, then "uniXXXX" (values below 0x10000, four
// upper-case hex digits), then "uXXXX" to "uXXXXXX" (four to six digits, as
// few as the value needs). Empty when value is not a Unicode scalar value.
std::vector<std::string> GlyphNameCandidates(char32_t value);

// The Unicode value(s) of any glyph name by the list's naming rules: the name
// is cut at its first "."; the rest is split at "_" into components; each
// component is a name of the list, or "uni" and groups of four upper-case
// hex digits (each group one value outside the surrogates), or "u" and four
// to six upper-case hex digits (one scalar value); any other component stands
// for nothing. The values of the components, in order. ".notdef" and names
// that map to nothing give an empty string.
std::u32string GlyphNameUnicode(std::string_view glyphName);

// "U+0041", "U+1F600": a value as it is shown to users (at least four
// upper-case hex digits).
std::string UnicodeLabel(char32_t value);
