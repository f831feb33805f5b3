// A font written whole, in the output's form.
#pragma once

#include <string>

#include "output/FontWriter.h"

class Run;

int ReencodeWholeFont(Run& run);
// The same, or as a PDF FontFile program when form is given (then the
// lengths of its parts); the clear part as read goes to clearText when it
// is not null.
FontFileLengths ReencodeWholeFontFile(Run& run, const FontFileForm* form, std::string* clearText);
