// Subsetting end to end: glyphcut cuts fixture fonts down and the tests read
// back which glyphs and Subrs positions it wrote, the rewritten counts, the
// tokens, the output forms and the messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "SubsetSupport.h"

using namespace fixture;
using namespace subsettest;

namespace {

// The lines of the input font that are not entries: the clear part, then the
// private part.
std::vector<std::string> InputLines(const Font& font) {
    // Each line keeps its newline, so the results compare directly with lines written as "...\n".
    std::vector<std::string> lines;
    std::string clear = ClearText(font);
    for (size_t pos = 0; pos < clear.size();) {
        // find gives the newline's position and + 1 steps past it. The clear part has to end in a
        // newline: npos + 1 would wrap to 0 and the loop would start over.
        size_t end = clear.find('\n', pos) + 1;
        lines.push_back(clear.substr(pos, end - pos));
        pos = end;
    }
    std::string problems;
    // Glyph and Subrs entries do not count as lines here; the tests check those separately by
    // name, index and body.
    for (const std::string& l : Lines(ParseRawEntries(ToText(PrivateCleartext(font)), problems))) lines.push_back(l);
    return lines;
}

std::vector<std::string> PrivateLines(const Font& font) {
    std::string problems;
    return Lines(ParseRawEntries(ToText(PrivateCleartext(font)), problems));
}

// Replaces the first line equal to from.
void ReplaceLine(std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    // ASSERT_NE leaves only this helper, which must return void for that. The failure is recorded,
    // the end iterator is not dereferenced, and the calling test goes on with its list unchanged.
    auto it = std::find(lines.begin(), lines.end(), from);
    ASSERT_NE(it, lines.end()) << "no line " << from;
    *it = to;
}

// ---------------------------------------------------------------------------
// Selection.

TEST(SubsetSelection, ByNameBetweenSlashes) {
    std::string longName(300, 'x');
    Font font = WithSubrs(4);
    // .notdef is written whatever the list says, so its call makes Subr 1 part of every expected
    // result below.
    font.Glyph(".notdef").body = Assemble("0 500 hsbw 1 callsubr endchar");
    // "A" is added twice on purpose: choosing the name has to bring both entries. None of these
    // glyphs calls a subroutine, so they add nothing to the expected Subrs.
    for (const char* name : {"a", "b", "ab", "A", "A"}) font.AddGlyph(name, Assemble("50 500 hsbw endchar"));
    // Only the glyph with the 300-character name calls Subr 2. Position 2 in the result therefore
    // shows that the name matched over its full length and that its charstring was followed.
    font.AddGlyph(longName, Assemble("50 500 hsbw 2 callsubr endchar"));
    struct Case {
        std::string list;
        std::vector<std::string> glyphs;
        std::vector<int> subrs;
        std::string missing = "";   // the names reported as not in the font
    };
    // A name counts only with a slash on both sides. "a/b/" gives /b alone because no slash stands
    // before the a, and "/ab/" gives neither /a nor /b.
    std::vector<Case> cases = {
        {"", {"/.notdef"}, {1}},
        {"a/b/", {"/.notdef", "/b"}, {1}},
        {"/ab/", {"/.notdef", "/ab"}, {1}},
        {"/a/b/", {"/.notdef", "/a", "/b"}, {1}},
        {"/zzz/", {"/.notdef"}, {1}, "/zzz/"},
        {"/A/", {"/.notdef", "/A", "/A"}, {1}},
        {"/" + longName + "/", {"/.notdef", "/" + longName}, {1, 2}},
        // Each missing name once, in the order asked; a StandardEncoding
        // name the font lacks is missing like any other.
        {"/zzz/space/a/zzz/.notdef/yy/", {"/.notdef", "/a"}, {1}, "/zzz/space/yy/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list \"" + c.list.substr(0, 20) + "\"");
        Result r = RunSubset(font, c.list, Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        // The names that were not found are compared separately below; what remains of the
        // messages must be the totals and nothing else.
        EXPECT_EQ(WithoutMissingReport(r.run.Err), kTotals);
        EXPECT_EQ(MissingReport(r.run.Err), c.missing);
        EXPECT_EQ(r.problems, "");
        EXPECT_EQ(GlyphNames(r.items), c.glyphs);
        // Clear text writes only the positions that are used, so the positions read back are the
        // ones the charstrings reach.
        EXPECT_EQ(UsedSubrs(r), c.subrs);
    }
}

// ---------------------------------------------------------------------------
// Compaction.

TEST(SubsetCompaction, WorkedExample) {
    // With A chosen, positions 0, 1, 2, 3 and 7 are used. The highest is 7, so the array shrinks
    // from 10 to 8; 8 and 9 are cut off and 4, 5 and 6 remain as emptied positions. B, the only
    // caller of 9, is not chosen.
    Font font = WithSubrs(10);
    font.AddGlyph("A", Assemble("50 500 hsbw 0 callsubr 1 callsubr 2 callsubr 3 callsubr 7 callsubr endchar"));
    font.AddGlyph("B", Assemble("50 500 hsbw 9 callsubr endchar"));
    // Two blanks before the count: the rewritten header has one.
    Parts parts = BuildParts(font);
    // The edit is made on the plain private text, before WritePfb puts the font together, so no
    // encrypted bytes have to be patched.
    std::string priv = ToText(parts.privatePlain);
    // 15 is the length of "/Subrs 10 array"; the replacement is one character longer.
    priv.replace(priv.find("/Subrs 10 array"), 15, "/Subrs  10 array");
    parts.privatePlain = ToBytes(priv);
    Bytes pfb = WritePfb(parts);

    Result hex = RunSubset({pfb}, "/A/", Form::Hex, {"-v"});
    ASSERT_EQ(hex.run.Status, 0) << hex.run.Describe();
    EXPECT_EQ(hex.problems, "");
    // Three declared CharStrings are .notdef, A and B: the report gives the counts of the input
    // font. The three empty positions are 4, 5 and 6.
    for (const char* line : {"Declared 10 in Subrs\n", "Declared 3 in CharStrings\n", "3 empty array positions\n",
                             "Totally 24 unused bytes in Subr arrays\n"})
        EXPECT_NE(hex.run.Err.find(line), std::string::npos) << line << " not in:\n" << hex.run.Err;
    std::vector<Array> arrays = SubrArrays(hex.items);
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].header, "/Subrs 8 array\n");
    // Stops the test unless all eight positions are there, since the loop below indexes entries by
    // position.
    ASSERT_EQ(arrays[0].Indices(), Range(0, 7));
    for (int i = 0; i < 8; ++i) {
        // Eexec output leaves no gaps: an emptied position gets the body of the array's own Subr
        // 3, and used positions keep theirs.
        int source = (i >= 4 && i <= 6) ? 3 : i;
        EXPECT_EQ(arrays[0].entries[i].body, Stored(SubrPlain(source))) << "position " << i;
    }
    EXPECT_EQ(GlyphNames(hex.items), (std::vector<std::string>{"/.notdef", "/A"}));
    std::vector<std::string> lines = Lines(hex.items);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "2 index /CharStrings 2 dict dup begin\n"), lines.end());

    // Clear text leaves the emptied positions out instead of filling them. The header still says
    // 8, as index 7 has to fit in the array.
    Result clear = RunSubset({pfb}, "/A/", Form::Clear);
    ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
    arrays = SubrArrays(clear.items);
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].header, "/Subrs 8 array\n");
    EXPECT_EQ(arrays[0].Indices(), (std::vector<int>{0, 1, 2, 3, 7}));
    for (const Item& e : arrays[0].entries) EXPECT_EQ(e.body, Stored(SubrPlain(e.index)));

    // The unused bytes add up over the fonts of a run.
    Result twice = RunSubset({pfb, pfb}, "/A/", Form::Hex, {"-v"});
    ASSERT_EQ(twice.run.Status, 0) << twice.run.Describe();
    // The same font twice: 2 * 24 = 48.
    EXPECT_NE(twice.run.Err.find("Totally 48 unused bytes in Subr arrays\n"), std::string::npos) << twice.run.Err;
}

