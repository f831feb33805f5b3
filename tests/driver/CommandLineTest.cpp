// The command line of the built executable: the option walk, the value rules,
// copies, refusals, totals, the usage screen, exit statuses and write
// failures. Each case runs glyphcut in a fresh scratch directory holding the
// fixture files below, and compares standard output, standard error, the exit
// status and the files left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "subset/Run.h"

using testsupport::FileCheck;
using testsupport::Printable;
using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

// ---- fixtures --------------------------------------------------------------

// A copied file must come out byte for byte: CR LF pairs, a 0x1A in the
// middle, a NUL, bytes from 0x80 up and a last line without a line end.
const std::string InText = std::string("first line\r\nsecond\x1A after the EOF byte\n") +
                           std::string("a NUL \0 inside\n", 15) + "high \xE9\xFF bytes\nno line end";
// Short and different from in.txt, so that the order of two copies shows in the joined output.
const std::string TwoText = "second file\n";
// old.ps holds this before the run; a case can then tell an emptied file from one that was
// appended to or left alone.
const std::string OldText = "old content\n";
// A line far longer than the 4095 characters of one line read.
const std::string LongText = std::string(10000, 'L') + "\n" + std::string(5000, 'M') + "\nend\n";
// A clear-text font without eexec: re-encoded whole, it is copied line by line.
const std::string FontText = "%!FontType1-1.0: X 001.000\n/FontName /X def\n/Encoding StandardEncoding def\nend\n";
// The same with an empty CharStrings dictionary, so that it can be subset.
const std::string PlainText = "%!FontType1\n/FontName /X def\n/CharStrings 0 dict dup begin\nend\n";

// A file that each case finds in its scratch directory. Content points at one of the constants
// above, so the expected texts are built from the same string the file was written from.
struct Fixture {
    const char* Name;
    const std::string* Content;
};
const Fixture Fixtures[] = {
    {"in.txt", &InText},     {"two.txt", &TwoText},  {"old.ps", &OldText},
    {"long.txt", &LongText}, {"font.ps", &FontText}, {"plain.ps", &PlainText},
};
const std::string EmptyText;

// ---- expected texts ----------------------------------------------------------

const std::string DefaultPath = ".;C:\\PSFONTS;C:\\GS;C:\\GS\\FONTS";

// The whole usage screen with the search path in force put into its Default line. The same text is
// expected on standard error with status 1 when a walk processed nothing, and on standard output
// with status 0 after --help, so -Ifonts --help must show 'fonts' there.
std::string Usage(const std::string& searchPath) {
    return "Glyphcut -- cuts Type 1 fonts down to the glyphs a document needs, by the Glyphcut developers\n"
           "Shortly called Glyphcut, Version 1.4/MS-DOS, Revision Date 7-Jan-1995\n"
           "Distributed under the MIT License; see LICENSE.\n"
           "\n"
           "Usage: Glyphcut [options] { -n... | <in-file> } \n"
           " Options are:\n"
           "    -v        - Verbose ...\n"
           "    -o<file>  - Output file (Default is stdout)\n"
           "    -a<file>  - Output file in append(text) mode\n"
           "    -b<file>  - Output binary file (PFB)\n"
           "    -c<file>  - Copying specified file to output as is\n"
           "    -n/../../ - List of names of required characters ...\n"
           "    <file>    - Process font from file...\n"
           "    -         - Process font from stdin...\n"
           "    -f<file>  - Process font list from file.\n"
           "    -m<file>  - Font mapping file (used with -f)\n"
           "    -I<path>  - Font search path (used with -f)\n"
           "                Default='" +
           searchPath +
           "'\n"
           "    -u<file>  - File for put list of undefined fonts (used with -f)\n"
           "    -e#       - Encoding optimization flag...\n"
           "    -x#       - output eexec using flag...\n"
           "    -z        - read files and print it PS name...\n";
}

