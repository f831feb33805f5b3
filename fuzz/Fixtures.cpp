/*
 * Builds Type 1 fonts in memory and returns them as named byte strings, both as seed inputs and as
 * the files a target's folder holds. RichFont is the base: EdgeFont, EncodedFont and most seeds
 * take a fresh copy of it, change fields and pass the result to a fixture writer, so a change has
 * to come before the write. The list texts, maps and arguments name the files of the matching
 * folder function, so a file renamed there must be renamed in the seeds as well.
 */
#include "Fixtures.h"

#include "FontBuilder.h"

using fixture::Assemble;
using fixture::CharString;
using fixture::Font;

namespace fuzzfixtures {

namespace {

std::string Text(const fixture::Bytes& b) { return fixture::ToText(b); }

// Every structure a subset run follows: flex and hint replacement Subrs,
// a subroutine shared by two glyphs, hint replacement through Subr 4 and
// through OtherSubr 3 directly, a seac and the components it reaches.
Font RichFont(const std::string& name = "Fixture") {
    // Subrs 0 to 6 are filled here, and other code counts on it: EdgeFont adds number 7, one seed
    // replaces entry 4, and another declares 9 to leave exactly two positions empty.
    Font font;
    font.fontName = name;
    font.comment.clear();
    font.trailerZeroLines = 2;
    font.privateLines = {"/BlueValues [-15 0 500 515] def", "/StdVW [80] def", fixture::HintReplacementOtherSubrs()};
    font.AddStandardSubrs();
    font.AddSubr(5, Assemble("250 vmoveto -150 100 -112 130 vhcurveto 130 100 112 150 hvcurveto closepath return"));
    // Holds stem hints and no path operators, so a glyph can call it in the middle of an outline
    // to change hints without moving the current point.
    font.AddSubr(6, Assemble("230 60 hstem 0 80 vstem return"));
    font.AddGlyph(".notdef", Assemble("0 250 hsbw endchar"));
    font.AddGlyph("space", Assemble("0 250 hsbw endchar"));
    font.AddGlyph("A",
                  Assemble("10 660 hsbw 0 0 rmoveto 85 hlineto 73 190 rlineto -280 700 rlineto closepath endchar"));
    font.AddGlyph("B", CharString()
                           .Asm("80 620 hsbw 0 70 hstem 0 80 vstem 0 0 rmoveto 260 hlineto")
                           .Asm("4 callsubr 0 70 hstem 0 90 vstem 0 95 -70 70 -90 15 rrcurveto closepath")
                           .Asm("endchar"));
    font.AddGlyph("acute", Assemble("110 333 hsbw 0 560 rmoveto 80 hlineto 120 160 rlineto closepath endchar"));
    // The first seac number, 110, repeats the side bearing in the hsbw of "acute"; change the two
    // together.
    font.AddGlyph("Aacute", CharString().Asm("10 660 hsbw").Seac(110, 230, 200, "A", "acute"));
    font.AddGlyph("o", Assemble("40 540 hsbw 5 callsubr endchar"));
    font.AddGlyph("e", CharString()
                           .Asm("40 540 hsbw 0 65 hstem 0 0 rmoveto 100 hlineto")
                           .HintReplacement(6)
                           .Asm("80 40 rmoveto -300 hlineto closepath endchar"));
    font.AddGlyph("O", Assemble("50 780 hsbw 350 vmoveto -200 150 -165 190 vhcurveto closepath endchar"));
    return font;
}

// Glyphs that call a subroutine chain of the given depth.
Font ChainFont(int depth) {
    Font font = fixture::SimpleFont({"A"});
    font.trailerZeroLines = 1;
    for (int i = 0; i < depth; ++i) {
        // Every subroutine but the last calls the next one twice, so the work doubles per level
        // while the nesting grows by one. With a depth of 12, Subr 11 runs 2048 times and the
        // glyph causes 4095 subroutine calls in all. A depth of 0 would leave "A" calling a Subr 0
        // that this loop never adds.
        font.AddSubr(i, i + 1 < depth ? Assemble(std::to_string(i + 1) + " callsubr " + std::to_string(i + 1) +
                                                 " callsubr return")
                                      : Assemble("return"));
    }
    font.Glyph("A").body = Assemble("50 500 hsbw 0 callsubr endchar");
    return font;
}

// The walker's limits and damaged charstrings: a subroutine that calls
// itself, seac codes without a StandardEncoding name, division edge cases,
// stack underflows, an unknown escape, a number cut off by the end.
Font EdgeFont() {
    Font font = RichFont();
    font.AddSubr(7, Assemble("7 callsubr return"));
    font.AddGlyph("a", Assemble("40 540 hsbw 7 callsubr endchar"));
    // Code 0 has no name in StandardEncoding, and 300 lies beyond its last code, 255, so the two
    // components fail the lookup in different ways.
    font.AddGlyph("aacute", CharString().Asm("0 500 hsbw 0 0 0").Num(0).Num(300).Op("seac").Asm("endchar"));
    // The first division has a zero divisor. The second, -32768 by -1, gives 32768, one more than
    // a signed 16-bit number holds.
    font.AddGlyph("comma", CharString()
                               .Asm("0 250 hsbw 1 0 div")
                               .Num5(-32768)
                               .Num(-1)
                               .Op("div")
                               .Asm("setcurrentpoint pop pop 1 100 callothersubr endchar"));
    // Byte 255 announces a number of four more bytes, but just two follow, so the charstring ends
    // inside the number and has no endchar.
    font.AddGlyph("Adieresis", CharString().Asm("0 500 hsbw <0c 25> <02>").Raw({255, 0, 1}));
    return font;
}

Font EncodedFont(const std::string& name) {
    Font font = RichFont(name);
    font.standardEncoding = false;
    // Code 193 is "grave" in StandardEncoding but "Aacute" here, while 194 is "acute" in both.
    // Code that looks up seac components in the font's own vector instead of StandardEncoding can
    // therefore get a different glyph.
    font.encoding = {{32, "space"}, {65, "A"},  {66, "B"},      {79, "O"},
                     {101, "e"},    {111, "o"}, {194, "acute"}, {193, "Aacute"}};
    return font;
}

// An encoding vector that never ends: its capture runs into the end line.
const char* const UnendedEncodingFont =
    "%!PS-AdobeFont-1.0: Fifth 001.000\n/FontName /Fifth def\n/Encoding 256 array\n"
    "dup 65 /A put\n/CharStrings 1 dict dup begin\nend\nmark currentfile closefile\n";

}   // namespace

std::vector<NamedFile> FontSeeds() {
    std::vector<NamedFile> seeds;
    Font rich = RichFont();
    seeds.push_back({"rich.pfb", Text(fixture::WritePfb(rich))});
    seeds.push_back({"rich.pfa", Text(fixture::WritePfa(rich))});
    seeds.push_back({"rich.t1", Text(fixture::WritePfaBinary(rich, "\r"))});
    {
        fixture::PfbOptions small;
        small.maxSegment = 300;
        small.maxTextSegment = 200;
        seeds.push_back({"segments.pfb", Text(fixture::WritePfb(rich, small))});
    }
    {
        fixture::PfaOptions odd;
        // An odd line length puts a line end between the two digits of a byte: 37 digits are 18
        // bytes and a half. The 38 set further down keeps bytes whole, with the same lower case
        // and line ends.
        odd.hexLineLength = 37;
        odd.lowerCase = true;
        odd.lineEnd = "\r\n";
        seeds.push_back({"oddhex.pfa", Text(fixture::WritePfa(rich, odd))});
        odd.hexLineLength = 38;
        seeds.push_back({"lowerhex-crlf.pfa", Text(fixture::WritePfa(rich, odd))});
    }
    {
        Font f = RichFont();
        f.clearLineEnd = "\r\n";
        f.privateLineEnd = "\r\n";
        seeds.push_back({"crlf.pfb", Text(fixture::WritePfb(f))});
    }
    {
        Font f = RichFont();
        f.clearLineEnd = "\r";
        f.privateLineEnd = "\r";
        seeds.push_back({"cr.pfa", Text(fixture::WritePfa(f))});
    }
    {
        Font f = RichFont();
        f.lenIV = 0;
        f.rd = "-|";
        f.nd = "|-";
        f.np = "|";
        seeds.push_back({"lenIV0-tokens.pfa", Text(fixture::WritePfa(f))});
    }
    {
        Font f = RichFont();
        // With -1 the charstrings are not encrypted at all, unlike the 0 of the seed before, which
        // encrypts them but puts no extra bytes in front.
        f.lenIV = -1;
        f.nd = "noaccess def";
        f.np = "noaccess put";
        f.markerDefinitions = false;
        seeds.push_back({"lenIV-1.pfb", Text(fixture::WritePfb(f))});
    }
    {
        // Latin Modern's form: a FontDirectory test in front, "{restore}if"
        // after cleartomark, and hint replacement whose number the glyph pushes.
        Font f = RichFont();
        f.clearPrefix =
            "FontDirectory/Fixture known{/Fixture findfont dup/UniqueID known{dup/UniqueID get 5000000 eq "
            "exch/FontType get 1 eq and}{pop false}ifelse {save true}{false}ifelse}{false}ifelse\n";
        f.afterCleartomark = "{restore}if\n";
        // Subr 4 and the body of "B" have to change together: the glyph now pushes 6 before
        // calling Subr 4, which uses it as the number of the subroutine with the new hints.
        f.subrs[0].entries[4].body = fixture::LatinModernSubr4();
        f.Glyph("B").body =
            CharString().Asm("80 620 hsbw 0 70 hstem 6 4 callsubr 0 0 rmoveto 260 hlineto closepath endchar");
        f.trailerZeroLines = 8;
        seeds.push_back({"lm-style.pfb", Text(fixture::WritePfb(f))});
    }
    {
        Font f = RichFont();
        // The last argument puts these entries in a second Subrs array, which must exist before
        // subrs[1] is touched below. Numbers 0, 1, 3 and 5 are defined out of the 7 declared,
        // leaving 2, 4 and 6 empty. Subr 5 differs from the one in the first array, so the outline
        // of "o" depends on which array a reader takes.
        f.AddSubr(0, Assemble("3 0 callothersubr pop pop setcurrentpoint return"), 1);
        f.AddSubr(1, Assemble("0 1 callothersubr return"), 1);
        f.AddSubr(3, Assemble("return"), 1);
        f.AddSubr(5, Assemble("0 0 rmoveto return"), 1);
        f.subrs[1].declaredCount = 7;
        seeds.push_back({"two-subrs.pfa", Text(fixture::WritePfa(f))});
    }
    {
        Font f = RichFont();
        f.subrsAfterCharStrings = true;
        f.subrs[0].declaredCount = 9;   // positions 7 and 8 never defined
        seeds.push_back({"subrs-after.pfa", Text(fixture::WritePfa(f))});
    }
    {
        Font f = EncodedFont("Fixture");
        f.eexec = false;
        seeds.push_back({"no-eexec.pfa", Text(fixture::WritePfa(f))});
    }
    {
        Font f = RichFont();
        f.closefile = false;
        seeds.push_back({"no-closefile.pfb", Text(fixture::WritePfb(f))});
    }
    {
        std::string whole = Text(fixture::WritePfb(rich));
        // Multiplying before dividing keeps the cut at two thirds: 3000 bytes become 2000. The end
        // marker is lost with the rest.
        seeds.push_back({"truncated.pfb", whole.substr(0, whole.size() * 2 / 3)});
    }
    seeds.push_back({"encoding.pfa", Text(fixture::WritePfa(EncodedFont("Fixture")))});
    seeds.push_back({"chain12.pfa", Text(fixture::WritePfa(ChainFont(12)))});
    seeds.push_back({"edges.pfa", Text(fixture::WritePfa(EdgeFont()))});
    return seeds;
}

std::vector<NamedFile> ListFolder() {
    fixture::PfaOptions plain;
    return {
        {"Fixture", Text(fixture::WritePfb(RichFont("Fixture")))},
        {"Second.pfa", Text(fixture::WritePfa(EncodedFont("Second")))},
        {"THIRD.PFB", Text(fixture::WritePfb(EncodedFont("Third")))},
        {"fonts/Fourth.t1", Text(fixture::WritePfaBinary(RichFont("Fourth"), "\r"))},
        {"Fifth.pfa", UnendedEncodingFont},
    };
}

std::vector<NamedFile> ListSeeds() {
    using namespace std::string_literals;
    // The zero byte is appended as a char, because the literals before it carry no zero of their
    // own. "unended" and "invalid" have none and so bring no map text. In "map", "Alias" leads to
    // "Second", "Fourth" is given by its path, and "Missing" has neither an entry nor a file.
    return {
        {"one", "Fixture/A/Aacute/\n"s + '\0'},
        {"suffix", "Second/A/B/e/\nThird/o/O/\n"s + '\0'},
        {"map", "Alias/A/\nFourth/B/\nMissing/x/\n"s + '\0' + "Alias Second\n/Fourth (fonts/Fourth.t1)\n% comment\n"s},
        {"unended", "Fifth/A/\nSecond/A/\nThird/A/\n"s},
        {"crlf", "Fixture/space/\r\nThird/A/\r\n"s + '\0' + "  Third   THIRD.PFB \r\n"s},
        {"invalid", "Fixture/A/\nnoslash\n"s},
    };
}

std::vector<std::vector<std::string>> ListRuns() {
    return {
        {"-v", "-I.;fonts;C:\\nowhere\\", "-m", "map", "-u", "undefined", "-o", "out"},
        {"-x2", "-I.;fonts", "-m", "map", "-u", "undefined", "-o", "out"},
    };
}

std::vector<NamedFile> OptionFolder() {
    // The font in "c.t1" is called "Third", so its file name gives no hint of it; the map entry
    // makes the link that "Third/o/" in the list needs.
    return {
        {"Fixture.pfb", Text(fixture::WritePfb(RichFont("Fixture")))},
        {"Second.pfa", Text(fixture::WritePfa(EncodedFont("Second")))},
        {"c.t1", Text(fixture::WritePfaBinary(EncodedFont("Third"), "\r"))},
        {"list", "Fixture/A/Aacute/\nSecond/a/B/\nThird/o/\nMissing/x/\n"},
        {"map", "/Third (c.t1)\nAlias Second\n"},
        {"Fifth.pfa", UnendedEncodingFont},
        {"stdin", Text(fixture::WritePfa(RichFont("Fixture")))},
    };
}

std::vector<NamedFile> OptionSeeds() {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal; without it the string would end at the first zero
    // byte. An argument starting with a digit from 0 to 7 must not directly follow \0, since both
    // would be read as one octal escape: "\01" is a single byte of value 1.
    return {
        {"usage", ""},
        {"subset", "-v\0-n/A/Aacute/\0Fixture.pfb"s},
        {"two-fonts", "-o\0out\0-n/o/e/\0Second.pfa\0c.t1"s},
        {"whole", "-Oout\0Second.pfa\0-aout\0Fixture.pfb"s},
        {"pfb", "-b\0out.pfb\0-n/B/\0Fixture.pfb"s},
        {"cleartext", "-x0\0-T\0-n/Aacute/\0-"s},
        {"list", "-m\0map\0-I.\0-u\0undefined\0-e1\0-f\0list"s},
        {"listing", "-z\0Fixture.pfb\0Second.pfa\0missing"s},
        {"copy", "-clist\0-c\0-\0-Nx\0Second.pfa"s},
        {"sharing", "-e1\0-x2\0-n/A/\0Second.pfa\0c.t1\0Fifth.pfa"s},
        {"unknown", "-q"s},
        {"missing-value", "-o"s},
    };
}

}   // namespace fuzzfixtures
