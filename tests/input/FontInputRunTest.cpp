// Font input seen through the tool: fonts read from pipes, FIFOs, process
// substitution and /dev/stdin; the AFDKO tx layout (a blank after "eexec",
// the end line split over two lines) in every output form; fonts cut short;
// the text kept after cleartomark.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../subset/SubsetSupport.h"
#include "FontBuilder.h"
#include "GlyphRender.h"
#include "ProcessRunner.h"

using namespace fixture;
using namespace subsettest;
using testsupport::RunGlyphcut;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

// A font of a few hundred glyphs: over 16 KB in either file form, its
// encrypted part most of the file.
Font LargeFont() {
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("g" + std::to_string(i));
    names.push_back("A");
    Font font = SimpleFont(names);
    font.trailerZeroLines = 1;
    return font;
}

// The AFDKO tx layout: "currentfile eexec" and a blank, the hex text on the
// same line; "mark" and "currentfile closefile" on two lines.
Font TxFont(Font font) {
    font.closefile = false;
    font.privateSuffix = "mark\ncurrentfile closefile\n";
    return font;
}
Bytes TxPfa(const Font& font) { return WritePfa(WithEexecDelimiter(BuildParts(font), " ")); }
Bytes TxPfb(const Font& font) { return WritePfb(WithEexecDelimiter(BuildParts(font), " ")); }

struct Output {
    RunResult run;
    std::string out;   // the -o or -b file, empty when not written
};

// Runs glyphcut with args followed by the output option and the font's path.
Output RunOn(const std::vector<std::string>& args, const std::string& outOption, const std::string& input,
             const testsupport::RunOptions& options = {}) {
    ScratchDir dir;
    std::vector<std::string> all = args;
    all.push_back(outOption);
    all.push_back(dir.File("out"));
    all.push_back(input);
    Output o;
    o.run = RunGlyphcut(all, options);
    if (testsupport::PathExists(dir.File("out"))) o.out = testsupport::ReadWholeFile(dir.File("out"));
    return o;
}

// Writes data into the FIFO at path once a reader has opened it; gives up
// after 20 seconds without one.
void FeedFifo(const std::string& path, const Bytes& data) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fd = -1;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

TEST(FontInputRun, PipesFifosAndProcessSubstitutionReadLikeFiles) {
    Font font = LargeFont();
    std::string bash = FindProgram("bash");
    struct Input {
        const char* name;
        Bytes file;
    };
    const Input inputs[] = {{"PFA", WritePfa(font)}, {"PFB", WritePfb(font)}, {"tx PFA", TxPfa(TxFont(font))}};
    const std::vector<std::vector<std::string>> modes = {{}, {"-n/g1/A/"}};
    for (const Input& in : inputs) {
        ASSERT_GT(in.file.size(), 16384u) << in.name;
        ScratchDir dir;
        std::string path = dir.File("font");
        WriteFile(path, in.file);
        for (const std::vector<std::string>& mode : modes) {
            for (const char* outOption : {"-o", "-b"}) {
                std::string what = std::string(in.name) + (mode.empty() ? ", whole font " : ", subset ") + outOption;
                Output expected = RunOn(mode, outOption, path);
                ASSERT_EQ(expected.run.Status, 0) << what << ": " << expected.run.Describe();
                ASSERT_EQ(expected.run.Err, kTotals) << what;
                ASSERT_GT(expected.out.size(), 1000u) << what;

                testsupport::RunOptions piped;
                piped.Stdin = ToText(in.file);
                piped.TimeoutSeconds = 20;
                for (const char* name : {"-", "/dev/stdin"}) {
                    Output o = RunOn(mode, outOption, name, piped);
                    EXPECT_EQ(o.run.Status, 0) << what << " from a pipe as " << name << ": " << o.run.Describe();
                    EXPECT_TRUE(o.out == expected.out) << what << " from a pipe as " << name;
                }

                std::string fifo = dir.File("fifo");
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                std::thread writer(FeedFifo, fifo, in.file);
                testsupport::RunOptions timed;
                timed.TimeoutSeconds = 20;
                Output o = RunOn(mode, outOption, fifo, timed);
                writer.join();
                unlink(fifo.c_str());
                EXPECT_EQ(o.run.Status, 0) << what << " from a FIFO: " << o.run.Describe();
                EXPECT_TRUE(o.out == expected.out) << what << " from a FIFO";

                if (bash.empty()) continue;
                std::vector<std::string> args = {"-c", "in=$1; shift; exec \"$0\" \"$@\" <(cat \"$in\")",
                                                 GLYPHCUT_BINARY, path};
                args.insert(args.end(), mode.begin(), mode.end());
                args.push_back(outOption);
                args.push_back(dir.File("substituted"));
                RunResult r = testsupport::RunProgram(bash, args, timed);
                EXPECT_EQ(r.Status, 0) << what << " through process substitution: " << r.Describe();
                std::string got = testsupport::PathExists(dir.File("substituted"))
                                      ? testsupport::ReadWholeFile(dir.File("substituted"))
                                      : std::string();
                EXPECT_TRUE(got == expected.out) << what << " through process substitution";
            }
        }
    }
}

