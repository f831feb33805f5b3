// A whole font re-encoded to PFA, twice in one run.
#include "FontTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& font = WriteFontInput(data, size);
    fuzzsupport::Run({"-v", "-o", "/dev/null", font, font});
    return 0;
}
