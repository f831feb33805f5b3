// A font subset to a glyph list with clear-text output (-x0), twice in one
// run.
#include "FontTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& font = WriteFontInput(data, size);
    fuzzsupport::Run({"-x0", fuzzsupport::GlyphListOption, "-o", "/dev/null", font, font});
    return 0;
}
