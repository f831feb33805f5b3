/*
 * Walks the arguments from left to right, acting on each as it is met, and turns the outcome into
 * an exit status. An option therefore affects the fonts named after it, not those before. Options
 * land in run.Opt and streams in run.FontInput and run.FontOutput, which the font steps read;
 * ProcessFontFile opens and checks an input, then ProcessOpenedFont does the work, and a caller
 * with a stream already open enters there. Checks in both directions keep a file from being input
 * and output of one run. Fatal errors are thrown and caught in GlyphcutRun, which abandons the
 * outputs and closes the inputs.
 */
#include "driver/CommandLine.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/FontList.h"
#include "driver/FontNameListing.h"
#include "driver/PdfRun.h"
#include "input/ByteSource.h"
#include "input/FontKind.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "subset/FontLoader.h"
#include "subset/Run.h"
#include "subset/WholeFont.h"

namespace {

// Clears the pointer as well, because RunInMemory closes run.FontInput once more after
// ProcessOpenedFont returns and must not meet a closed stream.
void CloseFontInput(Run& run) {
    run.Streams.CloseInStream(run.FontInput);
    run.FontInput = nullptr;
}

// The usage screen: on standard error when nothing was processed, on
// standard output for --help.
void PrintUsage(Run& run, FILE* to) {
    std::fprintf(to, "Glyphcut -- cuts Type 1 fonts down to the glyphs a document needs, by the Glyphcut developers\n");
    std::fprintf(to, "Shortly called %s, Version %s/%s, Revision Date %s\n", "Glyphcut", "1.4", "MS-DOS", "7-Jan-1995");
    std::fprintf(to, "Distributed under the MIT License; see LICENSE.\n");
    std::fprintf(to, "\n");
    std::fprintf(to, "Usage: Glyphcut [options] { -n... | <in-file> } \n");
    std::fprintf(to, " Options are:\n");
    std::fprintf(to, "    -v        - Verbose ...\n");
    std::fprintf(to, "    -o<file>  - Output file (Default is stdout)\n");
    std::fprintf(to, "    -a<file>  - Output file in append(text) mode\n");
    std::fprintf(to, "    -b<file>  - Output binary file (PFB)\n");
    std::fprintf(to, "    -c<file>  - Copying specified file to output as is\n");
    std::fprintf(to, "    -n/../../ - List of names of required characters ...\n");
    std::fprintf(to, "    <file>    - Process font from file...\n");
    std::fprintf(to, "    -         - Process font from stdin...\n");
    std::fprintf(to, "    -f<file>  - Process font list from file.\n");
    std::fprintf(to, "    -m<file>  - Font mapping file (used with -f)\n");
    std::fprintf(to, "    -I<path>  - Font search path (used with -f)\n");
    // Shows the path in force at this moment: after -Ifonts --help it prints 'fonts'.
    std::fprintf(to, "                Default='%s'\n", run.Opt.SearchPath.c_str());
    std::fprintf(to, "    -u<file>  - File for put list of undefined fonts (used with -f)\n");
    std::fprintf(to, "    -e#       - Encoding optimization flag...\n");
    std::fprintf(to, "    -x#       - output eexec using flag...\n");
    std::fprintf(to, "    -z        - read files and print it PS name...\n");
}

// "-" is standard output, as it is standard input for the inputs.
OutStream* OpenOutputOption(Run& run, const char* name, const char* mode, const char* failure) {
    if (std::strcmp(name, "-") == 0) {
        // Standard output may be redirected to a file the run has already read; writing there
        // would change that input.
        if (run.Streams.DescriptorIsRunInput(1)) run.Diag.Fatal("? Glyphcut: '%s' is the output file\n", name);
        return run.Streams.StdoutStream();
    }
    // Must come before the open, as opening for writing could already destroy the input that the
    // check is there to protect.
    RefuseInputAsOutput(run, name);
    OutStream* s = run.Streams.OpenOutStream(name, mode);
    // failure is itself the format string and must take the name as its one %s.
    if (s == nullptr) run.Diag.Fatal(failure, name);
    return s;
}

// The -z listing ends the run: every argument after it names a font file.
int RunFontNameListing(Run& run, const char* attached, int next, int argc, char** argv) {
    // Text directly after -z names the listing's file, opened to append. The next argument is not
    // taken for it, since that is already a font to list.
    if (*attached != '\0') {
        RefuseInputAsOutput(run, attached);
        run.FontOutput = run.Streams.OpenOutStream(attached, AppendMode);
        if (run.FontOutput == nullptr) run.Diag.Fatal("? Glyphcut: Can't write file '%s'\n", attached);
    } else {
        if (run.Streams.DescriptorIsRunInput(1)) run.Diag.Fatal("? Glyphcut: '%s' is the output file\n", "-");
        run.FontOutput = run.Streams.StdoutStream();
    }
    for (int i = next; i < argc; ++i) FontNameLine(run, argv[i], run.FontOutput);
    run.Streams.CloseAllOutStreams();
    return 0;
}

// ---- long options --------------------------------------------------------

// Ends the run with a text on standard output, after whatever the run
// wrote there, and exit status 0.
int EndWithText(Run& run, void (*print)(Run&, FILE*)) {
    WriteReport(run);
    // The print functions write through stdio and not through the run's stream, so what that
    // stream still buffers has to go out first to keep the order.
    DrainOutStream(run.Streams.StdoutStream());
    print(run, stdout);
    run.Streams.CloseAllOutStreams();
    return 0;
}

void PrintVersion(Run&, FILE* to) { std::fprintf(to, "glyphcut %s\n", GLYPHCUT_VERSION_TEXT); }

// A long option: "--name" or "--name=value". Act gets the value (null when
// none was given) and returns -1 for the walk to go on, or the exit status
// that ends the run.
struct LongOption {
    const char* Name;
    bool TakesValue;
    int (*Act)(Run& run, const char* value);
};

const LongOption LongOptions[] = {
    {"help", false, [](Run& run, const char*) { return EndWithText(run, PrintUsage); }},
    {"version", false, [](Run& run, const char*) { return EndWithText(run, PrintVersion); }},
    {"renumber-subrs", false,
     [](Run& run, const char*) {
         run.Opt.RenumberSubrs = true;
         return -1;
     }},
};

int RunLongOption(Run& run, const char* arg) {
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    // The PDF options are tried first and would shadow a table entry of the same name. The name is
    // passed with its length because it is not terminated at the '='.
    if (TakePdfLongOption(run, std::string_view(name, length), equals != nullptr ? equals + 1 : nullptr, arg)) return -1;
    for (const LongOption& option : LongOptions) {
        // Length and characters must both match, so --ver is no short form of --version.
        if (std::strlen(option.Name) != length || std::strncmp(option.Name, name, length) != 0) continue;
        // --help=1 matches help by its first 4 characters, carries a value the option does not
        // take, and falls out to the fatal message.
        if (equals != nullptr && !option.TakesValue) break;
        return option.Act(run, equals != nullptr ? equals + 1 : nullptr);
    }
    run.Diag.Fatal("? Glyphcut: Unknown option '%s'\n", arg);
}

int Walk(Run& run, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone - is no option but a font on standard input.
        if (arg[0] != '-' || arg[1] == '\0') {
            ProcessFontFile(run, arg);
            continue;
        }
        if (arg[1] == '-') {
            int status = RunLongOption(run, arg);
            if (status >= 0) return status;
            continue;
        }
        unsigned char letter = static_cast<unsigned char>(arg[1]);
        if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
        const char* attached = arg + 2;
        // Attached text, else the next argument whatever it looks like.
        auto fileValue = [&]() -> const char* {
            if (*attached != '\0') return attached;
            // Moving i consumes the argument, so the loop does not process it again as a font: for
            // -o out.pfa, i ends on out.pfa.
            if (i + 1 < argc) return argv[++i];
            run.Diag.Fatal("? Glyphcut: Missing file name after '%s'\n", arg);
        };
        switch (letter) {
            case 'V':
                run.Opt.Verbose = 1;
                break;
            case 'T':
                run.Opt.Trace = 1;
                break;
            case 'O':
                run.FontOutput = OpenOutputOption(run, fileValue(), WriteMode, "? Can't create file: '%s'\n");
                break;
            case 'A':
                run.FontOutput = OpenOutputOption(run, fileValue(), AppendMode, "? Can't open for append file: '%s'\n");
                break;
            case 'B':
                run.FontOutput = OpenOutputOption(run, fileValue(), WriteBinaryMode, "? Can't create file: '%s'\n");
                run.Opt.BinaryOutput = 1;
                break;
            case 'C':
                CopyToOutput(run, fileValue());
                break;
            case 'N':
                // Takes attached text only. A bare -n stores an empty list that still counts as
                // set, which chooses SubsetFont over ReencodeWholeFont in ProcessOpenedFont.
                run.Opt.GlyphList = attached;
                run.Opt.GlyphListSet = true;
                break;
            case 'F': {
                // Unlike with fileValue, a missing name is no error here: a final -f reads the
                // list from standard input.
                const char* name = *attached != '\0' ? attached : (i + 1 < argc ? argv[++i] : "-");
                RunFontList(run, name);
                break;
            }
            case 'M':
                LoadFontMap(run, fileValue());
                break;
            case 'I':
                run.Opt.SearchPath = attached;
                break;
            case 'U':
                run.Opt.UndefinedFontListName = fileValue();
                run.Opt.UndefinedFontListNamed = true;
                break;
            case 'E':
                run.Opt.EncodingSharing = ReadDecimal16(attached);
                break;
            case 'X':
                run.Opt.EexecOutput = ReadDecimal16(attached);
                break;
            case 'Z':
                // This case returns past the WriteReport below the loop, so the report is written
                // here.
                WriteReport(run);
                return RunFontNameListing(run, attached, i + 1, argc, argv);
            default:
                run.Diag.Fatal("? Glyphcut: Unknown option '%s'\n", arg);
        }
    }
    // A run whose only fonts were refused (not Type 1 fonts) has done
    // something: it ends with the totals and its failure status.
    WriteReport(run);
    if (run.ProcessedCount == 0 && run.RunStatus == 0) {
        PrintUsage(run, stderr);
        // No font, copy or list was handled, so the opened outputs hold no result and are
        // abandoned rather than closed as finished.
        run.Streams.AbandonOutStreams();
        return 1;
    }
    run.Streams.CloseAllOutStreams();
    // RunFontList adds 10000 for each list it runs, and the remainder drops that again: one list
    // with 3 fonts gives 10003 and prints 3.
    run.Diag.Message("Totaly %d files are processed.\n", static_cast<int>(run.ProcessedCount % 10000));
    if (run.Opt.Verbose)
        run.Diag.Message("Totally %d unused bytes in Subr arrays\n", static_cast<int>(run.UnusedSubrBytes));
    return run.RunStatus;
}

}   // namespace