// n is the number as printed, so the caller reduces it first: 10000 copies are expected as
// Totals(0).
std::string Totals(int n) { return "Totaly " + std::to_string(n) + " files are processed.\n"; }
// Follows the line of Totals when -v was given anywhere in the walk, even after the last file.
const std::string VerboseTotal = "Totally 0 unused bytes in Subr arrays\n";
const std::string Refusal = "Processing several fonts into one PFB not available.\n";
const std::string NoEexec = "This font is not an ATM compatible, eexec is missed\n";
const std::string Strange = "? Strange font format (without eexec...)\n";
// Quotes the argument whole, with its dash and all that follows: --help=yes comes back as
// '--help=yes', not as '--help'.
std::string Unknown(const std::string& arg) { return "? Glyphcut: Unknown option '" + arg + "'\n"; }
std::string Missing(const std::string& arg) { return "? Glyphcut: Missing file name after '" + arg + "'\n"; }
std::string NotFound(const std::string& name) { return "? Can't found file: '" + name + "'\n"; }
// An output file that cannot be opened for -o or -b gives this text, one for -a gives CantAppend,
// while a name attached to -z gives CantWrite; the three wordings must stay apart.
std::string CantCreate(const std::string& name) { return "? Can't create file: '" + name + "'\n"; }
std::string CantAppend(const std::string& name) { return "? Can't open for append file: '" + name + "'\n"; }
std::string CantWrite(const std::string& name) { return "? Glyphcut: Can't write file '" + name + "'\n"; }

// ---- the table -----------------------------------------------------------------

// The part of the tool a case exercises beyond the walk itself.
enum class Needs { Walk, WholeFont, Subset, FontList, Listing };

// One run and what must be true after it. Rows of the table fill the members by position, so a new
// member belongs at the end with a default, or the existing rows will no longer match.
struct CliCase {
    std::string Name;
    std::vector<std::string> Args;
    std::string Out;
    std::string Err;
    int Status;
    // Files to look at after the run. No content means that the file must not exist, while an
    // empty string means that it must exist and be empty: late.ps with std::nullopt proves that
    // the walk stopped before its -o.
    std::vector<FileCheck> Files = {};
    // std::nullopt and an empty string are different: the cases that read a list from standard
    // input pass "" to give the tool an input that ends at once.
    std::optional<std::string> Stdin = std::nullopt;
    bool StdoutFull = false;   // standard output is /dev/full
    Needs Need = Needs::Walk;
    std::vector<FileCheck> Setup = {};   // extra files made before the run
};

