// What the charstring walker reaches: seac components, hint replacement,
// subroutines in one or two Subrs arrays, and how it copes with damaged
// charstrings, deep nesting and unknown commands; and its -t trace.
// Clear-text output (-x0) shows exactly the Subrs positions marked used.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "SubsetSupport.h"

using namespace fixture;
using namespace subsettest;

namespace {

// The tests write small Type 1 fonts, run the subsetter on them as a separate process and compare
// its exit status, its error output and the fonts it wrote. Glyph programs are given as readable
// text and assembled to charstring bytes, so a case shows which numbers and commands the walker
// meets. Subroutine numbers serve as probes: a program ends in a callsubr whose operand depends on
// the rule under test, and the Subrs positions found in the output tell which value the walker
// computed. Where the order of the walk matters, the -t trace is compared as well. The error text
// is mostly compared whole, totals included, so an extra or repeated message fails a case too.
Bytes Glyph(std::string_view program) { return Assemble(program); }

// Every glyph written carries the body of the first input glyph of its name.
void ExpectFirstBodies(Font font, const Result& r) {
    // The items of a result include Subrs entries as well as glyphs, so the other kinds are passed
    // over.
    for (const Item& i : r.items) {
        if (i.kind != Item::kGlyph) continue;
        // Names in the output keep their leading slash, which the font's own entries do not have,
        // so it is cut off before the lookup.
        const Entry& e = font.Glyph(i.name.substr(1));
        EXPECT_EQ(i.body, Stored(e.body, font.lenIV)) << i.name;
    }
}

// ---------------------------------------------------------------------------
// seac.

TEST(SubsetSeac, ComponentsAndMessages) {
    // .notdef, A (Subr 1), acute (Subr 2), Aacute = A + acute, B (Subr 3).
    auto base = [] {
        // The letters and the accent call different subroutines, so the marked Subrs reveal which
        // glyphs were walked: {1, 2} means A and acute were, and a 3 would mean B or one of the
        // extra glyphs was.
        Font font = WithSubrs(4);
        font.AddGlyph("A", Glyph("50 600 hsbw 1 callsubr endchar"));
        font.AddGlyph("acute", Glyph("0 300 hsbw 2 callsubr endchar"));
        font.AddGlyph("Aacute", CharString().Nums({50, 600}).Op("hsbw").Seac(0, 100, 150, "A", "acute"));
        font.AddGlyph("B", Glyph("50 600 hsbw 3 callsubr endchar"));
        return font;
    };
    // Works on its own copy of the font, so the base font of the other cases keeps all its glyphs.
    auto without = [](Font font, const std::string& name) {
        std::erase_if(font.glyphs, [&](const Entry& e) { return e.name == name; });
        return font;
    };
    struct Case {
        const char* name;
        Font font;
        std::string list;
        std::vector<std::string> glyphs;
        std::vector<int> subrs;
        std::string messages;
    };
    Font ownEncoding = base();
    ownEncoding.standardEncoding = false;
    ownEncoding.encoding = {{65, "acute"}, {194, "A"}, {66, "Aacute"}};
    // A is already marked when its own seac names it, so it is not walked again and the recursion
    // ends. Only acute is new, which leaves Subr 2 as the one subroutine used.
    Font self = WithSubrs(4);
    self.AddGlyph("A", CharString().Nums({0, 600}).Op("hsbw").Seac(0, 0, 0, "A", "acute"));
    self.AddGlyph("acute", Glyph("0 300 hsbw 2 callsubr endchar"));
    // A and B refer to each other and share grave. The walk has to stop at a glyph already marked,
    // or it would go round for ever; C is reached by neither, so its Subr 3 must stay out.
    Font each = WithSubrs(4);
    each.AddGlyph("A", CharString().Nums({0, 600}).Op("hsbw").Seac(0, 0, 0, "B", "grave"));
    each.AddGlyph("B", CharString().Nums({0, 600}).Op("hsbw").Seac(0, 0, 0, "A", "grave"));
    each.AddGlyph("grave", Glyph("0 300 hsbw 2 callsubr endchar"));
    each.AddGlyph("C", Glyph("0 300 hsbw 3 callsubr endchar"));
    // The last two operands of seac are the base code and the accent code. Here 65 is A and 0 has
    // no name, so the base is still kept with its Subr 1 while the accent is reported.
    Font accent0 = base();
    accent0.Glyph("Aacute").body = Glyph("50 600 hsbw 0 100 150 65 0 seac");
    // Both codes fall outside the table and must be reported, not used as an index. The accent
    // lies on top of the stack and is handled first, so the message for 300 comes before the one
    // for -5.
    Font outside = base();
    outside.Glyph("Aacute").body = Glyph("50 600 hsbw 0 100 150 -5 300 seac");
    Font unnamed = base();
    unnamed.Glyph("Aacute").body = Glyph("50 600 hsbw 0 100 150 65 176 seac");
    Font smallCaps = base();
    smallCaps.Glyph("A").name = "A.sc";
    Font lookAlikes = base();
    // Both names go in ahead of A, so a search that ignored case or compared only the first
    // letters would stop at one of them and mark Subr 3 instead of Subr 1.
    for (const char* name : {"a", "AE"}) {
        Entry e;
        e.name = name;
        e.body = Glyph("0 300 hsbw 3 callsubr endchar");
        lookAlikes.glyphs.insert(lookAlikes.glyphs.begin() + 1, e);
    }
    // The second A directly follows the first and differs in calling Subr 3. The expected {1, 2}
    // shows that the first was walked, and ExpectFirstBodies then checks that the A written has
    // that first body too.
    Font twice = base();
    Entry secondA = twice.glyphs[1];
    twice.glyphs.insert(twice.glyphs.begin() + 2, secondA);
    twice.glyphs[2].body = Glyph("50 600 hsbw 3 callsubr endchar");

    std::vector<Case> cases = {
        {"components by StandardEncoding code",
         base(),
         "/Aacute/",
         {"/.notdef", "/A", "/acute", "/Aacute"},
         {1, 2},
         ""},
        {"whatever the font's Encoding", ownEncoding, "/Aacute/", {"/.notdef", "/A", "/acute", "/Aacute"}, {1, 2}, ""},
        {"a glyph naming itself", self, "/A/", {"/.notdef", "/A", "/acute"}, {2}, ""},
        {"two glyphs naming each other", each, "/A/", {"/.notdef", "/A", "/B", "/grave"}, {2}, ""},
        {"accent code 0",
         accent0,
         "/Aacute/",
         {"/.notdef", "/A", "/Aacute"},
         {1},
         "No character 0 in Standard encoding\n"},
        {"codes outside 0..255",
         outside,
         "/Aacute/",
         {"/.notdef", "/Aacute"},
         {},
         "No character 300 in Standard encoding\nNo character -5 in Standard encoding\n"},
        {"code without a name",
         unnamed,
         "/Aacute/",
         {"/.notdef", "/A", "/Aacute"},
         {1},
         "No character 176 in Standard encoding\n"},
        {"component missing",
         without(base(), "acute"),
         "/Aacute/",
         {"/.notdef", "/A", "/Aacute"},
         {1},
         "No seac refered character acute in font\n"},
        {"AE and a are not A", lookAlikes, "/Aacute/", {"/.notdef", "/A", "/acute", "/Aacute"}, {1, 2}, ""},
        {"A.sc is not A",
         smallCaps,
         "/Aacute/",
         {"/.notdef", "/acute", "/Aacute"},
         {2},
         "No seac refered character A in font\n"},
        {"two entries named A: the first", twice, "/Aacute/", {"/.notdef", "/A", "/acute", "/Aacute"}, {1, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunSubset(c.font, c.list, Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        // The messages come before the totals and the whole text must match, so the cases with an
        // empty message also prove that nothing was reported.
        EXPECT_EQ(r.run.Err, c.messages + kTotals);
        EXPECT_EQ(r.problems, "");
        EXPECT_EQ(GlyphNames(r.items), c.glyphs);
        EXPECT_EQ(UsedSubrs(r), c.subrs);
        ExpectFirstBodies(c.font, r);
    }
}

// Every code of StandardEncoding names its glyph, and the codes without a
// name are reported.
TEST(SubsetSeac, StandardEncodingCodes) {
    Font font;
    font.AddGlyph(".notdef", Glyph("0 500 hsbw endchar"));
    for (int code = 0; code < 256; ++code) {
        // The glyph for a code calls the subroutine of the same number, so the one position marked
        // used identifies the glyph that a seac code led to.
        font.AddSubr(code, SubrPlain(code));
        // A code has a name if going from code to name and back returns the same code; the others
        // get no glyph.
        if (StandardCode(StandardName(code)) == code)
            font.AddGlyph(std::string(StandardName(code)), Glyph(std::to_string(code) + " callsubr"));
    }
    // StandardEncoding names 149 characters, and .notdef makes 150. A slip in the name tables
    // would show here, before the loop below relies on them.
    ASSERT_EQ(font.glyphs.size(), 150u);
    // This glyph has to be added last, because the loop below rewrites its body through
    // glyphs.back().
    font.AddGlyph("Seac", Glyph("50 500 hsbw endchar"));
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        bool named = StandardCode(StandardName(code)) == code;
        // The same code serves as base and accent. A code without a name is therefore reported
        // twice, while for a named one the second reference finds the glyph already marked.
        font.glyphs.back().body = CharString().Nums({0, 0, 0, code, code}).Op("seac");
        Result r = RunSubset(font, "/Seac/", Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        std::string missing = "No character " + std::to_string(code) + " in Standard encoding\n";
        EXPECT_EQ(r.run.Err, (named ? "" : missing + missing) + kTotals);
        if (named) {
            EXPECT_EQ(GlyphNames(r.items),
                      (std::vector<std::string>{"/.notdef", "/" + std::string(StandardName(code)), "/Seac"}));
            EXPECT_EQ(UsedSubrs(r), std::vector<int>{code});
        } else {
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/Seac"}));
        }
    }
}

// ---------------------------------------------------------------------------
// Hint replacement.

TEST(SubsetHintReplacement, MarksThreeAndWalksTheSubroutine) {
    // Subr 5 calls 6, so 6 is found only if the subroutine handed to the hint replacement is
    // itself walked. Nothing refers to 7, which lets the test see the array being cut behind the
    // last entry in use.
    Font font = WithSubrs(3);
    font.AddSubr(3, Glyph("return"));
    font.AddSubr(4, LatinModernSubr4());
    font.AddSubr(5, Glyph("0 20 hstem 6 callsubr return"));
    font.AddSubr(6, SubrPlain(6));
    font.AddSubr(7, SubrPlain(7));
    struct Case {
        const char* name;
        Bytes glyph;
        std::vector<int> used;
        // A bracketed number is a command byte, and an escape shows as 12 followed by its second
        // byte: [12][16] is callothersubr, [12][17] pop, [10] callsubr and [11] return. Braces
        // enclose the walk of the subroutine whose number they open with.
        std::string walk;   // the -t trace of the glyph's walk
    };
    std::vector<Case> cases = {
        {"subr 1 3 callothersubr pop callsubr",
         CharString().Nums({50, 500}).Op("hsbw").HintReplacement(5).Op("endchar"),
         {3, 5, 6},
         "</A/[13][12][16][12][17][10]{5:[1][10]{6:[1][11]}[11]}[14]>"},
        {"Latin Modern: subr 4 callsubr",
         Glyph("50 500 hsbw 5 4 callsubr endchar"),
         {3, 4, 5, 6},
         "</A/[13][10]{4:[12][16][12][17][10]{5:[1][10]{6:[1][11]}[11]}[11]}[14]>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font f = font;
        f.AddGlyph("A", c.glyph);
        Result clear = RunSubset(f, "/A/", Form::Clear, {"-t"});
        ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
        // The loader's trace comes first, then the walk of .notdef, which is made even though the
        // list names only A.
        EXPECT_EQ(clear.run.Err, LoaderTrace(f) + "</.notdef/[13][14]>" + c.walk + kTotals);
        EXPECT_EQ(UsedSubrs(clear), c.used);

        Result hex = RunSubset(f, "/A/", Form::Hex);
        ASSERT_EQ(hex.run.Status, 0) << hex.run.Describe();
        std::vector<Array> arrays = SubrArrays(hex.items);
        ASSERT_EQ(arrays.size(), 1u);
        // The highest position used is 6, so the array shrinks from 8 entries to 7 and loses Subr
        // 7.
        EXPECT_EQ(arrays[0].header, "/Subrs 7 array\n");
        ASSERT_EQ(arrays[0].Indices(), Range(0, 6));
        for (const Item& e : arrays[0].entries) {
            // Hex output leaves no gaps: a position not in use is filled with the body of entry 3.
            // In the first case that holds for 0, 1, 2 and 4, while 3, 5 and 6 keep their own
            // bodies.
            bool used = std::find(c.used.begin(), c.used.end(), e.index) != c.used.end();
            EXPECT_EQ(e.body, Stored(f.subrs[0].entries[used ? e.index : 3].body)) << e.index;
        }
    }
}

// ---------------------------------------------------------------------------
// Two Subrs arrays.

TEST(SubsetTwoArrays, CallMarksAndWalksBoth) {
    Font font = SimpleFont();
    // The earlier array: its entry 2 replaces hints (marks its own entry 3)
    // and calls its own entry 1.
    for (int i = 0; i < 6; ++i)
        font.AddSubr(
            i,
            i == 2 ? Glyph("1 1 3 callothersubr pop callsubr return") : Glyph(std::to_string(i) + " 30 vstem return"),
            0);
    // The array read last: entry 2 calls its own entry 4.
    for (int i = 0; i < 10; ++i) font.AddSubr(i, i == 2 ? Glyph("4 callsubr return") : SubrPlain(i), 1);
    // Entry 2 exists in both arrays with different bodies, so this one call has to be followed
    // twice, and the calls inside each body must stay within the array that body came from.
    font.Glyph("A").body = Glyph("50 500 hsbw 2 callsubr endchar");

    Result clear = RunSubset(font, "/A/", Form::Clear, {"-t", "-v"});
    ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
    EXPECT_EQ(clear.problems, "");
    // The array read last first, then the earlier one, inside one pair of braces.
    EXPECT_NE(clear.run.Err.find("</A/[13][10]{2:[10]{4:[1][11]}[11][12][16][12][17][10]{1:[3][11]}[11]}[14]>"),
              std::string::npos)
        << clear.run.Err;
    // Counts the gaps below the last entry used in each array: position 0 in the first, and 0, 1
    // and 3 in the second, which makes 1 + 3 = 4.
    EXPECT_NE(clear.run.Err.find("4 empty array positions\n"), std::string::npos) << clear.run.Err;
    EXPECT_NE(clear.run.Err.find("Totally 32 unused bytes in Subr arrays\n"), std::string::npos) << clear.run.Err;
    std::vector<Array> arrays = SubrArrays(clear.items);
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0].header, "/Subrs 4 array\n");
    EXPECT_EQ(arrays[0].Indices(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(arrays[1].header, "/Subrs 5 array\n");
    EXPECT_EQ(arrays[1].Indices(), (std::vector<int>{2, 4}));

    // In Hex form the gaps are filled per array, each with its own entry 3. The second array's
    // entry 3 serves for this although no walk marked it, as the clear-text output above shows.
    Result hex = RunSubset(font, "/A/", Form::Hex);
    ASSERT_EQ(hex.run.Status, 0) << hex.run.Describe();
    EXPECT_EQ(hex.run.Err, kTotals);
    arrays = SubrArrays(hex.items);
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0].header, "/Subrs 4 array\n");
    EXPECT_EQ(arrays[1].header, "/Subrs 5 array\n");
    ASSERT_EQ(arrays[0].Indices(), Range(0, 3));
    ASSERT_EQ(arrays[1].Indices(), Range(0, 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(arrays[0].entries[i].body, Stored(font.subrs[0].entries[i == 0 ? 3 : i].body)) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(arrays[1].entries[i].body, Stored(font.subrs[1].entries[i == 2 || i == 4 ? i : 3].body)) << i;
}

// Only the last two arrays are kept, and the font says so once.
TEST(SubsetTwoArrays, MoreThanTwoArrays) {
    Font font = SimpleFont();
    // The bodies carry numbers that tell the arrays apart: entry 1 of array 2 is built from 21 and
    // entry 1 of array 3 from 31.
    for (int array = 0; array < 4; ++array)
        for (int i = 0; i < 5; ++i) font.AddSubr(i, SubrPlain(10 * array + i), array);
    font.Glyph("A").body = Glyph("50 500 hsbw 1 callsubr endchar");
    Result r = RunSubset(font, "/A/", Form::Clear);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, "? Glyphcut: More than two Subrs arrays; earlier entries dropped\n" + kTotals);
    std::vector<Array> arrays = SubrArrays(r.items);
    ASSERT_EQ(arrays.size(), 4u);
    // The two arrays that were dropped keep their declared count of 5 but lose all their entries,
    // since no call is followed into them.
    EXPECT_EQ(arrays[0].header, "/Subrs 5 array\n");
    EXPECT_EQ(arrays[0].Indices(), std::vector<int>{});
    EXPECT_EQ(arrays[1].header, "/Subrs 5 array\n");
    EXPECT_EQ(arrays[1].Indices(), std::vector<int>{});
    // The last two arrays are both marked at entry 1 and cut behind it, so each declares 2
    // positions.
    EXPECT_EQ(arrays[2].header, "/Subrs 2 array\n");
    EXPECT_EQ(arrays[2].Indices(), std::vector<int>{1});
    EXPECT_EQ(arrays[2].entries[0].body, Stored(SubrPlain(21)));
    EXPECT_EQ(arrays[3].header, "/Subrs 2 array\n");
    EXPECT_EQ(arrays[3].Indices(), std::vector<int>{1});
    EXPECT_EQ(arrays[3].entries[0].body, Stored(SubrPlain(31)));
}

// A number valid in the array read last but beyond the earlier one is not
// walked there.
TEST(SubsetTwoArrays, NumberBeyondTheEarlierArray) {
    Font font = SimpleFont();
    for (int i = 0; i < 3; ++i) font.AddSubr(i, SubrPlain(i), 0);
    for (int i = 0; i < 10; ++i) font.AddSubr(i, SubrPlain(i), 1);
    font.Glyph("A").body = Glyph("50 500 hsbw 7 callsubr endchar");
    Result r = RunSubset(font, "/A/", Form::Clear, {"-t"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    // The braces hold a single subroutine body. Had the earlier array, with its 3 entries, been
    // walked for number 7 as well, a second run of commands would follow the first [11].
    EXPECT_NE(r.run.Err.find("</A/[13][10]{7:[1][11]}[14]>"), std::string::npos) << r.run.Err;
    std::vector<Array> arrays = SubrArrays(r.items);
    ASSERT_EQ(arrays.size(), 2u);
    // An array in which nothing is marked still declares one position, with no entry written for
    // it.
    EXPECT_EQ(arrays[0].header, "/Subrs 1 array\n");
    EXPECT_EQ(arrays[0].Indices(), std::vector<int>{});
    EXPECT_EQ(arrays[1].header, "/Subrs 8 array\n");
    EXPECT_EQ(arrays[1].Indices(), std::vector<int>{7});
}

// ---------------------------------------------------------------------------
// Numbers, the stack and the walk's end.

// 127 zeros and 1 callsubr: 128 numbers on the stack at once.
Bytes Raw128() {
    CharString cs;
    for (int i = 0; i < 127; ++i) cs.Num(0);
    return cs.Num(1).Op("callsubr").Bytes();
}

TEST(SubsetWalker, WhatACharstringReaches) {
    // The used positions come in ascending order, not in the order of the calls: a glyph that
    // calls 20 and then 6 gives {6, 20}.
    struct Case {
        const char* name;
        Bytes glyph;
        std::vector<int> used;
        std::vector<std::pair<int, std::string>> subrs;   // replaced Subrs entries
        bool raw = false;                                 // glyph stored as given
    };
    // Long subroutines: the walk of the caller goes on after theirs.
    std::string closepaths;
    // The command is one byte long, so this makes a body of 3000 bytes. The caller's place in its
    // own charstring has to survive the walk of such a body, even with another long one nested
    // inside it.
    for (int i = 0; i < 3000; ++i) closepaths += "closepath ";
    // Long numbers keep their low 16 bits as a signed value: 65536 becomes 0, 65535 becomes -1 and
    // 65539 becomes 3. Division drops the fraction, so -9 / -2 gives 4 and 7 / 2 gives 3. For the
    // order of pops, 50 and 6 go to the othersubr and come back as 50, then 6, and 50 / 6 gives 8;
    // the reverse order would give 0. Subr 3 is marked wherever othersubr 3 is called, even with
    // 32 arguments.
    std::vector<Case> cases = {
        {"5-byte 65536 is 0", Glyph("#65536 callsubr"), {0}, {}},
        {"5-byte -1 and 65535 are -1", Glyph("#-1 #65535 div callsubr"), {1}, {}},
        {"5-byte 65539 is 3", Glyph("#65539 callsubr"), {3}, {}},
        {"5-byte small number", Glyph("#5 callsubr"), {5}, {}},
        {"two-byte negative number", Glyph("-108 -1 div callsubr"), {108}, {}},
        {"div truncates toward zero", Glyph("-9 -2 div callsubr 7 2 div callsubr"), {3, 4}, {}},
        {"endchar does not end the walk", Glyph("50 500 hsbw endchar 3 callsubr"), {3}, {}},
        {"return ends the walk", Glyph("20 callsubr"), {20}, {{20, "return 5 callsubr"}}},
        {"a subroutine leaves its results on the stack", Glyph("20 callsubr callsubr"), {6, 20}, {{20, "6 return"}}},
        {"a subroutine starts on its caller's stack", Glyph("3 20 callsubr"), {3, 20}, {{20, "callsubr return"}}},
        {"a subroutine is walked at every call",
         Glyph("3 20 callsubr 4 20 callsubr"),
         {3, 4, 20},
         {{20, "callsubr return"}}},
        {"setcurrentpoint drops two", Glyph("4 1 2 setcurrentpoint callsubr"), {4}, {}},
        {"seac drops five", Glyph("4 0 0 0 65 65 seac callsubr"), {4}, {}},
        {"pop hands back the othersubr's arguments in order",
         Glyph("50 6 2 7 callothersubr pop pop div callsubr"),
         {8},
         {}},
        {"the last subroutine, a two-byte number", Glyph("109 callsubr"), {109}, {}},
        // Four bytes that would call Subr 3 if the lead bytes were not skipped.
        {"a stack of 128 is not full", Raw128(), {1}, {{1, "return"}}},
        // The first pop yields argument 1, the deepest of the 32.
        {"callothersubr with 32 arguments",
         Glyph("9 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 #5 "
               "#5 #5 #5 #5 #5 #5 #5 #5 #5 32 3 callothersubr pop callsubr"),
         {3, 9},
         {}},
        {"the walk goes on after long subroutines",
         Glyph(closepaths + "20 callsubr " + closepaths + "21 callsubr 5 callsubr"),
         {5, 20, 21, 22},
         {{20, closepaths + "22 callsubr return"}, {22, closepaths + "return"}}},
        {"a charstring no longer than lenIV", EncryptCharString(Glyph("3 callsubr endchar endchar"), 0), {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Valid numbers are 0 to 109. Numbers above 107 no longer fit in one byte, so 108 and 109
        // also exercise the two-byte form.
        Font font = WithSubrs(110);
        for (const auto& [i, program] : c.subrs) font.subrs[0].entries[i].body = Glyph(program);
        font.AddGlyph("A", c.glyph);
        // With this flag the bytes are not encrypted again or given lead bytes. The case that sets
        // it has exactly four bytes, all of which the walker skips as lead bytes, so it marks
        // nothing.
        font.glyphs.back().raw = c.raw;
        Result r = RunSubset(font, "/A/", Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(UsedSubrs(r), c.used);
    }
}

// The operand stack starts empty for each chosen glyph and each seac
// component; the othersubr results carry over from glyph to glyph.
TEST(SubsetWalker, StackAtEachWalk) {
    struct Case {
        const char* name;
        const char* notdef;
        Bytes a;
        const char* b;   // glyph B, a seac component of A in some cases
        std::vector<int> used;
        bool damaged;
    };
    // The number reached tells where it came from. In the first case a surviving stack would offer
    // 60, but the call gets 0 from an empty one; in the second, the 9 that .notdef gave to the
    // othersubr is what pop returns in A. In the third, B sees 0 and not the 3 that A pushed. In
    // the last, A names itself, so no component walk begins and the 3 is still there for the call
    // that follows.
    std::vector<Case> cases = {
        {"numbers left by .notdef are gone", "50 60", Glyph("callsubr"), "endchar", {0}, true},
        {"othersubr results left by .notdef are not",
         "9 1 3 callothersubr",
         Glyph("pop callsubr"),
         "endchar",
         {3, 9},
         false},
        {"a seac component starts on an empty stack",
         "0 500 hsbw endchar",
         CharString().Num(3).Seac(0, 0, 0, "B", "B"),
         "callsubr",
         {0},
         true},
        {"a marked seac component leaves the stack alone",
         "0 500 hsbw endchar",
         CharString().Num(3).Seac(0, 0, 0, "A", "A").Op("callsubr"),
         "endchar",
         {3},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = WithSubrs(10);
        font.Glyph(".notdef").body = Glyph(c.notdef);
        font.AddGlyph("A", c.a);
        font.AddGlyph("B", Glyph(c.b));
        Result r = RunSubset(font, "/A/", Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        // In the third case the faulty command is in B, yet the message names A, the glyph that
        // was chosen.
        EXPECT_EQ(r.run.Err, (c.damaged ? "? Glyphcut: Damaged charstring in '/A'\n" : "") + kTotals);
        EXPECT_EQ(UsedSubrs(r), c.used);
    }
}

// Both files go through one run, so the state that outlives a font can be seen. The 9 passed to
// othersubr 3 in the first font is popped by A in the second and selects its Subr 9. Nothing
// walked in between calls an othersubr, which would replace the stored result.
TEST(SubsetWalker, OthersubrResultsCarryOverBetweenFonts) {
    Font first = WithSubrs(10);
    first.Glyph(".notdef").body = Glyph("9 1 3 callothersubr");
    first.AddGlyph("A", Glyph("0 500 hsbw endchar"));
    Font second = WithSubrs(10);
    second.fontName = "Second";
    second.AddGlyph("A", Glyph("pop callsubr"));
    Result r = RunSubset({WritePfb(first), WritePfb(second)}, "/A/", Form::Clear);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, "Totaly 2 files are processed.\n");
    std::vector<Array> arrays = SubrArrays(r.items);
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0].Indices(), std::vector<int>{3});
    EXPECT_EQ(arrays[1].Indices(), std::vector<int>{9});
}

// Unlike damage, which is reported and survived, a call to a subroutine that does not exist ends
// the run with status 1. The message is then the whole error output, without the totals.
TEST(SubsetWalker, IllegalCalls) {
    struct Case {
        const char* name;
        Font font;
        int number;
    };
    // The positions are 0 to 3, so 4 is the first number beyond the end.
    Font four = WithSubrs(4);
    four.AddGlyph("A", Glyph("4 callsubr"));
    Font negative = WithSubrs(4);
    negative.AddGlyph("A", Glyph("-1 callsubr"));
    Font none = SimpleFont();
    none.Glyph("A").body = Glyph("0 callsubr");
    // Truncation toward zero makes -9 / 2 equal to -4, and the message repeats that number;
    // rounding down would have given -5.
    Font div = WithSubrs(10);
    div.AddGlyph("A", Glyph("-9 2 div callsubr"));
    // Inside the second walk numbers are tested against the last array's size.
    Font second = SimpleFont();
    // Number 2 is valid in both arrays. The earlier one's entry 2 then calls 5, which exists among
    // its own 10 entries but is not below the 3 of the last array, so the call is refused.
    for (int i = 0; i < 10; ++i) second.AddSubr(i, i == 2 ? Glyph("5 callsubr return") : SubrPlain(i), 0);
    for (int i = 0; i < 3; ++i) second.AddSubr(i, SubrPlain(i), 1);
    second.Glyph("A").body = Glyph("2 callsubr");
    std::vector<Case> cases = {
        {"number = count", four, 4}, {"negative number", negative, -1},        {"font without Subrs", none, 0},
        {"-9 2 div", div, -4},       {"call in the earlier array", second, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunSubset(c.font, "/A/", Form::Hex);
        // Tells an orderly exit from a crash before the status is looked at.
        ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
        EXPECT_EQ(r.run.Status, 1);
        EXPECT_EQ(r.run.Err, "Illegal call of unexistant subroutine " + std::to_string(c.number) + "\n");
    }
}

// ---------------------------------------------------------------------------
// Damaged charstrings and nesting.

TEST(SubsetWalker, DamagedCharstrings) {
    struct Case {
        const char* name;
        Bytes glyph;
        std::vector<int> used;
        // Gives positions 0 to 7 unless a case needs fewer; the last case takes 3, so that no
        // entry 3 exists to be marked.
        int subrCount = 8;
    };
    // 129 numbers, then the command that takes the one on top, or one that
    // clears the stack before 1 callsubr.
    auto fullStack = [](bool cleared) {
        // The stack holds 128 numbers, so the final 2 finds no room and is dropped, and callsubr
        // takes the 1 below it.
        CharString cs;
        for (int i = 0; i < 127; ++i) cs.Num(0);
        cs.Nums({1, 2});
        // The stack is empty again after hstem and the call itself is in order, so the message
        // must come from the earlier push.
        if (cleared) cs.Op("hstem").Num(1);
        return cs.Op("callsubr").Bytes();
    };
    // The stack holds enough numbers here, but 40 is more than the 32 arguments an othersubr can
    // take. The pop still returns a 5, and Subr 3 is marked as usual.
    auto fortyArguments = [] {
        CharString cs;
        for (int i = 0; i < 40; ++i) cs.Num(5);
        return cs.Nums({40, 3}).Op("callothersubr").Op("pop").Op("callsubr").Bytes();
    };
    // A fault does not stop the walk. Popping an empty stack yields 0, as does a division by 0, so
    // those cases reach Subr 0. -32768 / -1 does not fit 16 bits and has to stay -32768, because
    // dividing by -16384 must then give 2. A count of 40 with one number present hands over just
    // the 7, and a negative count takes no arguments and leaves the 6 for the call. The numbers
    // and the escape that are cut off come after the call, so they cannot hide Subr 1.
    std::vector<Case> cases = {
        {"pop from an empty stack", Glyph("callsubr"), {0}},
        {"div on an empty stack", Glyph("div callsubr"), {0}},
        {"setcurrentpoint on an empty stack", Glyph("setcurrentpoint 3 callsubr"), {3}},
        {"push onto a full stack", fullStack(false), {1}},
        {"push onto a full stack, then cleared", fullStack(true), {1}},
        {"callothersubr count above the stack", Glyph("7 40 3 callothersubr pop callsubr"), {3, 7}},
        {"callothersubr count above 32", fortyArguments(), {3, 5}},
        {"negative callothersubr count", Glyph("6 -1 3 callothersubr callsubr"), {3, 6}},
        {"pop with no othersubr result", Glyph("pop callsubr"), {0}},
        {"5-byte number cut off", Glyph("1 callsubr <ff 00 00>"), {1}},
        {"2-byte number cut off", Glyph("1 callsubr <f8>"), {1}},
        {"escape cut off", Glyph("1 callsubr <0c>"), {1}},
        {"division by 0", Glyph("5 0 div callsubr"), {0}},
        {"-32768 div -1", Glyph("#-32768 -1 div #-16384 div callsubr"), {2}},
        {"seac on a short stack", Glyph("65 65 seac 1 callsubr"), {1}},
        {"hint replacement without entry 3", Glyph("1 1 3 callothersubr pop callsubr"), {1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = WithSubrs(c.subrCount);
        font.AddGlyph("A", c.glyph);
        Result r = RunSubset(font, "/A/", Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, "? Glyphcut: Damaged charstring in '/A'\n" + kTotals);
        EXPECT_EQ(UsedSubrs(r), c.used);
    }
}

// One message per chosen glyph, naming the glyph chosen even when the damage
// is in a seac component.
TEST(SubsetWalker, DamageReportedOncePerChosenGlyph) {
    Font font = WithSubrs(4);
    // Several commands here find nothing to pop, and the walk continues past each of them, yet one
    // message is expected. A is reached only as a component of Aacute, so its own name must not
    // appear.
    font.AddGlyph("A", Glyph("callsubr callsubr pop pop callsubr"));
    font.AddGlyph("B", Glyph("pop callsubr"));
    font.AddGlyph("acute", Glyph("0 300 hsbw endchar"));
    font.AddGlyph("Aacute", CharString().Nums({50, 600}).Op("hsbw").Seac(0, 100, 150, "A", "acute"));
    Result r = RunSubset(font, "/B/Aacute/", Form::Clear);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err,
              "? Glyphcut: Damaged charstring in '/B'\n? Glyphcut: Damaged charstring in '/Aacute'\n" + kTotals);
    // Glyphs are written in the order of the font, not of the list, which is why A comes before B.
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A", "/B", "/acute", "/Aacute"}));
}

TEST(SubsetWalker, NestingLimit) {
    struct Case {
        const char* name;
        int count;
        std::vector<std::pair<int, std::string>> subrs;
        std::vector<int> used;
        bool tooDeep;
    };
    // Makes Subrs 0 to length - 2 call the next one, while the last keeps the plain body it has
    // from WithSubrs. A length of 32 therefore nests exactly 32 walks, 0 to 31, which is still
    // allowed.
    auto chain = [](int length) {
        std::vector<std::pair<int, std::string>> s;
        for (int i = 0; i + 1 < length; ++i) s.push_back({i, std::to_string(i + 1) + " callsubr return"});
        return s;
    };
    // With a length of 40, the call to Subr 32 is the 33rd level: its position is marked, its body
    // is not entered, and so 33 to 39 stay unused. Marking alone does not stop a subroutine that
    // calls itself, since a marked one is walked again at a later call; the depth limit is what
    // ends such loops.
    std::vector<Case> cases = {
        {"32 deep", 40, chain(32), Range(0, 31), false},
        {"40 deep: the 33rd call is marked, not walked", 40, chain(40), Range(0, 32), true},
        {"a subroutine calling itself", 8, {{0, "0 callsubr return"}}, {0}, true},
        {"two subroutines calling each other", 8, {{0, "1 callsubr return"}, {1, "0 callsubr return"}}, {0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = WithSubrs(c.count);
        for (const auto& [i, program] : c.subrs) font.subrs[0].entries[i].body = Glyph(program);
        font.AddGlyph("A", Glyph("50 500 hsbw 0 callsubr endchar"));
        Result r = RunSubset(font, "/A/", Form::Clear);
        ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, (c.tooDeep ? "? Glyphcut: Subroutines nest too deep in '/A'\n" : "") + kTotals);
        EXPECT_EQ(UsedSubrs(r), c.used);
    }
}

// ---------------------------------------------------------------------------
// Unknown commands and the trace.

TEST(SubsetWalker, UnknownCommands) {
    struct Case {
        const char* bytes;
        const char* message;
    };
    // The bytes are in hexadecimal and the messages in decimal: 0c 22 is the escape 12 followed by
    // 34. An escape consumes its second byte, so that byte is not read as a command of its own.
    std::vector<Case> cases = {
        {"<00>", "UNKNOWN_0"},       {"<02>", "UNKNOWN_2"},        {"<10>", "UNKNOWN_16"},
        {"<14>", "UNKNOWN_20"},      {"<17>", "UNKNOWN_23"},       {"<1d>", "UNKNOWN_29"},
        {"<0c 03>", "UNKNOWN_12_3"}, {"<0c 0f>", "UNKNOWN_12_15"}, {"<0c 22>", "UNKNOWN_12_34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Font font = WithSubrs(4);
        // The 3 is pushed before the unknown command and used after it, which shows that such a
        // command leaves the stack as it was.
        font.AddGlyph("A", Glyph(std::string("3 ") + c.bytes + " callsubr endchar"));
        Result r = RunSubset(font, "/A/", Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        // The message has no line end, so the totals follow it directly on the same line.
        EXPECT_EQ(r.run.Err, c.message + kTotals);
        EXPECT_EQ(UsedSubrs(r), std::vector<int>{3});
    }
}

// Checks the whole trace, from the loader's part through the walk of .notdef to the chosen glyphs.
// Subr 5 is the only subroutine with a command besides return, so its braces are easy to
// recognise.
TEST(SubsetWalker, Trace) {
    Font font;
    font.AddGlyph(".notdef", Glyph("0 500 hsbw endchar"));
    for (int i = 0; i < 5; ++i) font.AddSubr(i, Glyph("return"));
    font.AddSubr(5, Glyph("0 50 hstem return"));
    font.AddGlyph("acute", Glyph("0 300 hsbw endchar"));
    font.AddGlyph("Aacute", CharString().Nums({50, 600}).Op("hsbw").Seac(0, 100, 150, "A", "acute"));
    font.AddGlyph("A", Glyph("50 500 hsbw 0 0 rmoveto 5 callsubr 100 0 rlineto endchar"));
    font.AddGlyph("B", Glyph("50 500 hsbw <02> endchar"));
    struct Case {
        std::string list;
        std::string walks;
    };
    // The walk of A: hsbw, rmoveto, the call with the body of Subr 5 in braces, rlineto and
    // endchar. It is reused below because A gives the same commands as a component as it does when
    // named.
    const std::string a = "[13][21][10]{5:[1][11]}[5][14]";
    // Components are traced inside the brackets of the glyph that names them, straight after
    // [12][6] and without their names. The accent's [13][14] comes before the base, in the order
    // in which seac takes its two codes from the stack.
    std::vector<Case> cases = {
        {"/A/", "</A/" + a + ">"},
        // A component marked by seac is not walked again unless named.
        {"/Aacute/", "</Aacute/[13][12][6][13][14]" + a + ">"},
        {"/Aacute/A/", "</Aacute/[13][12][6][13][14]" + a + "></A/" + a + ">"},
        {"/B/", "</B/[13][2]UNKNOWN_2[14]>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Result r = RunSubset(font, c.list, Form::Hex, {"-t"});
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, LoaderTrace(font) + "</.notdef/[13][14]>" + c.walks + kTotals);
    }
    // The expectations above build the loader's part with LoaderTrace itself, so its form is
    // pinned here with literal text: a position and its stored length, which for a lone return is
    // one byte behind four lead bytes, making 5.
    EXPECT_EQ(LoaderTrace(font).substr(0, 12), "[0,5][1,5][2");
}

}   // namespace