void RefuseInputAsOutput(Run& run, const char* name) {
    if (run.Streams.PathIsRunInput(name)) run.Diag.Fatal("? Glyphcut: '%s' is the output file\n", name);
}

void RefuseOutputAsInput(Run& run, InStream* in, const char* name) {
    // NoteRunInput stands first so that || cannot skip it: the input must be recorded for the
    // later output checks even when the second test finds a clash.
    bool clash = run.Streams.NoteRunInput(in) || IsSameFile(in, run.FontOutput);
    // The -u file is opened only when a font is missing: a file the run
    // reads must not be that file either.
    if (!clash && run.Opt.UndefinedFontListNamed && run.UndefinedFontList == nullptr) {
        clash = InStreamIsPath(in, run.Opt.UndefinedFontListName.c_str());
    }
    if (clash) run.Diag.Fatal("? Glyphcut: '%s' is the output file\n", name);
}

bool IsType1Input(Run& run, InStream* in, const char* name) {
    // Only judges the stream. A refused one stays open, and ProcessOpenedFont and RunFontList
    // close it themselves.
    FontKind kind = PeekFontKind(in);
    if (kind == FontKind::Type1) return true;
    run.Diag.Message("? Glyphcut: '%s' is not a Type 1 font (%s)\n", name, FontKindName(kind));
    run.RunStatus = 1;
    return false;
}

