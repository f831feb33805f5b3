/*
 * Turns a glyph list into a PostScript program with one page for each glyph, has Ghostscript draw
 * it into work and returns the page files in list order. Wrong runs and absent pages are recorded
 * as gtest failures, so the calling test goes on and must expect an empty list.
 */
#include "GlyphRender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FontBuilder.h"
#include "ProcessRunner.h"

namespace testsupport {

std::vector<std::string> RenderGlyphs(const std::string& gs, const std::string& fontPath, bool pfb,
                                      const std::string& fontName, const std::vector<std::string>& glyphs,
                                      const std::string& work) {
    mkdir(work.c_str(), 0700);
    std::string program = work + "/render.ps";
    std::string ps;
    for (const std::string& name : glyphs) {
        // findfont may substitute another font for a name it cannot find, hence the name test.
        // Both tests print to standard output, which is expected to stay empty below. At 100 dpi,
        // 72 points are 100 pixels.
        ps += "/" + fontName + " findfont dup /FontName get /" + fontName + " ne {(wrong font\\n) print} if\n" +
              "dup /CharStrings get /" + name + " known not {(missing /" + name + "\\n) print} if\n" +
              "72 scalefont setfont 20 40 moveto /" + name + " glyphshow showpage\n";
    }
    fixture::WriteFile(program, fixture::ToBytes(ps));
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
        // The font gets a directory of its own, so the path searched holds no program or page
        // files.
        mkdir(dir.c_str(), 0700);
        fixture::WriteFile(dir + "/font.pfb", fixture::ReadFile(fontPath));
        args.push_back("-sFONTPATH=" + dir);
    } else {
        args.push_back(fontPath);
    }
    args.push_back(program);
    RunResult run = RunProgram(gs, args);
    EXPECT_EQ(run.Status, 0) << fontPath << ": " << run.Describe();
    EXPECT_EQ(run.Out, "") << fontPath;
    std::vector<std::string> pages;
    // Ghostscript puts the page number for %d and counts from 1.
    for (size_t i = 1; i <= glyphs.size(); ++i) {
        std::string page = work + "/page" + std::to_string(i) + ".pgm";
        if (!PathExists(page)) {
            ADD_FAILURE() << "no page " << i << " for " << fontPath;
            return {};
        }
        pages.push_back(ReadWholeFile(page));
    }
    return pages;
}

}   // namespace testsupport
