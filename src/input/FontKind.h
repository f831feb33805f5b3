// What the first bytes of a font input show it to be. A Type 1 font comes
// as PFB (a segment header: 0x80, then 1 or 2) or as PostScript text ("%!"
// after optional white space); the other kinds are the font and document
// formats met in a Type 1 font's place (fonts taken out of PDF files, fonts
// of other formats given by mistake), named so that a user can tell what a
// file holds.
#pragma once

#include "io/Stream.h"

enum class FontKind {
    Type1,
    Empty,
    OpenType,   // an sfnt with CFF outlines ("OTTO")
    TrueType,   // an sfnt with TrueType outlines
    TrueTypeCollection,
    BareCff,   // a CFF or CFF2 font program without a wrapper
    Woff,
    Woff2,
    Pdf,
    Other,
};

// Looks at the first bytes of a freshly opened stream, standard input
// included, without consuming them.
FontKind PeekFontKind(InStream* s);

// The words naming a kind in "? Glyphcut: '%s' is not a Type 1 font (%s)".
const char* FontKindName(FontKind kind);