TEST(SubsetCompaction, ShortArraysAndUndefinedPositions) {
    // One row holds a font together with what both output forms must show for it, so that filled
    // positions and used positions are checked from the same input.
    struct Case {
        const char* name;
        Font font;
        const char* header;                           // nullptr: no Subrs line
        std::vector<std::pair<int, Bytes>> written;   // eexec output
        std::vector<int> used;                        // clear-text output
        const char* empty;                            // the -v report
        const char* warnings;
    };
    // Six entries exist and none is called. One position still stays, filled with the body of Subr
    // 3 although position 3 itself is cut off.
    Font noneReached = WithSubrs(6);
    noneReached.AddGlyph("A", Assemble("50 500 hsbw endchar"));
    // With three entries there is no position 3 to take a filler body from, so the emptied
    // position gets the smallest body instead.
    Font shortUnused = WithSubrs(3);
    shortUnused.AddGlyph("A", Assemble("50 500 hsbw endchar"));
    // Highest used position 1, so the count is 2: position 0 is emptied and position 1 keeps its
    // body.
    Font shortUsed = WithSubrs(3);
    shortUsed.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
    Font declaredNone = SimpleFont();
    declaredNone.subrs.emplace_back();
    // A declared count of 0 stays 0; the minimum of one position applies only to an array that had
    // positions.
    declaredNone.subrs[0].declaredCount = 0;
    // 3 and 4 never defined (0, 2 and 5 come twice; 5 keeps its later body).
    Font undefined = SimpleFont();
    undefined.subrs.emplace_back();
    // Six entries for six declared positions, so loading reads all of them and reports no early
    // end, although only 0, 1, 2 and 5 are ever defined.
    for (int i : {0, 1, 2, 5, 2, 5}) undefined.AddSubr(i, SubrPlain(i));
    // back() is the second entry with index 5. Its own body, 55, tells the later definition from
    // the earlier one.
    undefined.subrs[0].entries.back().body = SubrPlain(55);
    // 4 is called but never defined. It counts as used, so it is not among the four empty
    // positions (0 to 3), and clear text writes it too, with the smallest body.
    undefined.AddGlyph("B", Assemble("50 500 hsbw 4 callsubr 5 callsubr endchar"));
    // Array ended early: positions 2 and 3 undefined, 3 lends its body.
    Font early = SimpleFont();
    for (int i : {0, 1, 4}) early.AddSubr(i, SubrPlain(i));
    // Six declared and three entries read, which gives the "While 3 Subrs yet not defined"
    // warning. The highest used position is 4, so the rewritten count is 5 and not 6.
    early.subrs[0].declaredCount = 6;
    early.AddGlyph("B", Assemble("50 500 hsbw 4 callsubr endchar"));

    std::vector<Case> cases = {
        {"no subroutine reached",
         noneReached,
         "/Subrs 1 array\n",
         {{0, Stored(SubrPlain(3))}},
         {},
         "1 empty array positions\n",
         ""},
        {"short array, none used",
         shortUnused,
         "/Subrs 1 array\n",
         {{0, Smallest(4)}},
         {},
         "1 empty array positions\n",
         ""},
        {"short array, 1 used",
         shortUsed,
         "/Subrs 2 array\n",
         {{0, Smallest(4)}, {1, Stored(SubrPlain(1))}},
         {1},
         "1 empty array positions\n",
         ""},
        {"declared with none", declaredNone, "/Subrs 0 array\n", {}, {}, "0 empty array positions\n", ""},
        {"undefined positions",
         undefined,
         "/Subrs 6 array\n",
         {{0, Smallest(4)},
          {1, Smallest(4)},
          {2, Smallest(4)},
          {3, Smallest(4)},
          {4, Smallest(4)},
          {5, Stored(SubrPlain(55))}},
         {4, 5},
         "4 empty array positions\n",
         ""},
        {"array ended early",
         early,
         "/Subrs 5 array\n",
         {{0, Smallest(4)}, {1, Smallest(4)}, {2, Smallest(4)}, {3, Smallest(4)}, {4, Stored(SubrPlain(4))}},
         {4},
         "4 empty array positions\n",
         "Unexpected end of Subrs: 'ND\n'While 3 Subrs yet not defined\n"},
        {"no Subrs at all", SimpleFont(), nullptr, {}, {}, "0 empty array positions\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fonts whose last glyph is B make their calls from B; in the others A is the glyph to
        // choose.
        std::string list = c.font.glyphs.back().name == "B" ? "/B/" : "/A/";
        Result hex = RunSubset(c.font, list, Form::Hex, {"-v"});
        ASSERT_EQ(hex.run.Status, 0) << hex.run.Describe();
        EXPECT_EQ(hex.problems, "");
        EXPECT_NE(hex.run.Err.find(c.warnings), std::string::npos) << hex.run.Err;
        EXPECT_NE(hex.run.Err.find(c.empty), std::string::npos) << hex.run.Err;
        std::vector<Array> arrays = SubrArrays(hex.items);
        // Without a Subrs array there is nothing to compare beyond the zero totals, so the
        // clear-text run is skipped for this row.
        if (!c.header) {
            EXPECT_TRUE(arrays.empty());
            EXPECT_NE(hex.run.Err.find("Totally 0 unused bytes in Subr arrays\n"), std::string::npos);
            continue;
        }
        ASSERT_EQ(arrays.size(), 1u);
        EXPECT_EQ(arrays[0].header, c.header);
        // Index and body are compared as pairs, which checks the order, the number and the
        // contents of the written positions in one go.
        std::vector<std::pair<int, Bytes>> written;
        for (const Item& e : arrays[0].entries) written.push_back({e.index, e.body});
        EXPECT_EQ(written, c.written);

        Result clear = RunSubset(c.font, list, Form::Clear);
        ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
        // Same font, same list: the clear-text form shows which of the positions above are used
        // and which are only filler.
        EXPECT_EQ(UsedSubrs(clear), c.used);
    }
}

// lenIV other than 4: the walker skips that many bytes, and the filler of an
// emptied position of a short array follows the font's lenIV.
TEST(SubsetCompaction, LenIV) {
    struct Case {
        const char* name;
        // fixtureLenIV says how the test encrypts the bodies and fontLenIV what the filler has to
        // follow. They are separate fields because the number in the font's text may read
        // differently from how it is meant, as in the 65535 row.
        int fixtureLenIV;   // how the bodies are encrypted
        const char* extraLine;
        int fontLenIV;   // what the font says
    };
    std::vector<Case> cases = {
        {"lenIV 0", 0, nullptr, 0},
        {"lenIV 1", 1, nullptr, 1},
        {"lenIV 4 given", 4, "/lenIV 4 def", 4},
        {"lenIV 7", 7, nullptr, 7},
        // Read in 16 bits, as -1: the charstrings are not encrypted.
        {"lenIV 65535 (-1 in 16 bits)", -1, "/lenIV 65535 def", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font;
        font.lenIV = c.fixtureLenIV;
        if (c.extraLine) font.privateLines.push_back(c.extraLine);
        font.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        // Subr 1 is reached only through Subr 2, so the walker has to decrypt a subroutine body
        // with the right lenIV too, not just the glyph.
        for (int i = 0; i < 3; ++i) font.AddSubr(i, i == 2 ? Assemble("1 callsubr return") : SubrPlain(i));
        // Three bytes: a walker that skipped four would see nothing.
        font.AddGlyph("A", Assemble("2 callsubr endchar"));
        Result hex = RunSubset(font, "/A/", Form::Hex);
        ASSERT_EQ(hex.run.Status, 0) << hex.run.Describe();
        EXPECT_EQ(hex.run.Err, kTotals);
        std::vector<Array> arrays = SubrArrays(hex.items);
        ASSERT_EQ(arrays.size(), 1u);
        // 2 is the highest used position, hence 3. Had the call in A been missed, the array would
        // have shrunk to one position.
        EXPECT_EQ(arrays[0].header, "/Subrs 3 array\n");
        ASSERT_EQ(arrays[0].Indices(), Range(0, 2));
        // Position 0 is not used, and with three entries there is no Subr 3 to lend a body. The
        // smallest body depends on lenIV, so it must be built with the font's value and not with a
        // fixed 4.
        EXPECT_EQ(arrays[0].entries[0].body, Smallest(c.fontLenIV));
        EXPECT_EQ(arrays[0].entries[2].body, Stored(Assemble("1 callsubr return"), c.fixtureLenIV));
        ASSERT_NE(FindGlyph(hex.items, "/A"), nullptr);
        EXPECT_EQ(FindGlyph(hex.items, "/A")->body, Stored(Assemble("2 callsubr endchar"), c.fixtureLenIV));
    }
}

// ---------------------------------------------------------------------------
// Output forms.

// .notdef, A (calls Subr 2), B (not chosen), Q with a 36-byte body and R
// with a 37-byte one.
Font FormsFont() {
    // Six Subrs and only 2 is called: eexec output cuts the array to three positions and fills 0
    // and 1.
    Font font = WithSubrs(6);
    font.AddGlyph("A", Assemble("50 500 hsbw 2 callsubr 0 0 rmoveto 400 hlineto closepath endchar"));
    font.AddGlyph("B", Assemble("50 500 hsbw endchar"));
    // 30 bytes of 139, each the number 0, then two operators of one byte each make 32; the 4 bytes
    // of lenIV bring the stored body to 36. R has one number more and comes to 37.
    font.AddGlyph("Q", Join({Bytes(30, 139), Assemble("closepath endchar")}));
    font.AddGlyph("R", Join({Bytes(31, 139), Assemble("closepath endchar")}));
    return font;
}

std::string HexOf(const Bytes& b) {
    std::string h = ToHex(b);
    // Drops the blanks of ToHex, leaving two digits for each byte as the strings in clear-text
    // output have them.
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    return h;
}

TEST(SubsetOutput, ClearText) {
    Font font = FormsFont();
    Result r = RunSubset(font, "/A/Q/R/", Form::Clear);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, kTotals);
    EXPECT_EQ(r.problems, "");
    // The expected lines are the input's own with the few known changes applied, so a line that is
    // lost, doubled, moved or altered anywhere fails the comparison.
    std::vector<std::string> expected = InputLines(font);
    // Clear text has no encrypted part to start, so the eexec line gives way to one that just
    // opens systemdict, and the closefile line to one that ends it again.
    ReplaceLine(expected, "currentfile eexec\n", "systemdict begin\n");
    ReplaceLine(expected, "mark currentfile closefile\n", "end cleartomark%%\n");
    // The count is the highest used index plus one, 2 + 1, although only position 2 is written.
    ReplaceLine(expected, "/Subrs 6 array\n", "/Subrs 3 array\n");
    // Five glyphs less B.
    ReplaceLine(expected, "2 index /CharStrings 5 dict dup begin\n", "2 index /CharStrings 4 dict dup begin\n");
    expected.insert(expected.begin(), "mark %%\n");
    EXPECT_EQ(Lines(r.items), expected);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with that text.
    EXPECT_EQ(r.out.rfind("mark %%\n" + ClearText(font).substr(0, 30), 0), 0u);
    // "end cleartomark%%\n" is 18 characters long, so the last place where it occurs has to be the
    // very end of the output.
    EXPECT_EQ(r.out.size() - r.out.rfind("end cleartomark%%\n"), 18u) << "text after the end line";
    // The added "%%" keeps our own end line from matching here; a match would mean that the font's
    // trailer was copied.
    EXPECT_EQ(r.out.find("cleartomark\n"), std::string::npos);

    EXPECT_EQ(UsedSubrs(r), std::vector<int>{2});
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A", "/Q", "/R"}));
    for (const char* name : {"/.notdef", "/A", "/Q", "/R"}) {
        ASSERT_NE(FindGlyph(r.items, name), nullptr);
        // name + 1 skips the slash: the font knows its glyphs without it, the parsed items carry
        // it.
        EXPECT_EQ(FindGlyph(r.items, name)->body, Stored(font.Glyph(name + 1).body)) << name;
        EXPECT_EQ(FindGlyph(r.items, name)->close, "ND");
    }
    // The hexadecimal strings byte for byte: 36 bytes to a line, the line end
    // of a full last line right before "> ".
    std::string q = HexOf(Stored(font.Glyph("Q").body));
    std::string rr = HexOf(Stored(font.Glyph("R").body));
    // 36 bytes are 72 digits, exactly one full line, which is the edge case for the line break.
    ASSERT_EQ(q.size(), 72u);
    EXPECT_NE(r.out.find("\n/Q\n<" + q + "\n> ND\n"), std::string::npos);
    // 37 bytes make one full line of 72 digits and a second with the last 2, where "> " follows
    // without a line break.
    EXPECT_NE(r.out.find("\n/R\n<" + rr.substr(0, 72) + "\n" + rr.substr(72) + "> ND\n"), std::string::npos);
    EXPECT_NE(r.out.find("\ndup 2\n<" + HexOf(Stored(SubrPlain(2))) + "> NP\n"), std::string::npos);
}

TEST(SubsetOutput, EexecText) {
    Font font = FormsFont();
    Result r = RunSubset(font, "/A/Q/R/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, kTotals);
    EXPECT_EQ(r.problems, "");
    // The clear part is copied unchanged in eexec output; only the private part is rewritten.
    EXPECT_EQ(r.clear, ClearText(font));
    EXPECT_EQ(r.after, "");
    // One character more than the trailer is compared, to check that the trailer starts on a line
    // of its own.
    EXPECT_EQ(r.out.substr(r.out.size() - Trailer().size() - 1), "\n" + Trailer());
    // Only the private lines are needed, as the clear part has been compared as a whole above.
    std::vector<std::string> expected = PrivateLines(font);
    ReplaceLine(expected, "/Subrs 6 array\n", "/Subrs 3 array\n");
    ReplaceLine(expected, "2 index /CharStrings 5 dict dup begin\n", "2 index /CharStrings 4 dict dup begin\n");
    EXPECT_EQ(Lines(r.items), expected);
    std::vector<Array> arrays = SubrArrays(r.items);
    ASSERT_EQ(arrays.size(), 1u);
    ASSERT_EQ(arrays[0].Indices(), Range(0, 2));
    for (int i = 0; i < 3; ++i) {
        // Positions 0 and 1 get the body of Subr 3 from the input array, even though the output
        // ends at position 2 and has no position 3.
        EXPECT_EQ(arrays[0].entries[i].body, Stored(SubrPlain(i < 2 ? 3 : 2))) << i;
        EXPECT_EQ(arrays[0].entries[i].rd, "RD");
        EXPECT_EQ(arrays[0].entries[i].close, "NP");
    }
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A", "/Q", "/R"}));
    for (const char* name : {"/.notdef", "/A", "/Q", "/R"})
        EXPECT_EQ(FindGlyph(r.items, name)->body, Stored(font.Glyph(name + 1).body)) << name;
    // The lead bytes: three capital letters and "!".
    Bytes cipher = FromHex(r.out.substr(r.clear.size(), 8));
    // Decryption always starts from the first byte, so the lead bytes are read here directly
    // instead of from the parsed private part.
    Bytes lead = Decrypt(cipher, kEexecKey);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lead[i] >= 'A' && lead[i] <= 'Z') << ToHex(lead);
    EXPECT_EQ(lead[3], '!');
}

TEST(SubsetOutput, Pfb) {
    Font font = FormsFont();
    Result r = RunSubset(font, "/A/Q/R/", Form::Pfb);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, kTotals);
    EXPECT_EQ(r.problems, "");
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_EQ(r.segments[0].type, 1);
    EXPECT_EQ(r.segments[0].data, ClearText(font));
    EXPECT_EQ(r.segments[1].type, 2);
    EXPECT_EQ(r.segments[2].data, Trailer());
    // The last 2 bytes are the end marker, before them stand 532 bytes of trailer, and before
    // those the 6-byte segment header: 0x80, type 1 and the length, low byte first, 0x14 + 0x02 *
    // 256 = 532. The string is given its length because it contains zero bytes.
    EXPECT_EQ(r.out.substr(r.out.size() - 2 - 532 - 6, 6), std::string("\x80\x01\x14\x02\x00\x00", 6));
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\x80\x03");
    Result hex = RunSubset(font, "/A/Q/R/", Form::Hex);
    // The two forms differ only in the wrapping: the decoded private part must be the same.
    EXPECT_EQ(ToText(r.privatePart), ToText(hex.privatePart));
}