// Returns the fixed table first and then three generated groups: unknown options, options with a
// missing name, and the run of 10000 copies.
std::vector<CliCase> Cases() {
    // Expected output and errors are joined from pieces in argument order, so a row also fixes
    // where the walk stops. With -cin.txt, an unknown -q and -ctwo.txt, the first copy alone is
    // written, and no totals line follows the error. ListCountsDropOut mixes four empty lists with
    // three copies and expects 3: the count holds files processed, not options. In
    // AttachedOnlyNeverConsume the bare -e, -x, -I, -n and their capitals leave -cin.txt alone, so
    // it is still copied.
    std::vector<CliCase> c = {
        // The end of the walk with nothing processed: the usage screen, status 1.
        {"NoArguments", {}, "", Usage(DefaultPath), 1},
        {"SettingsOnly", {"-v", "-V", "-t", "-T", "-vjunk", "-Tjunk"}, "", Usage(DefaultPath), 1},
        {"NumbersAndListsOnly", {"-e", "-E5", "-x", "-X-3", "-x abc", "-n/A/B/", "-N"}, "", Usage(DefaultPath), 1},
        {"SearchPathShown", {"-IC:\\FONTS;D:\\X"}, "", Usage("C:\\FONTS;D:\\X"), 1},
        {"SearchPathLastOneLowerCaseEmpty", {"-Ifirst", "-i"}, "", Usage(""), 1},
        {"OutputFilesLeftEmpty",
         {"-o", "out.ps", "-Oout2.ps", "-B", "out.pfb"},
         "",
         Usage(DefaultPath),
         1,
         {{"out.ps", ""}, {"out2.ps", ""}, {"out.pfb", ""}}},
        {"AppendOnlyKeepsFile",
         {"-a", "old.ps", "-Anew.ps"},
         "",
         Usage(DefaultPath),
         1,
         {{"old.ps", OldText}, {"new.ps", ""}}},
        {"UndefinedListNamedNotOpened",
         {"-u", "undef.txt", "-Uundef2.txt"},
         "",
         Usage(DefaultPath),
         1,
         {{"undef.txt", std::nullopt}, {"undef2.txt", std::nullopt}}},

        // Attached-only values never take the next argument.
        {"AttachedOnlyNeverConsume",
         {"-e", "-E", "-x", "-X", "-I", "-i", "-n", "-N", "-cin.txt"},
         InText,
         Totals(1),
         0},
        {"ZAloneEndsRun", {"-z"}, "", "", 0},
        {"ZUpperEndsRunAfterCopy", {"-cin.txt", "-Z"}, InText, "", 0},
        {"ZWithoutNameListsToStdout", {"-o", "out.ps", "-z"}, "", "", 0, {{"out.ps", ""}}},
        {"ZNameOpenedForAppend", {"-zlist.map"}, "", "", 0, {{"list.map", ""}}},
        {"ZNameKeepsContent", {"-Zold.ps"}, "", "", 0, {{"old.ps", OldText}}},
        {"ZNameCannotOpen", {"-znodir/list.map"}, "", CantWrite("nodir/list.map"), 1},
        {"ZTakesOptionsAsFiles",
         {"-z", "-v", "-q", "-"},
         "",
         "? Can't found file -v\n? Can't found file -q\n? Can't found file -\n",
         0,
         {},
         std::nullopt,
         false,
         Needs::Listing},

        // Attached-or-next values take the next argument whatever it looks like.
        {"OutputTakesDashV", {"-o", "-v", "-cin.txt"}, "", Totals(1), 0, {{"-v", InText}}},
        {"AppendTakesDashC", {"-a", "-c", "-cin.txt"}, "", Totals(1), 0, {{"-c", InText}}},
        {"BinaryTakesDashO", {"-b", "-o", "-cin.txt"}, "", Totals(1), 0, {{"-o", InText}}},
        {"CopyTakesDashV",
         {"-c", "-v"},
         "dash v\n",
         Totals(1),
         0,
         {},
         std::nullopt,
         false,
         Needs::Walk,
         {{"-v", "dash v\n"}}},
        {"UndefinedTakesNext", {"-u", "-cin.txt"}, "", Usage(DefaultPath), 1, {{"-cin.txt", std::nullopt}}},
        {"MapTakesNext",
         {"-m", "-cin.txt"},
         "",
         "? Glyphcut: Can't found file '-cin.txt'\n",
         1,
         {},
         std::nullopt,
         false,
         Needs::FontList},
        {"ListTakesNext", {"-f", "-cin.txt"}, "", "No file '-cin.txt'\n", 1, {}, std::nullopt, false, Needs::FontList},
        {"ListAloneReadsStdin", {"-f"}, "", Totals(0), 0, {}, "", false, Needs::FontList},
        {"ListDashReadsStdin", {"-F-"}, "", Totals(0), 0, {}, "", false, Needs::FontList},
        {"ListCountsDropOut",
         {"-fempty.lst", "-cin.txt", "-Fempty.lst", "-ctwo.txt", "-f", "empty.lst", "-cempty.lst", "-fempty.lst"},
         InText + TwoText,
         Totals(3),
         0,
         {},
         std::nullopt,
         false,
         Needs::FontList,
         {{"empty.lst", ""}}},
        {"BinaryRefusesList",
         {"-bout.pfb", "-fmissing.lst"},
         "",
         Refusal,
         1,
         {{"out.pfb", ""}},
         std::nullopt,
         false,
         Needs::FontList},

        // Copies: exact bytes, standard input, counted like fonts.
        {"CopyNext", {"-c", "in.txt"}, InText, Totals(1), 0},
        {"CopyUpperAttached", {"-Cin.txt"}, InText, Totals(1), 0},
        {"CopyStdin", {"-c", "-"}, InText, Totals(1), 0, {}, InText},
        {"CopyStdinAttached", {"-c-"}, InText, Totals(1), 0, {}, InText},
        {"CopyLongLines", {"-clong.txt"}, LongText, Totals(1), 0},
        {"CopyEmptyCounts",
         {"-cempty.lst"},
         "",
         Totals(1),
         0,
         {},
         std::nullopt,
         false,
         Needs::Walk,
         {{"empty.lst", ""}}},
        {"CopyTwo", {"-cin.txt", "-C", "two.txt"}, InText + TwoText, Totals(2), 0},
        {"CopyIntoFile", {"-o", "out.ps", "-cin.txt"}, "", Totals(1), 0, {{"out.ps", InText}}},
        {"OutputEmptiesFile", {"-Oold.ps", "-ctwo.txt"}, "", Totals(1), 0, {{"old.ps", TwoText}}},
        {"AppendAddsToFile", {"-aold.ps", "-cin.txt"}, "", Totals(1), 0, {{"old.ps", OldText + InText}}},
        {"AppendCreatesFile", {"-A", "new.ps", "-ctwo.txt"}, "", Totals(1), 0, {{"new.ps", TwoText}}},
        {"OutputSwitches",
         {"-oa.ps", "-cin.txt", "-ob.ps", "-ctwo.txt"},
         "",
         Totals(2),
         0,
         {{"a.ps", InText}, {"b.ps", TwoText}}},
        {"CopyIntoBinaryUnframed",
         {"-b", "out.pfb", "-cin.txt", "-ctwo.txt"},
         "",
         Totals(2),
         0,
         {{"out.pfb", InText + TwoText}}},
        {"CopyMissing", {"-cmissing.txt"}, "", NotFound("missing.txt"), 1},
        {"CopyMissingStopsWalk",
         {"-ctwo.txt", "-c", "missing.txt", "-cin.txt", "-olate.ps"},
         TwoText,
         NotFound("missing.txt"),
         1,
         {{"late.ps", std::nullopt}}},

        // Output files that cannot be opened.
        {"OutputCannotCreate", {"-o", "nodir/out.ps"}, "", CantCreate("nodir/out.ps"), 1},
        {"BinaryCannotCreate", {"-Bnodir/out.pfb"}, "", CantCreate("nodir/out.pfb"), 1},
        {"AppendCannotOpen", {"-cin.txt", "-anodir/out.ps", "-ctwo.txt"}, InText, CantAppend("nodir/out.ps"), 1},

        // Font arguments that need no font reading.
        {"FontMissing", {"missing.pfb"}, "", NotFound("missing.pfb"), 1},
        {"FontMissingAfterCopy", {"-cin.txt", "nofont", "-ctwo.txt"}, InText, NotFound("nofont"), 1},
        {"GlyphListAsSeparateArgumentIsAFont", {"-n", "/A/"}, "", NotFound("/A/"), 1},
        {"BinaryFirstFontNotRefused", {"-bout.pfb", "nofont.pfb"}, "", NotFound("nofont.pfb"), 1},
        {"BinaryRefusesFontAfterCopy",
         {"-b", "out.pfb", "-cin.txt", "nofont.pfb"},
         "",
         Refusal,
         1,
         {{"out.pfb", InText}}},
        {"CopyThenBinaryRefusesFont", {"-cin.txt", "-bout.pfb", "nofont.pfb"}, InText, Refusal, 1, {{"out.pfb", ""}}},
        {"BinaryStaysSetAfterTextOutput",
         {"-bout.pfb", "-oout.ps", "-cin.txt", "nofont.pfb"},
         "",
         Refusal,
         1,
         {{"out.ps", InText}, {"out.pfb", ""}}},

        // Unknown options stop the walk where they stand.
        {"UnknownStopsWalk",
         {"-cin.txt", "-q", "-ctwo.txt", "-olate.ps"},
         InText,
         Unknown("-q"),
         1,
         {{"late.ps", std::nullopt}}},

        // Long options: --help and --version end the run on standard output.
        {"Help", {"--help"}, Usage(DefaultPath), "", 0},
        {"HelpShowsSearchPath", {"-Ifonts", "--help"}, Usage("fonts"), "", 0},
        {"HelpEndsWalk", {"--help", "-cin.txt", "-q"}, Usage(DefaultPath), "", 0},
        {"HelpAfterCopy", {"-cin.txt", "--help"}, InText + Usage(DefaultPath), "", 0},
        {"HelpKeepsOutputFile",
         {"-o", "out.ps", "-cin.txt", "--help"},
         Usage(DefaultPath),
         "",
         0,
         {{"out.ps", InText}}},
        {"Version", {"--version"}, "glyphcut 1.4\n", "", 0},
        {"VersionToFullStdout", {"--version"}, "", CantWrite("-"), 1, {}, std::nullopt, true},
        {"HelpWithValue", {"--help=yes"}, "", Unknown("--help=yes"), 1},
        {"LongUnknown", {"-cin.txt", "--verbose", "-ctwo.txt"}, InText, Unknown("--verbose"), 1},
        {"LongNotAbbreviated", {"--vers"}, "", Unknown("--vers"), 1},
        {"LongUpperCase", {"--HELP"}, "", Unknown("--HELP"), 1},

        // "-" as an output file is standard output.
        {"OutputDashIsStdout", {"-o", "-", "-cin.txt"}, InText, Totals(1), 0, {{"-", std::nullopt}}},
        {"BinaryDashIsStdout", {"-b-", "-cin.txt"}, InText, Totals(1), 0, {{"-", std::nullopt}}},
        {"AppendDashIsStdout",
         {"-oout.ps", "-a", "-", "-cin.txt"},
         InText,
         Totals(1),
         0,
         {{"-", std::nullopt}, {"out.ps", ""}}},

        // Totals and the verbose total.
        {"VerboseTotal", {"-v", "-cin.txt"}, InText, Totals(1) + VerboseTotal, 0},
        {"VerboseGivenLastStillCounts", {"-cin.txt", "-Vx"}, InText, Totals(1) + VerboseTotal, 0},

        // Write failures: the name as given, "-" for standard output, status 1.
        {"FullStdout", {"-cin.txt"}, "", CantWrite("-"), 1, {}, std::nullopt, true},
        {"FullStdoutLargeCopyReportedOnce",
         {"-clong.txt", "-clong.txt", "-cin.txt"},
         "",
         CantWrite("-"),
         1,
         {},
         std::nullopt,
         true},
        {"FullOutputFile", {"-o", "/dev/full", "-cin.txt"}, "", CantWrite("/dev/full"), 1},
        {"FullAppendFile", {"-a/dev/full", "-cin.txt"}, "", CantWrite("/dev/full"), 1},
        {"FullBinaryFile", {"-B", "/dev/full", "-ctwo.txt"}, "", CantWrite("/dev/full"), 1},
        {"FullEarlierOutputFile",
         {"-o/dev/full", "-clong.txt", "-ctwo.txt", "-oout.ps", "-cin.txt"},
         "",
         CantWrite("/dev/full"),
         1},
        {"FullStdoutUnused", {"-o", "out.ps", "-cin.txt"}, "", Totals(1), 0, {{"out.ps", InText}}, std::nullopt, true},

        // A font without eexec, re-encoded whole, is copied line by line.
        {"FontWhole", {"font.ps"}, FontText, NoEexec + Totals(1), 0, {}, std::nullopt, false, Needs::WholeFont},
        {"FontFromStdin", {"-"}, FontText, NoEexec + Totals(1), 0, {}, FontText, false, Needs::WholeFont},
        {"FontsAndCopiesInOrder",
         {"-O", "out.ps", "font.ps", "-Ctwo.txt", "font.ps"},
         "",
         NoEexec + NoEexec + Totals(3),
         0,
         {{"out.ps", FontText + TwoText + FontText}},
         std::nullopt,
         false,
         Needs::WholeFont},
        {"BinaryRefusesSecondFont",
         {"-b", "out.pfb", "font.ps", "font.ps"},
         "",
         NoEexec + Refusal,
         1,
         {},
         std::nullopt,
         false,
         Needs::WholeFont},
        {"FontThenBinaryRefusesFont",
         {"font.ps", "-Bout.pfb", "font.ps"},
         FontText,
         NoEexec + Refusal,
         1,
         {{"out.pfb", ""}},
         std::nullopt,
         false,
         Needs::WholeFont},
        {"UnknownAfterFontsNoTotals",
         {"font.ps", "-cin.txt", "font.ps", "-\xE9"},
         FontText + InText + FontText,
         NoEexec + NoEexec + Unknown("-\xE9"),
         1,
         {},
         std::nullopt,
         false,
         Needs::WholeFont},
        {"FontToFullStdout", {"font.ps"}, "", NoEexec + CantWrite("-"), 1, {}, std::nullopt, true, Needs::WholeFont},
        // An empty -n still subsets; -x counts only as zero or nonzero, read
        // from its low 16 bits (zero: clear text, "mark %%" first).
        {"EmptyGlyphListSubsets",
         {"-n", "plain.ps"},
         PlainText,
         Strange + Totals(1),
         0,
         {},
         std::nullopt,
         false,
         Needs::Subset},
        {"EexecTwoLikeOne",
         {"-x2", "-N/A/", "plain.ps"},
         PlainText,
         "? Glyphcut: Not in font 'plain.ps': /A/\n" + Strange + Totals(1),
         0,
         {},
         std::nullopt,
         false,
         Needs::Subset},
        {"EexecLow16BitsZero",
         {"-X65536", "-n", "plain.ps"},
         "mark %%\n" + PlainText,
         Totals(1),
         0,
         {},
         std::nullopt,
         false,
         Needs::Subset},
        {"ListingToFullFile",
         {"-z/dev/full", "font.ps"},
         "",
         CantWrite("/dev/full"),
         1,
         {},
         std::nullopt,
         false,
         Needs::Listing},
        {"ListingToFullStdout", {"-z", "font.ps"}, "", CantWrite("-"), 1, {}, std::nullopt, true, Needs::Listing},
    };

    // Every letter outside the fourteen, in any form, is unknown.
    for (std::string arg : {"-1", "-?", "-\xE9", "-\xC3\xA9t\xE9", "--", "-d", "-D", "-qwerty", "-Y", "-!", "-\x01"}) {
        // Builds a test name from the characters after the dash, since GoogleTest allows only
        // letters, digits and underscores there. -qwerty gives Unknownqwerty, -? gives Unknownx63
        // and -- gives Unknownx45.
        std::string name = "Unknown";
        // ch is unsigned because isalnum must not be given negative character values; the bound of
        // 128 keeps bytes such as 0xE9 out in every locale, so that one turns into x233.
        for (unsigned char ch : arg.substr(1))
            name += std::isalnum(ch) && ch < 128 ? std::string(1, static_cast<char>(ch)) : "x" + std::to_string(ch);
        // The copy after the bad option is there to be left undone: standard output must stay
        // empty.
        c.push_back({name, {arg, "-cin.txt"}, "", Unknown(arg), 1});
    }
    // The six attached-or-next options given last with nothing attached.
    for (std::string letter : {"a", "b", "c", "m", "o", "u", "A", "B", "C", "M", "O", "U"}) {
        // -f is not among these letters, because without a name it reads the list from standard
        // input.
        std::string arg = "-" + letter;
        // The copy in front is complete before the option turns out to have no name, so its text
        // is expected next to the error. A capital letter adds Upper to the test name: -o gives
        // MissingNameAftero and -O gives MissingNameAfterOUpper.
        c.push_back({"MissingNameAfter" + letter + (std::isupper(letter[0]) ? "Upper" : ""),
                     {"-ctwo.txt", arg},
                     TwoText,
                     Missing(arg),
                     1});
    }
    // 10000 copies: the count is printed modulo 10000, yet something was done.
    CliCase many{"TenThousandCopies", {}, "", Totals(0), 0};
    // empty.lst has no content, so 10000 copies leave standard output empty, and 10000 modulo
    // 10000 gives the expected 0. Status 0 and the totals line instead of the usage screen show
    // that the walk does not take the printed 0 for a run without work.
    many.Args.assign(10000, "-cempty.lst");
    many.Setup = {{"empty.lst", ""}};
    c.push_back(many);
    return c;
}

