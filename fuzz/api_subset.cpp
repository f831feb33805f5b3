// The font_subset run through the library on memory: the input subset to the
// glyph list as PFA with the messages of -v, twice. The second call meets
// whatever the first left behind and must give the same bytes, messages and
// result.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FontTarget.h"
#include "glyphcut/glyphcut.h"

namespace {

struct Call {
    int status;
    std::string out;
    std::string messages;
};

Call Subset(const uint8_t* data, size_t size) {
    void* out = nullptr;
    size_t length = 0;
    char* messages = nullptr;
    Call c;
    c.status = glyphcut_subset_ex(data, size, fuzzsupport::GlyphListOption + 2, GLYPHCUT_PFA, nullptr, GLYPHCUT_VERBOSE,
                                  &out, &length, &messages);
    if (out != nullptr) c.out.assign(static_cast<const char*>(out), length);
    if (messages != nullptr) c.messages = messages;
    glyphcut_free(out);
    glyphcut_free(messages);
    return c;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Call first = Subset(data, size);
    Call second = Subset(data, size);
    if ((first.status != 0 && first.status != 1) || second.status != first.status || second.out != first.out ||
        second.messages != first.messages) {
        std::fprintf(stderr, "api_subset: a second call gave another result (status %d, then %d)\n", first.status,
                     second.status);
        std::abort();
    }
    return 0;
}
