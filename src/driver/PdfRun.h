// The run's share of the FontFile, subset identity, report and text
// options: their values, the report's records and its output, the long
// options that set them, and the font processing they choose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/Stream.h"
#include "subset/PdfOptions.h"

struct PdfRun {
    PdfOptions Options;
    ReportLog Log;
    OutStream* ReportOut = nullptr;           // the last --report output; null: none
    std::vector<OutStream*> EarlierReports;   // a --report given again: each gets the whole document
    bool ReportWritten = false;

    // Whether any of the options is set: without them a font goes the usual
    // way, byte for byte as before.
    bool Active() const;
};

// Takes the long option --name[=value] (value null when no "=" was given;
// arg the whole argument, for messages) when it is one of this group:
// --pdf, --pdf-trailer=none, --subset-tag[=TAG], --drop-uniqueid,
// --report=FILE|-, --text=STRING, --unicodes=LIST, --codes=LIST,
// --list-glyphs. False for any other name. A bad value ends the run with
// its message.
bool TakePdfLongOption(std::string_view name, const char* value, const char* arg, PdfRun& run);

// Before a font argument or a font list: under --pdf one font per output,
// as under -b.
void RefuseSecondFontFile(const PdfRun* run);

// Processes the font open as FontInput (named FontInputName) the way the
// options say, and true; false, doing nothing, when run is null or none of
// the options is set.
bool ProcessFontWithPdfRun(PdfRun* run, bool glyphListSet, const char* glyphList);

// Writes the report document to its output, once (also after a fatal
// error, with the fonts processed so far).
void WriteReport(PdfRun* run);