TEST(FontInputRun, TxLayoutInEveryOutputForm) {
    // A blank after "eexec" (hex on the same line in a PFA, the binary
    // segment right after it in a PFB) and the end line on two lines: the
    // eexec line is written as "currentfile eexec\n", the end line as read in
    // eexec output and as "end cleartomark%%" in clear text.
    Font font = TxFont(SimpleFont({"A", "B"}));
    const std::string endLine = "mark\ncurrentfile closefile\n";
    struct Input {
        const char* name;
        Bytes file;
    };
    const Input inputs[] = {{"PFA", TxPfa(font)}, {"PFB", TxPfb(font)}};
    for (const Input& in : inputs) {
        for (Form form : {Form::Hex, Form::Pfb, Form::Clear, Form::ClearPfb}) {
            std::string what = std::string(in.name) + " subset, " + FormName(form);
            Result r = RunSubset({in.file}, "/A/", form);
            ASSERT_EQ(r.run.Status, 0) << what << ": " << r.run.Describe();
            EXPECT_EQ(r.run.Err, kTotals) << what;
            EXPECT_EQ(r.problems, "") << what;
            EXPECT_EQ(GlyphNames(r.items), (std::vector<std::string>{"/.notdef", "/A"})) << what;
            if (IsClear(form)) {
                EXPECT_NE(r.out.find("end cleartomark%%\n"), std::string::npos) << what;
                EXPECT_EQ(r.out.find("closefile"), std::string::npos) << what;
            } else {
                EXPECT_TRUE(EndsWith(r.clear, "\ncurrentfile eexec\n")) << what;
                EXPECT_TRUE(EndsWith(ToText(r.privatePart), "\n" + endLine)) << what;
                EXPECT_EQ(r.after, "") << what;
            }
        }
        for (Form form : {Form::Hex, Form::Pfb}) {
            std::string what = std::string(in.name) + " whole font, " + FormName(form);
            ScratchDir dir;
            WriteFile(dir.File("in"), in.file);
            RunResult run = RunGlyphcut({IsPfb(form) ? "-b" : "-o", dir.File("out"), dir.File("in")});
            ASSERT_EQ(run.Status, 0) << what << ": " << run.Describe();
            EXPECT_EQ(run.Err, kTotals) << what;
            Result r;
            r.out = testsupport::ReadWholeFile(dir.File("out"));
            if (IsPfb(form)) {
                DecodePfbOutput(r);
            } else {
                DecodeHexOutput(r);
            }
            EXPECT_EQ(r.problems, "") << what;
            EXPECT_EQ(r.clear, ToText(BuildParts(font).clear)) << what;
            EXPECT_EQ(ToText(r.privatePart), ToText(PrivateCleartext(font))) << what;
        }
    }
}

TEST(FontInputRun, FontCutShortFailsTheRun) {
    // A PFB cut inside its encrypted part and re-encoded whole keeps the
    // warning; the output is still written, the run goes on with its next
    // font, and ends with exit status 1.
    Font font = LargeFont();
    Bytes pfb = WritePfb(font);
    Bytes good = WritePfb(SimpleFont());
    for (int percent : {30, 60, 99}) {
        Bytes cut(pfb.begin(), pfb.begin() + static_cast<long>(pfb.size() * percent / 100));
        for (const char* outOption : {"-o", "-b"}) {
            std::string what = std::to_string(percent) + "%, " + outOption;
            ScratchDir dir;
            WriteFile(dir.File("cut.pfb"), cut);
            Output o = RunOn({}, outOption, dir.File("cut.pfb"));
            EXPECT_EQ(o.run.Status, 1) << what << ": " << o.run.Describe();
            EXPECT_EQ(o.run.Err, "? Glyphcut: Unexpected end of font '" + dir.File("cut.pfb") + "'\n" + kTotals)
                << what;
            EXPECT_FALSE(o.out.empty()) << what;
        }
        // The next font of the run is still written.
        ScratchDir dir;
        WriteFile(dir.File("cut.pfb"), cut);
        WriteFile(dir.File("good.pfb"), good);
        RunResult run = RunGlyphcut({"-o", dir.File("out"), dir.File("cut.pfb"), dir.File("good.pfb")});
        EXPECT_EQ(run.Status, 1) << percent << "%: " << run.Describe();
        EXPECT_NE(run.Err.find("Totaly 2 files are processed.\n"), std::string::npos) << run.Err;
        EXPECT_TRUE(EndsWith(testsupport::ReadWholeFile(dir.File("out")), Trailer())) << percent << "%";
    }
}

