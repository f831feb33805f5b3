// A small streaming JSON writer, for the --report document.
//
// The report is one JSON array with one object per font processed, in the
// order the fonts were processed. Every member is always present (null where
// it does not apply), in this order (the manual page's REPORT section says
// the same; keep the two together):
//
//   "file"        string  the input file as named on the command line; "-"
//                         for standard input; the path a list run found
//   "fontName"    string  the /FontName as the font gives it
//   "subsetName"  string  the tagged name ("ABCDEF+Name") when the subset is
//                         tagged; null otherwise
//   "form"        string  the output form: "pfa", "pfb", "clear" (-x0, or
//                         a list run), "pdf", or "list" (--list-glyphs)
//   "lengths"     object  {"Length1": n, "Length2": n, "Length3": n}: the
//                         bytes of the clear part, of the binary eexec part
//                         and of the trailer as written (Length3 is 0 with
//                         --pdf-trailer=none); null unless the form is "pdf"
//   "glyphs"      object  the glyph names (null for a font written whole):
//                         "asked": in the order asked, each once: those of
//                           -n, then those chosen for --text, --unicodes
//                           and --codes
//                         "kept": in the order of the font's CharStrings as
//                           written (.notdef included)
//                         "seac": the glyphs kept only as accent components
//                         "missing": the names of -n that the font lacks
//                         "missingUnicodes": the characters of --text and
//                           --unicodes that the font cannot show, as
//                           "U+0041" strings, in order, each once
//                         "missingCodes": the codes of --codes with no
//                           glyph in the font, as numbers
//                         "characters": {"U+0041": "A", ...}: each
//                           character of --text and --unicodes, in order,
//                           each once, and its glyph (null when missing)
//   "subrs"       array   one object per Subrs array, in font order:
//                         {"declared": n, "kept": n, "emptied": n,
//                          "bytes": n} (kept: the positions written;
//                         emptied: of those, the ones given an empty body;
//                         bytes: the charstring bytes of the Subrs entries
//                         written)
//   "renumbered"  boolean with --renumber-subrs: whether the kept Subrs
//                         were renumbered (the reason why not is among the
//                         warnings); null without it
//   "charSet"     string  the PDF CharSet of the kept glyphs: each name in PDF
//                         name syntax after its "/", in the order of "kept",
//                         .notdef left out
//   "widths"      object  {"A": [sidebearing, advance], ...} for every kept
//                         glyph, as its hsbw (or the x values of its sbw)
//                         gives them, in glyph space units, in the order of
//                         "kept"; null for a glyph that starts with neither
//   "fontBBox"    array   [llx, lly, urx, ury] as the font gives it
//   "fontMatrix"  array   the six numbers of /FontMatrix
//   "italicAngle" number  from FontInfo; 0 when the font has none
//   "fontInfo"    object  the FontInfo entries a PDF font descriptor uses, as
//                         the font gives them, each only when present:
//                         "FamilyName", "FullName", "Weight" (strings),
//                         "isFixedPitch" (boolean), "UnderlinePosition",
//                         "UnderlineThickness" (numbers)
//   "stdVW"       number  the first value of the private dictionary's /StdVW
//                         (a font descriptor's StemV)
//   "encoding"    object  {"65": "A", ...}: the codes of the font's own
//                         Encoding whose glyphs are kept
//   "glyphList"   array   --list-glyphs: one object per glyph, {"name",
//                         "codes": [n...], "unicode": "U+0041" (several
//                         blank-separated) or null, "seac": [base, accent]
//                         or null, "subrs": [[array, subr]...] (array 0 is
//                         the font's first), "width": [sidebearing,
//                         advance] or null}
//   "warnings"    array   every message printed for the font, as the text
//                         printed without "? Glyphcut: " and the line end
//                         (the progress lines of -v left out)
//   "status"      number  the font's exit status: 0 or 1 (1 also for a font
//                         that a fatal error stopped)
//
// Strings are the font's bytes: valid UTF-8 is written as it is, any other
// byte as \u00XX (its Latin-1 reading), so the document is always valid
// JSON. Numbers keep their value: integers as integers, reals in the
// shortest form that reads back the same.
//
// The writer throws std::logic_error when it is used out of order (a value
// where a key belongs, an end without its begin, a second document value):
// that is a fault in the caller, never in the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
  public:
    // indent 0: the document on one line; otherwise each member and element
    // on its own line, indented by that many blanks per level.
    explicit JsonWriter(int indent = 2);

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next member of the open object.
    JsonWriter& Key(std::string_view key);

    JsonWriter& String(std::string_view bytes);
    JsonWriter& Int(int64_t value);
    // NaN and the infinities, which JSON cannot carry, are written as null.
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // Key(key) and the value, for the common case.
    JsonWriter& Member(std::string_view key, std::string_view value) { return Key(key).String(value); }
    JsonWriter& Member(std::string_view key, const char* value) { return Key(key).String(value); }
    JsonWriter& Member(std::string_view key, int64_t value) { return Key(key).Int(value); }
    JsonWriter& Member(std::string_view key, int value) { return Key(key).Int(value); }
    JsonWriter& Member(std::string_view key, double value) { return Key(key).Number(value); }
    JsonWriter& Member(std::string_view key, bool value) { return Key(key).Bool(value); }

    // Whether one whole value has been written and nothing is left open.
    bool Complete() const { return complete_; }
    // The document so far; after Complete() the whole document, without a
    // final line end.
    const std::string& Text() const { return text_; }

  private:
    struct Level {
        bool object;
        size_t count;
        bool keyWritten;
    };

    void BeforeValue();
    JsonWriter& Scalar(std::string_view token);
    void NewLine();
    JsonWriter& Begin(bool object, char open);
    JsonWriter& End(bool object, char close);

    int indent_;
    std::string text_;
    std::vector<Level> levels_;
    bool complete_ = false;
};

// bytes as a JSON string, quotes included, escaped as the writer escapes.
std::string JsonString(std::string_view bytes);
