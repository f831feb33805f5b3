// Helpers of the library tests: one call of the C API and the command-line
// run it stands for, with the results side by side.
#pragma once

#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "glyphcut/glyphcut.h"

namespace apitest {

struct Outcome {
    int status = -1;
    std::string font;       // the output bytes
    std::string messages;   // without the "Totaly" line
    bool outNull = false;   // the API left *out NULL
    bool messagesNull = false;
};

inline const char* FormName(int form) {
    switch (form) {
        case GLYPHCUT_PFA:
            return "pfa";
        case GLYPHCUT_PFB:
            return "pfb";
        case GLYPHCUT_CLEAR:
            return "clear";
    }
    return "?";
}

// glyphcut_subset_ex on the bytes; name null: glyphcut_subset.
Outcome CallApi(const std::string& font, const char* list, int form, const char* name = nullptr, int flags = 0);

// The command line on the same bytes written to a file: [-v]
// [--renumber-subrs] [-x0] [-n<list>] {-o|-b} OUT FONT. Its messages lose
// the "Totaly" line, and the font's path in them becomes `name`
// (GLYPHCUT_DEFAULT_NAME unless given).
Outcome RunCommandLine(const std::string& font, const char* list, int form, bool verbose = false,
                       const char* name = GLYPHCUT_DEFAULT_NAME, bool renumberSubrs = false);

// Adds a failure naming label where the two differ.
void ExpectSame(const Outcome& api, const Outcome& cli, const std::string& label);

}   // namespace apitest
