// The options of a run and the state of one run: its streams, its counters,
// its messages and what carries from one font of the run to the next. The
// command line makes one Options and one Run for its walk over the
// arguments; each library call makes its own.
#pragma once

#include <cstdint>
#include <string>

#include "io/Diagnostics.h"
#include "io/FolderNames.h"
#include "io/Stream.h"
#include "memory/Memory.h"
#include "subset/CharStringWalker.h"
#include "subset/EncodingSharing.h"
#include "subset/FontLoader.h"
#include "subset/FontMapIndex.h"
#include "subset/PdfOptions.h"

constexpr const char* DefaultSearchPath = ".;C:\\PSFONTS;C:\\GS;C:\\GS\\FONTS";

// What the caller asks of a run. The command line sets the fields as its
// walk meets the options, so a later font of the run may see other values.
struct Options {
    int16_t Verbose = 0;
    int16_t Trace = 0;
    int16_t EncodingSharing = 0;
    int16_t EexecOutput = 1;
    int16_t BinaryOutput = 0;

    bool GlyphListSet = false;   // a glyph list is in force
    std::string GlyphList;

    std::string SearchPath = DefaultSearchPath;
    std::string UndefinedFontListName;
    bool UndefinedFontListNamed = false;

    // --renumber-subrs: the kept Subrs entries numbered without gaps, every
    // reference to them rewritten, and the Encoding entries of glyphs that
    // are not kept left out.
    bool RenumberSubrs = false;

    // --pdf, --subset-tag, --drop-uniqueid, --report, --text, --unicodes,
    // --codes, --list-glyphs.
    PdfOptions Pdf;
};

struct FontMapEntry {
    FontMapEntry* Next;
    char* FontName;
    char* FileName;
};

class Run {
  public:
    explicit Run(Options& options);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Options& Opt;
    Diagnostics Diag;     // standard error unless a sink is set
    RunStreams Streams;   // declared after Diag, which it reports to
    Arena RunArena;       // every allocation of the run

    InStream* FontInput = nullptr;
    std::string FontInputName;   // the name the current font was opened by
    OutStream* FontOutput = nullptr;

    OutStream* UndefinedFontList = nullptr;   // opened on first need
    FontMapEntry* FontMap = nullptr;          // the newest entry first
    FontMapIndex FontMapByName;               // every lookup of the map goes through it
    FolderNames Folders;                      // folders read for file names that ignore case

    long ProcessedCount = 0;
    // 0 while every font of the run went well; 1 once one did not (a font
    // cut short, an input that is not a Type 1 font, a subset over its size
    // bound). The run goes on with its next font and exits with this status.
    int RunStatus = 0;
    long UnusedSubrBytes = 0;

    EncodingShare Encodings;   // the vectors written once and shared by name
    // A font that never spells a marker token writes the spelling of the
    // font before it in the run.
    MarkerTokens RunMarkerTokens;
    // What callothersubr left for pop: a pop in a later font takes what an
    // earlier one left.
    OtherSubrResults RunOtherSubrResults;

    // --report: the records of the fonts processed and where they go.
    ReportOutput Report;
};
