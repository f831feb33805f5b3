// The options for PDF writers and document pipelines, on fixture fonts: the
// FontFile form and its three lengths, subset tags, subsets without the
// whole font's UniqueID and XUID, the JSON report, glyphs chosen by text,
// Unicode values and codes, and the glyph listing; each with its errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontBuilder.h"
#include "GlyphRender.h"
#include "PdfWriter.h"
#include "ProcessRunner.h"
#include "output/SubsetTag.h"

using namespace fixture;
using testsupport::FontProgramParts;
using testsupport::PathExists;
using testsupport::Printable;
using testsupport::ReadWholeFile;
using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::SplitByLengths;
using testsupport::SplitPfb;
using testsupport::WriteWholeFile;

namespace {

// The closing line of a run on standard error, matched letter for letter. It follows a font that
// failed too, but not a refused option or combination of fonts.
const std::string Totals = "Totaly 1 files are processed.\n";

// This code leaves either a save object and true, or just false, on the PostScript stack, and the
// "{restore}if" that PipelineFont puts after cleartomark takes it off again. The two strings
// belong together. It names the font twice and holds the number 4711, which the tests for renaming
// and for dropping the UniqueID look for.
const char* Preamble =
    "FontDirectory/Fixture known{/Fixture findfont dup/UniqueID known{dup\n"
    "/UniqueID get 4711 eq exch/FontType get 1 eq and}{pop false}ifelse\n"
    "{save true}{false}ifelse}{false}ifelse\n";

// A font with the parts these options look at: a Latin Modern preamble that
// names the font and tests its UniqueID, UniqueID and XUID in the font and
// private dictionaries, FontInfo entries, Subrs, an sbw glyph, a seac glyph
// and a width given by div.
Font PipelineFont() {
    Font font;
    font.clearPrefix = Preamble;
    font.afterCleartomark = "{restore}if\n";
    // The report shows these under fontInfo, except ItalicAngle, which has a member of its own,
    // and version, which is not reported.
    font.fontInfo = {"/version (001.000) readonly def",
                     "/FullName (Fixture Bold) readonly def",
                     "/FamilyName (Fixture) readonly def",
                     "/Weight (Bold) readonly def",
                     "/ItalicAngle -12.5 def",
                     "/isFixedPitch false def",
                     "/UnderlinePosition -100 def",
                     "/UnderlineThickness 50 def"};
    font.fontBBox = "-10 -250 1010 900";
    font.clearLines = {"/UniqueID 4711 def", "/XUID [1 4711 2] readonly def"};
    // Of these three private lines only the first is a definition. The comment and the code that
    // tests for the key must survive when the definition is dropped, and DropUniqueId relies on
    // the definition standing before the comment.
    font.privateLines.push_back("/UniqueID 4711 def");
    font.privateLines.push_back("%/UniqueID 4711 def");
    font.privateLines.push_back("currentdict /UniqueID known {/Seen true def} if");
    font.AddStandardSubrs();
    // The numbers matter: A calls 5 and c calls 6, so the highest number gives the 7 declared
    // positions that the Report tests expect. Each body is 4 bytes of code, 8 with the lead bytes
    // of its encryption.
    font.AddSubr(5, Assemble("0 20 hstem return"));
    font.AddSubr(6, Assemble("0 30 hstem return"));
    font.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    font.AddGlyph(
        "A", Assemble("50 600 hsbw 5 callsubr 0 0 rmoveto 400 hlineto 400 vlineto -400 hlineto closepath endchar"));
    // B takes its side bearing 20 and its width 700 from sbw, and it is the glyph that calls no
    // Subr in the tests of the Subrs figures.
    font.AddGlyph("B", Assemble("20 0 700 0 sbw 0 0 rmoveto 300 hlineto 300 vlineto -300 hlineto closepath endchar"));
    font.AddGlyph("acute", Assemble("10 300 hsbw 0 500 rmoveto 100 hlineto 100 vlineto closepath endchar"));
    // Aacute draws nothing itself: keeping it pulls in A and acute, and through A also Subr 5.
    font.AddGlyph("Aacute", CharString().Asm("50 600 hsbw").Seac(0, 100, 200, "A", "acute"));
    // The width is 1000 / 3, a value that is no whole number, to show how the report and the
    // listing round it.
    font.AddGlyph("c", Assemble("30 1000 3 div hsbw 6 callsubr 0 0 rmoveto 200 hlineto 200 vlineto closepath endchar"));
    // StandardEncoding has no code for this glyph, so it can be reached by its name or by the
    // Unicode value the name spells, U+4E2D.
    font.AddGlyph("uni4E2D", Assemble("0 1000 hsbw 0 0 rmoveto 900 hlineto 900 vlineto closepath endchar"));
    return font;
}

// What one run left behind, held as strings. A report stays empty when its file was not written.
struct Outcome {
    RunResult run;
    std::string out;       // the file "out", or standard output when none was written
    std::string report;    // the file "r.json"
    std::string report1;   // the file "r1.json"
};

// Runs glyphcut in a scratch folder holding the font as "f.pfa" (or
// "f.pfb" with pfb), with args naming files there.
Outcome Glyphcut(const Bytes& font, const std::vector<std::string>& args, bool pfb = false) {
    ScratchDir dir;
    WriteFile(dir.File(pfb ? "f.pfb" : "f.pfa"), font);
    RunOptions options;
    // The run starts inside the folder, so the arguments and the messages name plain files such as
    // 'f.pfa' and the expected texts need no path.
    options.WorkingDir = dir.Path();
    Outcome r;
    r.run = RunGlyphcut(args, options);
    // The file wins over standard output whenever it exists. A run that fails before creating
    // "out" therefore shows what went to standard output instead.
    r.out = PathExists(dir.File("out")) ? ReadWholeFile(dir.File("out")) : r.run.Out;
    if (PathExists(dir.File("r.json"))) r.report = ReadWholeFile(dir.File("r.json"));
    if (PathExists(dir.File("r1.json"))) r.report1 = ReadWholeFile(dir.File("r1.json"));
    return r;
}

// An empty result means that no Python was found, which is what REQUIRE_PYTHON goes by.
std::string Python() { return FindProgram("python3"); }

// The JSON values of Python expressions on the report document d, as
// json.dumps writes them, one a line; "INVALID: ..." when the report is no
// JSON. One Python run for all of them.
std::vector<std::string> Queries(const std::string& report, const std::vector<std::string>& expressions) {
    ScratchDir dir;
    WriteWholeFile(dir.File("r.json"), report);
    // The script ends with status 0 even for broken JSON, so the fault shows up as the first
    // value, "INVALID: ...", in the comparison of the calling test. The expressions are passed as
    // arguments of their own and need no shell quoting.
    std::vector<std::string> args = {"-c",
                                     "import json,sys\n"
                                     "try:\n  d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                     "except Exception as e:\n  print('INVALID:',e); sys.exit(0)\n"
                                     "for e in sys.argv[2:]: print(json.dumps(eval(e),ensure_ascii=False))",
                                     dir.File("r.json")};
    args.insert(args.end(), expressions.begin(), expressions.end());
    RunResult r = RunProgram(Python(), args);
    EXPECT_EQ(r.Status, 0) << r.Describe();
    std::vector<std::string> values;
    size_t at = 0;
    // Only lines that end in a newline count; a last piece without one is dropped.
    for (size_t end; (end = r.Out.find('\n', at)) != std::string::npos; at = end + 1) {
        values.push_back(r.Out.substr(at, end - at));
    }
    // The result has exactly one entry for each expression, whatever Python printed, so callers
    // may index it without checking the size. When the report is no JSON, every entry after the
    // first reads "(no value)".
    values.resize(expressions.size(), "(no value)");
    return values;
}

// Each call starts Python anew; a test with many expressions should hand them to Queries in one
// go.
std::string Query(const std::string& report, const std::string& expression) { return Queries(report, {expression})[0]; }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on. Use it in the test body, before the first
// Query.
#define REQUIRE_PYTHON() \
    if (Python().empty()) GTEST_SKIP() << "python3 is not installed"

// Takes the raw bytes of the encrypted section, not hexadecimal digits, and gives the text without
// the four lead bytes.
std::string EexecPlain(const std::string& binary) { return ToText(EexecDecrypt(ToBytes(binary))); }

// ---- --pdf -------------------------------------------------------------------

TEST(PdfForm, IsThePfbWithoutItsMarkersAndTheLengthsAreExact) {
    REQUIRE_PYTHON();
    Bytes font = WritePfb(PipelineFont());
    for (bool trailer : {true, false}) {
        SCOPED_TRACE(trailer ? "trailer" : "--pdf-trailer=none");
        std::vector<std::string> args = {"--pdf", "--report=r.json", "-n/A/B/", "-o", "out", "f.pfb"};
        // Arguments take effect in their order, so the option goes to the front, ahead of the font
        // it is meant for.
        if (!trailer) args.insert(args.begin(), "--pdf-trailer=none");
        Outcome pdf = Glyphcut(font, args, true);
        ASSERT_EQ(pdf.run.Status, 0) << pdf.run.Describe();
        EXPECT_EQ(pdf.run.Err, Totals);
        // 0x80 opens every PFB segment, so a first byte of that value would mean that the markers
        // were left in.
        ASSERT_NE(pdf.out[0], '\x80');
        std::string lengths = Query(pdf.report, "d[0]['lengths']");
        // The value comes back as JSON with its quotes: six letters and two quotes make the 8
        // characters checked next, and substr(1, 6) below takes the bare tag. With that tag given
        // to the second run, both programs carry the same name and can be compared byte for byte.
        std::string tag = Query(pdf.report, "d[0]['subsetName'][:6]");
        ASSERT_EQ(tag.size(), 8u) << tag;
        // The same subset as a PFB, with the same tag: its three parts are
        // the FontFile program's, byte for byte.
        Outcome pfb = Glyphcut(font, {"--subset-tag=" + tag.substr(1, 6), "-n/A/B/", "-b", "out", "f.pfb"}, true);
        ASSERT_EQ(pfb.run.Status, 0) << pfb.run.Describe();
        FontProgramParts parts = SplitPfb(pfb.out);
        // Without the trailer the program ends with the binary part, so the expected third part is
        // empty and Length3 is 0.
        if (!trailer) parts.Trailer.clear();
        EXPECT_EQ(pdf.out, parts.Clear + parts.Binary + parts.Trailer);
        EXPECT_EQ(lengths, "{\"Length1\": " + std::to_string(parts.Clear.size()) +
                               ", \"Length2\": " + std::to_string(parts.Binary.size()) +
                               ", \"Length3\": " + std::to_string(parts.Trailer.size()) + "}");
        // And read by its lengths alone: the clear part ends right after
        // "eexec" and its line end, the binary part decrypts to a font that
        // ends in "closefile", the trailer is the zeros and cleartomark.
        FontProgramParts split = SplitByLengths(pdf.out, parts.Clear.size(), parts.Binary.size(), parts.Trailer.size());
        EXPECT_TRUE(split.Clear.ends_with("currentfile eexec\n"));
        std::string plain = EexecPlain(split.Binary);
        EXPECT_TRUE(plain.ends_with("mark currentfile closefile\n")) << Printable(plain.substr(plain.size() - 40));
        EXPECT_EQ(split.Trailer, trailer ? TrailerText(PipelineFont()) : "");
    }
}

TEST(PdfForm, IsWrittenInTheEexecFormWhateverXSays) {
    Bytes font = WritePfa(PipelineFont());
    // Elsewhere -x0 writes the encrypted section as clear text. Under --pdf it must change
    // nothing, because a FontFile program needs its eexec part.
    Outcome clear = Glyphcut(font, {"--pdf", "-x0", "-n/A/", "-o", "out", "f.pfa"});
    Outcome eexec = Glyphcut(font, {"--pdf", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(clear.run.Status, 0) << clear.run.Describe();
    EXPECT_EQ(clear.out, eexec.out);
    EXPECT_NE(clear.out.find("currentfile eexec\n"), std::string::npos);
}

TEST(PdfForm, KeepsItsEncodingVectorUnderE) {
    Font f = PipelineFont();
    f.standardEncoding = false;
    // The subset keeps only A, so of the two entries the one for code 65 must still be in the
    // font's own vector. A shared GlyphcutEncoding in front would also move the "%!PS-AdobeFont"
    // line away from the start.
    f.encoding = {{65, "A"}, {66, "B"}};
    Outcome r = Glyphcut(WritePfa(f), {"--pdf", "-e1", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.out.find("GlyphcutEncoding"), std::string::npos);
    EXPECT_TRUE(r.out.starts_with("%!PS-AdobeFont-1.0")) << Printable(r.out.substr(0, 80));
    EXPECT_NE(r.out.find("dup 65 /A put\n"), std::string::npos);
}

TEST(PdfForm, TheWholeFontWithoutAGlyphList) {
    REQUIRE_PYTHON();
    // With no glyphs chosen nothing is subset: the font keeps its name, gets no tag, and both
    // subsetName and glyphs are null in the report. That is why it can be compared with a plain -b
    // run that was given no tag.
    Outcome r = Glyphcut(WritePfb(PipelineFont()), {"--pdf", "--report=r.json", "-o", "out", "f.pfb"}, true);
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    Outcome pfb = Glyphcut(WritePfb(PipelineFont()), {"-b", "out", "f.pfb"}, true);
    FontProgramParts parts = SplitPfb(pfb.out);
    EXPECT_EQ(r.out, parts.Clear + parts.Binary + parts.Trailer);
    EXPECT_EQ(Query(r.report, "[d[0][k] for k in ('form','subsetName','glyphs','fontName')]"),
              "[\"pdf\", null, null, \"Fixture\"]");
    EXPECT_EQ(Query(r.report, "d[0]['lengths']['Length2']"), std::to_string(parts.Binary.size()));
}

TEST(PdfForm, OneFontPerOutputAsWithB) {
    Bytes font = WritePfa(PipelineFont());
    // The three lengths describe a single font, so a second one cannot share the output. The
    // refusal is all that standard error holds, without the Totals line, whether the fonts are
    // named directly, follow -c or would come from a list with -f.
    const std::string refusal = "Processing several fonts into one PDF FontFile not available.\n";
    Outcome two = Glyphcut(font, {"--pdf", "-n/A/", "-o", "out", "f.pfa", "f.pfa"});
    EXPECT_EQ(two.run.Status, 1);
    EXPECT_EQ(two.run.Err, refusal);
    Outcome copied = Glyphcut(font, {"--pdf", "-n/A/", "-o", "out", "-c", "f.pfa", "f.pfa"});
    EXPECT_EQ(copied.run.Status, 1);
    EXPECT_EQ(copied.run.Err, refusal);
    // Here f.pfa stands in the place of the list. The refusal comes without any complaint about
    // its contents.
    Outcome list = Glyphcut(font, {"--pdf", "-o", "out", "-f", "f.pfa"});
    EXPECT_EQ(list.run.Status, 1);
    EXPECT_EQ(list.run.Err, refusal);
}

TEST(PdfForm, AFontWithoutEexecFails) {
    Font f = SimpleFont({"A"});
    // With --pdf this is a failure with status 1, since there is no binary part to measure. The
    // same message leaves the status at 0 for a subset without --pdf, as
    // AFontWithoutFontNameIsNotTagged shows.
    f.eexec = false;
    Outcome r = Glyphcut(WritePfa(f), {"--pdf", "-n/A/", "-o", "out", "f.pfa"});
    EXPECT_EQ(r.run.Status, 1);
    EXPECT_EQ(r.run.Err, "? Strange font format (without eexec...)\n" + Totals);
}

// ---- --subset-tag and --drop-uniqueid ------------------------------------------

TEST(SubsetTagOption, RenamesTheFontWhereverItsCodeNamesIt) {
    Bytes font = WritePfa(PipelineFont());
    // The tag comes from the font name and the glyphs kept, so .notdef has to be in the list
    // although -n names only A.
    std::string tag = DeriveSubsetTag("Fixture", {".notdef", "A"});
    // With -x0 the whole subset is readable text, so plain searches reach every place that could
    // hold the name.
    Outcome r = Glyphcut(font, {"--subset-tag", "-x0", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, Totals);
    std::string name = tag + "+Fixture";
    EXPECT_NE(r.out.find("/FontName /" + name + " def\n"), std::string::npos);
    // The preamble has to follow the rename: it looks the font up in FontDirectory by name, and
    // the old name would find the whole font instead of this subset.
    EXPECT_NE(r.out.find("FontDirectory/" + name + " known{/" + name + " findfont dup/UniqueID known{dup\n"),
              std::string::npos);
    // The full name and the title are strings and comments for people, not names used by code, and
    // stay untouched.
    EXPECT_NE(r.out.find("/FullName (Fixture Bold) readonly def\n"), std::string::npos);
    EXPECT_NE(r.out.find("%%Title: Fixture\n"), std::string::npos);
    // No literal name is left with the old spelling. The remaining "(Fixture Bold)" and "+Fixture"
    // do not match because no slash stands directly before them.
    EXPECT_EQ(r.out.find("/Fixture"), std::string::npos);
    // Deterministic; another glyph set, another tag; a given tag as given.
    EXPECT_EQ(Glyphcut(font, {"--subset-tag", "-x0", "-n/A/", "-o", "out", "f.pfa"}).out, r.out);
    Outcome other = Glyphcut(font, {"--subset-tag", "-x0", "-n/B/", "-o", "out", "f.pfa"});
    EXPECT_NE(other.out.find("/FontName /" + DeriveSubsetTag("Fixture", {".notdef", "B"}) + "+Fixture def\n"),
              std::string::npos);
    EXPECT_NE(DeriveSubsetTag("Fixture", {".notdef", "B"}), tag);
    Outcome given = Glyphcut(font, {"--subset-tag=QWERTY", "-x0", "-n/A/", "-o", "out", "f.pfa"});
    EXPECT_NE(given.out.find("/FontName /QWERTY+Fixture def\n"), std::string::npos);
}

TEST(SubsetTagOption, AnExistingTagIsReplaced) {
    Font f = PipelineFont();
    // The old tag must give way: the result is QWERTY+Fixture and not QWERTY+ABCDEF+Fixture.
    f.fontName = "ABCDEF+Fixture";
    Outcome r = Glyphcut(WritePfa(f), {"--subset-tag=QWERTY", "-x0", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_NE(r.out.find("/FontName /QWERTY+Fixture def\n"), std::string::npos);
    // The comments at the top keep the name as it was.
    EXPECT_EQ(r.out.find("/ABCDEF+"), std::string::npos);
}

TEST(SubsetTagOption, TheListingAndTheListRunUseTheTaggedName) {
    ScratchDir dir;
    WriteFile(dir.File("Fixture.pfa"), WritePfa(PipelineFont()));
    // A line of the list gives a font's name and its glyphs; the font is found as Fixture.pfa in
    // the folder that -I names.
    WriteWholeFile(dir.File("list"), "Fixture/A/\n");
    RunOptions options;
    options.WorkingDir = dir.Path();
    RunResult run = RunGlyphcut({"--subset-tag=QWERTY", "-I.", "-o", "out", "-f", "list"}, options);
    ASSERT_EQ(run.Status, 0) << run.Describe();
    // The second run reads back the font file just written, so the name it lists is the one that
    // stands in the file.
    RunResult z = RunGlyphcut({"-z", "out"}, options);
    EXPECT_EQ(z.Out, "/QWERTY+Fixture (out) ;\n");
    // Encoding sharing of the list run: the tagged fonts share a vector.
    Font f = PipelineFont();
    // An explicit vector is needed for this half. The two lines of the list make two subsets of
    // one font, which get different tags but the same encoding, so a second vector,
    // GlyphcutEncoding-1, must not appear.
    f.standardEncoding = false;
    f.encoding = {{65, "A"}};
    WriteFile(dir.File("Fixture.pfa"), WritePfa(f));
    WriteWholeFile(dir.File("list"), "Fixture/A/\nFixture/B/\n");
    run = RunGlyphcut({"--subset-tag", "-I.", "-o", "out", "-f", "list"}, options);
    ASSERT_EQ(run.Status, 0) << run.Describe();
    std::string out = ReadWholeFile(dir.File("out"));
    EXPECT_NE(out.find("/GlyphcutEncoding-0 Encoding def\n"), std::string::npos);
    EXPECT_EQ(out.find("GlyphcutEncoding-1"), std::string::npos);
    // Both subsets are in the one output file, each under the tag of its own glyph set.
    for (const char* glyph : {"A", "B"}) {
        EXPECT_NE(out.find("/FontName /" + DeriveSubsetTag("Fixture", {".notdef", glyph}) + "+Fixture def\n"),
                  std::string::npos)
            << glyph;
    }
}

TEST(SubsetTagOption, BadTagsAreRefused) {
    // Lower case, five letters, seven letters, a digit, nothing at all, and a letter outside
    // ASCII. The message repeats the value as it was given, and no font is written.
    for (const char* bad : {"abcdef", "ABCDE", "ABCDEFG", "ABC1EF", "", "ÄBCDEF"}) {
        Outcome r = Glyphcut(WritePfa(PipelineFont()), {std::string("--subset-tag=") + bad, "-n/A/", "f.pfa"});
        EXPECT_EQ(r.run.Status, 1) << bad;
        EXPECT_EQ(r.run.Err,
                  std::string("? Glyphcut: --subset-tag: '") + bad + "' is not six upper-case letters A-Z\n");
        EXPECT_EQ(r.run.Out, "");
    }
}

TEST(SubsetTagOption, AFontWithoutFontNameIsNotTagged) {
    // The smallest input that gets this far: without a /FontName there is nothing to put a tag on.
    // That is only a warning, so the status stays 0 and the font is still written.
    Outcome r =
        Glyphcut(ToBytes("%!FontType1\n/CharStrings 0 dict dup begin\nend\n"), {"--subset-tag", "-n/A/", "f.pfa"});
    EXPECT_EQ(r.run.Status, 0);
    EXPECT_EQ(r.run.Err,
              "? Glyphcut: Not in font 'f.pfa': /A/\n"
              "? Glyphcut: No /FontName in 'f.pfa'; the subset is not tagged\n"
              "? Strange font format (without eexec...)\n" +
                  Totals);
}

// The font's text in clear, to look at its definitions.
std::string ClearSubset(const Bytes& font, const std::string& option) {
    // The option stands before the font so that it applies to it. With -x0 the private dictionary
    // can be searched as text as well.
    Outcome r = Glyphcut(font, {option, "-x0", "-n/A/", "-o", "out", "f.pfa"});
    EXPECT_EQ(r.run.Status, 0) << r.run.Describe();
    return r.out;
}

TEST(DropUniqueId, TakesTheDefinitionsOutAndLeavesTheCodeThatTestsThem) {
    Bytes font = WritePfa(PipelineFont());
    // A run without any dropping option shows first that the definitions are there to be found;
    // without it the searches below could succeed on a font that never had them.
    std::string plain = ClearSubset(font, "-v");
    for (const char* definition : {"\n/UniqueID 4711 def\n", "\n/XUID [1 4711 2] readonly def\n"}) {
        EXPECT_NE(plain.find(definition), std::string::npos) << definition;
    }
    // --subset-tag and --pdf drop the identifiers without being asked: a subset that kept the
    // number of the whole font could be mistaken for it in a font cache.
    for (const char* option : {"--drop-uniqueid", "--subset-tag", "--pdf"}) {
        SCOPED_TRACE(option);
        // The --pdf form is encrypted whatever -x says, so it cannot go through ClearSubset; an
        // empty string marks it for the decryption below.
        std::string out = option == std::string("--pdf") ? "" : ClearSubset(font, option);
        if (out.empty()) {
            Outcome r = Glyphcut(font, {option, "-n/A/", "-o", "out", "f.pfa"});
            // 18 is the length of "currentfile eexec" with its line end, so this is the first
            // encrypted byte. The encrypted part runs up to the first row of 64 zeros.
            size_t eexec = r.out.find("currentfile eexec\n") + 18;
            size_t zeros = r.out.find(std::string(64, '0'));
            out = r.out.substr(0, eexec) + EexecPlain(r.out.substr(eexec, zeros - eexec));
        }
        // The first match must be the one in the comment line, two characters after its "%/". The
        // definitions in the font and in the private dictionary come before that line, so one left
        // behind would be found earlier and the positions would differ.
        EXPECT_EQ(out.find("UniqueID 4711 def"), out.find("%/UniqueID 4711 def") + 2);
        EXPECT_EQ(out.find("XUID"), std::string::npos);
        // The code that asks for the UniqueID stays, number included. It checks with known before
        // get, so it still runs when the key is absent.
        EXPECT_NE(out.find("dup/UniqueID known{dup\n/UniqueID get 4711 eq"), std::string::npos);
        EXPECT_NE(out.find("\ncurrentdict /UniqueID known {/Seen true def} if\n"), std::string::npos);
    }
    // Two definitions on one line with other code: only they go.
    Font f = PipelineFont();
    // The two definitions stand between others on the same line. After the cut one blank is left
    // between the neighbours, and the line itself remains.
    f.clearLines = {"/PaintType 0 def /UniqueID 4711 def /XUID [1 2] def /StrokeWidth 0 def"};
    std::string out = ClearSubset(WritePfa(f), "--drop-uniqueid");
    EXPECT_NE(out.find("\n/PaintType 0 def /StrokeWidth 0 def\n"), std::string::npos);
}

TEST(DropUniqueId, TheSubsetStillLoadsAndDraws) {
    std::string gs = FindProgram("gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    ScratchDir dir;
    Bytes font = WritePfa(PipelineFont());
    WriteFile(dir.File("original.pfa"), font);
    // acute is not in the list, so Aacute comes out right only when the subset brought its accent
    // along.
    std::vector<std::string> glyphs = {"A", "Aacute", "B"};
    std::vector<std::string> original =
        testsupport::RenderGlyphs(gs, dir.File("original.pfa"), false, "Fixture", glyphs, dir.File("o"));
    ASSERT_EQ(original.size(), glyphs.size());
    for (bool trailer : {true, false}) {
        std::vector<std::string> args = {
            "--drop-uniqueid", "--subset-tag=QWERTY", "-n/A/Aacute/B/", "-o", "out", "f.pfa"};
        // This turn checks the --pdf form, which drops the UniqueID by itself. It keeps its
        // trailer, so Ghostscript can load it like any other font file.
        if (!trailer) args = {"--pdf", "--subset-tag=QWERTY", "-n/A/Aacute/B/", "-o", "out", "f.pfa"};
        Outcome r = Glyphcut(font, args);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        WriteFile(dir.File("subset.pfa"), ToBytes(r.out));
        // The subset has to be asked for under its tagged name; the original was drawn as plain
        // Fixture.
        std::vector<std::string> pages = testsupport::RenderGlyphs(gs, dir.File("subset.pfa"), false, "QWERTY+Fixture",
                                                                   glyphs, dir.File(trailer ? "s" : "p"));
        ASSERT_EQ(pages.size(), glyphs.size());
        // The pages are compared whole, so any change in an outline, a hint or a position that
        // alters the drawing shows up.
        for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(pages[i] == original[i]) << glyphs[i];
    }
}

// ---- --report ------------------------------------------------------------------

TEST(Report, SaysWhatTheSubsetHolds) {
    REQUIRE_PYTHON();
    // Here c is named twice, and three requests cannot be met: a name, a code and a character.
    // Each must show up in its own member of the report, and none of them makes the run fail.
    Outcome r = Glyphcut(WritePfa(PipelineFont()), {"--report=r.json", "-n/Aacute/c/nothere/c/", "--codes=66,65,250",
                                                    "--text=\u4E2D\u4E2E", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    // The messages come in the order text, codes, names, whatever the order of the options, and
    // the warnings member repeats them without the "? Glyphcut: " in front.
    EXPECT_EQ(r.run.Err,
              "? Glyphcut: Not in font 'f.pfa': U+4E2E\n"
              "? Glyphcut: Not in font 'f.pfa': codes 250\n"
              "? Glyphcut: Not in font 'f.pfa': /nothere/\n" +
                  Totals);
    // Each pair is a Python expression and the JSON it must give. asked holds the names from -n,
    // then those from text, then those from codes, with c once; kept follows the order of the
    // font. The Subrs take 41 bytes: five positions of 5 bytes and the bodies of 5 and 6 with 8
    // bytes each, 25 + 16. The widths are pairs of side bearing and width.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"len(d)", "1"},
        {"d[0]['file']", "\"f.pfa\""},
        {"d[0]['fontName']", "\"Fixture\""},
        {"d[0]['subsetName']", "null"},
        {"d[0]['form']", "\"pfa\""},
        {"d[0]['lengths']", "null"},
        {"d[0]['glyphs']['asked']", "[\"Aacute\", \"c\", \"nothere\", \"uni4E2D\", \"B\", \"A\"]"},
        {"d[0]['glyphs']['kept']", "[\".notdef\", \"A\", \"B\", \"acute\", \"Aacute\", \"c\", \"uni4E2D\"]"},
        {"d[0]['glyphs']['seac']", "[\"acute\"]"},
        {"d[0]['glyphs']['missing']", "[\"nothere\"]"},
        {"d[0]['glyphs']['missingUnicodes']", "[\"U+4E2E\"]"},
        {"d[0]['glyphs']['missingCodes']", "[250]"},
        {"d[0]['glyphs']['characters']", "{\"U+4E2D\": \"uni4E2D\", \"U+4E2E\": null}"},
        // 5 and 6 are called; 0-4 take position 3's body (5 bytes each).
        {"d[0]['subrs']", "[{\"declared\": 7, \"kept\": 7, \"emptied\": 5, \"bytes\": 41}]"},
        {"d[0]['charSet']", "\"/A/B/acute/Aacute/c/uni4E2D\""},
        {"d[0]['widths']",
         "{\".notdef\": [0, 500], \"A\": [50, 600], \"B\": [20, 700], \"acute\": [10, 300], \"Aacute\": [50, 600], "
         "\"c\": [30, 333.3333333333333], \"uni4E2D\": [0, 1000]}"},
        {"d[0]['fontBBox']", "[-10, -250, 1010, 900]"},
        {"d[0]['fontMatrix']", "[0.001, 0, 0, 0.001, 0, 0]"},
        {"d[0]['italicAngle']", "-12.5"},
        {"d[0]['fontInfo']",
         "{\"FamilyName\": \"Fixture\", \"FullName\": \"Fixture Bold\", \"Weight\": \"Bold\", \"isFixedPitch\": false, "
         "\"UnderlinePosition\": -100, \"UnderlineThickness\": 50}"},
        {"d[0]['stdVW']", "80"},
        {"d[0]['encoding']", "{\"65\": \"A\", \"66\": \"B\", \"99\": \"c\", \"194\": \"acute\"}"},
        {"d[0]['renumbered']", "null"},
        {"d[0]['glyphList']", "null"},
        {"d[0]['warnings']",
         "[\"Not in font 'f.pfa': U+4E2E\", \"Not in font 'f.pfa': codes 250\", \"Not in font 'f.pfa': /nothere/\"]"},
        {"d[0]['status']", "0"},
    };
    // All expressions go to Python in one run, and values[i] belongs to expected[i] because
    // Queries keeps the order.
    std::vector<std::string> expressions;
    for (const auto& [expression, value] : expected) expressions.push_back(expression);
    std::vector<std::string> values = Queries(r.report, expressions);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(values[i], expected[i].second) << expected[i].first;
}

TEST(Report, SubrsFiguresAndMembersAlwaysPresent) {
    REQUIRE_PYTHON();
    Outcome r = Glyphcut(WritePfa(PipelineFont()), {"--report=r.json", "-n/B/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    // B calls nothing: one position is kept, position 3's body lent to it.
    EXPECT_EQ(Query(r.report, "d[0]['subrs']"), "[{\"declared\": 7, \"kept\": 1, \"emptied\": 1, \"bytes\": 5}]");
    // Python's dictionaries keep the order of the document, so this checks the sequence of the
    // members too. Members without a value, such as lengths, are present as null.
    EXPECT_EQ(Query(r.report, "list(d[0].keys())"),
              "[\"file\", \"fontName\", \"subsetName\", \"form\", \"lengths\", \"glyphs\", \"subrs\", \"renumbered\", "
              "\"charSet\", \"widths\", \"fontBBox\", \"fontMatrix\", \"italicAngle\", \"fontInfo\", \"stdVW\", "
              "\"encoding\", \"glyphList\", \"warnings\", \"status\"]");
}

TEST(Report, SaysWhetherTheSubrsWereRenumbered) {
    REQUIRE_PYTHON();
    // c calls only Subr 6. A Subr is found by its position, so without renumbering all 7 positions
    // have to stay; with it the called one moves down and 5 are enough. Not asked for, renumbered
    // is null and not false.
    Outcome asked =
        Glyphcut(WritePfa(PipelineFont()), {"--report=r.json", "--renumber-subrs", "-n/c/", "-o", "out", "f.pfa"});
    ASSERT_EQ(asked.run.Status, 0) << asked.run.Describe();
    EXPECT_EQ(Query(asked.report, "[d[0]['renumbered'], d[0]['subrs'][0]['kept']]"), "[true, 5]");
    Outcome plain = Glyphcut(WritePfa(PipelineFont()), {"--report=r.json", "-n/c/", "-o", "out", "f.pfa"});
    EXPECT_EQ(Query(plain.report, "[d[0]['renumbered'], d[0]['subrs'][0]['kept']]"), "[null, 7]");
}

TEST(Report, DoesNotChangeTheFontWritten) {
    Bytes font = WritePfb(PipelineFont());
    // The forms cover PFA, PFB, clear text, the whole font without a glyph list, and renumbered
    // Subrs. Asking for a report must alter neither the font nor the messages of any of them.
    for (const std::vector<std::string>& form :
         std::vector<std::vector<std::string>>{{"-n/A/", "-o", "out"},
                                               {"-n/A/", "-b", "out"},
                                               {"-x0", "-n/A/", "-o", "out"},
                                               {"-o", "out"},
                                               {"--renumber-subrs", "-n/A/c/", "-o", "out"}}) {
        std::vector<std::string> plain = form, reported = form;
        plain.push_back("f.pfb");
        // The report option comes first, ahead of the options of the form and the font, so that it
        // is in force when the font is read.
        reported.insert(reported.begin(), "--report=r.json");
        reported.push_back("f.pfb");
        Outcome a = Glyphcut(font, plain, true);
        Outcome b = Glyphcut(font, reported, true);
        EXPECT_EQ(a.run.Status, 0);
        EXPECT_EQ(b.run.Err, a.run.Err);
        EXPECT_TRUE(a.out == b.out) << form[0];
        EXPECT_FALSE(b.report.empty());
    }
}

TEST(Report, OneObjectPerFontAndStatusPerFont) {
    REQUIRE_PYTHON();
    ScratchDir dir;
    WriteFile(dir.File("good.pfa"), WritePfa(PipelineFont()));
    // The cut of 560 bytes below goes just past the trailer. The segment with the zeros,
    // cleartomark and "{restore}if" has 544 bytes and a header of 6, and the end marker has 2,
    // which makes 552; the other 8 come off the encrypted part.
    Bytes whole = WritePfb(PipelineFont());
    // Cut inside its encrypted part, after the CharStrings: the font is
    // written as far as it goes, and the run goes on.
    WriteFile(dir.File("cut.pfb"), Bytes(whole.begin(), whole.end() - 560));
    WriteWholeFile(dir.File("not.otf"), "OTTO\0\0\0\0");
    RunOptions options;
    options.WorkingDir = dir.Path();
    // Each font gets an output of its own, and the good one is given again at the end to show that
    // the run carries on after both bad files.
    RunResult run = RunGlyphcut({"--report=r.json", "-n/A/", "-o", "a", "good.pfa", "-o", "b", "cut.pfb", "-o", "c",
                                 "not.otf", "-o", "d", "good.pfa"},
                                options);
    EXPECT_EQ(run.Status, 1);
    std::string report = ReadWholeFile(dir.File("r.json"));
    // not.otf leaves no object, since it is not taken as a font at all; it shows only in the
    // status of the run. The object of the cut font is there with its own status 1.
    EXPECT_EQ(Query(report, "[(f['file'], f['status']) for f in d]"),
              "[[\"good.pfa\", 0], [\"cut.pfb\", 1], [\"good.pfa\", 0]]");
    EXPECT_EQ(Query(report, "d[1]['warnings']"), "[\"Unexpected end of font 'cut.pfb'\"]");
}

TEST(Report, IsValidJsonAfterAFatalErrorAndWithOddBytes) {
    REQUIRE_PYTHON();
    Font odd = PipelineFont();
    // The name holds a byte that is no valid UTF-8 and a double quote, both of which would break
    // the JSON if they were copied as they are. The byte E9 reads back as the character of the
    // same number.
    odd.fontName = "Odd\xE9\"Name";
    odd.AddGlyph("a#b", Assemble("0 100 hsbw endchar"));
    Font bad = SimpleFont({"A"});
    bad.glyphs.push_back(Entry{0, "Z", {}, true, 99999, "", ""});   // a length past the end
    ScratchDir dir;
    WriteFile(dir.File("odd.pfa"), WritePfa(odd));
    WriteFile(dir.File("bad.pfa"), WritePfa(bad));
    RunOptions options;
    options.WorkingDir = dir.Path();
    // The fault in bad.pfa ends the run, so the third font is never reached. The report must still
    // be closed properly and hold the two objects begun so far.
    RunResult run = RunGlyphcut({"--report=r.json", "-n/A/a#b/", "-o", "a", "odd.pfa", "bad.pfa", "odd.pfa"}, options);
    EXPECT_EQ(run.Status, 1);
    std::string report = ReadWholeFile(dir.File("r.json"));
    // A second check of the syntax that does not rest on the script in Queries.
    RunResult tool = RunProgram(Python(), {"-m", "json.tool", dir.File("r.json")});
    EXPECT_EQ(tool.Status, 0) << tool.Describe();
    EXPECT_EQ(Query(report, "[(f['file'], f['status']) for f in d]"), "[[\"odd.pfa\", 0], [\"bad.pfa\", 1]]");
    EXPECT_EQ(Query(report, "d[0]['fontName']"), "\"Odd\u00e9\\\"Name\"");
    EXPECT_EQ(Query(report, "d[0]['charSet']"), "\"/A/a#23b\"");
    // The 15 characters are exactly "Bad CharString:"; what follows in the message is left open.
    EXPECT_EQ(Query(report, "d[1]['warnings'][-1][:15]"), "\"Bad CharString:\"");
}

TEST(Report, GivenTwiceEachFileHoldsTheWholeReport) {
    REQUIRE_PYTHON();
    // The second report option must add a file and not replace the first, and both files are the
    // same byte for byte.
    Outcome r =
        Glyphcut(WritePfa(PipelineFont()), {"--report=r1.json", "--report=r.json", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(Query(r.report, "d[0]['glyphs']['kept']"), "[\".notdef\", \"A\"]");
    EXPECT_EQ(r.report1, r.report);
}

TEST(Report, ToStandardOutputWhenTheFontGoesToAFile) {
    REQUIRE_PYTHON();
    // The font goes to a file, so standard output holds nothing but the report and can be read as
    // JSON whole.
    Outcome r = Glyphcut(WritePfa(PipelineFont()), {"--report=-", "-n/A/", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(Query(r.run.Out, "d[0]['glyphs']['kept']"), "[\".notdef\", \"A\"]");
    // Without -o the font itself would go to standard output and mix with the report, so the run
    // is refused. What was already begun is still closed: an empty list, valid JSON.
    Outcome clash = Glyphcut(WritePfa(PipelineFont()), {"--report=-", "-n/A/", "f.pfa"});
    EXPECT_EQ(clash.run.Status, 1);
    EXPECT_EQ(clash.run.Err, "? Glyphcut: --report=- needs the font written to a file (-o, -a or -b)\n");
    EXPECT_EQ(clash.run.Out, "[]\n");
}

TEST(Report, ValueErrors) {
    Bytes font = WritePfa(PipelineFont());
    // Each message is everything on standard error, with no Totals line after it. An option
    // without its value does not take the next argument instead, a value given to an option that
    // takes none makes the option unknown, and the byte number for --text counts from 1: A is byte
    // 1, FF is byte 2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--report", "? Glyphcut: Option '--report' needs a value\n"},
        {"--text", "? Glyphcut: Option '--text' needs a value\n"},
        {"--report=no/such/dir/r.json", "? Can't create file: 'no/such/dir/r.json'\n"},
        {"--report=f.pfa", "? Glyphcut: 'f.pfa' is the output file\n"},
        {"--pdf-trailer=some", "? Glyphcut: --pdf-trailer takes 'none', not 'some'\n"},
        {"--pdf=yes", "? Glyphcut: Unknown option '--pdf=yes'\n"},
        {"--drop-uniqueid=1", "? Glyphcut: Unknown option '--drop-uniqueid=1'\n"},
        {"--list-glyphs=json", "? Glyphcut: Unknown option '--list-glyphs=json'\n"},
        {"--pdf-trailer", "? Glyphcut: Option '--pdf-trailer' needs a value\n"},
        {"--subset-tags", "? Glyphcut: Unknown option '--subset-tags'\n"},
        {"--text=A\xFF", "? Glyphcut: --text is not valid UTF-8 (byte 2)\n"},
        {"--unicodes=X+41", "? Glyphcut: --unicodes: 'X+41' is not U+hex or U+hex-U+hex\n"},
        {"--unicodes=U+D800", "? Glyphcut: --unicodes: U+D800 is not a Unicode character\n"},
        {"--codes=65,256", "? Glyphcut: --codes: '256' is not a code from 0 to 255\n"},
        {"--codes=", "? Glyphcut: --codes: '' is not a code from 0 to 255\n"},
    };
    for (const auto& [option, message] : cases) {
        std::vector<std::string> args = {"f.pfa", option, "-n/A/", "-o", "out", "f.pfa"};
        // For this case the command line ends with the option, so the clash is with the font
        // already named before it and no later argument plays a part.
        if (option == "--report=f.pfa") args.erase(args.begin() + 2, args.end());
        Outcome r = Glyphcut(font, args);
        EXPECT_EQ(r.run.Status, 1) << option;
        // The first font went to standard output before the option.
        EXPECT_EQ(r.run.Err, message) << option;
    }
}

// ---- glyphs chosen by text ------------------------------------------------------

// The glyph names of a clear-text subset, in order.
std::vector<std::string> KeptGlyphs(const std::string& clear) {
    // Expects text written with -x0, where the glyphs can be read. Without a /CharStrings the
    // start is npos, the loop does not run and the list is empty.
    std::vector<std::string> names;
    size_t at = clear.find("/CharStrings ");
    for (size_t p = clear.find("\n/", at); p != std::string::npos; p = clear.find("\n/", p + 1)) {
        // p + 2 skips the newline and the slash, and the name reaches up to the next blank or
        // newline.
        std::string name = clear.substr(p + 2, clear.find_first_of(" \n", p + 2) - p - 2);
        // A glyph's name stands alone on its line with its hexadecimal code, opened by "<", on the
        // next. Other definitions after a slash have more on their own line and are passed over.
        if (clear.compare(clear.find_first_of(" \n", p + 2), 2, "\n<") == 0) names.push_back(name);
    }
    return names;
}

TEST(GlyphsByText, TextUnicodesAndCodesAddToN) {
    // This vector differs from StandardEncoding on purpose: code 65 is B here, so the codes case
    // can tell whether the font's own encoding is used.
    Font explicitEncoding = PipelineFont();
    explicitEncoding.standardEncoding = false;
    explicitEncoding.encoding = {{200, "Aacute"}, {65, "B"}};
    struct Case {
        std::vector<std::string> options;
        bool standard;
        std::vector<std::string> kept;
        std::string err;
    };
    // In the third case the range asks for A, B and C; the font has only a small c, so U+0043 is
    // missing. With the explicit vector, 200 gives Aacute and 65 gives B, and A is kept only as
    // the base of Aacute; 66 has no entry. An empty --text still counts as a choice of glyphs and
    // leaves .notdef alone, not the whole font.
    const std::vector<Case> cases = {
        {{"--text=BA"}, true, {".notdef", "A", "B"}, ""},
        {{"-n/c/", "--text=\xC3\x81"}, true, {".notdef", "A", "acute", "Aacute", "c"}, ""},
        {{"--unicodes=U+0041-U+0043,u+4e2d"},
         true,
         {".notdef", "A", "B", "uni4E2D"},
         "? Glyphcut: Not in font 'f.pfa': U+0043\n"},
        {{"--text=A", "--text=B"}, true, {".notdef", "A", "B"}, ""},
        {{"--codes=65,66"}, true, {".notdef", "A", "B"}, ""},
        {{"--codes=200,65,66"},
         false,
         {".notdef", "A", "B", "acute", "Aacute"},
         "? Glyphcut: Not in font 'f.pfa': codes 66\n"},
        {{"--text=A\xE2\x82\xAC\xF0\x9F\x98\x80"},
         true,
         {".notdef", "A"},
         "? Glyphcut: Not in font 'f.pfa': U+20AC U+1F600\n"},
        {{"--text="}, true, {".notdef"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        // -x0 is needed because KeptGlyphs reads the result as clear text.
        for (const char* a : {"-x0", "-o", "out", "f.pfa"}) args.push_back(a);
        Outcome r = Glyphcut(WritePfa(c.standard ? PipelineFont() : explicitEncoding), args);
        EXPECT_EQ(r.run.Status, 0) << c.options[0];
        EXPECT_EQ(r.run.Err, c.err + Totals) << c.options[0];
        EXPECT_EQ(KeptGlyphs(r.out), c.kept) << c.options[0];
    }
}

// ---- --list-glyphs ------------------------------------------------------------------

TEST(ListGlyphs, EveryGlyphWithItsCodesUnicodeSeacSubrsAndWidth) {
    Outcome r = Glyphcut(WritePfa(PipelineFont()), {"--list-glyphs", "-o", "out", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(r.run.Err, Totals);
    // Aacute has no code in StandardEncoding, and its subrs=5 comes through its base A. Widths are
    // cut to six digits, so 1000 / 3 reads 333.333 here, while the JSON report has it in full.
    EXPECT_EQ(r.out,
              "% f.pfa /Fixture 7 glyphs\n"
              "/.notdef codes= unicode= seac= subrs= width=500\n"
              "/A codes=65 unicode=U+0041 seac= subrs=5 width=600\n"
              "/B codes=66 unicode=U+0042 seac= subrs= width=700\n"
              "/acute codes=194 unicode=U+00B4 seac= subrs= width=300\n"
              "/Aacute codes= unicode=U+00C1 seac=A,acute subrs=5 width=600\n"
              "/c codes=99 unicode=U+0063 seac= subrs=6 width=333.333\n"
              "/uni4E2D codes= unicode=U+4E2D seac= subrs= width=1000\n");
}

TEST(ListGlyphs, AsJsonWithReport) {
    REQUIRE_PYTHON();
    // Together with --report the listing goes into the report's glyphList. Standard output then
    // holds only JSON, so --report=- is accepted here without an output file.
    Outcome r = Glyphcut(WritePfa(PipelineFont()), {"--list-glyphs", "--report=-", "f.pfa"});
    ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
    EXPECT_EQ(Query(r.run.Out, "d[0]['form']"), "\"list\"");
    // Index 4 is the fifth glyph of the font, Aacute. The width is a pair here, side bearing 50
    // and width 600, where the text listing gives only the width.
    EXPECT_EQ(Query(r.run.Out, "d[0]['glyphList'][4]"),
              "{\"name\": \"Aacute\", \"codes\": [], \"unicode\": \"U+00C1\", \"seac\": [\"A\", \"acute\"], "
              "\"subrs\": [[0, 5]], \"width\": [50, 600]}");
    EXPECT_EQ(Query(r.run.Out, "len(d[0]['glyphList'])"), "7");
}

}   // namespace
