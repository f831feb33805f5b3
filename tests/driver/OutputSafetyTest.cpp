// What the run opens and how it leaves files: no output ever truncates,
// replaces or grows a file the run reads, whatever the order of the options;
// replaced files are written through a temporary file renamed over them at
// the end; inputs that are no Type 1 fonts are named and skipped; closed
// standard streams take no output's place.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FontBuilder.h"
#include "ProcessRunner.h"

using testsupport::PathExists;
using testsupport::Printable;
using testsupport::ReadWholeFile;
using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteWholeFile;

namespace {

// ---- fixtures --------------------------------------------------------------

std::string FontNamed(const std::string& name, bool pfb, std::vector<std::string> glyphs = {"A", "B"}) {
    fixture::Font font = fixture::SimpleFont(glyphs);
    font.fontName = name;
    return fixture::ToText(pfb ? fixture::WritePfb(font) : fixture::WritePfa(font));
}

const std::string FontPfb = FontNamed("Xfont", true);
const std::string OtherPfa = FontNamed("Other", false);
const std::string InText = "copied text\n";
const std::string ListText = "x/A/\n";
const std::string MapText = "/Mapped (x.pfb) ;\n";

// The files of every case, checked byte for byte after the run.
struct Fixture {
    const char* Name;
    const std::string* Content;
};
const Fixture Fixtures[] = {
    {"x.pfb", &FontPfb}, {"other.pfa", &OtherPfa}, {"in.txt", &InText}, {"list.lst", &ListText}, {"map.map", &MapText},
};

void PutFixtures(const ScratchDir& dir) {
    for (const Fixture& f : Fixtures) WriteWholeFile(dir.File(f.Name), *f.Content);
}

// Names of the temporary files an output writes before it is put in place.
std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".glyphcut-", 0) == 0) found.push_back(name);
    }
    return found;
}

std::string IsOutput(const std::string& name) { return "? Glyphcut: '" + name + "' is the output file\n"; }
std::string NotType1Message(const std::string& name, const std::string& kind) {
    return "? Glyphcut: '" + name + "' is not a Type 1 font (" + kind + ")\n";
}
std::string Totals(int n) { return "Totaly " + std::to_string(n) + " files are processed.\n"; }

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

RunResult RunIn(const ScratchDir& dir, const std::vector<std::string>& args, RunOptions options = {}) {
    options.WorkingDir = dir.Path();
    return RunGlyphcut(args, options);
}

// ---- an output naming an input, in both orders ---------------------------------

struct ClashCase {
    std::string Name;
    std::vector<std::string> Args;
    std::string Refused;   // the name in the refusal
};

std::vector<ClashCase> ClashCases() {
    return {
        // The output comes first: the input is refused before it is read.
        {"OutputThenFont", {"-o", "x.pfb", "x.pfb"}, "x.pfb"},
        {"BinaryThenFont", {"-bx.pfb", "x.pfb"}, "x.pfb"},
        {"AppendThenFont", {"-a", "x.pfb", "x.pfb"}, "x.pfb"},
        {"OutputThenSubsetFont", {"-n/A/", "-o", "x.pfb", "x.pfb"}, "x.pfb"},
        {"EarlierOutputThenFont", {"-o", "x.pfb", "-o", "out.pfa", "x.pfb"}, "x.pfb"},
        {"OutputThenCopy", {"-o", "in.txt", "-c", "in.txt"}, "in.txt"},
        {"AppendThenCopy", {"-ain.txt", "-cin.txt"}, "in.txt"},
        {"BinaryThenCopy", {"-b", "in.txt", "-c", "in.txt"}, "in.txt"},
        {"OutputThenList", {"-o", "list.lst", "-I.", "-f", "list.lst"}, "list.lst"},
        {"OutputThenMap", {"-omap.map", "-m", "map.map"}, "map.map"},
        {"OutputThenListedFont", {"-o", "x.pfb", "-I.", "-flist.lst"}, "./x.pfb"},
        {"UndefinedThenList", {"-u", "list.lst", "-I.", "-f", "list.lst"}, "list.lst"},
        {"UndefinedThenFont", {"-ux.pfb", "x.pfb"}, "x.pfb"},
        {"ListingThenFont", {"-zx.pfb", "x.pfb"}, "x.pfb"},
        {"ListingThenItself", {"-zmap.map", "map.map", "other.pfa"}, "map.map"},
        {"OutputThroughLinkThenFont", {"-o", "link.pfb", "x.pfb"}, "x.pfb"},
        // The input comes first: the output is refused before it is opened.
        {"FontThenOutput", {"x.pfb", "-o", "x.pfb"}, "x.pfb"},
        {"FontThenBinary", {"x.pfb", "-b", "x.pfb"}, "x.pfb"},
        {"FontThenAppend", {"x.pfb", "-ax.pfb"}, "x.pfb"},
        {"CopyThenOutput", {"-c", "in.txt", "-o", "in.txt"}, "in.txt"},
        {"CopyThenAppend", {"-cin.txt", "-a", "in.txt"}, "in.txt"},
        {"ListThenOutput", {"-I.", "-f", "list.lst", "-olist.lst"}, "list.lst"},
        {"ListedFontThenBinary", {"-I.", "-f", "list.lst", "-b", "x.pfb"}, "x.pfb"},
        {"MapThenOutput", {"-m", "map.map", "-o", "map.map"}, "map.map"},
        {"MapThenListing", {"-m", "map.map", "-zmap.map", "other.pfa"}, "map.map"},
        {"FontThenListing", {"x.pfb", "-zx.pfb", "other.pfa"}, "x.pfb"},
        {"ListThenUndefined", {"-I.", "-f", "list.lst", "-u", "list.lst", "-f", "missing.lst"}, "list.lst"},
        {"FontThenOutputThroughLink", {"x.pfb", "-o", "link.pfb"}, "link.pfb"},
    };
}

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.Name; }

