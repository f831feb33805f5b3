// The library in each of its forms on memory: the whole font and the subset,
// as PFA, PFB and clear text, through the C API and (for clear text) the
// C++ one. A PFB that the call reports as written must be a complete PFB;
// the result is 0 or 1 and messages come with every 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FontTarget.h"
#include "glyphcut/glyphcut.h"
#include "glyphcut/glyphcut.hpp"

namespace {

void Fail(const char* what, int form, const char* list) {
    std::fprintf(stderr, "api_forms: %s (form %d, %s)\n", what, form, list != nullptr ? "subset" : "whole font");
    std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* list = fuzzsupport::GlyphListOption + 2;
    for (const char* l : {static_cast<const char*>(nullptr), list}) {
        for (int form : {GLYPHCUT_PFA, GLYPHCUT_PFB}) {
            void* out = nullptr;
            size_t length = 0;
            char* messages = nullptr;
            int status = glyphcut_subset(data, size, l, form, &out, &length, &messages);
            if (status != 0 && status != 1) Fail("a result other than 0 or 1", form, l);
            if (status == 1 && messages == nullptr) Fail("a failure without a message", form, l);
            if ((out == nullptr) != (length == 0)) Fail("an output pointer that disagrees with its length", form, l);
            if (status == 0 && form == GLYPHCUT_PFB) {
                fuzzsupport::CheckPfbStructure(std::string(static_cast<const char*>(out), length),
                                               l != nullptr ? "subset" : "whole font");
            }
            glyphcut_free(out);
            glyphcut_free(messages);
        }
        glyphcut::Options options;
        options.form = glyphcut::Form::Clear;
        if (l != nullptr) options.glyphs = std::vector<std::string>{"A", "a", "Aacute", "space"};
        glyphcut::Result r = glyphcut::Subset(data, size, options);
        if (r.status != 0 && r.status != 1) Fail("a result other than 0 or 1", GLYPHCUT_CLEAR, l);
        if (r.status == 1 && r.messages.empty()) Fail("a failure without a message", GLYPHCUT_CLEAR, l);
    }
    return 0;
}
