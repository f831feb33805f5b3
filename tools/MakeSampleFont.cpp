// Writes the project's sample font, GlyphcutSample: a small Type 1 font of
// our own drawing with the structures a subsetter has to follow.
//
//   make_sample_font [OUTPUT]    (default: samples/GlyphcutSample.pfb in the
//                                 source tree; an OUTPUT ending in .pfa gives
//                                 the PFA form)
//
// What the glyphs exercise:
//   A, O       plain outlines with hints
//   B          hint replacement through Subr 4 (the URW convention: Subr 4 is
//              "3 1 3 callothersubr pop callsubr return", new hints follow it
//              inline in the glyph)
//   o, a       the bowl outline in Subr 5, called with "5 callsubr"
//   e          hint replacement with "6 1 3 callothersubr pop callsubr":
//              Subr 6, holding hints only, is reached through OtherSubr 3
//   Aacute     seac of A (code 65) and acute (code 194)
//   .notdef, space, acute
//
// Subrs 0-3 are the conventional flex and hint replacement subroutines; no
// glyph uses flex. Units: 1000 to the em, cap height 700, x-height 500.
// A charstring closepath leaves the current point where the path ended, not
// at its start: every rmoveto after one is counted from that last point.

#include <cstdio>
#include <exception>
#include <string>

#include "FontBuilder.h"

#ifndef GLYPHCUT_SOURCE_DIR
#define GLYPHCUT_SOURCE_DIR "."
#endif

using fixture::Assemble;
using fixture::CharString;

