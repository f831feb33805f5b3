#include "driver/CommandLine.h"

#include <cctype>
#include <cstring>
#include <new>

#include "driver/Diagnostics.h"
#include "driver/FontList.h"
#include "driver/FontNameListing.h"
#include "driver/Numbers.h"
#include "driver/RunState.h"
#include "input/ByteSource.h"
#include "input/LineReader.h"
#include "memory/Memory.h"
#include "output/Encoder.h"
#include "output/WholeFont.h"
#include "subset/CharStringWalker.h"
#include "subset/EncodingSharing.h"
#include "subset/FontLoader.h"

void ResetEverything() {
    ResetMemory();
    ResetStdinStream();
    ResetRunState();
    ResetByteSource();
    ResetFontInput();
    ResetEncoder();
    ResetMarkerTokens();
    ResetWalker();
    ResetEncodingSharing();
}

namespace {

void CloseFontInput() {
    CloseInStream(FontInput);
    FontInput = StdinStream();
}

void PrintUsage() {
    Message("Glyphcut -- cuts Type 1 fonts down to the glyphs a document needs, by the Glyphcut developers\n");
    Message("Shortly called %s, Version %s/%s, Revision Date %s\n", "Glyphcut", "1.4", "MS-DOS", "7-Jan-1995");
    Message("Distributed under the MIT License; see LICENSE.\n");
    Message("\n");
    Message("Usage: Glyphcut [options] { -n... | <in-file> } \n");
    Message(" Options are:\n");
    Message("    -v        - Verbose ...\n");
    Message("    -o<file>  - Output file (Default is stdout)\n");
    Message("    -a<file>  - Output file in append(text) mode\n");
    Message("    -b<file>  - Output binary file (PFB)\n");
    Message("    -c<file>  - Copying specified file to output as is\n");
    Message("    -n/../../ - List of names of required characters ...\n");
    Message("    <file>    - Process font from file...\n");
    Message("    -         - Process font from stdin...\n");
    Message("    -f<file>  - Process font list from file.\n");
    Message("    -m<file>  - Font mapping file (used with -f)\n");
    Message("    -I<path>  - Font search path (used with -f)\n");
    Message("                Default='%s'\n", SearchPath.c_str());
    Message("    -u<file>  - File for put list of undefined fonts (used with -f)\n");
    Message("    -e#       - Encoding optimization flag...\n");
    Message("    -x#       - output eexec using flag...\n");
    Message("    -z        - read files and print it PS name...\n");
}

OutStream* OpenOutputOption(const char* name, const char* mode, const char* failure) {
    OutStream* s = OpenOutStream(name, mode);
    if (s == nullptr) Fatal(failure, name);
    return s;
}

// The -z listing ends the run: every argument after it names a font file.
int RunFontNameListing(const char* attached, int next, int argc, char** argv) {
    if (*attached != '\0') {
        FontOutput = OpenOutStream(attached, "a");
        if (FontOutput == nullptr) Fatal("? Glyphcut: Can't write file '%s'\n", attached);
    } else {
        FontOutput = StdoutStream();
    }
    for (int i = next; i < argc; ++i) FontNameLine(argv[i], FontOutput);
    CloseAllOutStreams();
    return 0;
}

int Walk(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            ProcessFontFile(arg);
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
            RunFontList(name);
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
    if (ProcessedCount == 0) {
        PrintUsage();
        AbandonOutStreams();
        return 1;
    }
    CloseAllOutStreams();
    Message("Totaly %d files are processed.\n", static_cast<int>(ProcessedCount % 10000));
    if (Verbose) Message("Totally %d unused bytes in Subr arrays\n", static_cast<int>(UnusedSubrBytes));
    return RunStatus;
}

}  // namespace

void CopyToOutput(const char* name) {
    InStream* in = std::strcmp(name, "-") == 0 ? StdinStream() : OpenInStream(name, false);
    if (in == nullptr) Fatal("? Can't found file: '%s'\n", name);
    if (IsSameFile(in, FontOutput)) Fatal("? Glyphcut: '%s' is the output file\n", name);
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

void ProcessFontFile(const char* name) {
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
    if (IsSameFile(FontInput, FontOutput)) Fatal("? Glyphcut: '%s' is the output file\n", name);
    FontInputName = name;
    FontInput = ReopenFontFile(FontInput, name);
    if (GlyphListSet) {
        SubsetFont(GlyphList.c_str());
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
        BuildStandardEncodingIndex();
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