TEST(SubsetOutput, ClearTextPfbIsCompleted) {
    Font font = FormsFont();
    Result r = RunSubset(font, "/A/Q/R/", Form::ClearPfb);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.problems, "");
    ASSERT_FALSE(r.segments.empty());
    std::string text;
    // The number of segments is left open; only their joined text matters, and it must equal the
    // plain clear-text output.
    for (const Segment& s : r.segments) text += s.data;
    EXPECT_EQ(text, RunSubset(font, "/A/Q/R/", Form::Clear).out);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\x80\x03");
}

// A charstring longer than a line of 4096 bytes is kept whole.
TEST(SubsetOutput, LongCharstring) {
    Font font = WithSubrs(4);
    CharString cs;
    cs.Nums({50, 500}).Op("hsbw");
    // Each round adds three bytes, two numbers and an operator, so 2000 rounds give 6000 bytes.
    // The call of Subr 2 comes after them all and is found only if the charstring is read to its
    // end.
    for (int i = 0; i < 2000; ++i) cs.Nums({1, 1}).Op("rlineto");
    font.AddGlyph("A", cs.Op("closepath").Num(2).Op("callsubr").Op("endchar"));
    ASSERT_GT(font.Glyph("A").body.size(), 6000u);
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset(font, "/A/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        ASSERT_NE(FindGlyph(r.items, "/A"), nullptr);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both bodies of over 6000
        // bytes.
        EXPECT_TRUE(FindGlyph(r.items, "/A")->body == Stored(font.Glyph("A").body));
        // Eexec output fills positions 0 and 1, clear text writes just the used one.
        EXPECT_EQ(UsedSubrs(r), IsClear(form) ? std::vector<int>{2} : Range(0, 2));
    }
}