// Cases are shown by name in test listings.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.Name; }

// GoogleTest makes a new object for every case, and the body creates its own directory, so cases
// do not see each other's files.
class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, Run) {
    const CliCase& t = GetParam();
    ScratchDir dir;
    for (const Fixture& f : Fixtures) testsupport::WriteWholeFile(dir.File(f.Name), *f.Content);
    // A Setup entry without content still makes a file, an empty one; in Files the same entry
    // would mean that there must be none.
    for (const FileCheck& f : t.Setup) testsupport::WriteWholeFile(dir.File(f.Name), f.Content.value_or(EmptyText));

    // Only what the case asks for is set; everything else keeps the runner's defaults. The working
    // directory lets the arguments use plain relative names, and the messages repeat them as
    // given.
    RunOptions options;
    options.WorkingDir = dir.Path();
    options.Stdin = t.Stdin;
    // /dev/full can be opened but fails each write for lack of space, which brings out the write
    // error without filling a disk.
    if (t.StdoutFull) options.StdoutPath = "/dev/full";
    RunResult r = RunGlyphcut(t.Args, options);

    // A run that did not end by a normal exit has no status worth comparing, so the test ends
    // here.
    ASSERT_TRUE(r.Exited()) << r.Describe();
    // Both sides go through the same Printable, here and below. The error text is compared before
    // the status and the output, and none of these checks stops the test, so one run shows all
    // that differs.
    EXPECT_EQ(Printable(r.Err), Printable(t.Err));
    EXPECT_EQ(r.Status, t.Status);
    EXPECT_EQ(Printable(r.Out), Printable(t.Out));
    // Three outcomes per file: it must be absent, it is absent but should exist, or its content is
    // compared. The second branch keeps ReadWholeFile away from a path that is not there.
    for (const FileCheck& f : t.Files) {
        std::string path = dir.File(f.Name);
        if (!f.Content) {
            EXPECT_FALSE(testsupport::PathExists(path)) << f.Name << " should not exist";
        } else if (!testsupport::PathExists(path)) {
            ADD_FAILURE() << f.Name << " was not created";
        } else {
            EXPECT_EQ(Printable(testsupport::ReadWholeFile(path)), Printable(*f.Content)) << "content of " << f.Name;
        }
    }
}