class OutputNamesInput : public testing::TestWithParam<ClashCase> {};

TEST_P(OutputNamesInput, RefusedAndInputIntact) {
    const ClashCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("missing.lst"), "Nowhere/A/\n");
    ASSERT_EQ(symlink("x.pfb", dir.File("link.pfb").c_str()), 0);

    RunResult r = RunIn(dir, t.Args);

    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(EndsWith(r.Err, IsOutput(t.Refused))) << Printable(r.Err);
    for (const Fixture& f : Fixtures)
        EXPECT_EQ(Printable(ReadWholeFile(dir.File(f.Name))), Printable(*f.Content)) << "content of " << f.Name;
    struct stat st;
    ASSERT_EQ(lstat(dir.File("link.pfb").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputNamesInput, testing::ValuesIn(ClashCases()),
                         [](const testing::TestParamInfo<ClashCase>& tp) { return tp.param.Name; });

// A file written and only then read is fine: the run reads what it wrote.
TEST(OutputNamesInput, EarlierOutputReadAfterItIsClosed) {
    ScratchDir dir;
    PutFixtures(dir);
    RunResult first = RunIn(dir, {"-o", "copy.pfb", "-c", "x.pfb"});
    ASSERT_EQ(first.Status, 0) << first.Describe();
    RunResult second = RunIn(dir, {"-o", "out.pfb", "-c", "copy.pfb"});
    EXPECT_EQ(second.Status, 0) << second.Describe();
    EXPECT_EQ(ReadWholeFile(dir.File("out.pfb")), FontPfb);
}

// ---- replacing through a temporary file ----------------------------------------

// The bytes a run writes for the font x.pfb re-encoded whole as a PFA.
std::string WholeOutput(const ScratchDir& dir) {
    RunResult r = RunIn(dir, {"x.pfb"});
    EXPECT_EQ(r.Status, 0) << r.Describe();
    return r.Out;
}

// A run stopped while it blocks reading a FIFO (its writer holds it open and
// never ends it) leaves the target as it was.
struct StopCase {
    std::string Name;
    int Signal;
    bool TemporaryRemoved;   // only a signal the run can catch lets it clean up
};

class StoppedRun : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, TargetAsItWas) {
    const StopCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("out.pfa"), "the old output\n");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    int writer = open(dir.File("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string half = OtherPfa.substr(0, OtherPfa.size() / 2);
    ASSERT_EQ(write(writer, half.data(), half.size()), static_cast<ssize_t>(half.size()));

    RunOptions options;
    options.TimeoutSeconds = 1;
    options.TimeoutSignal = t.Signal;
    RunResult r = RunIn(dir, {"-o", "out.pfa", "x.pfb", "fifo"}, options);
    close(writer);

    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.Signal, t.Signal) << r.Describe();
    EXPECT_EQ(ReadWholeFile(dir.File("out.pfa")), "the old output\n");
    EXPECT_EQ(TemporaryFiles(dir.Path()).empty(), t.TemporaryRemoved);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun,
                         testing::Values(StopCase{"Kill", SIGKILL, false}, StopCase{"Term", SIGTERM, true},
                                         StopCase{"Interrupt", SIGINT, true}, StopCase{"Hangup", SIGHUP, true}),
                         [](const testing::TestParamInfo<StopCase>& tp) { return tp.param.Name; });