// PFB, PFA and the binary-eexec text form of one font give the same subset.
// A long array whose emptied positions share one body: every position is
// spelt right across the carries of its digits (9 to 10, 99 to 100, 999 to
// 1000), and the used bodies between the emptied ones stand where they
// belong, in each output form.
TEST(SubsetOutput, LongArrayOfEmptiedPositions) {
    // Indices 0 to 1004. The highest used is 1003, so the last entry is cut off and 1004 positions
    // remain.
    Font font = WithSubrs(1005);
    // The used positions stand on both sides of each carry, so entries with filler and entries
    // with their own body meet exactly where the number of digits grows.
    const std::vector<int> used = {5, 9, 10, 99, 100, 101, 999, 1000, 1003};
    std::string program = "50 500 hsbw";
    for (int i : used) program += " " + std::to_string(i) + " callsubr";
    font.AddGlyph("A", Assemble(program + " endchar"));
    for (Form form : {Form::Hex, Form::Pfb, Form::Clear}) {
        Result r = RunSubset(font, "/A/", form);
        ASSERT_EQ(r.run.Status, 0) << FormName(form) << ": " << r.run.Describe();
        EXPECT_EQ(r.problems, "") << FormName(form);
        std::vector<Array> arrays = SubrArrays(r.items);
        ASSERT_EQ(arrays.size(), 1u) << FormName(form);
        EXPECT_EQ(arrays[0].header, "/Subrs 1004 array\n") << FormName(form);
        if (IsClear(form)) {
            EXPECT_EQ(arrays[0].Indices(), used);
        } else {
            ASSERT_EQ(arrays[0].Indices(), Range(0, 1003)) << FormName(form);
        }
        // Position 4 is not used, so its body serves as the sample for all other emptied
        // positions. Clear text does not write it, but there every entry is a used one and the
        // sample is not needed.
        const Item* filler = arrays[0].At(4);
        for (const Item& e : arrays[0].entries) {
            if (std::find(used.begin(), used.end(), e.index) != used.end()) {
                EXPECT_EQ(e.body, Stored(SubrPlain(e.index))) << FormName(form) << ", position " << e.index;
            } else {
                ASSERT_NE(filler, nullptr);
                EXPECT_EQ(e.body, filler->body) << FormName(form) << ", position " << e.index;
            }
            EXPECT_EQ(e.close, "NP");
        }
    }
}

TEST(SubsetOutput, SameFromEveryInputForm) {
    Font font = FormsFont();
    // Text after cleartomark makes the end of the font part of the comparison as well.
    font.afterCleartomark = "{restore}if\n";
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        // The PFB result is the reference, and its own contents are checked for problems before
        // the other containers are held against it.
        Result fromPfb = RunSubset({WritePfb(font)}, "/A/R/", form);
        ASSERT_EQ(fromPfb.run.Status, 0) << fromPfb.run.Describe();
        EXPECT_EQ(fromPfb.problems, "");
        for (const Bytes& input : {WritePfa(font), WritePfaBinary(font, "\r")}) {
            Result r = RunSubset({input}, "/A/R/", form);
            ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
            EXPECT_EQ(r.run.Err, kTotals);
            // The whole output is compared, not just the parsed entries, so a difference in the
            // clear part or the trailer fails too.
            EXPECT_TRUE(r.out == fromPfb.out) << Describe(r);
        }
    }
}

