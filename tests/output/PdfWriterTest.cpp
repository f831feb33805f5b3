// The test-side PDF writer: PFB parts, the file's structure, and an installed
// whole font embedded and judged by qpdf, poppler and Ghostscript.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FontBuilder.h"
#include "PdfWriter.h"
#include "ProcessRunner.h"
#include "output/PdfName.h"
#include "output/SubsetTag.h"

using namespace testsupport;

namespace {

// The binary part comes back from SplitPfb still eexec-encrypted, so it is decrypted before being
// compared with the plain private text, while the clear part and trailer compare byte for byte.
TEST(PdfWriterPfb, SplitsIntoClearBinaryAndTrailer) {
    fixture::Font font = fixture::SimpleFont({"A", "B"});
    fixture::Parts parts = fixture::BuildParts(font);
    FontProgramParts one = SplitPfb(fixture::ToText(fixture::WritePfb(parts)));
    EXPECT_EQ(one.Clear, fixture::ToText(parts.clear));
    EXPECT_EQ(one.Trailer, fixture::ToText(parts.trailer));
    EXPECT_EQ(fixture::EexecDecrypt(fixture::ToBytes(one.Binary)), parts.privatePlain);
    // Many short segments of both kinds give the same parts.
    fixture::PfbOptions small;
    // These limits force both text and binary data over several segments, so SplitPfb has to join
    // neighbours of one type. The result is compared with the first split, which was already
    // checked against the source parts.
    small.maxSegment = 7;
    small.maxTextSegment = 5;
    FontProgramParts many = SplitPfb(fixture::ToText(fixture::WritePfb(parts, small)));
    EXPECT_EQ(many.Clear, one.Clear);
    EXPECT_EQ(many.Binary, one.Binary);
    EXPECT_EQ(many.Trailer, one.Trailer);
}

TEST(PdfWriterPfb, MalformedFilesAreRejected) {
    auto segment = [](int type, std::string_view data) {
        return fixture::ToText(fixture::PfbSegment(type, fixture::ToBytes(data)));
    };
    // The end marker is two bytes, without the four-byte length that follows the type in other
    // segments.
    std::string end = "\x80\x03";
    // In order: empty input, no 0x80 marker, no end marker, an unknown segment type 4, a header
    // cut inside its length field, data one byte short, and a second text and binary pair after
    // the trailer. In the short-data case the segment declares 3 bytes but keeps 2, so the end
    // marker's 0x80 is taken as data and no whole marker remains.
    for (const std::string& bad :
         {std::string(""), std::string("%!PS"), segment(1, "%!") /* no end */, segment(1, "a") + "\x80\x04" + end,
          segment(1, "a").substr(0, 5), segment(1, "abc").substr(0, 8) + end,
          segment(1, "a") + segment(2, "b") + segment(1, "c") + segment(2, "d") + end}) {
        EXPECT_THROW(SplitPfb(bad), std::runtime_error) << Printable(bad);
    }
}

TEST(PdfWriterPfb, SplitByLengthsMustAddUp) {
    FontProgramParts parts = SplitByLengths("aaBBBc", 2, 3, 1);
    EXPECT_EQ(parts.Clear, "aa");
    EXPECT_EQ(parts.Binary, "BBB");
    EXPECT_EQ(parts.Trailer, "c");
    // A trailer of length zero is accepted as long as the other two lengths cover the data.
    EXPECT_EQ(SplitByLengths("aaBBB", 2, 3, 0).Trailer, "");
    EXPECT_THROW(SplitByLengths("aaBBBc", 2, 3, 0), std::runtime_error);
    EXPECT_THROW(SplitByLengths("aaBBBc", 2, 3, 2), std::runtime_error);
    EXPECT_THROW(SplitByLengths("aaBBBc", 7, 0, 0), std::runtime_error);
    // The sum wraps: 2 + SIZE_MAX is 1, and 5 more gives 6, exactly the size of the data. A plain
    // comparison of the total would accept it, so each length has to be checked against what is
    // left.
    EXPECT_THROW(SplitByLengths("aaBBBc", 2, SIZE_MAX, 5), std::runtime_error);
}

// The offsets of the xref table, read back from the file.
std::vector<size_t> XrefOffsets(const std::string& pdf) {
    // The search runs from the end because the binary font data earlier in the file could hold the
    // same word.
    size_t startxref = pdf.rfind("startxref\n");
    EXPECT_NE(startxref, std::string::npos);
    size_t xref = std::stoul(pdf.substr(startxref + 10));
    EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    size_t at = pdf.find('\n', xref + 5) + 1;   // after "0 n"
    // The subsection header reads "0 n", so the number after its first space is the entry count,
    // including entry 0.
    size_t count = std::stoul(pdf.substr(pdf.find(' ', xref + 5) + 1));
    std::vector<size_t> offsets;
    // An xref entry is exactly 20 bytes with its line ending, which lets the loop step by a fixed
    // width.
    for (size_t i = 0; i < count; ++i, at += 20) {
        std::string entry = pdf.substr(at, 20);
        EXPECT_EQ(entry.size(), 20u);
        // Entry 0 heads the free list and is no object, so it is left out and offsets[i] belongs
        // to object i + 1.
        if (i > 0) offsets.push_back(std::stoul(entry.substr(0, 10)));
    }
    return offsets;
}

TEST(PdfWriterFile, XrefOffsetsAndFontFileLengthsAreExact) {
    PdfFont font;
    font.BaseFont = "ABCDEF+Odd Name";
    font.Widths = {500, 600};
    font.CharSet = "/A/a\\b";
    // The explicit 11 keeps the leading zero byte, which would otherwise end the string at once.
    // The parts are 11, 11 and 8 bytes long, 30 in all.
    font.Program = {"clear part\n", std::string("\x00\x80\xFF\r\nbinary", 11), "trailer\n"};
    std::string pdf = WriteOnePagePdf(font, "A(b)");
    std::vector<size_t> offsets = XrefOffsets(pdf);
    ASSERT_EQ(offsets.size(), 7u);
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(pdf.compare(offsets[i], std::to_string(i + 1).size() + 6, std::to_string(i + 1) + " 0 obj"), 0)
            << "object " << i + 1;
    }
    std::string fontFile = pdf.substr(offsets[6]);
    // The newline before endstream is not part of the data: Length stays 30 although 31 bytes lie
    // between the two keywords' lines.
    EXPECT_NE(fontFile.find("/Length1 11 /Length2 11 /Length3 8 /Length 30 >>\nstream\nclear part\n" +
                            font.Program.Binary + "trailer\n\nendstream"),
              std::string::npos)
        << Printable(fontFile);
    // The space in the name must be written as #20. LastChar follows from the widths: 32 + 2 - 1 =
    // 33.
    EXPECT_NE(pdf.find("/BaseFont /ABCDEF+Odd#20Name /FirstChar 32 /LastChar 33 /Widths [500 600]"), std::string::npos);
    EXPECT_NE(pdf.find("/CharSet (/A/a\\\\b)"), std::string::npos);
    EXPECT_NE(pdf.find("(A\\(b\\)) Tj"), std::string::npos);
}

