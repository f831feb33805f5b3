/* Glyphcut: cuts Type 1 fonts (PFA or PFB) down to the glyphs a document
 * needs, as a library.
 *
 * Every call takes the font as bytes in memory and gives back the font
 * exactly as the command line writes it for the same input, glyph list and
 * form, together with the messages the command line prints on standard
 * error for that font:
 *
 *   glyph_list "/A/a/"  GLYPHCUT_PFA    glyphcut -n/A/a/ -o OUT FONT
 *                       GLYPHCUT_PFB    glyphcut -n/A/a/ -b OUT FONT
 *                       GLYPHCUT_CLEAR  glyphcut -x0 -n/A/a/ -o OUT FONT
 *   glyph_list NULL     the same without -n: the whole font re-encoded
 *
 * Messages that name the font's file name it GLYPHCUT_DEFAULT_NAME
 * ("<memory>") unless glyphcut_subset_ex is given another name. The line
 * "Totaly N files are processed." that ends a command-line run is never
 * part of the messages.
 *
 * A fatal error (a font the tool cannot read, memory running out) ends the
 * call with result 1 and its message; it never ends the calling process,
 * leaks nothing, and the next call works as usual.
 *
 * Threads: calls from several threads at once are safe, run in parallel
 * (each call has state of its own and shares none with another call), and
 * give the same bytes as one at a time. The library reads and writes no file
 * and none of the standard streams.
 */
#ifndef GLYPHCUT_GLYPHCUT_H
#define GLYPHCUT_GLYPHCUT_H

#include <stddef.h>

#if defined(_WIN32)
#define GLYPHCUT_API
#elif defined(__GNUC__)
#define GLYPHCUT_API __attribute__((visibility("default")))
#else
#define GLYPHCUT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Output forms. */
#define GLYPHCUT_PFA 0   /* eexec section as hexadecimal text (-o) */
#define GLYPHCUT_PFB 1   /* PFB segments (-b) */
#define GLYPHCUT_CLEAR 2 /* everything in clear text (-x0 -o) */
#define GLYPHCUT_PDF 3   /* the PDF FontFile program (--pdf): glyphcut_subset_opt only */

/* Flags of glyphcut_subset_ex. */
#define GLYPHCUT_VERBOSE 1        /* the messages of -v, as the command line prints them */
#define GLYPHCUT_RENUMBER_SUBRS 2 /* --renumber-subrs: the kept Subrs renumbered without gaps */

/* The name messages give the font when the caller gives none. */
#define GLYPHCUT_DEFAULT_NAME "<memory>"

/* Subsets (glyph_list non-NULL, the text of -n such as "/A/Aacute/a/") or
 * re-encodes (glyph_list NULL) the font of font_len bytes at font.
 *
 * *out receives the written font in a buffer of *out_len bytes that the
 * caller frees with glyphcut_free; it is NULL when nothing was written
 * (*out_len is then 0). Where the result is 1 the bytes are what the command
 * line leaves in its output file, which is not a usable font.
 * *messages, when messages is not NULL, receives the messages as one
 * NUL-terminated text to free with glyphcut_free, or NULL when there are
 * none.
 *
 * Returns 0 where the command line exits with status 0 and 1 where it exits
 * with status 1. Invalid arguments (out or out_len NULL, font NULL with
 * font_len above 0, an unknown form) also give 1, with the message
 * "? Glyphcut: Invalid argument to glyphcut_subset\n". */
GLYPHCUT_API int glyphcut_subset(const void* font, size_t font_len, const char* glyph_list, int form, void** out,
                                 size_t* out_len, char** messages);

/* glyphcut_subset with two additions: name (NULL for GLYPHCUT_DEFAULT_NAME)
 * is the file name messages give the font, as the command line names the
 * file it was given; flags is 0 or GLYPHCUT_VERBOSE and GLYPHCUT_RENUMBER_SUBRS
 * (either or both: the options -v and --renumber-subrs). With GLYPHCUT_VERBOSE
 * the messages include the line "Totally N unused bytes in Subr arrays" the
 * command line prints after its "Totaly" line. */
GLYPHCUT_API int glyphcut_subset_ex(const void* font, size_t font_len, const char* glyph_list, int form,
                                    const char* name, int flags, void** out, size_t* out_len, char** messages);

/* Flags of glyphcut_options, beside GLYPHCUT_VERBOSE and GLYPHCUT_RENUMBER_SUBRS. */
#define GLYPHCUT_PDF_NO_TRAILER 4 /* --pdf-trailer=none: no zeros and cleartomark, Length3 0 */
#define GLYPHCUT_SUBSET_TAG 8     /* --subset-tag: FontName becomes TAG+FontName */
#define GLYPHCUT_DROP_UNIQUEID 16 /* --drop-uniqueid: /UniqueID and /XUID taken out */
#define GLYPHCUT_LIST_GLYPHS 32   /* --list-glyphs: the glyph listing instead of a font */

/* Everything glyphcut_subset_opt takes beside the font; glyphcut_options_init
 * fills it with the defaults (the PFA form, no flags, every pointer NULL). */
typedef struct glyphcut_options {
    size_t struct_size;     /* sizeof(glyphcut_options), set by glyphcut_options_init */
    int form;               /* GLYPHCUT_PFA, GLYPHCUT_PFB, GLYPHCUT_CLEAR or GLYPHCUT_PDF */
    int flags;              /* GLYPHCUT_VERBOSE, GLYPHCUT_RENUMBER_SUBRS and the flags above, or 0 */
    const char* glyph_list; /* the text of -n ("/A/a/"); NULL: none */
    const char* name;       /* the font's file name in messages; NULL: GLYPHCUT_DEFAULT_NAME */
    const char* subset_tag; /* --subset-tag=TAG: six letters A-Z; NULL: derived (with GLYPHCUT_SUBSET_TAG) */
    const char* text;       /* --text: UTF-8; NULL: none */
    const char* unicodes;   /* --unicodes: "U+0041,U+00C0-U+00FF"; NULL: none */
    const char* codes;      /* --codes: "65,193"; NULL: none */
} glyphcut_options;

GLYPHCUT_API void glyphcut_options_init(glyphcut_options* options);

/* The call of the command line with the options of glyphcut_options:
 *   form GLYPHCUT_PDF                   --pdf -o OUT
 *   GLYPHCUT_SUBSET_TAG, subset_tag     --subset-tag[=TAG]
 *   text, unicodes, codes               --text=, --unicodes=, --codes=
 * A subset is made when glyph_list, text, unicodes or codes is given;
 * without them the whole font is written in the form. *report, when report
 * is not NULL, receives the --report document (a JSON array with one
 * object; see the man page), NUL-terminated, to free with glyphcut_free;
 * NULL when the call failed before the font was read. A bad option value
 * gives 1 with the command line's message (such as "? Glyphcut:
 * --subset-tag: 'abc' is not six upper-case letters A-Z"). The other
 * arguments and the result are those of glyphcut_subset. */
GLYPHCUT_API int glyphcut_subset_opt(const void* font, size_t font_len, const glyphcut_options* options, void** out,
                                     size_t* out_len, char** messages, char** report);

/* Frees a buffer glyphcut_subset gave (either one); NULL is ignored. */
GLYPHCUT_API void glyphcut_free(void* p);

/* The library's version, e.g. "1.4"; a static text. */
GLYPHCUT_API const char* glyphcut_version(void);

#ifdef __cplusplus
}
#endif

#endif