// The PostScript after the font's own cleartomark follows our trailer in
// eexec output, not in clear text.
TEST(SubsetOutput, TextAfterCleartomark) {
    Font font = FormsFont();
    // The prefix leaves a boolean on the operand stack, over a save object when it is true.
    // "{restore}if" after cleartomark takes them off again, so a font that keeps the one without
    // the other is out of balance.
    font.clearPrefix =
        "FontDirectory/Fixture known{/Fixture findfont dup/UniqueID known{dup/UniqueID get 5000000 eq "
        "exch/FontType get 1 eq and}{pop false}ifelse{save true}{false}ifelse}{false}ifelse\n";
    font.afterCleartomark = "{restore}if\n";
    for (Form form : {Form::Hex, Form::Pfb, Form::Clear, Form::ClearPfb}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset(font, "/A/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        if (IsClear(form)) {
            EXPECT_EQ(r.out.find("{restore}if"), std::string::npos);
            std::string end = "end cleartomark%%\n";
            // In the PFB form the end marker follows the text, so the last segment's data is
            // looked at instead of the raw output.
            std::string text = form == Form::Clear ? r.out : r.segments.back().data;
            EXPECT_EQ(text.substr(text.size() - end.size()), end);
        } else {
            EXPECT_EQ(r.after, "{restore}if\n");
        }
        if (form == Form::Hex) {
            // 532 bytes of trailer and the 12 of "{restore}if\n" make 544.
            EXPECT_EQ(r.out.substr(r.out.size() - 544), Trailer() + "{restore}if\n");
        }
        if (form == Form::Pfb) {
            ASSERT_EQ(r.segments.size(), 3u);
            // The text after cleartomark belongs to the trailer's segment and does not get one of
            // its own.
            EXPECT_EQ(r.segments[2].data.size(), 544u);
        }
    }
}

// The end line with blanks and a tab before it ends loading; clear text
// replaces it.
TEST(SubsetOutput, IndentedEndLine) {
    Font font = FormsFont();
    // Turns off the builder's own closefile line, so the indented one in the suffix is the only
    // end line in the font.
    font.closefile = false;
    font.privateSuffix = " \tmark currentfile closefile\n";
    for (Form form : {Form::Hex, Form::Pfb, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset(font, "/A/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        std::vector<std::string> lines = Lines(r.items);
        ASSERT_FALSE(lines.empty());
        if (IsClear(form)) {
            // If the indented line were not recognised, clear text would keep it and still contain
            // "closefile".
            EXPECT_EQ(lines.back(), "end cleartomark%%\n");
            EXPECT_EQ(r.out.find("closefile"), std::string::npos);
        } else {
            // Eexec output copies the line with its blanks and tab.
            EXPECT_EQ(lines.back(), " \tmark currentfile closefile\n");
            EXPECT_EQ(r.after, "");
        }
    }
}

// Two Subrs arrays after the CharStrings dictionary: every pooled line once,
// in pool order, each header with its own entries.
TEST(SubsetOutput, SubrsAfterCharStrings) {
    Font font = SimpleFont();
    // Bodies 100 to 105 in the first array and 0 to 7 in the second: a body read back tells which
    // array it came from.
    for (int i = 0; i < 6; ++i) font.AddSubr(i, SubrPlain(100 + i), 0);
    for (int i = 0; i < 8; ++i) font.AddSubr(i, SubrPlain(i), 1);
    // One call of position 3 decides for both arrays: each is cut to 4 positions, whatever its
    // original length.
    font.Glyph("A").body = Assemble("50 500 hsbw 3 callsubr endchar");
    font.AddGlyph("B", Assemble("50 500 hsbw endchar"));
    font.subrsAfterCharStrings = true;
    // Taken from the input in its own order, so the two Subrs headers have to stay behind the
    // CharStrings dictionary in the output.
    std::vector<std::string> expected = PrivateLines(font);
    ReplaceLine(expected, "2 index /CharStrings 3 dict dup begin\n", "2 index /CharStrings 2 dict dup begin\n");
    ReplaceLine(expected, "/Subrs 6 array\n", "/Subrs 4 array\n");
    ReplaceLine(expected, "/Subrs 8 array\n", "/Subrs 4 array\n");
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset(font, "/A/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        std::vector<std::string> lines = Lines(r.items);
        if (IsClear(form)) {
            // Clear-text items include the font's clear part. Everything up to the line that
            // replaced the eexec line is dropped, which leaves the private lines for the
            // comparison.
            lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), "systemdict begin\n") + 1);
            std::vector<std::string> e = expected;
            ReplaceLine(e, "mark currentfile closefile\n", "end cleartomark%%\n");
            EXPECT_EQ(lines, e);
        } else {
            EXPECT_EQ(lines, expected);
        }
        // The glyphs follow their header directly.
        auto header = std::find_if(r.items.begin(), r.items.end(),
                                   [](const Item& i) { return i.text.find("/CharStrings ") != std::string::npos; });
        ASSERT_NE(header, r.items.end());
        // The header and two glyphs must exist before header + 1 and header + 2 are read.
        ASSERT_GE(r.items.end() - header, 3);
        EXPECT_EQ((header + 1)->name, "/.notdef");
        EXPECT_EQ((header + 2)->name, "/A");
        std::vector<Array> arrays = SubrArrays(r.items);
        ASSERT_EQ(arrays.size(), 2u);
        EXPECT_EQ(arrays[0].Indices(), IsClear(form) ? std::vector<int>{3} : Range(0, 3));
        EXPECT_EQ(arrays[1].Indices(), IsClear(form) ? std::vector<int>{3} : Range(0, 3));
        // Each array keeps its own body for position 3: 103 in the first, 3 in the second.
        EXPECT_EQ(arrays[0].At(3)->body, Stored(SubrPlain(103)));
        EXPECT_EQ(arrays[1].At(3)->body, Stored(SubrPlain(3)));
    }
}

