// The C API of include/glyphcut/glyphcut.h over the in-memory run.
#include "glyphcut/glyphcut.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "api/MemoryRun.h"
#include "output/SubsetTag.h"
#include "subset/GlyphChoice.h"

namespace {

// A malloc'd NUL-terminated copy, or null for an empty text (or no memory).
char* CopyMessages(const std::string& text) {
    // An empty text and a failed allocation both come back as null, so callers must judge the run
    // by its status, not by the messages.
    if (text.empty()) return nullptr;
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Puts the outputs into their failed state and returns status 1. Each pointer is tested because
// the argument checks also call this when out or outLen is itself the null argument.
int Refuse(void** out, size_t* outLen, char** messages, const char* text) {
    if (out != nullptr) *out = nullptr;
    if (outLen != nullptr) *outLen = 0;
    if (messages != nullptr) *messages = CopyMessages(text);
    return 1;
}

// The option check masks with the complement of this, so a new flag is refused as an invalid
// argument until it is added here.
constexpr int KnownOptionFlags = GLYPHCUT_VERBOSE | GLYPHCUT_RENUMBER_SUBRS | GLYPHCUT_PDF_NO_TRAILER |
                                 GLYPHCUT_SUBSET_TAG | GLYPHCUT_DROP_UNIQUEID | GLYPHCUT_LIST_GLYPHS;

// The options' values as the command line takes them; the message of the
// first bad one, or empty.
std::string TakeOptions(const glyphcut_options& o, PdfOptions& pdf) {
    pdf.Pdf = o.form == GLYPHCUT_PDF;
    pdf.PdfTrailer = (o.flags & GLYPHCUT_PDF_NO_TRAILER) == 0;
    // Giving a tag switches tagging on by itself; the flag alone leaves pdf.Tag at its default.
    pdf.SubsetTag = (o.flags & GLYPHCUT_SUBSET_TAG) != 0 || o.subset_tag != nullptr;
    pdf.DropUniqueID = (o.flags & GLYPHCUT_DROP_UNIQUEID) != 0;
    pdf.ListGlyphs = (o.flags & GLYPHCUT_LIST_GLYPHS) != 0;
    if (o.subset_tag != nullptr) {
        if (!IsSubsetTag(o.subset_tag)) return SubsetTagError(o.subset_tag);
        pdf.Tag = o.subset_tag;
    }
    struct Source {
        const char* value;
        RequestParse (*add)(std::string_view, GlyphRequest&);
    };
    // The three sources add to the same pdf.Request in this order, so they combine, and the first
    // parse error ends the loop. With text and codes set and unicodes null, AddText and then
    // AddCodes run.
    for (const Source& source : {Source{o.text, AddText}, Source{o.unicodes, AddUnicodes}, Source{o.codes, AddCodes}}) {
        if (source.value == nullptr) continue;
        RequestParse parse = source.add(source.value, pdf.Request);
        if (!parse.Ok()) return parse.Error;
        pdf.Requested = true;
    }
    return "";
}

}   // namespace

extern "C" {

void glyphcut_options_init(glyphcut_options* options) {
    if (options == nullptr) return;
    // Zeroing clears the flags and leaves the strings null, which TakeOptions and
    // glyphcut_subset_opt read as not given.
    std::memset(options, 0, sizeof *options);
    options->struct_size = sizeof *options;
    options->form = GLYPHCUT_PFA;
}

int glyphcut_subset_opt(const void* font, size_t font_len, const glyphcut_options* options, void** out, size_t* out_len,
                        char** messages, char** report) {
    // Cleared before the checks, so a refused call does not leave the caller's old pointers in
    // place; Refuse does not touch report.
    if (messages != nullptr) *messages = nullptr;
    if (report != nullptr) *report = nullptr;
    // A smaller struct_size is refused because reading the later fields would run past the
    // caller's struct; a larger one passes. The form is tested as a range, so a form outside
    // GLYPHCUT_PFA to GLYPHCUT_PDF is refused. A null font needs length 0.
    if (out == nullptr || out_len == nullptr || options == nullptr || options->struct_size < sizeof *options ||
        (font == nullptr && font_len != 0) || options->form < GLYPHCUT_PFA || options->form > GLYPHCUT_PDF ||
        (options->flags & ~KnownOptionFlags) != 0) {
        return Refuse(out, out_len, messages, "? Glyphcut: Invalid argument to glyphcut_subset\n");
    }
    *out = nullptr;
    *out_len = 0;
    try {
        PdfOptions pdf;
        std::string bad = TakeOptions(*options, pdf);
        if (!bad.empty()) {
            std::string message = "? Glyphcut: ";
            message += bad;
            message += '\n';
            return Refuse(out, out_len, messages, message.c_str());
        }
        MemoryRunRequest request;
        request.Font = static_cast<const unsigned char*>(font);
        request.FontLength = font_len;
        request.GlyphList = options->glyph_list;
        // For GLYPHCUT_PDF both this and Clear stay false; TakeOptions has already put that form
        // into pdf.Pdf.
        request.Binary = options->form == GLYPHCUT_PFB;
        request.Clear = options->form == GLYPHCUT_CLEAR;
        request.Verbose = (options->flags & GLYPHCUT_VERBOSE) != 0;
        request.RenumberSubrs = (options->flags & GLYPHCUT_RENUMBER_SUBRS) != 0;
        request.Name = options->name != nullptr ? options->name : GLYPHCUT_DEFAULT_NAME;
        // RunInMemory copies the options into its own, so this pointer to a local need only last
        // for the call.
        request.Pdf = &pdf;
        request.Report = report != nullptr;
        MemoryRunResult result = RunInMemory(request);
        *out = result.Out;
        *out_len = result.OutLength;
        if (messages != nullptr) *messages = CopyMessages(result.Messages);
        if (report != nullptr) *report = CopyMessages(result.Report);
        return result.Status;
    } catch (...) {
        return Refuse(out, out_len, messages, "? Glyphcut: Not enought memory\n");
    }
}

int glyphcut_subset_ex(const void* font, size_t font_len, const char* glyph_list, int form, const char* name, int flags,
                       void** out, size_t* out_len, char** messages) {
    if (messages != nullptr) *messages = nullptr;
    // Accepts fewer forms and flags than glyphcut_subset_opt: GLYPHCUT_PDF and the flags beyond
    // these two need the options struct.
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
    // The null name becomes GLYPHCUT_DEFAULT_NAME, and flags 0 ask for neither verbose messages
    // nor renumbered subrs.
    return glyphcut_subset_ex(font, font_len, glyph_list, form, nullptr, 0, out, out_len, messages);
}

// Releases the output, the messages and the report alike, which all come from malloc; null is
// allowed, as std::free ignores it.
void glyphcut_free(void* p) { std::free(p); }

const char* glyphcut_version(void) { return GLYPHCUT_VERSION_TEXT; }

}   // extern "C"
