// What a PDF font descriptor and a glyph chooser need to know of a font, read
// from its clear part and private dictionary as text: FontName, FontBBox,
// FontMatrix, the FontInfo entries, StdVW and the Encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subset/GlyphChoice.h"

struct FontFacts {
    std::optional<std::string> FontName;   // from "/FontName /X", without the slash
    std::vector<double> FontBBox;          // four numbers, or empty
    std::vector<double> FontMatrix;        // six numbers, or empty
    std::optional<double> ItalicAngle;
    std::optional<std::string> FamilyName;
    std::optional<std::string> FullName;
    std::optional<std::string> Weight;
    std::optional<bool> IsFixedPitch;
    std::optional<double> UnderlinePosition;
    std::optional<double> UnderlineThickness;
    std::optional<double> StdVW;   // the first value of /StdVW in the private dictionary
    // The Encoding: StandardEncoding, the font's explicit vector ("dup N
    // /name put" entries), or nothing the text shows (all empty).
    bool StandardEncoding = false;
    EncodingNames Encoding;
};

// The facts of a font whose clear part (the encoding vector included) and
// further text (the private dictionary) are given.
FontFacts ReadFontFacts(std::string_view clearText, std::string_view privateText);