namespace {

fixture::Font SampleFont() {
    fixture::Font font;
    font.fontName = "GlyphcutSample";
    font.version = "001.000";
    font.comment = "Sample font of the Glyphcut project, drawn for its tests";
    font.fontInfo = {
        "/version (001.000) readonly def",
        "/Notice (Drawn for the Glyphcut tests; free to use for any purpose.) readonly def",
        "/FullName (Glyphcut Sample) readonly def",
        "/FamilyName (Glyphcut Sample) readonly def",
        "/Weight (Regular) readonly def",
        "/ItalicAngle 0 def",
        "/isFixedPitch false def",
        "/UnderlinePosition -100 def",
        "/UnderlineThickness 50 def",
    };
    font.fontBBox = "10 -15 730 920";
    font.standardEncoding = true;
    font.lenIV = 4;
    font.lenIVLine = true;
    font.privateLines = {
        "/BlueValues [-15 0 500 515 700 715] def",
        "/BlueScale 0.039625 def",
        "/BlueShift 7 def",
        "/BlueFuzz 1 def",
        "/StdHW [70] def",
        "/StdVW [80] def",
        "/StemSnapH [65 70] def",
        "/StemSnapV [80 85] def",
        "/ForceBold false def",
        fixture::HintReplacementOtherSubrs(),
    };

    // Subrs 0-4: flex (0-2), hint replacement (3, 4).
    font.AddStandardSubrs();
    // Subr 5: the bowl of o and a, a ring 460 wide from -12 to 512, drawn from
    // the left sidebearing point; it ends at the start of the inner contour,
    // (80, 250) from where it began.
    font.AddSubr(5, Assemble("250 vmoveto "
                             "-150 100 -112 130 vhcurveto 130 100 112 150 hvcurveto "
                             "150 -100 112 -130 vhcurveto -130 -100 -112 -150 hvcurveto closepath "
                             "80 hmoveto "
                             "120 60 77 90 vhcurveto 90 60 -77 -120 hvcurveto "
                             "-120 -60 -77 -90 vhcurveto -90 -60 77 120 hvcurveto closepath "
                             "return"));
    // Subr 6: the hints of the eye of e, used only through OtherSubr 3.
    font.AddSubr(6, Assemble("230 60 hstem 447 65 hstem 0 80 vstem return"));

    font.AddGlyph(".notdef", Assemble("0 250 hsbw endchar"));
    font.AddGlyph("space", Assemble("0 250 hsbw endchar"));

    // A: two legs and a crossbar from 190 to 260, a triangular counter.
    font.AddGlyph("A", Assemble("10 660 hsbw 190 70 hstem "
                                "0 0 rmoveto 85 hlineto 73 190 rlineto 324 hlineto 73 -190 rlineto 85 hlineto "
                                "-280 700 rlineto -80 hlineto closepath "
                                "-95 -440 rmoveto 135 350 rlineto 135 -350 rlineto closepath "
                                "endchar"));

    // B: stem 80-160; the hints of the lower bowl's right side (475-560) give
    // way to those of the upper bowl (445-530) through Subr 4.
    const char* bHintsLower = "0 70 hstem 340 70 hstem 630 70 hstem 0 80 vstem 395 85 vstem ";
    const char* bHintsUpper = "0 70 hstem 340 70 hstem 630 70 hstem 0 80 vstem 365 85 vstem ";
    font.AddGlyph("B", CharString()
                           .Asm("80 620 hsbw")
                           .Asm(bHintsLower)
                           // outer contour, lower half
                           .Asm("0 0 rmoveto 260 hlineto 130 0 90 85 0 110 rrcurveto "
                                "0 95 -70 70 -90 15 rrcurveto")
                           .Asm("4 callsubr")
                           .Asm(bHintsUpper)
                           // outer contour, upper half
                           .Asm("80 20 50 65 0 80 rrcurveto 0 100 -80 60 -130 0 rrcurveto "
                                "-240 hlineto closepath")
                           // upper counter
                           .Asm("80 -290 rmoveto 220 vlineto 150 hlineto 90 0 45 -40 0 -70 rrcurveto "
                                "0 -70 -45 -40 -90 0 rrcurveto closepath")
                           .Asm("4 callsubr")
                           .Asm(bHintsLower)
                           // lower counter
                           .Asm("-150 -340 rmoveto 270 vlineto 170 hlineto 100 0 45 -55 0 -80 rrcurveto "
                                "0 -85 -55 -50 -90 0 rrcurveto closepath")
                           .Asm("endchar"));

    // O: an oval 680 wide, sides 90, top and bottom 75.
    font.AddGlyph("O", Assemble("50 780 hsbw -15 75 hstem 640 75 hstem 0 90 vstem 590 90 vstem "
                                "350 vmoveto "
                                "-200 150 -165 190 vhcurveto 190 150 165 200 hvcurveto "
                                "200 -150 165 -190 vhcurveto -190 -150 -165 -200 hvcurveto closepath "
                                "90 hmoveto "
                                "170 110 120 140 vhcurveto 140 110 -120 -170 hvcurveto "
                                "-170 -110 -120 -140 vhcurveto -140 -110 120 170 hvcurveto closepath "
                                "endchar"));

    // acute: drawn for the x-height, sidebearing 110.
    font.AddGlyph("acute",
                  Assemble("110 333 hsbw 0 560 rmoveto 80 hlineto 120 160 rlineto -90 hlineto closepath endchar"));

    // Aacute: A with the acute raised by 200 and centred over it.
    font.AddGlyph("Aacute", CharString().Asm("10 660 hsbw").Seac(110, 230, 200, "A", "acute"));

    const char* bowlHints = "-12 65 hstem 447 65 hstem 0 80 vstem 380 80 vstem ";
    font.AddGlyph("o", CharString().Asm("40 540 hsbw").Asm(bowlHints).Asm("5 callsubr endchar"));
    // a: the bowl and a stem on its right side.
    font.AddGlyph("a", CharString()
                           .Asm("40 540 hsbw")
                           .Asm(bowlHints)
                           .Asm("5 callsubr 300 -250 rmoveto 80 hlineto 500 vlineto -80 hlineto closepath")
                           .Asm("endchar"));

    // e: the bowl with a bar from 230 to 290 and an opening at the lower right.
    font.AddGlyph("e", CharString()
                           .Asm("40 540 hsbw -12 65 hstem 447 65 hstem 0 80 vstem")
                           .Asm("250 vmoveto -150 100 -112 130 vhcurveto 90 0 80 42 40 80 rrcurveto "
                                "-70 30 rlineto -30 -60 -50 -27 -60 0 rrcurveto -90 -60 77 100 hvcurveto "
                                "380 hlineto 170 -100 112 -130 vhcurveto -130 -100 -112 -150 hvcurveto "
                                "closepath")
                           .HintReplacement(6)
                           .Asm("80 40 rmoveto 90 60 67 90 vhcurveto 90 60 -67 -90 hvcurveto "
                                "-300 hlineto closepath")
                           .Asm("endchar"));
    return font;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_sample_font [OUTPUT]\n");
        return 1;
    }
    std::string path = argc == 2 ? argv[1] : std::string(GLYPHCUT_SOURCE_DIR) + "/samples/GlyphcutSample.pfb";
    try {
        fixture::Font font = SampleFont();
        fixture::WriteFile(path, EndsWith(path, ".pfa") ? fixture::WritePfa(font) : fixture::WritePfb(font));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_font: %s\n", e.what());
        return 1;
    }
    return 0;
}
