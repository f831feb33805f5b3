// The sample font cut down to a few glyphs, in each output form, renders
// every kept glyph exactly as the original does (Ghostscript, raster device).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "SubsetSupport.h"

using namespace fixture;
using namespace subsettest;

namespace {

const std::vector<std::string> kKept = {".notdef", "A", "B", "acute", "Aacute", "e"};

// Renders each glyph of kKept on a page of its own. A PFA is run before the
// program; a PFB is found through the font path (Ghostscript cannot run one).
// Returns the pages, or an empty list after a failure.
std::vector<std::string> Render(const std::string& gs, const std::string& fontPath, bool pfb, const std::string& work) {
    std::string program = work + "/render.ps";
    std::string ps;
    for (const std::string& name : kKept) {
        ps +=
            "/GlyphcutSample findfont dup /FontName get /GlyphcutSample ne {(wrong font\\n) print} if\n"
            "dup /CharStrings get /" +
            name + " known not {(missing /" + name +
            "\\n) print} if\n"
            "72 scalefont setfont 20 40 moveto /" +
            name + " glyphshow showpage\n";
    }
    WriteFile(program, ToBytes(ps));
    std::vector<std::string> args = {"-q",
                                     "-dSAFER",
                                     "-dNOPAUSE",
                                     "-dBATCH",
                                     "-sDEVICE=pgmraw",
                                     "-r100",
                                     "-g200x200",
                                     "-sOutputFile=" + work + "/page%d.pgm"};
    if (pfb) {
        std::string dir = work + "/fonts";
        mkdir(dir.c_str(), 0700);
        WriteFile(dir + "/font.pfb", ReadFile(fontPath));
        args.push_back("-sFONTPATH=" + dir);
    } else {
        args.push_back(fontPath);
    }
    args.push_back(program);
    testsupport::RunResult run = testsupport::RunProgram(gs, args);
    EXPECT_EQ(run.Status, 0) << run.Describe();
    EXPECT_EQ(run.Out, "") << fontPath;
    std::vector<std::string> pages;
    for (size_t i = 1; i <= kKept.size(); ++i) {
        std::string page = work + "/page" + std::to_string(i) + ".pgm";
        if (!testsupport::PathExists(page)) {
            ADD_FAILURE() << "no page " << i << " for " << fontPath;
            return {};
        }
        pages.push_back(testsupport::ReadWholeFile(page));
    }
    return pages;
}

bool HasInk(const std::string& pgm) {
    // Header "P5\n# ...\n200 200\n255\n": the pixels are the last 200 x 200 bytes.
    if (pgm.size() < 40000) return false;
    for (size_t i = pgm.size() - 40000; i < pgm.size(); ++i)
        if (static_cast<unsigned char>(pgm[i]) < 128) return true;
    return false;
}

TEST(SubsetRender, GhostscriptMatchesTheOriginal) {
    std::string gs = FindProgram("gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    std::string sample = std::string(GLYPHCUT_SOURCE_DIR) + "/samples/GlyphcutSample.pfb";
    ASSERT_TRUE(testsupport::PathExists(sample)) << sample;
    testsupport::ScratchDir dir;

    mkdir(dir.File("original").c_str(), 0700);
    std::vector<std::string> original = Render(gs, sample, true, dir.File("original"));
    ASSERT_EQ(original.size(), kKept.size());
    for (size_t i = 1; i < kKept.size(); ++i) EXPECT_TRUE(HasInk(original[i])) << kKept[i] << " renders blank";

    std::vector<std::string> names;
    for (const std::string& n : kKept) names.push_back("/" + n);
    for (Form form : {Form::Hex, Form::Clear, Form::Pfb}) {
        SCOPED_TRACE(FormName(form));
        Result r = RunSubset({ReadFile(sample)}, "/A/Aacute/B/e/", form);
        ASSERT_EQ(r.run.Status, 0) << r.run.Describe();
        EXPECT_EQ(r.run.Err, kTotals);
        EXPECT_EQ(r.problems, "");
        EXPECT_EQ(GlyphNames(r.items), names);
        std::string work = dir.File(IsPfb(form) ? "pfb" : IsClear(form) ? "clear" : "hex");
        mkdir(work.c_str(), 0700);
        std::string font = work + (IsPfb(form) ? "/subset.pfb" : "/subset.pfa");
        WriteFile(font, ToBytes(r.out));
        std::vector<std::string> pages = Render(gs, font, IsPfb(form), work);
        ASSERT_EQ(pages.size(), kKept.size());
        for (size_t i = 0; i < kKept.size(); ++i) EXPECT_TRUE(pages[i] == original[i]) << kKept[i] << " differs";
    }
}

}   // namespace