// The lambda takes the test's visible name from the case, so Name may hold only letters, digits
// and underscores and must not occur twice.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CliCase>& tp) { return tp.param.Name; });

// ---- option values read in the process itself --------------------------------

// The run state after a walk that processed nothing: the numbers of -e and -x
// (decimal, low 16 bits), the flags, the glyph list and the search path.
struct ValueCase {
    // Everything after Args is the expected state, and the defaults are what a run without
    // arguments leaves. A row therefore gives values only up to the last one its arguments change.
    std::vector<std::string> Args;
    int EncodingSharingValue = 0;
    // Starts at 1, so a bare -x is visible: it reads as 0 and switches the value off, while no -x
    // at all leaves 1.
    int EexecOutputValue = 1;
    int VerboseValue = 0;
    int TraceValue = 0;
    std::optional<std::string> GlyphListValue = std::nullopt;   // none: no glyph list in force
    std::string SearchPathValue = DefaultPath;
};

// Eight hand-written rows for flags, glyph lists, the search path and repeated options, then two
// rows for each number text, 42 in all.
std::vector<ValueCase> ValueCases() {
    std::vector<ValueCase> v = {
        {{}},
        {{"-vjunk", "-Tjunk"}, 0, 1, 1, 1},
        {{"-N"}, 0, 1, 0, 0, ""},
        {{"-n/A/B/", "-N/C/"}, 0, 1, 0, 0, "/C/"},
        {{"-i"}, 0, 1, 0, 0, std::nullopt, ""},
        {{"-IC:\\PS;;x"}, 0, 1, 0, 0, std::nullopt, "C:\\PS;;x"},
        {{"-e5", "-E-2"}, -2, 1},
        {{"-e"}, 0},
    };
    // The decimal reading of -x: blanks and tabs, a sign, digits up to the
    // first non-digit, no digits giving 0, and the low 16 bits of the value.
    const std::pair<const char*, int> numbers[] = {
        {"", 0},
        {"0", 0},
        {"2", 2},
        {" 7", 7},
        {"\t -3", -3},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"- 5", 0},
        {"+", 0},
        {"65536", 0},
        {"65537", 1},
        {"32768", -32768},
        {"-32769", 32767},
        {"4294967297", 1},
        {"99999999999", -6145},
        {"1000000000000000000000000000000", 0},
    };
    // Shows the reduction to 16 bits: 65537 leaves 1, 32768 has only the sign bit set and becomes
    // -32768, and -32769 wraps to 32767. 99999999999 is 1525878 times 65536 plus 59391, and 59391
    // minus 65536 is -6145. The number with thirty zeros is a multiple of 65536 and leaves 0.
    for (auto [text, value] : numbers) {
        // The text is attached to the letter, so a blank or tab at its start is part of the same
        // argument. The -x row keeps EncodingSharing at its default of 0 and the -E row keeps
        // EexecOutput at 1, which shows that neither option touches the other's number.
        v.push_back({{std::string("-x") + text}, 0, value});
        v.push_back({{std::string("-E") + text}, value, 1});
    }
    return v;
}