// Every way a run ends leaves no temporary file, and the target holds what
// was written, as a file written in place would.
struct EndCase {
    std::string Name;
    std::vector<std::string> Args;
    int Status;
    std::optional<std::string> Out;   // the content of out.pfa; none: still the old one
};

class RunEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, NoTemporaryFileLeft) {
    const EndCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("out.pfa"), "the old output\n");
    RunResult r = RunIn(dir, t.Args);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, t.Status) << r.Describe();
    EXPECT_EQ(Printable(ReadWholeFile(dir.File("out.pfa"))), Printable(t.Out.value_or("the old output\n")));
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunEnd,
    testing::Values(EndCase{"Success", {"-o", "out.pfa", "-c", "in.txt"}, 0, InText},
                    EndCase{"UsageScreen", {"-o", "out.pfa"}, 1, ""},
                    EndCase{"FatalAfterWriting", {"-o", "out.pfa", "-cin.txt", "missing.pfb"}, 1, InText},
                    EndCase{"UnknownOption", {"-oout.pfa", "-cin.txt", "-q"}, 1, InText},
                    EndCase{"Refusal", {"-o", "out.pfa", "-cin.txt", "-o", "x.pfb", "x.pfb"}, 1, InText},
                    EndCase{"RefusalOfTheTarget", {"-o", "out.pfa", "-cin.txt", "-c", "out.pfa"}, 1, std::nullopt},
                    EndCase{"UndefinedList", {"-u", "out.pfa", "-I", "-f", "list.lst"}, 0, "x\n"},
                    EndCase{"Help", {"-o", "out.pfa", "-cin.txt", "--help"}, 0, InText}),
    [](const testing::TestParamInfo<EndCase>& tp) { return tp.param.Name; });

