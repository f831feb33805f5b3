// A font given without a glyph list is written whole in the output's form:
// PFB to PFA and back, fonts without eexec, fonts cut short, and the text
// after the font's own cleartomark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"

using namespace fixture;
using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

const std::string Totals = "Totaly 1 files are processed.\n";

// Eight lines of 64 zeros and "cleartomark", as every Type 1 font ends.
std::string Trailer() { return TrailerText(Font{}); }

struct Converted {
    RunResult run;
    std::string out;
};

// Runs glyphcut on font with the options, writing text (or, with pfb, a PFB)
// to a file, and returns the run and what it wrote.
Converted Convert(const Bytes& font, std::vector<std::string> options, bool pfb = false) {
    ScratchDir dir;
    WriteFile(dir.File("in"), font);
    std::vector<std::string> args = std::move(options);
    args.push_back(pfb ? "-b" : "-o");
    args.push_back(dir.File("out"));
    args.push_back(dir.File("in"));
    Converted c;
    c.run = RunGlyphcut(args);
    c.out = testsupport::PathExists(dir.File("out")) ? testsupport::ReadWholeFile(dir.File("out")) : "";
    return c;
}

// The private part of a PFA we wrote, decrypted.
std::string PrivateOf(const std::string& pfa) {
    size_t start = pfa.find("currentfile eexec\n");
    EXPECT_NE(start, std::string::npos);
    start += 18;
    size_t end = pfa.find("\n0000000000000000");
    std::string hex = pfa.substr(start, end - start);
    return ToText(EexecDecrypt(FromHex([&] {
        std::string h;
        for (char ch : hex)
            if (ch != '\n') h += ch;
        return h;
    }())));
}

Font SampleFont() {
    Font font = SimpleFont({"A", "B"});
    font.AddStandardSubrs();
    font.afterCleartomark = "{restore}if\n";
    return font;
}

TEST(WholeFont, PfbToPfaAndBack) {
    Font font = SampleFont();
    Bytes pfb = WritePfb(font);
    Converted pfa = Convert(pfb, {});
    ASSERT_EQ(pfa.run.Status, 0) << pfa.run.Describe();
    EXPECT_EQ(pfa.run.Err, Totals);
    std::string clear = ClearText(font);
    ASSERT_EQ(pfa.out.substr(0, clear.size()), clear);
    EXPECT_EQ(PrivateOf(pfa.out), ToText(PrivateCleartext(font)));
    // Hex lines of 64 digits, then the trailer and what followed the font's
    // own cleartomark.
    std::string afterClear = pfa.out.substr(clear.size());
    size_t line = afterClear.find('\n');
    EXPECT_EQ(line, 64u);
    EXPECT_EQ(pfa.out.substr(pfa.out.size() - Trailer().size() - 12), Trailer() + "{restore}if\n");

    Converted back = Convert(ToBytes(pfa.out), {}, true);
    ASSERT_EQ(back.run.Status, 0) << back.run.Describe();
    Parts parts = BuildParts(font);
    std::string expectedClear = ToText(PfbSegment(1, parts.clear));
    EXPECT_EQ(back.out.substr(0, expectedClear.size()), expectedClear);
    // Binary segment: our lead bytes and the private part encrypted again.
    std::string rest = back.out.substr(expectedClear.size());
    ASSERT_EQ(static_cast<unsigned char>(rest[1]), 2);
    size_t n = static_cast<unsigned char>(rest[2]) | static_cast<unsigned char>(rest[3]) << 8;
    EXPECT_EQ(ToText(EexecDecrypt(ToBytes(rest.substr(6, n)))), ToText(PrivateCleartext(font)));
    std::string trailer = rest.substr(6 + n);
    EXPECT_EQ(trailer, ToText(PfbSegment(1, ToBytes(Trailer() + "{restore}if\n"))) + "\x80\x03");
    // The round trip PFB -> PFA -> PFB gives the PFB that PFA -> PFB gives.
    EXPECT_EQ(Convert(pfb, {}, true).out, back.out);
}