// The earlier array before the CharStrings dictionary, the last one after it.
TEST(SubsetOutput, SubrsArraysAroundCharStrings) {
    Font font = SimpleFont();
    for (int i = 0; i < 6; ++i) font.AddSubr(i, SubrPlain(100 + i), 0);
    for (int i = 0; i < 8; ++i) font.AddSubr(i, SubrPlain(i), 1);
    font.Glyph("A").body = Assemble("50 500 hsbw 4 callsubr endchar");
    // The builder places both arrays on the same side of the dictionary, so the second is moved by
    // editing the private text.
    Parts parts = BuildParts(font);
    std::string priv = ToText(parts.privatePlain);
    size_t from = priv.find("/Subrs 8 array\n");
    // The array runs from its header to the end of its closing ND line; + 4 is the length of
    // "\nND\n".
    size_t to = priv.find("\nND\n", from) + 4;
    std::string second = priv.substr(from, to - from);
    priv.erase(from, to - from);
    // Searched only after the erase, since removing the array shifts the positions behind it. + 5
    // steps over "\nend\n", which puts the array right after the line that closes the dictionary.
    size_t end = priv.find("\nend\n", priv.find("/CharStrings ")) + 5;
    priv.insert(end, second);
    parts.privatePlain = ToBytes(priv);
    std::string problems;
    // Parsed from the edited text, so the expected order is the one with the moved array.
    std::vector<std::string> expected = Lines(ParseRawEntries(priv, problems));
    ReplaceLine(expected, "/Subrs 6 array\n", "/Subrs 5 array\n");
    ReplaceLine(expected, "/Subrs 8 array\n", "/Subrs 5 array\n");

    Result r = RunSubset({WritePfb(parts)}, "/A/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, kTotals);
    EXPECT_EQ(r.problems, "");
    EXPECT_EQ(Lines(r.items), expected);
    std::vector<Array> arrays = SubrArrays(r.items);
    ASSERT_EQ(arrays.size(), 2u);
    ASSERT_EQ(arrays[0].Indices(), Range(0, 4));
    ASSERT_EQ(arrays[1].Indices(), Range(0, 4));
    EXPECT_EQ(arrays[0].At(4)->body, Stored(SubrPlain(104)));
    EXPECT_EQ(arrays[1].At(4)->body, Stored(SubrPlain(4)));
    // Position 0 is emptied in both arrays, and each takes the filler from its own Subr 3: body
    // 103 in the first, 3 in the second.
    EXPECT_EQ(arrays[0].At(0)->body, Stored(SubrPlain(103)));
    EXPECT_EQ(arrays[1].At(0)->body, Stored(SubrPlain(3)));
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A"}));
}

// ---------------------------------------------------------------------------
// Tokens.

TEST(SubsetTokens, EachForm) {
    struct Case {
        const char* rd;
        const char* np;
        const char* nd;
    };
    // Closing tokens may be one word or two; the two-word ones must come back whole.
    std::vector<Case> cases = {
        {"RD", "NP", "ND"},
        {"-|", "|", "|-"},
        {"RD", "noaccess put", "noaccess def"},
        {"-|", "readonly put", "readonly def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rd) + " " + c.np + " " + c.nd);
        Font font = WithSubrs(5);
        font.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
        font.rd = c.rd;
        font.np = c.np;
        font.nd = c.nd;
        for (Form form : {Form::Hex, Form::Clear}) {
            Result r = RunSubset(font, "/A/", form);
            ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
            EXPECT_EQ(r.run.Err, kTotals);
            EXPECT_EQ(r.problems, "");
            // Counting the entries guards the loop: without it, an output with no entries at all
            // would pass.
            int subrs = 0, glyphs = 0;
            for (const Item& i : r.items) {
                if (i.kind == Item::kLine) continue;
                (i.kind == Item::kSubr ? subrs : glyphs)++;
                EXPECT_EQ(i.close, i.kind == Item::kSubr ? c.np : c.nd);
                // Clear text writes the bodies as hexadecimal strings, with no RD token to
                // compare.
                if (!IsClear(form)) {
                    EXPECT_EQ(i.rd, c.rd);
                }
            }
            // Position 1 is the only one called: eexec output writes filler 0 and position 1,
            // clear text just position 1.
            EXPECT_EQ(subrs, IsClear(form) ? 1 : 2);
            EXPECT_EQ(glyphs, 2);
        }
    }
}

TEST(SubsetTokens, LastEntryReadDecides) {
    Font font = WithSubrs(4);
    font.AddGlyph("A", Assemble("50 500 hsbw 3 callsubr endchar"));
    // The first and the last entry of each array differ, and the output has to use one token
    // throughout, the one read last.
    font.subrs[0].entries[0].close = "readonly put";
    font.subrs[0].entries[0].rd = "-|";
    font.subrs[0].entries.back().close = "|";
    font.glyphs[0].close = "noaccess def";
    font.glyphs.back().close = "|-";
    // Subrs and glyphs share the RD token. The last glyph is read after all Subrs entries, so its
    // "-|" ends up in the Subrs array as well, although the last Subrs entry has another.
    font.glyphs.back().rd = "-|";
    Result r = RunSubset(font, "/A/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    ASSERT_EQ(SubrArrays(r.items).size(), 1u);
    EXPECT_EQ(SubrArrays(r.items)[0].entries.size(), 4u);
    for (const Item& i : r.items) {
        // Only entries carry tokens.
        if (i.kind == Item::kLine) continue;
        EXPECT_EQ(i.rd, "-|");
        EXPECT_EQ(i.close, i.kind == Item::kSubr ? "|" : "|-");
    }
}

// A font without Subrs entries writes its filler positions with the NP token
// of the previous font of the run, or the start value.
TEST(SubsetTokens, CarriedOverBetweenFonts) {
    Font first = WithSubrs(4);
    first.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
    first.rd = "-|";
    first.np = "|";
    first.nd = "|-";
    Font second = SimpleFont();
    second.fontName = "Second";
    // An array that declares one position and defines none: there is a position to write, but no
    // entry from which an NP token could be read.
    second.subrs.emplace_back();
    second.subrs[0].declaredCount = 1;
    const std::string warning = "Unexpected end of Subrs: 'ND\n'While 1 Subrs yet not defined\n";

    // Run alone first, to see the start value of the token before another font can change it.
    Result alone = RunSubset(second, "/A/", Form::Hex);
    ASSERT_EQ(alone.run.Status, 0) << alone.run.Describe();
    EXPECT_EQ(alone.run.Err, warning + kTotals);
    ASSERT_EQ(SubrArrays(alone.items).size(), 1u);
    ASSERT_EQ(SubrArrays(alone.items)[0].entries.size(), 1u);
    EXPECT_EQ(SubrArrays(alone.items)[0].entries[0].close, "noaccess put");
    // The RD token is the font's own, since its glyphs supply one; only the NP token has no source
    // in this font.
    EXPECT_EQ(SubrArrays(alone.items)[0].entries[0].rd, "RD");
    EXPECT_EQ(SubrArrays(alone.items)[0].entries[0].body, Smallest(4));

    Result both = RunSubset({WritePfb(first), WritePfb(second)}, "/A/", Form::Hex);
    ASSERT_EQ(both.run.Status, 0) << both.run.Describe();
    EXPECT_EQ(both.run.Err, warning + "Totaly 2 files are processed.\n");
    // The output of the run is one text. The second font's name in its first line marks where it
    // begins, which is why that font was renamed.
    size_t split = both.out.find("%!PS-AdobeFont-1.0: Second");
    ASSERT_NE(split, std::string::npos);
    Result one, two;
    one.out = both.out.substr(0, split);
    two.out = both.out.substr(split);
    // Each half is decoded as a font of its own, because decryption has to start again with every
    // eexec section.
    for (Result* part : {&one, &two}) {
        DecodeHexOutput(*part);
        part->items = ParseRawEntries(ToText(part->privatePart), part->problems);
        EXPECT_EQ(part->problems, "");
    }
    for (const Item& i : one.items)
        if (i.kind != Item::kLine) {
            EXPECT_EQ(i.close, i.kind == Item::kSubr ? "|" : "|-");
        }
    ASSERT_EQ(SubrArrays(two.items).size(), 1u);
    ASSERT_EQ(SubrArrays(two.items)[0].entries.size(), 1u);
    // "|" comes from the first font of the run; alone, the same font wrote "noaccess put".
    EXPECT_EQ(SubrArrays(two.items)[0].entries[0].close, "|");
    EXPECT_EQ(SubrArrays(two.items)[0].entries[0].rd, "RD");
    for (const Item& i : two.items)
        if (i.kind == Item::kGlyph) {
            // The second font's glyphs do have a closing token, so nothing is carried over for
            // them.
            EXPECT_EQ(i.close, "ND");
        }
}

// ---------------------------------------------------------------------------
// Loading.

TEST(SubsetLoad, ArraysEndingEarly) {
    struct Case {
        const char* name;
        Bytes pfb;
        std::string warnings;
        std::vector<std::string> glyphs;
        std::string line;   // a line of the input
        int count;          // how often it is in the output
    };
    Font subrs = WithSubrs(8);
    // Ten declared and eight present leaves the 2 of the warning.
    subrs.subrs[0].declaredCount = 10;
    subrs.AddGlyph("A", Assemble("50 500 hsbw 7 callsubr endchar"));
    Font glyphs = SimpleFont({"A", "B", "C"});
    // Without C the dictionary holds .notdef, A and B; with 5 declared, 2 stay undefined.
    glyphs.glyphs.pop_back();
    glyphs.charStringsDeclared = 5;
    // "/B" indented by a blank ends the dictionary.
    Font indented = SimpleFont({"A", "B"});
    Parts parts = BuildParts(indented);
    std::string priv = ToText(parts.privatePlain);
    // The blank goes in after the newline, so "/B" no longer stands at the start of its line.
    size_t b = priv.find("\n/B ");
    priv.insert(b + 1, " ");
    size_t bEnd = priv.find(" ND\n", b) + 4;
    // The whole entry line with the added blank and its newline, as the warning quotes it.
    std::string bLine = priv.substr(b + 1, bEnd - b - 1);
    parts.privatePlain = ToBytes(priv);

    // Subrs entries may be indented.
    Font indentedSubrs = WithSubrs(4);
    indentedSubrs.AddGlyph("A", Assemble("50 500 hsbw 3 callsubr endchar"));
    Parts subrParts = BuildParts(indentedSubrs);
    std::string subrText = ToText(subrParts.privatePlain);
    // Every Subrs entry gets a blank and a tab in front. The search goes on behind the inserted
    // text, where the changed entry no longer matches.
    for (size_t at = subrText.find("\ndup "); at != std::string::npos; at = subrText.find("\ndup ", at + 4))
        subrText.insert(at + 1, " \t");
    subrParts.privatePlain = ToBytes(subrText);

    std::vector<Case> cases = {
        {"Subrs entries indented: no end", WritePfb(subrParts), "", {"/.notdef", "/A"}, "ND\n", 1},
        {"Subrs",
         WritePfb(subrs),
         "Unexpected end of Subrs: 'ND\n'While 2 Subrs yet not defined\n",
         {"/.notdef", "/A"},
         "ND\n",
         1},
        // The line that ended the dictionary early stays, before the Private
        // dictionary's own "end".
        {"CharStrings",
         WritePfb(glyphs),
         "Unexpected end of CharStrings: 'end\n'While 2 CharStrings yet not defined\n",
         {"/.notdef", "/A", "/B"},
         "end\n",
         2},
        {"CharStrings entry indented",
         WritePfb(parts),
         "Unexpected end of CharStrings: '" + bLine + "'While 1 CharStrings yet not defined\n",
         {"/.notdef", "/A"},
         "end\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some of these fonts lose B, so the report of names not found is taken out before the
        // warnings are compared.
        Result r = RunSubset({c.pfb}, "/A/B/", Form::Hex);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(WithoutMissingReport(r.run.Err), c.warnings + kTotals);
        EXPECT_EQ(r.problems, "");
        EXPECT_EQ(GlyphNames(r.items), c.glyphs);
        std::vector<std::string> lines = Lines(r.items);
        // The line that ended an array early has been read already; it must be kept once and
        // neither dropped nor written twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), c.count);
    }
}

// A private part with CR LF line ends comes out whole: the lone LF lines
// inside the arrays are skipped.
TEST(SubsetLoad, CrLfPrivatePart) {
    Font font = WithSubrs(5);
    font.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
    font.AddGlyph("B", Assemble("50 500 hsbw 2 callsubr endchar"));
    font.AddGlyph("C", Assemble("50 500 hsbw 4 callsubr endchar"));
    font.privateLineEnd = "\r\n";
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        // Every glyph is chosen and the highest position, 4, is used, so both headers must come
        // out with the counts they went in with.
        Result r = RunSubset(font, "/A/B/C/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A", "/B", "/C"}));
        EXPECT_EQ(UsedSubrs(r), IsClear(form) ? (std::vector<int>{1, 2, 4}) : Range(0, 4));
        for (const Item& i : r.items)
            if (i.kind == Item::kGlyph) {
                // The bodies must match exactly: skipping line ends must not take bytes from the
                // entries.
                EXPECT_EQ(i.body, Stored(font.Glyph(i.name.substr(1)).body));
            }
        std::vector<std::string> lines = Lines(r.items);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "2 index /CharStrings 4 dict dup begin\n"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "/Subrs 5 array\n"), lines.end());
    }
}