TEST(ReplacedOutput, PermissionBitsKept) {
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("out.pfa"), "old\n");
    ASSERT_EQ(chmod(dir.File("out.pfa").c_str(), 0640), 0);
    mode_t saved = umask(022);
    RunResult r = RunIn(dir, {"-o", "out.pfa", "-cin.txt"});
    RunResult created = RunIn(dir, {"-b", "new.pfb", "x.pfb"});
    umask(027);
    RunResult masked = RunIn(dir, {"-o", "masked.pfa", "-cin.txt"});
    umask(saved);
    ASSERT_EQ(r.Status, 0) << r.Describe();
    ASSERT_EQ(created.Status, 0) << created.Describe();
    ASSERT_EQ(masked.Status, 0) << masked.Describe();
    struct stat st;
    ASSERT_EQ(stat(dir.File("out.pfa").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(dir.File("new.pfb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(dir.File("masked.pfa").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(dir.File("out.pfa")), InText);
}

// A symbolic link stays a link, and the file it names gets the output, also
// through a chain of relative links and when the named file does not exist.
TEST(ReplacedOutput, SymbolicLinkKept) {
    ScratchDir dir;
    PutFixtures(dir);
    std::filesystem::create_directory(dir.File("sub"));
    WriteWholeFile(dir.File("sub/real.pfa"), "old\n");
    ASSERT_EQ(symlink("sub/real.pfa", dir.File("link1").c_str()), 0);
    ASSERT_EQ(symlink("link1", dir.File("link2").c_str()), 0);
    ASSERT_EQ(symlink("sub/absent.pfa", dir.File("dangling").c_str()), 0);

    RunResult r = RunIn(dir, {"-o", "link2", "-cin.txt", "-o", "dangling", "-c", "in.txt"});

    ASSERT_EQ(r.Status, 0) << r.Describe();
    for (const char* link : {"link1", "link2", "dangling"}) {
        struct stat st;
        ASSERT_EQ(lstat(dir.File(link).c_str(), &st), 0) << link;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(ReadWholeFile(dir.File("sub/real.pfa")), InText);
    EXPECT_EQ(ReadWholeFile(dir.File("sub/absent.pfa")), InText);
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles(dir.File("sub")), std::vector<std::string>{});
}

// Files that are not regular are written in place, as they stand: a device
// that fails, standard output named as a file (a pipe, or a regular file the
// caller opened), and "-".
TEST(ReplacedOutput, DevicesAndStandardOutputWrittenInPlace) {
    ScratchDir dir;
    PutFixtures(dir);
    RunResult pfb = RunIn(dir, {"-b", "out.pfb", "x.pfb"});
    ASSERT_EQ(pfb.Status, 0) << pfb.Describe();
    const std::string expected = ReadWholeFile(dir.File("out.pfb"));

    RunResult full = RunIn(dir, {"-o", "/dev/full", "x.pfb"});
    EXPECT_EQ(full.Status, 1);
    EXPECT_TRUE(EndsWith(full.Err, "? Glyphcut: Can't write file '/dev/full'\n")) << Printable(full.Err);

    for (std::vector<std::string> args :
         {std::vector<std::string>{"-b", "/dev/stdout", "x.pfb"}, std::vector<std::string>{"-b", "-", "x.pfb"},
          std::vector<std::string>{"-b/dev/fd/1", "x.pfb"}}) {
        RunResult streamed = RunIn(dir, args);
        EXPECT_EQ(streamed.Status, 0) << args[0] << ": " << streamed.Describe();
        EXPECT_EQ(Printable(streamed.Out), Printable(expected)) << args[0];
    }

    // Standard output on a regular file: written through the descriptor,
    // with no temporary file beside it.
    RunOptions options;
    options.StdoutPath = dir.File("stdout.pfb");
    RunResult intoFile = RunIn(dir, {"-b", "/dev/stdout", "x.pfb"}, options);
    EXPECT_EQ(intoFile.Status, 0) << intoFile.Describe();
    EXPECT_EQ(Printable(ReadWholeFile(dir.File("stdout.pfb"))), Printable(expected));
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});

    RunResult dash = RunIn(dir, {"-o", "-", "x.pfb", "-a-", "-cin.txt"});
    EXPECT_EQ(dash.Status, 0) << dash.Describe();
    EXPECT_EQ(dash.Out, WholeOutput(dir) + InText);
    EXPECT_FALSE(PathExists(dir.File("-")));
}

// Two runs writing one -o file at once leave one complete output, never a
// mixture of the two.
TEST(ReplacedOutput, ConcurrentRunsLeaveOneWholeFile) {
    ScratchDir dir;
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i) many.push_back("g" + std::to_string(i));
    WriteWholeFile(dir.File("one.pfb"), FontNamed("One", true, many));
    WriteWholeFile(dir.File("two.pfb"), FontNamed("Two", true, many));
    RunResult one = RunIn(dir, {"one.pfb", "one.pfb", "one.pfb"});
    RunResult two = RunIn(dir, {"two.pfb", "two.pfb", "two.pfb"});
    ASSERT_EQ(one.Status, 0) << one.Describe();
    ASSERT_EQ(two.Status, 0) << two.Describe();
    const std::string& expectOne = one.Out;
    const std::string& expectTwo = two.Out;
    ASSERT_NE(expectOne, expectTwo);
    ASSERT_GT(expectOne.size(), 1u << 17);

    for (int round = 0; round < 5; ++round) {
        RunResult first, second;
        std::thread t1([&] { first = RunIn(dir, {"-o", "out.pfa", "one.pfb", "one.pfb", "one.pfb"}); });
        std::thread t2([&] { second = RunIn(dir, {"-o", "out.pfa", "two.pfb", "two.pfb", "two.pfb"}); });
        t1.join();
        t2.join();
        EXPECT_EQ(first.Status, 0) << first.Describe();
        EXPECT_EQ(second.Status, 0) << second.Describe();
        std::string out = ReadWholeFile(dir.File("out.pfa"));
        EXPECT_TRUE(out == expectOne || out == expectTwo) << "round " << round << ": " << out.size() << " bytes";
    }
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

// ---- inputs that are not Type 1 fonts --------------------------------------------

struct KindCase {
    std::string Name;
    std::string Bytes;
    std::string Kind;
};

std::string Padded(const std::string& head) { return head + std::string(64, '\x07'); }

std::vector<KindCase> KindCases() {
    using namespace std::string_literals;
    return {
        {"Empty", "", "empty file"},
        {"OpenType", Padded("OTTO\0\x0b\0\x80"s), "OpenType font"},
        {"TrueType", Padded("\0\1\0\0\0\x0f\0\x80OS/2"s), "TrueType font"},
        {"AppleTrueType", Padded("true\0\x0b"s), "TrueType font"},
        {"Collection", Padded("ttcf\0\1\0\0"s), "TrueType collection"},
        {"BareCff", Padded("\1\0\4\3\0\1\1\1\x15MyriadPro"s), "bare CFF font"},
        {"BareCff2", Padded("\2\0\5\0\x20"s), "bare CFF font"},
        {"Woff", Padded("wOFF\0\1\0\0"s), "WOFF font"},
        {"Woff2", Padded("wOF2OTTO"s), "WOFF2 font"},
        {"Pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", "PDF file"},
        {"Text", "just some text\n", "no PFB header or %! at its start"},
        {"MacResource", Padded("\0\0\1\0\0\0\x09\xfb"s), "no PFB header or %! at its start"},
        {"PfbEndSegmentFirst", "\x80\x03", "no PFB header or %! at its start"},
        {"LonePercent", "%", "no PFB header or %! at its start"},
        {"BlanksOnly", " \t\r\n", "no PFB header or %! at its start"},
    };
}

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Name; }

