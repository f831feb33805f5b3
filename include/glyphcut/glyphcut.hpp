// Glyphcut's C++ API: a thin, header-only layer over the C API of
// glyphcut.h, so that programs built with another C++ compiler or runtime
// link the same library (only C symbols cross its boundary). Needs C++17.
//
//   glyphcut::Options options;
//   options.glyphs = std::vector<std::string>{"A", "Aacute", "a"};
//   options.form = glyphcut::Form::Pfb;
//   glyphcut::Result r = glyphcut::Subset(fontBytes, options);
//   if (!r) std::cerr << r.messages;          // r.status == 1
//   else write(r.font);
//
// Errors are results, not exceptions: Subset returns a Result whose status
// is the command line's exit status (0 or 1), with the messages it prints on
// standard error. The only exception that can leave these functions is
// std::bad_alloc, from building the strings of the result. The same threads
// note as in glyphcut.h holds.
#ifndef GLYPHCUT_GLYPHCUT_HPP
#define GLYPHCUT_GLYPHCUT_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glyphcut/glyphcut.h"

namespace glyphcut {

enum class Form { Pfa = GLYPHCUT_PFA, Pfb = GLYPHCUT_PFB, Clear = GLYPHCUT_CLEAR, Pdf = GLYPHCUT_PDF };

struct Options {
    // The glyphs to keep, by name without the slash ({"A", "a"} is -n/A/a/);
    // none: the whole font re-encoded.
    std::optional<std::vector<std::string>> glyphs;
    Form form = Form::Pfa;
    bool verbose = false;                       // the messages of -v
    bool renumberSubrs = false;                 // --renumber-subrs
    std::string name = GLYPHCUT_DEFAULT_NAME;   // the font's file name in messages
    // For PDF writers and document pipelines (the long options of the same
    // names; Form::Pdf is --pdf):
    bool pdfTrailer = true;                // false: --pdf-trailer=none
    bool subsetTag = false;                // --subset-tag
    std::optional<std::string> tag;        // --subset-tag=TAG
    bool dropUniqueId = false;             // --drop-uniqueid
    std::optional<std::string> text;       // --text=STRING (UTF-8)
    std::optional<std::string> unicodes;   // --unicodes=U+0041,U+00C0-U+00FF
    std::optional<std::string> codes;      // --codes=65,193
    bool listGlyphs = false;               // --list-glyphs
    bool report = false;                   // --report: Result::report gets the JSON document
};

struct Result {
    int status = 1;         // 0 or 1, as the command line exits
    std::string font;       // the bytes written (not a usable font where status is 1)
    std::string messages;   // what the command line prints on standard error
    std::string report;     // the --report JSON document, when Options::report
    explicit operator bool() const { return status == 0; }
};

// The text of -n for a list of names: {"A", "a"} gives "/A/a/".
inline std::string GlyphListText(const std::vector<std::string>& glyphs) {
    std::string text = "/";
    for (const std::string& g : glyphs) {
        text += g;
        text += '/';
    }
    return text;
}

inline Result Subset(const void* font, std::size_t size, const Options& options = {}) {
    std::string list;
    if (options.glyphs) list = GlyphListText(*options.glyphs);
    glyphcut_options o;
    glyphcut_options_init(&o);
    o.form = static_cast<int>(options.form);
    o.flags = (options.verbose ? GLYPHCUT_VERBOSE : 0) | (options.renumberSubrs ? GLYPHCUT_RENUMBER_SUBRS : 0) |
              (options.pdfTrailer ? 0 : GLYPHCUT_PDF_NO_TRAILER) |
              (options.subsetTag ? GLYPHCUT_SUBSET_TAG : 0) | (options.dropUniqueId ? GLYPHCUT_DROP_UNIQUEID : 0) |
              (options.listGlyphs ? GLYPHCUT_LIST_GLYPHS : 0);
    o.glyph_list = options.glyphs ? list.c_str() : nullptr;
    o.name = options.name.c_str();
    o.subset_tag = options.tag ? options.tag->c_str() : nullptr;
    o.text = options.text ? options.text->c_str() : nullptr;
    o.unicodes = options.unicodes ? options.unicodes->c_str() : nullptr;
    o.codes = options.codes ? options.codes->c_str() : nullptr;
    void* out = nullptr;
    std::size_t outLen = 0;
    char* messages = nullptr;
    char* report = nullptr;
    Result r;
    r.status = glyphcut_subset_opt(font, size, &o, &out, &outLen, &messages, options.report ? &report : nullptr);
    struct Release {
        void* a;
        char* b;
        char* c;
        ~Release() {
            glyphcut_free(a);
            glyphcut_free(b);
            glyphcut_free(c);
        }
    } release{out, messages, report};
    if (out != nullptr) r.font.assign(static_cast<const char*>(out), outLen);
    if (messages != nullptr) r.messages = messages;
    if (report != nullptr) r.report = report;
    return r;
}

inline Result Subset(std::string_view font, const Options& options = {}) {
    return Subset(font.data(), font.size(), options);
}

inline std::string_view Version() { return glyphcut_version(); }

}   // namespace glyphcut

#endif