// The font as a PFB with the first from of its Private dictionary's text
// replaced by to.
Bytes EditedPrivate(const Font& font, const std::string& from, const std::string& to) {
    Parts parts = BuildParts(font);
    std::string priv = ToText(parts.privatePlain);
    size_t at = priv.find(from);
    // A pattern that no longer occurs must stop the test; otherwise the unedited font would run
    // and the case would check nothing. The function returns a value, so it throws instead of
    // using ASSERT.
    if (at == std::string::npos) throw std::runtime_error("no " + from);
    priv.replace(at, from.size(), to);
    parts.privatePlain = ToBytes(priv);
    return WritePfb(parts);
}

TEST(SubsetLoad, FatalErrors) {
    struct Case {
        const char* name;
        Bytes input;
        std::string message;
        bool prefixOnly = false;
    };
    const auto edited = EditedPrivate;
    // The seventh entry read carries index 7.
    Font index7 = WithSubrs(8);
    // Erasing the entry with index 6 leaves 0 to 5 and 7, which are seven entries for seven
    // declared positions. Valid indices are 0 to 6, so 7 is the first one out of range.
    index7.subrs[0].declaredCount = 7;
    index7.subrs[0].entries.erase(index7.subrs[0].entries.begin() + 6);
    Font negativeIndex = WithSubrs(4);
    negativeIndex.subrs[0].entries[1].index = -1;
    Font textBody = WithSubrs(4);
    // A raw body goes into the font as given, which lets the expected message quote "xyz" as
    // readable text.
    textBody.subrs[0].entries[1].raw = true;
    textBody.subrs[0].entries[1].body = ToBytes("xyz");
    // A copy of textBody, so the entry differs from a loadable one in its RD token only.
    Font badSubrRd = textBody;
    badSubrRd.subrs[0].entries[1].rd = "XD";
    Font badSubrClose = WithSubrs(4);
    badSubrClose.subrs[0].entries[1].close = "QQ";
    Font badGlyphRd = SimpleFont();
    badGlyphRd.glyphs[1].raw = true;
    badGlyphRd.glyphs[1].body = ToBytes("xyz");
    badGlyphRd.glyphs[1].rd = "XD";
    Font badGlyphClose = SimpleFont();
    badGlyphClose.glyphs[1].close = "QQ";
    Font glyphs = SimpleFont();

    // Most rows give the whole message, so an extra warning before the error fails them. The
    // negative entry length fixes just the start, as the rest of that message quotes the line.
    std::vector<Case> cases = {
        {"index at the declared count", WritePfb(index7), "Invalid subr number 7\n"},
        {"negative index", WritePfb(negativeIndex), "Invalid subr number -1\n"},
        {"Subrs entry without RD", WritePfb(badSubrRd), "Bad CharString: XD xyz NP\n"},
        {"Subrs entry with a bad closing token", WritePfb(badSubrClose), "Bad CharString: QQ\n"},
        {"glyph without RD", WritePfb(badGlyphRd), "Bad CharString: XD xyz ND\n"},
        {"glyph with a bad closing token", WritePfb(badGlyphClose), "Bad CharString: QQ\n"},
        {"negative Subrs entry length", edited(textBody, "dup 1 3 RD", "dup 1 -3 RD"), "Bad CharString: ", true},
        {"negative Subrs count", edited(WithSubrs(4), "/Subrs 4 array", "/Subrs -3 array"),
         "? Glyphcut: Invalid array size -3\n"},
        {"negative CharStrings count", edited(glyphs, "/CharStrings 2 dict", "/CharStrings -2 dict"),
         "? Glyphcut: Invalid array size -2\n"},
        {"no /CharStrings line", edited(glyphs, "/CharStrings ", "/CharStrings\t"),
         "Nu i nu, not '/CharStrings ' in '%!PS-AdobeFont-1.0: Fixture 001.000\n'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunSubset({c.input}, "/A/", Form::Hex);
        // A crash by signal must not pass for an error, so the program has to have exited by
        // itself before the status is looked at.
        ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
        EXPECT_EQ(r.run.Status, 1);
        if (c.prefixOnly)
            EXPECT_EQ(r.run.Err.rfind(c.message, 0), 0u) << r.run.Err;
        else
            EXPECT_EQ(r.run.Err, c.message);
        // A fatal error ends the run before the totals are written.
        EXPECT_EQ(r.run.Err.find("Totaly"), std::string::npos);
    }
}

// Entries spaced in other ways than "dup N L RD " and "/name L RD " load
// as those do: the same subset, byte for byte, and the same messages.
TEST(SubsetLoad, EntryLayouts) {
    const auto edited = EditedPrivate;
    Font font = WithSubrs(4);
    font.subrs[0].entries[1].raw = true;
    // Three plain bytes give the entry the known text "dup 1 3 RD", which the edits below search
    // for; the same goes for "/A 3 RD".
    font.subrs[0].entries[1].body = ToBytes("xyz");
    font.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
    font.glyphs.back().raw = true;
    font.glyphs.back().body = ToBytes("uvw");
    struct Case {
        const char* from;
        const char* to;
    };
    // The variants add blanks, tabs or leading zeros around the numbers and tokens; each leaves
    // index, length and body as they were.
    const Case cases[] = {
        {"dup 1 3 RD", "dup  1 3 RD"}, {"dup 1 3 RD", " dup 1 3 RD"}, {"dup 1 3 RD", "dup 1  3 RD"},
        {"dup 1 3 RD", "dup 1\t3 RD"}, {"dup 1 3 RD", "dup 1 3  RD"}, {"dup 1 3 RD", "dup 1 03 RD"},
        {"/A 3 RD", "/A  3 RD"},       {"/A 3 RD", "/A\t3 RD"},       {"/A 3 RD", "/A 3  RD"},
        {"/A 3 RD", "/A 003 RD"},
    };
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        // The usual layout gives the reference for its form.
        Result expected = RunSubset({WritePfb(font)}, "/A/", form);
        ASSERT_EQ(expected.run.Status, 0) << expected.run.Describe();
        // Makes sure that glyph A really reaches the output with its body. If it were lost in the
        // reference, a variant that loses it too would look equal.
        bool kept = false;
        for (const Item& i : expected.items)
            kept = kept || (i.kind == Item::kGlyph && i.name == "/A" && i.body == ToBytes("uvw"));
        ASSERT_TRUE(kept);
        for (const Case& c : cases) {
            SCOPED_TRACE(testsupport::Printable(c.to));
            Result r = RunSubset({edited(font, c.from, c.to)}, "/A/", form);
            ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
            EXPECT_EQ(r.run.Status, expected.run.Status);
            EXPECT_EQ(r.run.Err, expected.run.Err);
            EXPECT_EQ(r.out, expected.out);
        }
    }
}