TEST(CommandLineValues, RunStateAfterWalk) {
    for (const ValueCase& t : ValueCases()) {
        // The first string takes the place of the program name, so the arguments proper begin at
        // the second.
        std::vector<std::string> store = {"glyphcut"};
        store.insert(store.end(), t.Args.begin(), t.Args.end());
        // The pointers lead into the strings of store. They are taken only after store is
        // complete, because a later insert could move the strings and leave them dangling.
        std::vector<char*> argv;
        for (std::string& s : store) argv.push_back(s.data());
        // argv ends with a null pointer as in main; argc comes from store and does not count it.
        argv.push_back(nullptr);

        // The walk runs in this process, so its usage screen has to be caught here. The capture
        // ends right after the call, before the first check.
        testing::internal::CaptureStderr();
        Options options;
        int status = GlyphcutRun(static_cast<int>(store.size()), argv.data(), options);
        std::string err = testing::internal::GetCapturedStderr();

        std::string shown;
        for (const std::string& a : t.Args) shown += " '" + Printable(a) + "'";
        SCOPED_TRACE("arguments:" + shown);
        // No row names a file to process, so each run must end with status 1 and the usage screen,
        // and the screen shows the search path once more.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, Usage(t.SearchPathValue));
        EXPECT_EQ(options.EncodingSharing, t.EncodingSharingValue);
        EXPECT_EQ(options.EexecOutput, t.EexecOutputValue);
        EXPECT_EQ(options.Verbose, t.VerboseValue);
        EXPECT_EQ(options.Trace, t.TraceValue);
        EXPECT_EQ(options.BinaryOutput, 0);
        // An empty list and no list are different states: -N sets GlyphListSet with an empty
        // GlyphList. The text is compared only when both sides have one, so a mismatch in the flag
        // is reported once and an empty optional is not read.
        EXPECT_EQ(options.GlyphListSet, t.GlyphListValue.has_value());
        if (t.GlyphListValue && options.GlyphListSet) {
            EXPECT_EQ(options.GlyphList, *t.GlyphListValue);
        }
        EXPECT_EQ(options.SearchPath, t.SearchPathValue);
    }
}

}   // namespace
