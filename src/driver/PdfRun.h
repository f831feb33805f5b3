// The long options of the FontFile form, subset identity, report and glyphs
// chosen by text (their values go to the run's Options::Pdf, the report to
// Run::Report), and the font processing they choose.
#pragma once

#include <string_view>

class Run;
struct PdfOptions;

// Whether any of the options is set: without them a font goes the usual
// way, byte for byte as before.
bool PdfOptionsActive(const PdfOptions& options);

// Takes the long option --name[=value] (value null when no "=" was given;
// arg the whole argument, for messages) when it is one of this group:
// --pdf, --pdf-trailer=none, --subset-tag[=TAG], --drop-uniqueid,
// --report=FILE|-, --text=STRING, --unicodes=LIST, --codes=LIST,
// --list-glyphs. False for any other name. A bad value ends the run with
// its message.
bool TakePdfLongOption(Run& run, std::string_view name, const char* value, const char* arg);

// Before a font argument: under --pdf one font per output, as under -b.
void RefuseSecondFontFile(Run& run);

// Processes the font open as the run's FontInput the way the options say,
// and true; false, doing nothing, when none of them is set.
bool ProcessFontWithPdfOptions(Run& run, bool glyphListSet, const char* glyphList);

// Writes the report document to its outputs, once (also after a fatal
// error, with the fonts processed so far).
void WriteReport(Run& run);
// The same after a fatal error: a failure of the report's own output is
// not reported again.
void WriteReportAfterFailure(Run& run);