class NotType1 : public testing::TestWithParam<KindCase> {};

// Between two fonts, as an argument, from standard input, subset or whole:
// named for what it is, nothing of it written, the run goes on, status 1.
TEST_P(NotType1, NamedAndSkipped) {
    const KindCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("bad"), t.Bytes);
    for (bool subset : {false, true}) {
        SCOPED_TRACE(subset ? "subset" : "whole");
        std::vector<std::string> opts = subset ? std::vector<std::string>{"-n/A/"} : std::vector<std::string>{};
        auto args = [&](std::vector<std::string> rest) {
            std::vector<std::string> all = opts;
            all.insert(all.end(), rest.begin(), rest.end());
            return all;
        };
        RunResult good = RunIn(dir, args({"x.pfb", "other.pfa"}));
        ASSERT_EQ(good.Status, 0) << good.Describe();
        ASSERT_TRUE(EndsWith(good.Err, Totals(2))) << Printable(good.Err);

        RunResult r = RunIn(dir, args({"x.pfb", "bad", "other.pfa"}));
        ASSERT_TRUE(r.Exited()) << r.Describe();
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(Printable(r.Out), Printable(good.Out));
        // The totals count the two fonts.
        EXPECT_NE(r.Err.find(NotType1Message("bad", t.Kind)), std::string::npos) << Printable(r.Err);
        EXPECT_TRUE(EndsWith(r.Err, Totals(2))) << Printable(r.Err);

        RunOptions in;
        in.Stdin = t.Bytes;
        RunResult piped = RunIn(dir, args({"-o", "out.pfa", "-"}), in);
        EXPECT_EQ(piped.Status, 1);
        EXPECT_EQ(Printable(piped.Err), Printable(NotType1Message("-", t.Kind) + Totals(0)));
        EXPECT_EQ(ReadWholeFile(dir.File("out.pfa")), "");
    }
}

// In a list run the file found for a font is checked the same way; the
// list goes on with its next line.
TEST_P(NotType1, NamedAndSkippedInList) {
    const KindCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("Bad"), t.Bytes);
    WriteWholeFile(dir.File("good.lst"), "x/A/\nx/B/\n");
    WriteWholeFile(dir.File("mixed.lst"), "x/A/\nBad/A/\nx/B/\n");
    RunResult good = RunIn(dir, {"-I.", "-f", "good.lst"});
    ASSERT_EQ(good.Status, 0) << good.Describe();
    RunResult r = RunIn(dir, {"-I.", "-f", "mixed.lst"});
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Printable(r.Out), Printable(good.Out));
    EXPECT_NE(r.Err.find("Process font 'Bad' from file './Bad'\n" + NotType1Message("./Bad", t.Kind) +
                         "Process font 'x' from file './x.pfb'\n"),
              std::string::npos)
        << Printable(r.Err);
    EXPECT_TRUE(EndsWith(r.Err, Totals(2))) << Printable(r.Err);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotType1, testing::ValuesIn(KindCases()),
                         [](const testing::TestParamInfo<KindCase>& tp) { return tp.param.Name; });

