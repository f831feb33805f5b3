// Font lists (-f), font maps (-m) and the search path.
#pragma once

#include <string>

#include "io/Stream.h"

class Run;

void RunFontList(Run& run, const char* name);
void LoadFontMap(Run& run, const char* name);

// Host form of a trial path: "\" becomes "/", a leading drive letter of the
// entry is dropped, and the entry and the file name are joined by "/".
std::string JoinTrialPath(const std::string& entry, const std::string& fileName);
// Opens a trial path for binary reading; when it does not exist as written,
// a file of its folder whose name equals the last component regardless of
// ASCII case is opened instead.
InStream* OpenTrialPath(Run& run, const std::string& path);
// The trial path that opened, as shown, and as opened.
struct FoundFont {
    std::string Path;
    std::string OpenedPath;
};
// Opens the font file along the search path as the run's FontInput (null
// when none opens); found tells which path opened.
void FindFontFile(Run& run, const std::string& fontName, const std::string& fileName, FoundFont& found);