void CopyToOutput(Run& run, const char* name) {
    InStream* in = std::strcmp(name, "-") == 0 ? run.Streams.StdinStream() : run.Streams.OpenInStream(name, false);
    if (in == nullptr) run.Diag.Fatal("? Can't found file: '%s'\n", name);
    RefuseOutputAsInput(run, in, name);
    // The file's bytes go out exactly as they are: no line-end conversion, no
    // end at 0x1A, and no encoding of any kind.
    bool textMode = in->TextMode;
    in->TextMode = false;
    while (in->Pos < in->Len || RefillInStream(in)) {
        // Writes what is buffered before asking for more, and marks it read by moving Pos to Len,
        // so the next pass has to refill.
        OutWrite(run.FontOutput, in->Buffer.data() + in->Pos, in->Len - in->Pos);
        in->Pos = in->Len;
    }
    // Put back because standard input is the run's own stream and can be asked for again by
    // another option.
    in->TextMode = textMode;
    run.Streams.CloseInStream(in);
    ++run.ProcessedCount;
    CheckOutStream(run.FontOutput, run.Diag);
}

void ProcessFontFile(Run& run, const char* name) {
    // ProcessedCount also holds copies and the 10000 of a font list, so a binary output takes a
    // font only as the run's first item.
    if (run.Opt.BinaryOutput && run.ProcessedCount != 0)
        run.Diag.Fatal("Processing several fonts into one PFB not available.\n");
    RefuseSecondFontFile(run);
    if (std::strcmp(name, "-") == 0) {
        run.FontInput = run.Streams.StdinStream();
    } else {
        run.FontInput = run.Streams.OpenInStream(name, false);
        if (run.FontInput == nullptr) {
            run.Diag.Fatal("? Can't found file: '%s'\n", name);
        }
    }
    RefuseOutputAsInput(run, run.FontInput, name);
    ProcessOpenedFont(run, name);
}