// The pool holds 8192 lines; the 8193rd is fatal.
TEST(SubsetLoad, PoolSize) {
    Font base = SimpleFont();
    std::string clear = ClearText(base);
    // What counts against the pool is every line of the clear part and every private line that is
    // not an entry; the entries themselves take no place.
    int pooled = static_cast<int>(std::count(clear.begin(), clear.end(), '\n') + PrivateLines(base).size());
    // The closefile line ends loading, so the count above is complete only if it is the last
    // private line.
    ASSERT_EQ(PrivateLines(base).back(), "mark currentfile closefile\n");
    for (int total : {8192, 8193}) {
        SCOPED_TRACE(total);
        Font font = base;
        // Each "%" becomes one line of its own, which fills the pool to exactly the wanted total.
        for (int i = pooled; i < total; ++i) font.privateLines.push_back("%");
        Result r = RunSubset(font, "/A/", Form::Hex, {"-v"});
        ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
        if (total == 8192) {
            EXPECT_EQ(r.run.Status, 0);
            EXPECT_NE(r.run.Err.find("Loaded 8192 lines\n"), std::string::npos) << r.run.Err;
            // The items hold the private part only, so the clear part's lines are subtracted.
            EXPECT_EQ(Lines(r.items).size(), 8192u - std::count(clear.begin(), clear.end(), '\n'));
        } else {
            EXPECT_EQ(r.run.Status, 1);
            std::string message = "Not enought pool size...\n";
            // Without this check the subtraction in the next line would wrap around for a shorter
            // message.
            ASSERT_GE(r.run.Err.size(), message.size());
            EXPECT_EQ(r.run.Err.substr(r.run.Err.size() - message.size()), message) << r.run.Err;
            // The report of loaded lines comes only after loading has succeeded.
            EXPECT_EQ(r.run.Err.find("Loaded"), std::string::npos);
        }
    }
}

TEST(SubsetLoad, FontWithoutEexec) {
    Font font = SimpleFont({"A", "B"});
    // The private part follows as plain text, so there is no point in the input where an encrypted
    // section would begin.
    font.eexec = false;
    // Clear text: nothing to report; PFB: completed with its end marker.
    Result clear = RunSubset(font, "/A/", Form::Clear);
    ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
    EXPECT_EQ(clear.run.Err, kTotals);
    // The clear-text form has nothing to decrypt or encrypt here, so it looks the same as for any
    // other font, with its own first and last line.
    EXPECT_EQ(clear.out.rfind("mark %%\n" + ClearText(font), 0), 0u);
    EXPECT_TRUE(EndsWith(clear.out, "\nend cleartomark%%\n"));
    EXPECT_EQ(GlyphNames(clear.items), (std::vector<std::string>{"/.notdef", "/A"}));
    Result pfb = RunSubset(font, "/A/", Form::Pfb);
    ASSERT_EQ(pfb.run.Status, 0) << pfb.run.Describe();
    EXPECT_EQ(pfb.run.Err, "? Strange font format (without eexec...)\n" + kTotals);
    std::string text;
    for (const Segment& s : pfb.segments) {
        // Without eexec there is no binary segment; all of them are text.
        EXPECT_EQ(s.type, 1);
        text += s.data;
    }
    // The font's end line stays as it is, and only the PFB end marker follows.
    EXPECT_TRUE(EndsWith(pfb.out, "mark currentfile closefile\n\x80\x03")) << Describe(pfb);

    Result r = RunSubset(font, "/A/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, "? Strange font format (without eexec...)\n" + kTotals);
    // With no encrypted section there is no trailer either: neither cleartomark nor its rows of
    // zeros.
    EXPECT_EQ(r.out.find("cleartomark"), std::string::npos);
    EXPECT_EQ(r.out.find("000000000000"), std::string::npos);
    EXPECT_EQ(r.out.rfind(ClearText(font), 0), 0u);
    // The entries stand readable in the output, right after a header whose count has been
    // rewritten from 3 to 2.
    EXPECT_NE(r.out.find("2 index /CharStrings 2 dict dup begin\n/.notdef "), std::string::npos);
    EXPECT_NE(r.out.find("\n/A "), std::string::npos);
    EXPECT_EQ(r.out.find("\n/B "), std::string::npos);
    // "mark currentfile closefile\n" has 27 characters; nothing may follow it.
    EXPECT_EQ(r.out.substr(r.out.size() - 27), "mark currentfile closefile\n");
}

}   // namespace
