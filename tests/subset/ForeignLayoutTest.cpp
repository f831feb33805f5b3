// Font layouts of other writers and hostile fonts: counts on the line after
// their key, dictionaries and arrays that end before their declared size or
// hold more, sizes above 32767, charstrings that are not encrypted (negative
// lenIV), the size bound of a subset, glyph names holding slashes and the
// report of asked glyphs the font lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "FontBuilder.h"
#include "GlyphRender.h"
#include "ProcessRunner.h"
#include "SubsetSupport.h"

using namespace fixture;
using namespace subsettest;

namespace {

const std::vector<Form> kForms = {Form::Hex, Form::Clear, Form::Pfb};

// .notdef, A (calls Subr 1, which calls Subr 2), B (calls Subr 3) and C, each
// of its own shape so that renderings tell them apart.
Font DrawingFont() {
    Font font;
    font.fontName = "ForeignFixture";
    font.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    font.AddSubr(0, Assemble("return"));
    font.AddSubr(1, Assemble("0 0 rmoveto 400 0 rlineto 2 callsubr return"));
    font.AddSubr(2, Assemble("0 300 rlineto -400 0 rlineto closepath return"));
    font.AddSubr(3, Assemble("100 100 rmoveto 200 0 rlineto 0 500 rlineto closepath return"));
    font.AddGlyph("A", Assemble("50 500 hsbw 1 callsubr endchar"));
    font.AddGlyph("B", Assemble("50 500 hsbw 3 callsubr endchar"));
    font.AddGlyph("C", Assemble("50 500 hsbw 0 0 rmoveto 300 600 rlineto -300 0 rlineto closepath endchar"));
    return font;
}

bool HasLine(const Result& r, const std::string& line) {
    std::vector<std::string> lines = Lines(r.items);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<int> SubrIndices(const Result& r) {
    std::vector<int> out;
    for (const Item& i : r.items)
        if (i.kind == Item::kSubr) out.push_back(i.index);
    return out;
}

const Item* FindSubr(const Result& r, int index) {
    for (const Item& i : r.items)
        if (i.kind == Item::kSubr && i.index == index) return &i;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Ghostscript.

// The subset of font to glyphs, in the eexec and clear-text forms, renders
// each kept glyph as the original does; expectedErr is the whole of
// standard error.
void ExpectRendersAsOriginal(const Font& font, const std::vector<std::string>& glyphs, const std::string& expectedErr) {
    std::string gs = FindProgram("gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    testsupport::ScratchDir dir;
    Bytes pfa = WritePfa(font);
    WriteFile(dir.File("original.pfa"), pfa);
    std::vector<std::string> original =
        testsupport::RenderGlyphs(gs, dir.File("original.pfa"), false, font.fontName, glyphs, dir.File("o"));
    ASSERT_EQ(original.size(), glyphs.size());
    std::string list = "/";
    for (const std::string& g : glyphs) list += g + "/";
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset({pfa}, list, form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, expectedErr);
        WriteFile(dir.File("subset.pfa"), ToBytes(r.out));
        std::vector<std::string> pages = testsupport::RenderGlyphs(gs, dir.File("subset.pfa"), false, font.fontName,
                                                                   glyphs, dir.File(IsClear(form) ? "c" : "h"));
        ASSERT_EQ(pages.size(), glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(pages[i] == original[i]) << glyphs[i] << " differs";
    }
}

// ---------------------------------------------------------------------------
// Counts on the line after the key.

TEST(ForeignLayout, CountOnTheLineAfterTheKey) {
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testsupport::Printable(lineEnd));
        Font font = DrawingFont();
        font.countOnNextLine = true;
        font.privateLineEnd = lineEnd;
        for (Form form : kForms) {
            SCOPED_TRACE(FormName(form));
            Result r = RunSubset(font, "/A/", form);
            ASSERT_EQ(r.run.Status, 0) << Describe(r);
            EXPECT_EQ(r.run.Err, kTotals);
            EXPECT_EQ(r.problems, "");
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A"}));
            // The rewritten count stands where the old one stood.
            EXPECT_TRUE(HasLine(r, "2 index /CharStrings\n")) << Describe(r);
            EXPECT_TRUE(HasLine(r, "2 dict dup begin\n")) << Describe(r);
            EXPECT_TRUE(HasLine(r, "/Subrs\n")) << Describe(r);
            EXPECT_TRUE(HasLine(r, "3 array\n")) << Describe(r);
            EXPECT_EQ(SubrIndices(r), IsClear(form) ? (std::vector<int>{1, 2}) : Range(0, 2));
        }
    }
}

// A count with a plus sign is rewritten whole.
TEST(ForeignLayout, CountWithPlusSign) {
    Parts parts = BuildParts(DrawingFont());
    std::string priv = ToText(parts.privatePlain);
    for (const std::string& from : {std::string("/Subrs 4 array"), std::string("/CharStrings 4 dict")}) {
        size_t at = priv.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        priv.insert(at + from.find(' ') + 1, "+");
    }
    parts.privatePlain = ToBytes(priv);
    Result r = RunSubset({WritePfb(parts)}, "/A/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << Describe(r);
    EXPECT_EQ(r.run.Err, kTotals);
    EXPECT_TRUE(HasLine(r, "/Subrs 3 array\n")) << Describe(r);
    EXPECT_TRUE(HasLine(r, "2 index /CharStrings 2 dict dup begin\n")) << Describe(r);
}

TEST(ForeignLayout, CountOnTheLineAfterTheKeyRendersAsOriginal) {
    Font font = DrawingFont();
    font.countOnNextLine = true;
    ExpectRendersAsOriginal(font, {".notdef", "A", "C"}, kTotals);
}

// ---------------------------------------------------------------------------
// Declared sizes and the entries there are.

TEST(ForeignLayout, MoreCharStringsThanDeclared) {
    // Declared 2, holds 4: every entry is a glyph, chosen or not; none goes
    // through as text.
    Font font = DrawingFont();
    font.charStringsDeclared = 2;
    for (std::string lineEnd : {"\n", "\r\n"}) {
        font.privateLineEnd = lineEnd;
        for (Form form : kForms) {
            SCOPED_TRACE(FormName(form) + testsupport::Printable(lineEnd));
            Result r = RunSubset(font, "/C/", form);
            ASSERT_EQ(r.run.Status, 0) << Describe(r);
            EXPECT_EQ(r.run.Err, kTotals);
            EXPECT_EQ(r.problems, "");
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/C"}));
            EXPECT_TRUE(HasLine(r, "2 index /CharStrings 2 dict dup begin\n"));
            for (const std::string& line : Lines(r.items))
                EXPECT_TRUE(line.rfind("/A ", 0) != 0 && line.rfind("/B ", 0) != 0) << testsupport::Printable(line);
            // No subroutine reached: one position stays.
            EXPECT_EQ(SubrIndices(r), IsClear(form) ? std::vector<int>{} : std::vector<int>{0});
        }
    }
}

TEST(ForeignLayout, SizesAboveThe16BitRange) {
    struct Case {
        const char* name;
        int declared;      // CharStrings
        std::string err;   // after -v's "Declared" lines
    };
    // Only a capacity: reading stops at the dictionary's end, which comes
    // early; its "end" line stays.
    std::vector<Case> cases = {
        {"47098", 47098, "Unexpected end of CharStrings: 'end\n'While 47094 CharStrings yet not defined\n"},
        {"65540", 65540, "Unexpected end of CharStrings: 'end\n'While 65536 CharStrings yet not defined\n"},
        {"2147483647", 2147483647,
         "Unexpected end of CharStrings: 'end\n'While 2147483643 CharStrings yet not defined\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = DrawingFont();
        font.charStringsDeclared = c.declared;
        for (Form form : kForms) {
            SCOPED_TRACE(FormName(form));
            Result r = RunSubset(font, "/A/B/", form, {"-v"});
            ASSERT_EQ(r.run.Status, 0) << Describe(r);
            EXPECT_NE(r.run.Err.find("Declared " + std::to_string(c.declared) + " in CharStrings\n" + c.err),
                      std::string::npos)
                << r.run.Err;
            EXPECT_EQ(r.problems, "");
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A", "/B"}));
            EXPECT_TRUE(HasLine(r, "2 index /CharStrings 3 dict dup begin\n"));
            std::vector<std::string> lines = Lines(r.items);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "end\n"), 2);
        }
    }
}

TEST(ForeignLayout, OversizedDictionaryRendersAsOriginal) {
    Font font = DrawingFont();
    font.charStringsDeclared = 47098;
    ExpectRendersAsOriginal(
        font, {".notdef", "A", "B"},
        "Unexpected end of CharStrings: 'end\n'While 47094 CharStrings yet not defined\n" + kTotals);
}

TEST(ForeignLayout, FatalSizes) {
    struct Case {
        const char* name;
        Font font;
        std::string err;
    };
    Font longSubrs = DrawingFont();
    longSubrs.subrs[0].declaredCount = 32768;
    Font hugeSubrs = DrawingFont();
    hugeSubrs.subrs[0].declaredCount = 2147483647;
    // A Subrs entry past the declared length cannot be stored.
    Font extraSubr = DrawingFont();
    extraSubr.subrs[0].declaredCount = 3;
    // 32768 entries, whatever the dictionary declares.
    Font many = SimpleFont({});
    for (int i = 0; i < 32767; ++i) many.AddGlyph("g" + std::to_string(i), Bytes{139, 139, 13, 14});
    Font manyDeclaredFew = many;
    manyDeclaredFew.charStringsDeclared = 5;
    std::vector<Case> cases = {
        {"Subrs declared 32768", longSubrs, "? Glyphcut: Invalid array size 32768\n"},
        {"Subrs declared 2147483647", hugeSubrs, "? Glyphcut: Invalid array size 2147483647\n"},
        {"Subrs entry past the declared length", extraSubr, "Invalid subr number 3\n"},
        {"32768 CharStrings", many, "? Glyphcut: Too many CharStrings: 32768 (at most 32767)\n"},
        // Read on past the declared size: no early end to report.
        {"32768 CharStrings declared 5", manyDeclaredFew, "? Glyphcut: Too many CharStrings: 32768 (at most 32767)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunSubset(c.font, "/A/", Form::Hex);
        ASSERT_TRUE(r.run.Exited()) << r.run.Describe();
        EXPECT_EQ(r.run.Status, 1);
        EXPECT_EQ(r.run.Err, c.err);
    }
    // 32767 entries are fine.
    many.glyphs.pop_back();
    Result r = RunSubset(many, "/g7/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/g7"}));
}

// ---------------------------------------------------------------------------
// Negative lenIV: charstrings as they stand.

TEST(ForeignLayout, NegativeLenIVIsNotEncrypted) {
    for (int lenIV : {-1, -4}) {
        SCOPED_TRACE(lenIV);
        Font font = DrawingFont();
        font.lenIV = lenIV;
        for (Form form : kForms) {
            SCOPED_TRACE(FormName(form));
            Result r = RunSubset(font, "/A/", form);
            ASSERT_EQ(r.run.Status, 0) << Describe(r);
            // Walked as plain charstrings: no unknown commands.
            EXPECT_EQ(r.run.Err, kTotals);
            EXPECT_EQ(r.problems, "");
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A"}));
            ASSERT_NE(FindGlyph(r.items, "/A"), nullptr);
            EXPECT_EQ(FindGlyph(r.items, "/A")->body, font.Glyph("A").body);
            if (IsClear(form)) {
                EXPECT_EQ(SubrIndices(r), (std::vector<int>{1, 2}));
            } else {
                // Emptied position 0 takes the body of position 3; the
                // reached ones stay as they were.
                ASSERT_EQ(SubrIndices(r), Range(0, 2));
                EXPECT_EQ(FindSubr(r, 1)->body, font.subrs[0].entries[1].body);
                EXPECT_EQ(FindSubr(r, 2)->body, font.subrs[0].entries[2].body);
                EXPECT_EQ(FindSubr(r, 0)->body, font.subrs[0].entries[3].body);
            }
        }
    }
    // Undefined positions get the smallest valid subroutine: a lone return.
    Font sparse = DrawingFont();
    sparse.lenIV = -1;
    sparse.subrs[0].declaredCount = 6;
    sparse.subrs[0].entries.erase(sparse.subrs[0].entries.begin());   // no 0
    sparse.subrs[0].entries.pop_back();                               // no 3
    sparse.Glyph("B").body = Assemble("50 500 hsbw endchar");
    Result r = RunSubset(sparse, "/A/", Form::Hex);
    ASSERT_EQ(r.run.Status, 0) << Describe(r);
    ASSERT_EQ(SubrIndices(r), Range(0, 2));
    EXPECT_EQ(FindSubr(r, 0)->body, Smallest(-1));
}

TEST(ForeignLayout, NegativeLenIVRendersAsOriginal) {
    Font font = DrawingFont();
    font.lenIV = -1;
    ExpectRendersAsOriginal(font, {".notdef", "A", "B"}, kTotals);
}

// ---------------------------------------------------------------------------
// The size bound.

// /lenIV 32000 and a long Subrs array with nothing in it but what glyph A
// reaches, its last position: every emptied position before it gets a
// 32001-byte body, a subset hundreds of times the size of the font.
Font Inflating() {
    Font font;
    font.fontName = "Inflating";
    font.lenIV = 32000;
    font.AddGlyph(".notdef", Bytes(8, 0));
    font.glyphs[0].raw = true;
    font.AddGlyph("A", Assemble("0 500 hsbw 399 callsubr endchar"));
    font.subrs.emplace_back();
    font.subrs[0].declaredCount = 400;
    return font;
}

TEST(ForeignLayout, SubsetSizeIsBounded) {
    Font font = Inflating();
    Bytes input = WritePfb(font);
    Font second = SimpleFont({"A"});
    second.fontName = "Second";
    for (Form form : {Form::Hex, Form::Pfb}) {
        SCOPED_TRACE(FormName(form));
        // Twice the whole font as this form writes it, plus 64 KB: text
        // spells every byte of the PFB as two digits, a line end per 64.
        unsigned long long whole = IsPfb(form) ? input.size() : input.size() * 33 / 16;
        unsigned long long bound = 2 * whole + 65536;
        testsupport::ScratchDir dir;
        WriteFile(dir.File("inflating.pfb"), input);
        WriteFile(dir.File("second.pfb"), WritePfb(second));
        std::vector<std::string> args = {"-n/A/", IsPfb(form) ? "-b" : "-o", dir.File("out"),
                                         dir.File("inflating.pfb")};
        // -b takes one font; else the run goes on with the next one.
        if (!IsPfb(form)) args.push_back(dir.File("second.pfb"));
        testsupport::RunResult run = testsupport::RunGlyphcut(args);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.Status, 1);
        std::string message = "? Glyphcut: Subset of '" + dir.File("inflating.pfb") + "' would exceed " +
                              std::to_string(bound) + " bytes; the rest is not written\n";
        EXPECT_EQ(run.Err, "Unexpected end of Subrs: 'ND\n'While 400 Subrs yet not defined\n" + message +
                               (IsPfb(form) ? kTotals : "Totaly 2 files are processed.\n"));
        std::string out = testsupport::ReadWholeFile(dir.File("out"));
        if (IsPfb(form)) {
            // What was written keeps its framing.
            std::string problems;
            SplitPfb(out, problems);
            EXPECT_EQ(problems, "");
            EXPECT_LE(out.size(), bound);
        } else {
            // The next font is written whole after it.
            size_t split = out.find("%!PS-AdobeFont-1.0: Second");
            ASSERT_NE(split, std::string::npos);
            EXPECT_LE(split, bound);
            Result next;
            next.out = out.substr(split);
            DecodeHexOutput(next);
            EXPECT_EQ(next.problems, "");
            EXPECT_EQ(next.after, "");
        }
    }
    // Clear text writes only the positions reached: well inside the bound.
    Result clear = RunSubset(font, "/A/", Form::Clear);
    ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
    EXPECT_EQ(clear.run.Err.find("would exceed"), std::string::npos);
    EXPECT_EQ(SubrIndices(clear), (std::vector<int>{399}));
}