void ProcessOpenedFont(Run& run, const char* name) {
    run.FontInputName = name;
    // A file that is no Type 1 font is named for what it is; nothing of it
    // is written, it is not counted, and the run goes on.
    if (!IsType1Input(run, run.FontInput, name)) {
        CloseFontInput(run);
        return;
    }
    run.FontInput = ReopenFontFile(run.FontInput, name);
    // True means the font has been fully handled, and neither path below may run on the used
    // input.
    if (ProcessFontWithPdfOptions(run, run.Opt.GlyphListSet, run.Opt.GlyphList.c_str())) {
        // done the way the FontFile, identity and report options say
    } else if (run.Opt.GlyphListSet) {
        SubsetFont(run, run.Opt.GlyphList.c_str());
    } else {
        ReencodeWholeFont(run);
    }
    CloseFontInput(run);
    ++run.ProcessedCount;
    CheckOutStream(run.FontOutput, run.Diag);
}

int GlyphcutRun(int argc, char** argv) {
    Options options;
    return GlyphcutRun(argc, argv, options);
}

int GlyphcutRun(int argc, char** argv, Options& options) {
    Run run(options);
    run.FontOutput = run.Streams.StdoutStream();
    int status;
    try {
        status = Walk(run, argc, argv);
    } catch (const FatalError& e) {
        WriteReportAfterFailure(run);
        run.Streams.AbandonOutStreams();
        status = e.Status;
    } catch (const std::bad_alloc&) {
        // Memory taken by the standard containers (line buffers, indexes)
        // ran out: end the run as a failed allocation does.
        run.Diag.Message("? Glyphcut: Not enought memory\n");
        WriteReportAfterFailure(run);
        run.Streams.AbandonOutStreams();
        status = 1;
    }
    // Reached on success and after both catches, since a fatal error can leave inputs open.
    run.Streams.CloseAllInStreams();
    return status;
}
