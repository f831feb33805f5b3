// Inputs that once made the tool crash or write a damaged font, kept in
// tests/regressions/ and run in the mode that showed the fault. The prefix
// of a file's name names the mode:
//   subset-, cleartext-, pfb-, whole-, listing-   the font targets' runs: the
//       run must end normally (exit status 0 or 1, no signal, no hang);
//   resubset-   the subset subsets again with the same glyph list, and the
//       subset of that comes out the same up to the trailer's cleartomark;
//   bounded-    a small font that once took time, memory or output far beyond
//       its size: the subset ends normally within 2 s of CPU time, 200 MB of
//       memory and 16 MB of output;
//   options-    arguments separated by zero bytes, run in a folder holding
//       "font.pfb" (the sample font) and "big" (128 KiB of text), with the
//       same limits.
// The inputs come from the fuzz targets (fuzz/), minimised, or are built to
// show the same fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessRunner.h"

using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

// The glyph list of the fuzz targets.
const std::string GlyphList = "-n/A/a/Aacute/aacute/acute/B/O/o/e/space/comma/Adieresis/dieresis/";

std::string RegressionDir() {
    std::string dir = GLYPHCUT_SOURCE_DIR;
    dir += "/tests/regressions";
    return dir;
}

std::vector<std::string> RegressionFiles() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(RegressionDir(), ignored)) {
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Mode(const std::string& name) {
    size_t dash = name.find('-');
    return dash == std::string::npos ? std::string() : name.substr(0, dash);
}

// The runs of one input, "FONT" and "OUT" standing for paths.
std::vector<std::vector<std::string>> Runs(const std::string& mode) {
    if (mode == "subset") return {{"-v", GlyphList, "-o", "OUT", "FONT", "FONT"}};
    if (mode == "cleartext") return {{"-x0", GlyphList, "-o", "OUT", "FONT", "FONT"}};
    if (mode == "pfb") return {{"-b", "OUT", "FONT"}, {GlyphList, "-b", "OUT", "FONT"}};
    if (mode == "whole") return {{"-v", "-o", "OUT", "FONT", "FONT"}};
    if (mode == "listing") return {{"-z", "FONT", "FONT"}};
    return {};
}

RunResult RunWith(const std::vector<std::string>& pattern, const std::string& font, const std::string& out) {
    std::vector<std::string> args;
    for (const std::string& a : pattern) args.push_back(a == "FONT" ? font : a == "OUT" ? out : a);
    RunOptions options;
    options.TimeoutSeconds = 60;
    return RunGlyphcut(args, options);
}

std::string UpToTrailer(const std::string& pfa) {
    static const std::string end = "00000000\ncleartomark\n";
    size_t at = pfa.find(end);
    return at == std::string::npos ? pfa : pfa.substr(0, at + end.size());
}

struct Usage {
    bool Exited = false;
    int Status = -1;
    int Signal = 0;
    double CpuSeconds = 0;
    long PeakKilobytes = 0;
};

// Runs glyphcut with its output files limited to 16 MB and its CPU time to
// 20 s (past either it is killed by a signal), and measures what it used.
Usage RunMeasured(const std::vector<std::string>& args, const std::string& workingDir = "") {
    std::vector<std::string> store = {GLYPHCUT_BINARY};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    Usage u;
    pid_t pid = fork();
    if (pid < 0) return u;
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
        struct rlimit fsize = {16L << 20, 16L << 20};
        struct rlimit cpu = {20, 20};
        setrlimit(RLIMIT_FSIZE, &fsize);
        setrlimit(RLIMIT_CPU, &cpu);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid) return u;
    u.Exited = WIFEXITED(status);
    u.Status = u.Exited ? WEXITSTATUS(status) : -1;
    u.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    u.CpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.PeakKilobytes = ru.ru_maxrss;
    return u;
}

class Regression : public testing::TestWithParam<std::string> {};

TEST_P(Regression, Input) {
    const std::string& name = GetParam();
    if (name.empty()) GTEST_SKIP() << "no inputs in " << RegressionDir();
    std::string font = RegressionDir() + "/" + name;
    std::string mode = Mode(name);
    ScratchDir dir;
    if (mode == "resubset") {
        // Subset, subset the result, and once more: every pass succeeds and
        // the last two agree.
        std::string in = font;
        for (const char* pass : {"first.pfa", "second.pfa", "third.pfa"}) {
            RunResult r = RunWith({GlyphList, "-o", "OUT", "FONT"}, in, dir.File(pass));
            ASSERT_TRUE(r.Exited()) << pass << ": " << r.Describe();
            ASSERT_EQ(r.Status, 0) << pass << ": " << r.Describe();
            in = dir.File(pass);
        }
        EXPECT_EQ(UpToTrailer(testsupport::ReadWholeFile(dir.File("second.pfa"))),
                  UpToTrailer(testsupport::ReadWholeFile(dir.File("third.pfa"))));
        return;
    }
    if (mode == "options") {
        std::string bytes = testsupport::ReadWholeFile(font);
        std::vector<std::string> args;
        for (size_t start = 0; start <= bytes.size();) {
            size_t end = std::min(bytes.find('\0', start), bytes.size());
            args.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        testsupport::WriteWholeFile(dir.File("font.pfb"), testsupport::ReadWholeFile(std::string(GLYPHCUT_SOURCE_DIR) +
                                                                                     "/samples/GlyphcutSample.pfb"));
        testsupport::WriteWholeFile(dir.File("big"), std::string(128 * 1024, 'x'));
        Usage u = RunMeasured(args, dir.Path());
        ASSERT_TRUE(u.Exited) << "killed by signal " << u.Signal;
        EXPECT_TRUE(u.Status == 0 || u.Status == 1) << "exit status " << u.Status;
        EXPECT_LT(u.CpuSeconds, 2.0);
        EXPECT_LT(u.PeakKilobytes, 200L * 1024);
        return;
    }
    if (mode == "bounded") {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{GlyphList, "-o", dir.File("out.pfa"), font},
              std::vector<std::string>{"-x0", GlyphList, "-o", dir.File("out.ps"), font},
              std::vector<std::string>{GlyphList, "-b", dir.File("out.pfb"), font}}) {
            SCOPED_TRACE(args[args.size() - 2]);
            Usage u = RunMeasured(args);
            ASSERT_TRUE(u.Exited) << "killed by signal " << u.Signal;
            EXPECT_TRUE(u.Status == 0 || u.Status == 1) << "exit status " << u.Status;
            EXPECT_LT(u.CpuSeconds, 2.0);
            EXPECT_LT(u.PeakKilobytes, 200L * 1024);
        }
        return;
    }
    std::vector<std::vector<std::string>> runs = Runs(mode);
    ASSERT_FALSE(runs.empty()) << "unknown mode prefix in " << name;
    for (const auto& run : runs) {
        RunResult r = RunWith(run, font, dir.File("out"));
        ASSERT_TRUE(r.Exited()) << r.Describe();
        EXPECT_TRUE(r.Status == 0 || r.Status == 1) << r.Describe();
    }
}

std::vector<std::string> Params() {
    std::vector<std::string> files = RegressionFiles();
    if (files.empty()) files.push_back("");
    return files;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param.empty() ? "none" : info.param;
    for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Files, Regression, testing::ValuesIn(Params()), TestName);

}   // namespace