// ---------------------------------------------------------------------------
// Glyph lists.

TEST(ForeignLayout, GlyphNamesHoldingSlashes) {
    Font font = SimpleFont({"a", "b", "c", "a/b", "b/c", "a/b/c", "x/", "ab"});
    struct Case {
        std::string list;
        std::vector<std::string> glyphs;
    };
    std::vector<Case> cases = {
        {"/a/b/", {"/.notdef", "/a", "/b", "/a/b"}},
        {"/a/b/c/", {"/.notdef", "/a", "/b", "/c", "/a/b", "/b/c", "/a/b/c"}},
        {"/b/c/", {"/.notdef", "/b", "/c", "/b/c"}},
        {"a/b/c/", {"/.notdef", "/b", "/c", "/b/c"}},
        {"/xa/b/", {"/.notdef", "/b"}},
        {"/x//", {"/.notdef", "/x/"}},
        {"/ab/", {"/.notdef", "/ab"}},
        {"/a/b", {"/.notdef", "/a"}},
        {"//a/b//", {"/.notdef", "/a", "/b", "/a/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Result r = RunSubset(font, c.list, Form::Clear);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(GlyphNames(r.items), c.glyphs);
    }
    // A long list of names that overlap each other's starts.
    std::string list;
    for (int i = 0; i < 50000; ++i) list += "/a";
    list += "/b/c/";
    Result r = RunSubset(font, list, Form::Clear);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/a", "/b", "/c", "/a/b", "/b/c", "/a/b/c"}));
}

TEST(ForeignLayout, GlyphNamesWithBytesFromHex80Up) {
    // Latin-1 names: such bytes are part of the name, not white space.
    Font font = SimpleFont({"A", "A\xe9", "\xe6", "B"});
    for (Form form : {Form::Clear, Form::Hex, Form::Pfb}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset(font, "/A\xe9/\xe6/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A\xe9", "/\xe6"}));
    }
}

