// The C API of include/glyphcut/glyphcut.h over the in-memory run.
#include "glyphcut/glyphcut.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "api/MemoryRun.h"

namespace {

// A malloc'd NUL-terminated copy, or null for an empty text (or no memory).
char* CopyMessages(const std::string& text) {
    if (text.empty()) return nullptr;
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

int Refuse(void** out, size_t* outLen, char** messages, const char* text) {
    if (out != nullptr) *out = nullptr;
    if (outLen != nullptr) *outLen = 0;
    if (messages != nullptr) *messages = CopyMessages(text);
    return 1;
}

}   // namespace

extern "C" {

int glyphcut_subset_ex(const void* font, size_t font_len, const char* glyph_list, int form, const char* name, int flags,
                       void** out, size_t* out_len, char** messages) {
    if (messages != nullptr) *messages = nullptr;
    if (out == nullptr || out_len == nullptr || (font == nullptr && font_len != 0) ||
        (form != GLYPHCUT_PFA && form != GLYPHCUT_PFB && form != GLYPHCUT_CLEAR) || (flags & ~(GLYPHCUT_VERBOSE | GLYPHCUT_RENUMBER_SUBRS)) != 0) {
        return Refuse(out, out_len, messages, "? Glyphcut: Invalid argument to glyphcut_subset\n");
    }
    *out = nullptr;
    *out_len = 0;
    MemoryRunRequest request;
    request.Font = static_cast<const unsigned char*>(font);
    request.FontLength = font_len;
    request.GlyphList = glyph_list;
    request.Binary = form == GLYPHCUT_PFB;
    request.Clear = form == GLYPHCUT_CLEAR;
    request.Verbose = (flags & GLYPHCUT_VERBOSE) != 0;
    request.RenumberSubrs = (flags & GLYPHCUT_RENUMBER_SUBRS) != 0;
    request.Name = name != nullptr ? name : GLYPHCUT_DEFAULT_NAME;
    try {
        MemoryRunResult result = RunInMemory(request);
        *out = result.Out;
        *out_len = result.OutLength;
        if (messages != nullptr) *messages = CopyMessages(result.Messages);
        return result.Status;
    } catch (...) {
        // Only memory can run out here; nothing crosses the C boundary.
        return Refuse(out, out_len, messages, "? Glyphcut: Not enought memory\n");
    }
}

int glyphcut_subset(const void* font, size_t font_len, const char* glyph_list, int form, void** out, size_t* out_len,
                    char** messages) {
    return glyphcut_subset_ex(font, font_len, glyph_list, form, nullptr, 0, out, out_len, messages);
}

void glyphcut_free(void* p) { std::free(p); }

const char* glyphcut_version(void) { return GLYPHCUT_VERSION_TEXT; }

}   // extern "C"
