// A small font can make the charstring walk take exponential time: each
// subroutine calls the next one twice, so a glyph calling the first of a
// chain thirty deep would interpret some 2^30 subroutine bodies. The walk
// has a budget of interpreted bytes per font; beyond it the run ends with a
// message instead of hanging. A chain that stays inside the budget is walked
// in full, in every font of the run.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"

using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

// Glyph A calls Subr 0; Subr i calls Subr i+1 twice; the last one returns.
fixture::Font ChainFont(const std::string& name, int depth) {
    fixture::Font font = fixture::SimpleFont({"A", "B"});
    font.fontName = name;
    for (int i = 0; i < depth; ++i) {
        std::string next = std::to_string(i + 1);
        font.AddSubr(i, fixture::Assemble(i + 1 < depth ? next + " callsubr " + next + " callsubr return" : "return"));
    }
    font.Glyph("A").body = fixture::Assemble("50 500 hsbw 0 callsubr endchar");
    return font;
}

constexpr const char* TooLong = "? Glyphcut: Charstring walk too long\n";

struct Mode {
    const char* Name;
    std::vector<std::string> Args;   // FONT, OUT, LIST and -IDIR stand for paths
    bool ClearText;                  // the output shows every Subrs entry kept
};

std::vector<Mode> Modes() {
    return {
        {"Pfa", {"-n/A/", "-o", "OUT", "FONT"}, false},
        {"ClearText", {"-x0", "-n/A/", "-o", "OUT", "FONT"}, true},
        {"Pfb", {"-n/A/", "-b", "OUT", "FONT"}, false},
        {"List", {"-IDIR", "-o", "OUT", "-f", "LIST"}, true},
    };
}

class HostileFont : public testing::TestWithParam<Mode> {
  protected:
    // Writes the font (as Chain.pfb) and a list naming it, then runs the mode.
    RunResult RunMode(int depth, int fonts, double& seconds) {
        fixture::WriteFile(dir_.File("Chain.pfb"), fixture::WritePfb(ChainFont("Chain", depth)));
        std::string list;
        for (int i = 0; i < fonts; ++i) list += "Chain/A/\n";
        testsupport::WriteWholeFile(dir_.File("list"), list);
        std::vector<std::string> args;
        for (const std::string& a : GetParam().Args) {
            if (a == "FONT") {
                for (int i = 0; i < fonts; ++i) args.push_back(dir_.File("Chain.pfb"));
            } else if (a == "OUT") {
                args.push_back(dir_.File("out"));
            } else if (a == "-IDIR") {
                args.push_back("-I" + dir_.Path());
            } else if (a == "LIST") {
                args.push_back(dir_.File("list"));
            } else {
                args.push_back(a);
            }
        }
        RunOptions options;
        options.TimeoutSeconds = 60;
        auto start = std::chrono::steady_clock::now();
        RunResult r = RunGlyphcut(args, options);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r;
    }

    ScratchDir dir_;
};

TEST_P(HostileFont, ExplodingWalkEndsWithMessage) {
    double seconds = 0;
    RunResult r = RunMode(30, 1, seconds);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 1) << r.Describe();
    EXPECT_NE(r.Err.find(TooLong), std::string::npos) << r.Describe();
    // 2^24 interpreted bytes take well under a second in a plain build.
    EXPECT_LT(seconds, 20.0);
}

TEST_P(HostileFont, WalkInsideBudgetCompletesInEveryFont) {
    // Depth 19: 2^20 subroutine walks of 11 bytes, about 11.5 million bytes,
    // once per font; the budget starts again with each font. (-b takes one
    // font per run.)
    int fonts = std::string(GetParam().Name) == "Pfb" ? 1 : 2;
    double seconds = 0;
    RunResult r = RunMode(19, fonts, seconds);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 0) << r.Describe();
    EXPECT_EQ(r.Err.find(TooLong), std::string::npos) << r.Describe();
    if (!GetParam().ClearText) return;
    // Clear-text output writes only the entries the walk reached: the last
    // subroutine of the chain is there once per font.
    std::string out = testsupport::ReadWholeFile(dir_.File("out"));
    int found = 0;
    for (size_t at = out.find("dup 18\n<"); at != std::string::npos; at = out.find("dup 18\n<", at + 1)) ++found;
    EXPECT_EQ(found, fonts) << testsupport::Printable(out);
}

// Every byte interpreted counts, lead bytes included, and the budget is
// spent only past its last byte: a walk of exactly 2^24 bytes completes, one
// byte more ends the run. Subr i < 20 clears the stack and calls Subr i+1
// twice (9 bytes) and is walked 2^i times; Subr 20 (7 bytes) is walked 2^20
// times: 2^24 - 9 bytes, and .notdef (5) and A (6) bring 11 more. A Subr
// without its closepath saves a byte at each of its walks. The last byte
// walked is the last of Subr 20: the end of a command, of a two-byte number,
// of an escaped command or of a run of numbers, or the first byte of a
// two-byte number cut off by the end of the Subr.
TEST(WalkBudget, EndsOneBytePastTheBudget) {
    struct Case {
        int shortened;   // the Subr written without its closepath
        int status;
    };
    for (const char* last : {"closepath closepath return", "closepath 1000", "closepath dotsection", "1 2 3",
                             "closepath closepath <f8>"}) {
        for (Case c : {Case{1, 0}, Case{0, 1}}) {
            SCOPED_TRACE(std::string(last) + ", shortened " + std::to_string(c.shortened));
            fixture::Font font = fixture::SimpleFont({"A", "B"});
            font.Glyph(".notdef").body = fixture::Assemble("endchar");
            font.Glyph("A").body = fixture::Assemble("0 callsubr");
            for (int i = 0; i < 20; ++i) {
                std::string next = std::to_string(i + 1);
                font.AddSubr(i, fixture::Assemble((i == c.shortened ? "" : "closepath ") + next + " callsubr " + next +
                                                  " callsubr"));
            }
            font.AddSubr(20, fixture::Assemble(last));
            ScratchDir dir;
            fixture::WriteFile(dir.File("Chain.pfb"), fixture::WritePfb(font));
            RunResult r = RunGlyphcut({"-x0", "-n/A/", "-o", dir.File("out"), dir.File("Chain.pfb")});
            ASSERT_TRUE(r.Exited()) << r.Describe();
            EXPECT_EQ(r.Status, c.status) << r.Describe();
            EXPECT_EQ(r.Err.find(TooLong) != std::string::npos, c.status == 1) << r.Describe();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileFont, testing::ValuesIn(Modes()),
                         [](const testing::TestParamInfo<Mode>& tp) { return std::string(tp.param.Name); });

}   // namespace
