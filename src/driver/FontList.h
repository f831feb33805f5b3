// Font lists (-f), font maps (-m) and the search path.
#pragma once

#include <string>

#include "io/Stream.h"
#include "subset/SubsetOptions.h"

void RunFontList(const char* name, const SubsetOptions& options = {});
void LoadFontMap(const char* name);

// Host form of a trial path: "\" becomes "/", a leading drive letter of the
// entry is dropped, and the entry and the file name are joined by "/".
std::string JoinTrialPath(const std::string& entry, const std::string& fileName);
// Opens a trial path for binary reading; when it does not exist as written,
// a file of its folder whose name equals the last component regardless of
// ASCII case is opened instead.
InStream* OpenTrialPath(const std::string& path);
// The trial path that opened, as shown, and as opened.
struct FoundFont {
    std::string Path;
    std::string OpenedPath;
};
// Opens the font file along the search path as FontInput (null when none
// opens); found tells which path opened.
void FindFontFile(const std::string& fontName, const std::string& fileName, FoundFont& found);
