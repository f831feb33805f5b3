// PFB output (-b): the whole font, then a subset to a glyph list. A run that
// succeeds must have written a complete PFB file.
#include "FontTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string out = fuzzsupport::ScratchFile("out.pfb");
    const std::string& font = WriteFontInput(data, size);
    if (fuzzsupport::Run({"-b", out, font}) == 0) {
        fuzzsupport::CheckPfbStructure(fuzzsupport::ReadFile(out), "whole font");
    }
    if (fuzzsupport::Run({fuzzsupport::GlyphListOption, "-b", out, font}) == 0) {
        fuzzsupport::CheckPfbStructure(fuzzsupport::ReadFile(out), "subset");
    }
    return 0;
}
