// The -z listing of a font's PostScript name, the font given twice.
#include "FontTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& font = WriteFontInput(data, size);
    fuzzsupport::Run({"-z", font, font});
    return 0;
}
