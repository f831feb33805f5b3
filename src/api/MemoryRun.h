// One run of the tool on a font in memory, written to memory: what
// `glyphcut [-x0] [-n<list>] {-o|-b} OUT FONT` does for one font.
#pragma once

#include <cstddef>
#include <string>

#include "subset/PdfOptions.h"

struct MemoryRunRequest {
    const unsigned char* Font = nullptr;
    size_t FontLength = 0;
    const char* GlyphList = nullptr;   // the text of -n; null: the whole font
    bool Binary = false;               // -b
    bool Clear = false;                // -x0
    bool Verbose = false;              // -v
    bool RenumberSubrs = false;        // --renumber-subrs
    const char* Name = "";             // the font's file name in messages
    const PdfOptions* Pdf = nullptr;   // --pdf, --subset-tag, ...; null: none
    bool Report = false;               // --report: the document into the result
};

struct MemoryRunResult {
    int Status = 1;        // the command line's exit status
    char* Out = nullptr;   // malloc'd; null when nothing was written
    size_t OutLength = 0;
    std::string Messages;   // standard error without the "Totaly" line
    std::string Report;     // the --report document, when asked for
};

// Each call is a run of its own (its own Options and Run), sharing nothing
// with another: calls from several threads run in parallel. Reads no file
// and no standard stream. Never throws but std::bad_alloc out of the
// result's strings.
MemoryRunResult RunInMemory(const MemoryRunRequest& request);