// Alone, it ends the run with the totals, not the usage screen; it does not
// count as the one font of a PFB output.
TEST(NotType1Alone, TotalsNotUsage) {
    ScratchDir dir;
    PutFixtures(dir);
    WriteWholeFile(dir.File("bad.otf"), "OTTO\0\x0b\0\x80");
    RunResult r = RunIn(dir, {"bad.otf"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Printable(r.Err), Printable(NotType1Message("bad.otf", "OpenType font") + Totals(0)));
    EXPECT_EQ(r.Out, "");

    RunResult pfb = RunIn(dir, {"-b", "out.pfb", "bad.otf", "x.pfb"});
    EXPECT_EQ(pfb.Status, 1) << pfb.Describe();
    RunResult alone = RunIn(dir, {"-b", "alone.pfb", "x.pfb"});
    EXPECT_EQ(ReadWholeFile(dir.File("out.pfb")), ReadWholeFile(dir.File("alone.pfb")));
}

// White space before "%!" is allowed, and a PFB starting with its binary
// segment is still PFB: both are read as fonts.
TEST(NotType1Alone, WhiteSpaceBeforeHeaderIsType1) {
    ScratchDir dir;
    WriteWholeFile(dir.File("spaced.ps"), " \r\n\t%!FontType1-1.0: X\n/FontName /X def\nend\n");
    RunResult r = RunIn(dir, {"spaced.ps"});
    EXPECT_EQ(r.Status, 0) << r.Describe();
    EXPECT_EQ(r.Err.find("is not a Type 1 font"), std::string::npos) << Printable(r.Err);
}

// Files of other formats as they were found in PDF files and test suites.
TEST(NotType1Alone, ForeignFiles) {
    const std::string foreign = std::string(GLYPHCUT_SOURCE_DIR) + "/../shared/fonts/foreign/";
    const std::pair<const char*, const char*> files[] = {
        {"pdfjs-bug894572-2.pfa", "TrueType font"},
        {"pdfjs-issue5751-1.pfa", "bare CFF font"},
        {"fonttools-TestT1-Regular.lwfn", "no PFB header or %! at its start"},
    };
    for (auto [name, kind] : files) {
        std::string path = foreign + name;
        if (!PathExists(path)) GTEST_SKIP() << "no " << path;
        ScratchDir dir;
        RunResult r = RunIn(dir, {"-n/A/", "-o", "out.pfa", path});
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_EQ(Printable(r.Err), Printable(NotType1Message(path, kind) + Totals(0))) << name;
        EXPECT_EQ(ReadWholeFile(dir.File("out.pfa")), "") << name;
    }
}

// ---- closed standard streams -------------------------------------------------------

struct ClosedCase {
    std::string Name;
    std::vector<int> Closed;
};

class ClosedStreams : public testing::TestWithParam<ClosedCase> {};

// Whatever is closed, the output file holds the font and nothing else.
TEST_P(ClosedStreams, OutputFileHoldsOnlyTheFont) {
    const ClosedCase& t = GetParam();
    ScratchDir dir;
    PutFixtures(dir);
    RunResult open = RunIn(dir, {"-v", "-o", "expected.pfa", "x.pfb", "-cin.txt", "-o", "expected2.pfa", "-"});
    ASSERT_EQ(open.Status, 1) << open.Describe();

    RunOptions options;
    options.ClosedFds = t.Closed;
    RunResult r = RunIn(dir, {"-v", "-o", "out.pfa", "x.pfb", "-cin.txt", "-o", "out2.pfa", "-"}, options);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Printable(ReadWholeFile(dir.File("out.pfa"))), Printable(ReadWholeFile(dir.File("expected.pfa"))));
    EXPECT_EQ(ReadWholeFile(dir.File("out2.pfa")), "");
    bool errClosed = std::find(t.Closed.begin(), t.Closed.end(), 2) != t.Closed.end();
    EXPECT_EQ(Printable(r.Err), errClosed ? "" : Printable(open.Err));

    // Font output to a closed standard output goes nowhere, and the run
    // ends well.
    RunResult toStdout = RunIn(dir, {"x.pfb"}, options);
    EXPECT_EQ(toStdout.Status, 0) << toStdout.Describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStreams,
                         testing::Values(ClosedCase{"Stdin", {0}}, ClosedCase{"Stdout", {1}}, ClosedCase{"Stderr", {2}},
                                         ClosedCase{"All", {0, 1, 2}}),
                         [](const testing::TestParamInfo<ClosedCase>& tp) { return tp.param.Name; });

}   // namespace