TEST(WholeFont, OutputFormsOfSpecialFonts) {
    struct Case {
        const char* name;
        Font font;
        bool pfb;               // input form
        const char* warning;    // expected stderr before the totals
        bool trailer;           // our trailer written
        const char* lastLine;   // last cleartext line written in the encrypted part
        int status = 0;         // exit status: 1 for a font cut short
    };
    Font noEexec = SimpleFont();
    noEexec.eexec = false;
    Font noEnd = SimpleFont();
    noEnd.closefile = false;
    Font plain = SimpleFont();
    plain.afterCleartomark = "";
    std::vector<Case> cases = {
        {"no eexec", noEexec, false, "This font is not an ATM compatible, eexec is missed\n", false, nullptr},
        {"no end line, PFB", noEnd, true, "? Glyphcut: Unexpected end of font '", true, nullptr, 1},
        {"nothing after cleartomark", plain, true, "", true, "mark currentfile closefile\n"},
    };
    for (const Case& c : cases) {
        Bytes in = c.pfb ? WritePfb(c.font) : WritePfa(c.font);
        Converted out = Convert(in, {});
        ASSERT_EQ(out.run.Status, c.status) << c.name << ": " << out.run.Describe();
        EXPECT_EQ(out.run.Err.substr(0, std::string(c.warning).size()), c.warning) << c.name;
        EXPECT_EQ(out.run.Err.substr(out.run.Err.size() - Totals.size()), Totals) << c.name;
        bool hasTrailer =
            out.out.size() >= Trailer().size() && out.out.substr(out.out.size() - Trailer().size()) == Trailer();
        EXPECT_EQ(hasTrailer, c.trailer) << c.name;
        if (c.lastLine != nullptr) {
            std::string priv = PrivateOf(out.out);
            EXPECT_EQ(priv.substr(priv.size() - std::string(c.lastLine).size()), c.lastLine) << c.name;
        }
    }
    // Without eexec every line is copied, up to the end of the input.
    EXPECT_EQ(Convert(WritePfa(noEexec), {}).out, ToText(WritePfa(noEexec)));

    // A PFB written from a font without eexec still ends with its end marker.
    Converted pfb = Convert(WritePfa(noEexec), {}, true);
    ASSERT_EQ(pfb.run.Status, 0) << pfb.run.Describe();
    EXPECT_EQ(pfb.out, ToText(PfbSegment(1, WritePfa(noEexec))) + "\x80\x03");
}

TEST(WholeFont, EndLineVariants) {
    // Blanks before "mark currentfile closefile" still end the encrypted part
    // (groff's freeeuro.pfa writes it so); text after it on the line does not.
    struct Case {
        const char* name;
        std::string endLine;
        bool ends;
    };
    const Case cases[] = {
        {"plain", "mark currentfile closefile\n", true},
        {"leading blank and tab", " \tmark currentfile closefile\n", true},
        {"text after it", "mark currentfile closefile %\n", false},
    };
    for (const Case& c : cases) {
        Font font = SimpleFont();
        font.closefile = false;
        font.privateSuffix = c.endLine;
        Converted out = Convert(WritePfb(font), {});
        // A font whose end line is not seen is cut short: exit status 1.
        ASSERT_EQ(out.run.Status, c.ends ? 0 : 1) << c.name << ": " << out.run.Describe();
        std::string priv = PrivateOf(out.out);
        if (c.ends) {
            EXPECT_EQ(priv.substr(priv.size() - c.endLine.size()), c.endLine) << c.name;
            EXPECT_EQ(out.run.Err, Totals) << c.name;
        } else {
            EXPECT_NE(out.run.Err.find("Unexpected end of font"), std::string::npos) << c.name;
        }
    }
}

TEST(WholeFont, ClearTextSettingDoesNotApply) {
    Font font = SampleFont();
    Converted encrypted = Convert(WritePfb(font), {});
    Converted withX0 = Convert(WritePfb(font), {"-x0"});
    EXPECT_EQ(withX0.out, encrypted.out);
}

TEST(WholeFont, PfbToAPipe) {
    // Output is written in order and never repositioned: a PFB can go to a
    // pipe.
    Font font = SampleFont();
    ScratchDir dir;
    WriteFile(dir.File("in.pfa"), WritePfa(font));
    RunResult piped = RunGlyphcut({"-b", "/dev/stdout", dir.File("in.pfa")});
    ASSERT_EQ(piped.Status, 0) << piped.Describe();
    Converted file = Convert(WritePfa(font), {}, true);
    EXPECT_EQ(piped.Out, file.out);
}

TEST(WholeFont, RealFontsConvertBothWays) {
    // t1disasm of what we write equals t1disasm of the original.
    const std::string disasm = FindProgram("t1disasm");
    if (disasm.empty()) GTEST_SKIP() << "t1disasm (t1utils) is not installed";
    const char* fonts[] = {"/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb",
                           "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"};
    int tried = 0;
    for (const char* path : fonts) {
        if (!testsupport::PathExists(path)) continue;
        ++tried;
        ScratchDir dir;
        ASSERT_EQ(RunGlyphcut({"-o", dir.File("a.pfa"), path}).Status, 0);
        ASSERT_EQ(RunGlyphcut({"-b", dir.File("b.pfb"), dir.File("a.pfa")}).Status, 0);
        RunResult original = testsupport::RunProgram(disasm, {path});
        for (const char* out : {"a.pfa", "b.pfb"}) {
            RunResult ours = testsupport::RunProgram(disasm, {dir.File(out)});
            EXPECT_TRUE(ours.Out == original.Out) << path << " -> " << out;
        }
    }
    if (tried == 0) GTEST_SKIP() << "neither fonts-lmodern nor fonts-urw-base35 is installed";
}

}   // namespace
