#include "driver/CommandLine.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/FontList.h"
#include "driver/FontNameListing.h"
#include "driver/RunState.h"
#include "input/ByteSource.h"
#include "input/FontKind.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "memory/Memory.h"
#include "subset/CharStringWalker.h"
#include "subset/EncodingSharing.h"
#include "subset/FontLoader.h"
#include "subset/WholeFont.h"

void ResetEverything() {
    ResetMemory();
    ResetStdinStream();
    ForgetRunFiles();
    ResetRunState();
    ResetMarkerTokens();
    ResetWalker();
    ResetEncodingSharing();
}

namespace {

void CloseFontInput() {
    CloseInStream(FontInput);
    FontInput = StdinStream();
}

// The usage screen: on standard error when nothing was processed, on
// standard output for --help.
void PrintUsage(FILE* to) {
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
    std::fprintf(to, "                Default='%s'\n", SearchPath.c_str());
    std::fprintf(to, "    -u<file>  - File for put list of undefined fonts (used with -f)\n");
    std::fprintf(to, "    -e#       - Encoding optimization flag...\n");
    std::fprintf(to, "    -x#       - output eexec using flag...\n");
    std::fprintf(to, "    -z        - read files and print it PS name...\n");
}

// "-" is standard output, as it is standard input for the inputs.
OutStream* OpenOutputOption(const char* name, const char* mode, const char* failure) {
    if (std::strcmp(name, "-") == 0) {
        if (DescriptorIsRunInput(1)) Fatal("? Glyphcut: '%s' is the output file\n", name);
        return StdoutStream();
    }
    RefuseInputAsOutput(name);
    OutStream* s = OpenOutStream(name, mode);
    if (s == nullptr) Fatal(failure, name);
    return s;
}

// The -z listing ends the run: every argument after it names a font file.
int RunFontNameListing(const char* attached, int next, int argc, char** argv) {
    if (*attached != '\0') {
        RefuseInputAsOutput(attached);
        FontOutput = OpenOutStream(attached, "a");
        if (FontOutput == nullptr) Fatal("? Glyphcut: Can't write file '%s'\n", attached);
    } else {
        if (DescriptorIsRunInput(1)) Fatal("? Glyphcut: '%s' is the output file\n", "-");
        FontOutput = StdoutStream();
    }
    for (int i = next; i < argc; ++i) FontNameLine(argv[i], FontOutput);
    CloseAllOutStreams();
    return 0;
}

// ---- long options --------------------------------------------------------

// Ends the run with a text on standard output, after whatever the run
// wrote there, and exit status 0.
int EndWithText(void (*print)(FILE*)) {
    DrainOutStream(StdoutStream());
    print(stdout);
    CloseAllOutStreams();
    return 0;
}

void PrintVersion(FILE* to) { std::fprintf(to, "glyphcut %s\n", GLYPHCUT_VERSION_TEXT); }

// A long option: "--name" or "--name=value". Act gets the value (null when
// none was given) and the options it may set for the fonts that follow; it
// returns -1 for the walk to go on, or the exit status that ends the run.
struct LongOption {
    const char* Name;
    bool TakesValue;
    int (*Act)(const char* value, SubsetOptions& options);
};

const LongOption LongOptions[] = {
    {"help", false, [](const char*, SubsetOptions&) { return EndWithText(PrintUsage); }},
    {"version", false, [](const char*, SubsetOptions&) { return EndWithText(PrintVersion); }},
    {"renumber-subrs", false,
     [](const char*, SubsetOptions& options) {
         options.RenumberSubrs = true;
         return -1;
     }},
};

int RunLongOption(const char* arg, SubsetOptions& options) {
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (const LongOption& option : LongOptions) {
        if (std::strlen(option.Name) != length || std::strncmp(option.Name, name, length) != 0) continue;
        if (equals != nullptr && !option.TakesValue) break;
        return option.Act(equals != nullptr ? equals + 1 : nullptr, options);
    }
    Fatal("? Glyphcut: Unknown option '%s'\n", arg);
}

int Walk(int argc, char** argv) {
    SubsetOptions subsetOptions;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            ProcessFontFile(arg, subsetOptions);
            continue;
        }
        if (arg[1] == '-') {
            int status = RunLongOption(arg, subsetOptions);
            if (status >= 0) return status;
            continue;
        }
        unsigned char letter = static_cast<unsigned char>(arg[1]);
        if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
        const char* attached = arg + 2;
        // Attached text, else the next argument whatever it looks like.
        auto fileValue = [&]() -> const char* {
            if (*attached != '\0') return attached;
            if (i + 1 < argc) return argv[++i];
            Fatal("? Glyphcut: Missing file name after '%s'\n", arg);
        };
        switch (letter) {
            case 'V':
                Verbose = 1;
                break;
            case 'T':
                Trace = 1;
                break;
            case 'O':
                FontOutput = OpenOutputOption(fileValue(), "w", "? Can't create file: '%s'\n");
                break;
            case 'A':
                FontOutput = OpenOutputOption(fileValue(), "a", "? Can't open for append file: '%s'\n");
                break;
            case 'B':
                FontOutput = OpenOutputOption(fileValue(), "wb", "? Can't create file: '%s'\n");
                BinaryOutput = 1;
                break;
            case 'C':
                CopyToOutput(fileValue());
                break;
            case 'N':
                GlyphList = attached;
                GlyphListSet = true;
                break;
            case 'F': {
                const char* name = *attached != '\0' ? attached : (i + 1 < argc ? argv[++i] : "-");
                RunFontList(name, subsetOptions);
                break;
            }
            case 'M':
                LoadFontMap(fileValue());
                break;
            case 'I':
                SearchPath = attached;
                break;
            case 'U':
                UndefinedFontListName = fileValue();
                UndefinedFontListNamed = true;
                break;
            case 'E':
                EncodingSharing = ReadDecimal16(attached);
                break;
            case 'X':
                EexecOutput = ReadDecimal16(attached);
                break;
            case 'Z':
                return RunFontNameListing(attached, i + 1, argc, argv);
            default:
                Fatal("? Glyphcut: Unknown option '%s'\n", arg);
        }
    }
    // A run whose only fonts were refused (not Type 1 fonts) has done
    // something: it ends with the totals and its failure status.
    if (ProcessedCount == 0 && RunStatus == 0) {
        PrintUsage(stderr);
        AbandonOutStreams();
        return 1;
    }
    CloseAllOutStreams();
    Message("Totaly %d files are processed.\n", static_cast<int>(ProcessedCount % 10000));
    if (Verbose) Message("Totally %d unused bytes in Subr arrays\n", static_cast<int>(UnusedSubrBytes));
    return RunStatus;
}

}   // namespace