TEST(FontInputRun, PfbCutBeforeItsEexecSectionFailsTheRun) {
    // Cut inside the first segment header or the clear text: no eexec
    // section is ever reached, but the segment's own length tells.
    Bytes pfb = WritePfb(SimpleFont());
    for (size_t length : {size_t{3}, size_t{6}, size_t{40}}) {
        Bytes cut(pfb.begin(), pfb.begin() + static_cast<long>(length));
        for (const char* outOption : {"-o", "-b"}) {
            std::string what = std::to_string(length) + " bytes, " + outOption;
            ScratchDir dir;
            WriteFile(dir.File("cut.pfb"), cut);
            Output o = RunOn({}, outOption, dir.File("cut.pfb"));
            EXPECT_EQ(o.run.Status, 1) << what << ": " << o.run.Describe();
            EXPECT_EQ(o.run.Err, "? Glyphcut: Unexpected end of font '" + dir.File("cut.pfb") +
                                     "'\nThis font is not an ATM compatible, eexec is missed\n" + kTotals)
                << what;
            Output subset = RunOn({"-n/A/"}, outOption, dir.File("cut.pfb"));
            EXPECT_EQ(subset.run.Status, 1) << what << ": " << subset.run.Describe();
        }
    }
}

TEST(FontInputRun, TextAfterCleartomarkIsCapped) {
    // Up to 65536 bytes after the input's own cleartomark are written after
    // our trailer; beyond that they are dropped with a warning.
    struct Case {
        size_t size;
        bool kept;
    };
    const Case cases[] = {{65536, true}, {65537, false}, {1000000, false}};
    for (const Case& c : cases) {
        Font font = SimpleFont();
        font.afterCleartomark = "%" + std::string(c.size - 2, 'x') + "\n";
        struct Input {
            const char* name;
            Bytes file;
        };
        const Input inputs[] = {{"PFA", WritePfa(font)}, {"PFB", WritePfb(font)}};
        for (const Input& in : inputs) {
            for (const std::vector<std::string>& mode :
                 {std::vector<std::string>{}, std::vector<std::string>{"-n/A/"}}) {
                std::string what = std::string(in.name) + ", " + std::to_string(c.size) + " bytes" +
                                   (mode.empty() ? ", whole font" : ", subset");
                ScratchDir dir;
                WriteFile(dir.File("in"), in.file);
                Output o = RunOn(mode, "-o", dir.File("in"));
                EXPECT_EQ(o.run.Status, 0) << what << ": " << o.run.Describe();
                if (c.kept) {
                    EXPECT_EQ(o.run.Err, kTotals) << what;
                    EXPECT_TRUE(EndsWith(o.out, Trailer() + font.afterCleartomark)) << what;
                } else {
                    EXPECT_EQ(o.run.Err, "? Glyphcut: Text after cleartomark in '" + dir.File("in") +
                                             "' is over 65536 bytes; dropped\n" + kTotals)
                        << what;
                    EXPECT_TRUE(EndsWith(o.out, Trailer())) << what;
                }
            }
        }
    }
}

// The page Ghostscript draws for glyph A of the font "Fixture" in the font
// file at path; empty after a failure.
std::string RenderA(const std::string& gs, const std::string& path, bool pfb, const std::string& work) {
    std::vector<std::string> pages = testsupport::RenderGlyphs(gs, path, pfb, "Fixture", {"A"}, work);
    return pages.empty() ? std::string() : pages[0];
}

TEST(FontInputRun, GhostscriptLoadsTxLayoutOutput) {
    std::string gs = FindProgram("gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    ScratchDir dir;
    Font font = TxFont(SimpleFont({"A", "B"}));
    WriteFile(dir.File("tx.pfa"), TxPfa(font));
    WriteFile(dir.File("tx.pfb"), TxPfb(font));
    std::string original = RenderA(gs, dir.File("tx.pfa"), false, dir.File("original"));
    ASSERT_FALSE(original.empty());
    ASSERT_NE(original.find_first_not_of('\xff', original.size() - 40000), std::string::npos) << "A renders blank";

    struct Run {
        const char* name;
        std::vector<std::string> options;
        bool pfb;
    };
    const Run runs[] = {
        {"whole font", {"-o"}, false},
        {"whole font PFB", {"-b"}, true},
        {"subset", {"-n/A/", "-o"}, false},
        {"subset PFB", {"-n/A/", "-b"}, true},
        {"subset clear text", {"-n/A/", "-x0", "-o"}, false},
    };
    int k = 0;
    for (const char* input : {"tx.pfa", "tx.pfb"}) {
        for (const Run& r : runs) {
            std::string what = std::string(input) + ", " + r.name;
            std::string out = dir.File("out" + std::to_string(k++) + (r.pfb ? ".pfb" : ".pfa"));
            std::vector<std::string> args = r.options;
            args.push_back(out);
            args.push_back(dir.File(input));
            RunResult run = RunGlyphcut(args);
            ASSERT_EQ(run.Status, 0) << what << ": " << run.Describe();
            std::string page = RenderA(gs, out, r.pfb, dir.File("render" + std::to_string(k)));
            EXPECT_TRUE(page == original) << what << " renders differently";
        }
    }
}

}   // namespace
