// The sample font cut down to a few glyphs, in each output form, renders
// every kept glyph exactly as the original does (Ghostscript, raster device).

#include <gtest/gtest.h>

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

// The order matters: the names are compared with the subset's glyphs in file order, and the
// indices pair each page with its original. acute is expected although the list passed to
// RunSubset does not name it.
const std::vector<std::string> kKept = {".notdef", "A", "B", "acute", "Aacute", "e"};

bool HasInk(const std::string& pgm) {
    // Header "P5\n# ...\n200 200\n255\n": the pixels are the last 200 x 200 bytes.
    if (pgm.size() < 40000) return false;
    // Counting from the end avoids parsing the header. In a PGM 0 is black, so a value below 128
    // is a dark pixel.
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
    std::vector<std::string> original =
        testsupport::RenderGlyphs(gs, sample, true, "GlyphcutSample", kKept, dir.File("original"));
    ASSERT_EQ(original.size(), kKept.size());
    // Starts at 1 to pass over .notdef, which may be blank. If another original were blank, a
    // blank subset would match it and prove nothing.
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
        // Each form renders in a folder of its own, so its pages cannot be mistaken for those of
        // another form.
        mkdir(work.c_str(), 0700);
        std::string font = work + (IsPfb(form) ? "/subset.pfb" : "/subset.pfa");
        WriteFile(font, ToBytes(r.out));
        std::vector<std::string> pages =
            testsupport::RenderGlyphs(gs, font, IsPfb(form), "GlyphcutSample", kKept, work);
        ASSERT_EQ(pages.size(), kKept.size());
        // Compared inside EXPECT_TRUE, so a failure prints the glyph's name and not two binary
        // images.
        for (size_t i = 0; i < kKept.size(); ++i) EXPECT_TRUE(pages[i] == original[i]) << kKept[i] << " differs";
    }
}

}   // namespace
