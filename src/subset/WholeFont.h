// A font written whole, in the output's form.
#pragma once

#include <string>

#include "output/FontWriter.h"

int ReencodeWholeFont();
// The same, or as a PDF FontFile program when form is given (then the
// lengths of its parts); the clear part as read goes to clearText when it
// is not null.
FontFileLengths ReencodeWholeFontFile(const FontFileForm* form, std::string* clearText);
