/*
 * Silences the standard streams at start-up, leaves mutation to MutateFontInput, and writes each
 * input over the same scratch file, whose path is set on the first call.
 */
#include "FontTarget.h"

#include "EexecMutator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceStandardStreams();
    return 0;
}

const std::string& WriteFontInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::ScratchFile("font");
    fuzzsupport::WriteFile(path, data, size);
    return path;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return MutateFontInput(data, size, maxSize, seed);
}
