// A font subset to a glyph list and written as PFA. The font is given twice,
// so that what one font leaves behind meets the next.
#include "FontTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& font = WriteFontInput(data, size);
    fuzzsupport::Run({"-v", fuzzsupport::GlyphListOption, "-o", "/dev/null", font, font});
    return 0;
}