void RefuseInputAsOutput(const char* name) {
    if (PathIsRunInput(name)) Fatal("? Glyphcut: '%s' is the output file\n", name);
}

void RefuseOutputAsInput(InStream* in, const char* name) {
    bool clash = NoteRunInput(in) || IsSameFile(in, FontOutput);
    // The -u file is opened only when a font is missing: a file the run
    // reads must not be that file either.
    if (!clash && UndefinedFontListNamed && UndefinedFontList == nullptr) {
        clash = InStreamIsPath(in, UndefinedFontListName.c_str());
    }
    if (clash) Fatal("? Glyphcut: '%s' is the output file\n", name);
}

bool IsType1Input(InStream* in, const char* name) {
    FontKind kind = PeekFontKind(in);
    if (kind == FontKind::Type1) return true;
    Message("? Glyphcut: '%s' is not a Type 1 font (%s)\n", name, FontKindName(kind));
    RunStatus = 1;
    return false;
}

void CopyToOutput(const char* name) {
    InStream* in = std::strcmp(name, "-") == 0 ? StdinStream() : OpenInStream(name, false);
    if (in == nullptr) Fatal("? Can't found file: '%s'\n", name);
    RefuseOutputAsInput(in, name);
    // The file's bytes go out exactly as they are: no line-end conversion, no
    // end at 0x1A, and no encoding of any kind.
    bool textMode = in->TextMode;
    in->TextMode = false;
    while (in->Pos < in->Len || RefillInStream(in)) {
        OutWrite(FontOutput, in->Buffer.data() + in->Pos, in->Len - in->Pos);
        in->Pos = in->Len;
    }
    in->TextMode = textMode;
    CloseInStream(in);
    ++ProcessedCount;
    CheckOutStream(FontOutput);
}

void ProcessFontFile(const char* name, const SubsetOptions& options) {
    if (BinaryOutput && ProcessedCount != 0) Fatal("Processing several fonts into one PFB not available.\n");
    if (std::strcmp(name, "-") == 0) {
        FontInput = StdinStream();
    } else {
        FontInput = OpenInStream(name, false);
        if (FontInput == nullptr) {
            FontInput = StdinStream();
            Fatal("? Can't found file: '%s'\n", name);
        }
    }
    RefuseOutputAsInput(FontInput, name);
    ProcessOpenedFont(name, options);
}

void ProcessOpenedFont(const char* name, const SubsetOptions& options) {
    FontInputName = name;
    // A file that is no Type 1 font is named for what it is; nothing of it
    // is written, it is not counted, and the run goes on.
    if (!IsType1Input(FontInput, name)) {
        CloseFontInput();
        return;
    }
    FontInput = ReopenFontFile(FontInput, name);
    if (GlyphListSet) {
        SubsetFont(GlyphList.c_str(), options);
    } else {
        ReencodeWholeFont();
    }
    CloseFontInput();
    ++ProcessedCount;
    CheckOutStream(FontOutput);
}

int GlyphcutRun(int argc, char** argv) {
    ResetEverything();
    int status;
    try {
        status = Walk(argc, argv);
    } catch (const FatalError& e) {
        AbandonOutStreams();
        status = e.Status;
    } catch (const std::bad_alloc&) {
        // Memory taken by the standard containers (line buffers, indexes)
        // ran out: end the run as a failed allocation does.
        Message("? Glyphcut: Not enought memory\n");
        AbandonOutStreams();
        status = 1;
    }
    CloseAllInStreams();
    FontInput = StdinStream();
    ResetMemory();
    return status;
}