// The programs that judge the PDF; empty when one is missing.
std::string MissingTool() {
    for (const char* tool : {"/usr/bin/qpdf", "/usr/bin/pdffonts", "/usr/bin/pdftoppm", "/usr/bin/gs"}) {
        if (!PathExists(tool)) return tool;
    }
    return "";
}

// The one font line of pdffonts: name, type, encoding, emb, sub, ...
std::vector<std::string> PdffontsRow(const std::string& listing) {
    size_t dashes = listing.find("\n---");
    if (dashes == std::string::npos) return {};
    // The match begins at the newline before the dashes, so the search starts one past it to find
    // the end of the dashed line.
    size_t start = listing.find('\n', dashes + 1);
    std::istringstream row(listing.substr(start + 1));
    std::vector<std::string> words;
    // Splitting on white space turns the type "Type 1" into two words, which moves the later
    // columns up by one: encoding is word 3, emb word 4 and sub word 5.
    for (std::string word; row >> word;) words.push_back(word);
    return words;
}

struct EmbedCase {
    bool tagged;
    const char* sub;   // pdffonts' "sub" column
};

class PdfWriterEmbed : public ::testing::TestWithParam<EmbedCase> {};

// A whole installed font in the PDF: qpdf finds nothing wrong, poppler lists
// it as an embedded Type 1 font, and both poppler and Ghostscript draw the
// line of text.
TEST_P(PdfWriterEmbed, InstalledFontPassesTheReaders) {
    const std::string pfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    const std::string afmPath = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
    if (std::string tool = MissingTool(); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
    if (!PathExists(pfb) || !PathExists(afmPath)) GTEST_SKIP() << "fonts-urw-base35 is not installed";

    AfmMetrics afm = ReadAfm(afmPath);
    PdfFont font;
    font.Program = SplitPfb(ReadWholeFile(pfb));
    // The metrics and the font program come from separate files, so their names must agree before
    // widths from one are used with the other.
    ASSERT_NE(font.Program.Clear.find("/FontName /" + afm.FontName + " def"), std::string::npos);
    // A trailer that opens with the zeros shows that the split fell right at the end of the
    // encrypted part.
    ASSERT_EQ(font.Program.Trailer.find(std::string(64, '0')), 0u) << Printable(font.Program.Trailer, 200);
    font.BaseFont = GetParam().tagged ? TaggedFontName(DeriveSubsetTag(afm.FontName, {}), afm.FontName) : afm.FontName;
    font.FirstChar = 32;
    for (int code = 32; code <= 126; ++code) {
        auto name = afm.NameByCode.find(code);
        // Codes without a glyph still add a 0, since a width is found by its position: code 65 is
        // at index 65 - 32 = 33.
        font.Widths.push_back(name == afm.NameByCode.end() ? 0 : afm.WidthByName.at(name->second));
    }
    font.FontBBox = afm.FontBBox;
    font.ItalicAngle = afm.ItalicAngle;
    // The box is ordered left, bottom, right, top, so index 3 is the highest point and index 1 the
    // lowest.
    font.Ascent = afm.FontBBox[3];
    font.Descent = afm.FontBBox[1];
    font.CapHeight = afm.CapHeight;
    std::vector<std::string> names;
    for (const auto& [name, width] : afm.WidthByName) names.push_back(name);
    font.CharSet = PdfCharSet(names);

    ScratchDir dir;
    const std::string pdfPath = dir.File("page.pdf");
    WriteWholeFile(pdfPath, WriteOnePagePdf(font, "Glyphcut (1.4) cuts fonts"));

    RunResult check = RunProgram("/usr/bin/qpdf", {"--check", pdfPath});
    EXPECT_EQ(check.Status, 0) << check.Describe() << check.Out;
    // A clean exit is not enough here; anything on the error stream fails the test too.
    EXPECT_EQ(check.Err, "");
    EXPECT_NE(check.Out.find("No syntax or stream encoding errors found"), std::string::npos) << check.Out;
    EXPECT_EQ(check.Out.find("WARNING"), std::string::npos) << check.Out;

    RunResult fonts = RunProgram("/usr/bin/pdffonts", {pdfPath});
    ASSERT_EQ(fonts.Status, 0) << fonts.Describe();
    EXPECT_EQ(fonts.Err, "");
    std::vector<std::string> row = PdffontsRow(fonts.Out);
    ASSERT_GE(row.size(), 6u) << fonts.Out;
    EXPECT_EQ(row[0], font.BaseFont);
    EXPECT_EQ(row[1] + " " + row[2], "Type 1") << fonts.Out;
    EXPECT_EQ(row[4], "yes") << fonts.Out;   // embedded
    EXPECT_EQ(row[5], GetParam().sub) << fonts.Out;

    // With -singlefile and -gray the output is p.pgm, without a page number. The resolution
    // matches the Ghostscript run below, so the two ink counts can be compared.
    RunResult poppler = RunProgram("/usr/bin/pdftoppm", {"-r", "72", "-gray", "-singlefile", pdfPath, dir.File("p")});
    ASSERT_EQ(poppler.Status, 0) << poppler.Describe();
    EXPECT_EQ(poppler.Err, "");
    size_t popplerInk = CountInk(ReadWholeFile(dir.File("p.pgm")));
    EXPECT_GT(popplerInk, 500u);

    RunResult gs = RunProgram("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72",
                                              "-sOutputFile=" + dir.File("g.pgm"), pdfPath});
    ASSERT_EQ(gs.Status, 0) << gs.Describe();
    // With -q the banner is gone, so any text left on either stream is treated as a complaint.
    EXPECT_EQ(gs.Out + gs.Err, "");
    size_t gsInk = CountInk(ReadWholeFile(dir.File("g.pgm")));
    EXPECT_GT(gsInk, 500u);
    // The same line of text: much the same ink from both.
    EXPECT_LT(gsInk, popplerInk * 2);
    // Together the two bounds keep each count under twice the other: with 1000 from poppler,
    // Ghostscript may give 501 to 1999.
    EXPECT_LT(popplerInk, gsInk * 2);
}

// Both cases embed the same whole font and differ only in the name's tag, so that prefix alone
// turns the expected sub column from "no" to "yes".
INSTANTIATE_TEST_SUITE_P(Cases, PdfWriterEmbed, ::testing::Values(EmbedCase{false, "no"}, EmbedCase{true, "yes"}),
                         [](const auto& test) { return test.param.tagged ? "Tagged" : "Untagged"; });

}   // namespace