TEST(ForeignLayout, AskedGlyphsNotInTheFont) {
    Font font = SimpleFont({"A", "B", "a/b"});
    struct Case {
        std::string list;
        std::string missing;   // empty: no report
    };
    std::vector<Case> cases = {
        {"/A/B/", ""},
        {"", ""},
        {"/nosuchglyph/", "/nosuchglyph/"},
        // In the order asked, each once; "//" names nothing.
        {"/zz/A/yy//zz/B/yy/xx/", "/zz/yy/xx/"},
        // Parts of a chosen name that holds a slash are in the font.
        {"/a/b/q/", "/q/"},
        {"/.notdef/", ""},
        {"/A/B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Result r = RunSubset(font, c.list, Form::Hex, {"-v"});
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(MissingReport(r.run.Err), c.missing);
        if (c.missing.empty()) continue;
        // After the glyphs are chosen, before the arrays are compacted and
        // the font is written; the font named as it was opened.
        size_t loaded = r.run.Err.find("Loaded ");
        size_t report = r.run.Err.find(kNotInFont);
        size_t compacted = r.run.Err.find(" empty array positions\n");
        EXPECT_LT(loaded, report);
        EXPECT_LT(report, compacted);
        EXPECT_EQ(r.run.Err.compare(report + kNotInFont.size(), 1, "/"), 0) << r.run.Err;
        EXPECT_NE(r.run.Err.find("/font0': " + c.missing + "\n"), std::string::npos) << r.run.Err;
    }
    // One line per font of the run.
    Result two = RunSubset({WritePfb(font), WritePfb(SimpleFont({"zz"}))}, "/zz/A/", Form::Hex);
    ASSERT_EQ(two.run.Status, 0) << two.run.Describe();
    EXPECT_EQ(MissingReport(two.run.Err), "/zz//A/");
}

}   // namespace
