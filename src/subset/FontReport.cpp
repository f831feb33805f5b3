/*
 * Turns what is known about each font into output: ReportDocument writes the records of a log as
 * one JSON array, and WriteGlyphListing prints a glyph list as text lines. The other public
 * functions gather the figures from a loaded Font. DeclaredSubrs notes the array sizes, and
 * CompleteSubrsFigures later adds to the same vector what became of them. ListGlyphs walks one
 * glyph at a time to see which subroutines it reaches. These functions share the Used flags of the
 * font's tables: CompleteSubrsFigures reads them and ListGlyphs wipes them, so the figures must be
 * completed before a listing is made from the same Font.
 */
#include "subset/FontReport.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "output/JsonWriter.h"
#include "output/PdfName.h"
#include "subset/AdobeGlyphList.h"
#include "subset/CharStringCodec.h"
#include "subset/CharStringWalker.h"
#include "subset/FontLoader.h"
#include "subset/Run.h"

namespace {

// Whole numbers as integers, the rest in the shortest form.
void WriteNumber(JsonWriter& w, double v) {
    // The finite test comes first because casting an infinity or NaN to int64_t is undefined.
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly, so 250.0 is written
    // as 250 with nothing lost; 0.5 takes the other branch.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) {
        w.Int(static_cast<int64_t>(v));
    } else {
        w.Number(v);
    }
}

// An empty list becomes null, not [], so a reader can tell "no value" from an array; WriteStrings
// does write [] for an empty list.
void WriteNumbers(JsonWriter& w, const std::vector<double>& values) {
    if (values.empty()) {
        w.Null();
        return;
    }
    w.BeginArray();
    for (double v : values) WriteNumber(w, v);
    w.EndArray();
}

void WriteStrings(JsonWriter& w, const std::vector<std::string>& values) {
    w.BeginArray();
    for (const std::string& v : values) w.String(v);
    w.EndArray();
}

// Written as the pair [side bearing, advance], or null when no width could be read, so that an
// unknown width is not mistaken for 0.
void WriteMetrics(JsonWriter& w, const GlyphMetrics& m) {
    if (!m.Known) {
        w.Null();
        return;
    }
    w.BeginArray();
    WriteNumber(w, m.SideBearing);
    WriteNumber(w, m.Advance);
    w.EndArray();
}

std::string UnicodeText(const std::u32string& values) {
    std::string text;
    for (char32_t v : values) {
        // The separator depends on the text so far, so a single value has no space around it and
        // an empty list gives an empty string.
        if (!text.empty()) text += ' ';
        text += UnicodeLabel(v);
    }
    return text;
}

void WriteListing(JsonWriter& w, const std::vector<ListedGlyph>& glyphs) {
    w.BeginArray();
    for (const ListedGlyph& g : glyphs) {
        w.BeginObject();
        w.Member("name", g.Name);
        w.Key("codes").BeginArray();
        for (int c : g.Codes) w.Int(c);
        w.EndArray();
        w.Key("unicode");
        if (g.Unicode.empty()) {
            w.Null();
        } else {
            w.String(UnicodeText(g.Unicode));
        }
        w.Key("seac");
        if (g.Seac.empty()) {
            w.Null();
        } else {
            WriteStrings(w, g.Seac);
        }
        w.Key("subrs").BeginArray();
        // Each subroutine is a pair [array, index], for instance [1,5] for entry 5 of the second
        // Subrs array, since the same index can occur in both arrays.
        for (const auto& [array, subr] : g.Subrs) {
            w.BeginArray().Int(array).Int(subr).EndArray();
        }
        w.EndArray();
        w.Key("width");
        WriteMetrics(w, g.Metrics);
        w.EndObject();
    }
    w.EndArray();
}

// Writes the value of a key the caller has just written. The callback runs only when there is a
// value, so it can take a plain reference; otherwise null fills the place, since a key must be
// followed by something.
template <typename T, typename Write>
void Optional(JsonWriter& w, const std::optional<T>& value, Write write) {
    if (value) {
        write(*value);
    } else {
        w.Null();
    }
}

// Every top-level key is written for every font, with null where the record holds nothing, so all
// records have the same shape. HasGlyphs decides on "glyphs", "charSet" and "widths", Facts on the
// font's own values, and "encoding" needs both.
void WriteRecord(JsonWriter& w, const FontRecord& r) {
    w.BeginObject();
    w.Member("file", r.File);
    w.Key("fontName");
    Optional(w, r.FontName, [&](const std::string& v) { w.String(v); });
    w.Key("subsetName");
    Optional(w, r.SubsetName, [&](const std::string& v) { w.String(v); });
    w.Member("form", r.Form);
    w.Key("lengths");
    Optional(w, r.Lengths, [&](const FontFileLengths& l) {
        w.BeginObject();
        w.Member("Length1", static_cast<int64_t>(l.Length1));
        w.Member("Length2", static_cast<int64_t>(l.Length2));
        w.Member("Length3", static_cast<int64_t>(l.Length3));
        w.EndObject();
    });
    w.Key("glyphs");
    if (!r.HasGlyphs) {
        w.Null();
    } else {
        w.BeginObject();
        w.Key("asked");
        WriteStrings(w, r.Asked);
        w.Key("kept");
        WriteStrings(w, r.Kept);
        w.Key("seac");
        WriteStrings(w, r.Seac);
        w.Key("missing");
        WriteStrings(w, r.Missing);
        w.Key("missingUnicodes").BeginArray();
        for (char32_t v : r.MissingUnicodes) w.String(UnicodeLabel(v));
        w.EndArray();
        w.Key("missingCodes").BeginArray();
        for (int c : r.MissingCodes) w.Int(c);
        w.EndArray();
        w.Key("characters").BeginObject();
        for (const auto& [value, glyph] : r.Characters) {
            w.Key(UnicodeLabel(value));
            // An empty glyph name means the character has no glyph here, and it is written as null
            // under its label.
            if (glyph.empty()) {
                w.Null();
            } else {
                w.String(glyph);
            }
        }
        w.EndObject();
        w.EndObject();
    }
    w.Key("subrs");
    Optional(w, r.Subrs, [&](const std::vector<SubrsFigures>& arrays) {
        w.BeginArray();
        for (const SubrsFigures& s : arrays) {
            w.BeginObject();
            w.Member("declared", static_cast<int64_t>(s.Declared));
            w.Member("kept", static_cast<int64_t>(s.Kept));
            w.Member("emptied", static_cast<int64_t>(s.Emptied));
            w.Member("bytes", static_cast<int64_t>(s.Bytes));
            w.EndObject();
        }
        w.EndArray();
    });
    // --renumber-subrs: whether the kept Subrs were renumbered (the reason
    // why not is among the warnings).
    w.Key("renumbered");
    Optional(w, r.Renumbered, [&](bool v) { w.Bool(v); });
    w.Key("charSet");
    if (r.HasGlyphs) {
        w.String(PdfCharSet(r.Kept));
    } else {
        w.Null();
    }
    w.Key("widths");
    if (r.HasGlyphs) {
        w.BeginObject();
        for (const GlyphMetrics& m : r.Widths) {
            w.Key(m.Name);
            WriteMetrics(w, m);
        }
        w.EndObject();
    } else {
        w.Null();
    }
    // Points into the record, and is null when no facts were read; the keys below test it before
    // use.
    const FontFacts* f = r.Facts ? &*r.Facts : nullptr;
    w.Key("fontBBox");
    WriteNumbers(w, f != nullptr ? f->FontBBox : std::vector<double>{});
    w.Key("fontMatrix");
    WriteNumbers(w, f != nullptr ? f->FontMatrix : std::vector<double>{});
    w.Key("italicAngle");
    if (f == nullptr) {
        w.Null();
    } else {
        // With facts present but no angle among them, 0 is written; null is kept for a font
        // without facts.
        WriteNumber(w, f->ItalicAngle.value_or(0));
    }
    w.Key("fontInfo");
    if (f == nullptr) {
        w.Null();
    } else {
        w.BeginObject();
        // Unlike the top-level keys, members of "fontInfo" are left out when the font does not
        // give them, so this object may be empty.
        if (f->FamilyName) w.Member("FamilyName", *f->FamilyName);
        if (f->FullName) w.Member("FullName", *f->FullName);
        if (f->Weight) w.Member("Weight", *f->Weight);
        if (f->IsFixedPitch) w.Member("isFixedPitch", *f->IsFixedPitch);
        if (f->UnderlinePosition) WriteNumber(w.Key("UnderlinePosition"), *f->UnderlinePosition);
        if (f->UnderlineThickness) WriteNumber(w.Key("UnderlineThickness"), *f->UnderlineThickness);
        w.EndObject();
    }
    w.Key("stdVW");
    if (f != nullptr && f->StdVW) {
        WriteNumber(w, *f->StdVW);
    } else {
        w.Null();
    }
    w.Key("encoding");
    if (f == nullptr || !r.HasGlyphs) {
        w.Null();
    } else {
        // The codes of the kept glyphs in the font's own Encoding.
        std::unordered_map<std::string_view, bool> kept;
        // The keys are views of the strings in r.Kept, which outlives this map. It is used as a
        // set, to avoid searching the kept list for each of the 256 codes.
        for (const std::string& k : r.Kept) kept.emplace(k, true);
        w.BeginObject();
        for (int code = 0; code < 256; ++code) {
            const std::string& name = f->Encoding[static_cast<size_t>(code)];
            if (name.empty() || name == ".notdef" || kept.count(name) == 0) continue;
            // JSON keys are strings, so the code is written in decimal: code 65 holding a kept
            // glyph A gives "65": "A". A glyph encoded at two codes appears twice.
            w.Member(std::to_string(code), name);
        }
        w.EndObject();
    }
    w.Key("glyphList");
    Optional(w, r.Listing, [&](const std::vector<ListedGlyph>& glyphs) { WriteListing(w, glyphs); });
    w.Key("warnings");
    WriteStrings(w, r.Warnings);
    w.Member("status", r.Status);
    w.EndObject();
}

// Drops one leading slash, as in "/A" to "A". The result points into the argument and lives only
// as long as it does; an empty name comes back unchanged.
const char* Bare(const char* name) { return name[0] == '/' ? name + 1 : name; }

}   // namespace

// The document is an array whatever the number of fonts, so an empty log gives an empty array, and
// it ends with a newline.
std::string ReportDocument(const ReportLog& log) {
    JsonWriter w(2);
    w.BeginArray();
    for (const FontRecord& r : log.Fonts) WriteRecord(w, r);
    w.EndArray();
    return w.Text() + "\n";
}

// Takes the counts as they stand at the call. CompleteSubrsFigures reads the same count fields for
// Kept, so this must run before anything changes them, or Declared and Kept would agree by
// mistake. The first array, if there is one, comes first.
std::vector<SubrsFigures> DeclaredSubrs(const Font& F) {
    std::vector<SubrsFigures> figures;
    if (F.FirstSubrsHeaderSeen && F.FirstSubrTable != nullptr) figures.push_back({F.FirstSubrCount, 0, 0, 0});
    if (F.SubrsHeaderSeen && F.SubrTable != nullptr) figures.push_back({F.SubrCount, 0, 0, 0});
    return figures;
}

// Pairs tables with figures by position, so the two conditions below must select the same arrays
// as in DeclaredSubrs. Emptied and Bytes are added to, not set, so call it once for each vector.
void CompleteSubrsFigures(const Font& F, bool eexecForm, std::vector<SubrsFigures>& figures) {
    size_t k = 0;
    auto complete = [&](const SubrEntry* table, int count) {
        if (k >= figures.size()) return;
        SubrsFigures& s = figures[k++];
        s.Kept = count;
        for (int i = 0; i < count; ++i) {
            if (!table[i].Used) ++s.Emptied;
            // In the eexec form the unused entries count towards the bytes as well. With a used
            // entry of 10 bytes and an unused one of 4, Bytes grows by 14 in that form and by 10
            // otherwise; Emptied is 1 in both.
            if (eexecForm || table[i].Used) s.Bytes += table[i].Length;
        }
    };
    if (F.FirstSubrsHeaderSeen && F.FirstSubrTable != nullptr) complete(F.FirstSubrTable, F.FirstSubrCount);
    if (F.SubrsHeaderSeen && F.SubrTable != nullptr) complete(F.SubrTable, F.SubrCount);
}

// Runs just the start of the charstring: numbers go on a stack, div is worked out, and the first
// other operator ends the reading. If that is not hsbw or sbw with enough operands, Known is not
// set. For example, 50 1000 2 div hsbw leaves 50 and 500, a side bearing of 50 and an advance of
// 500.
GlyphMetrics ReadGlyphMetrics(const CharStringEntry& glyph, int lenIV) {
    GlyphMetrics m;
    m.Name = Bare(glyph.Name);
    DecodedCharString decoded;
    // A negative Length would turn into a huge size_t, so it is passed as 0.
    DecodeCharString(glyph.Data, static_cast<size_t>(glyph.Length > 0 ? glyph.Length : 0), lenIV, decoded);
    std::vector<double> stack;
    for (const CharStringToken& t : decoded.Tokens) {
        if (t.Kind == CharStringTokenKind::Number) {
            stack.push_back(t.Value);
            continue;
        }
        if (t.Kind == CharStringTokenKind::Escape && t.Value == 12 && stack.size() >= 2) {   // div
            double b = stack.back();
            stack.pop_back();
            // A division by zero has no usable result, so the metrics stay unknown.
            if (b == 0) return m;
            stack.back() /= b;
            continue;
        }
        if (t.Kind == CharStringTokenKind::Operator && t.Value == 13 && stack.size() >= 2) {   // hsbw
            m.SideBearing = stack[stack.size() - 2];
            m.Advance = stack[stack.size() - 1];
            m.Known = true;
        } else if (t.Kind == CharStringTokenKind::Escape && t.Value == 7 && stack.size() >= 4) {   // sbw
            // The operands of sbw are x and y of the side bearing, then x and y of the width. Only
            // the x values are taken: 50 0 600 0 sbw gives 50 and 600.
            m.SideBearing = stack[stack.size() - 4];
            m.Advance = stack[stack.size() - 2];
            m.Known = true;
        }
        return m;
    }
    return m;
}

namespace {

// The two components of a seac glyph, by StandardEncoding; empty for any
// other glyph.
std::vector<std::string> SeacComponents(const CharStringEntry& glyph, int lenIV) {
    DecodedCharString decoded;
    DecodeCharString(glyph.Data, static_cast<size_t>(glyph.Length > 0 ? glyph.Length : 0), lenIV, decoded);
    const std::vector<CharStringToken>& t = decoded.Tokens;
    for (size_t i = 0; i < t.size(); ++i) {
        // The last two operands of seac are the codes of base and accent, so at least two tokens
        // must stand before it. With 65 193 ahead of it the result is A and grave.
        if (t[i].Kind != CharStringTokenKind::Escape || t[i].Value != 6 || i < 2) continue;
        // The operands are read as tokens, not computed; if either is not a plain number, the
        // glyph is listed without components.
        if (t[i - 1].Kind != CharStringTokenKind::Number || t[i - 2].Kind != CharStringTokenKind::Number) break;
        const char* base = StandardEncodingName(t[i - 2].Value);
        const char* accent = StandardEncodingName(t[i - 1].Value);
        // A code for which the lookup gives no name is shown by number, such as #130, so the
        // result still has two entries.
        auto label = [](const char* name, int32_t code) {
            std::string text(1, '#');
            if (name != nullptr) return std::string(name);
            text += std::to_string(code);
            return text;
        };
        return {label(base, t[i - 2].Value), label(accent, t[i - 1].Value)};
    }
    return {};
}

// Both arrays are cleared, because a walk can mark entries in either.
void ClearSubrsUsed(Font& F) {
    for (int i = 0; i < F.SubrCount; ++i) F.SubrTable[i].Used = 0;
    for (int i = 0; F.FirstSubrTable != nullptr && i < F.FirstSubrCount; ++i) F.FirstSubrTable[i].Used = 0;
}

}   // namespace

// Walks each glyph on its own, with the flags cleared before it, so that the marks left afterwards
// are that glyph's subroutines. Any earlier selection held in the Used flags is lost, and they are
// all 0 on return. No entry is skipped, so the bodies of all glyphs are needed.
std::vector<ListedGlyph> ListGlyphs(Run& run, Font& F, const EncodingNames& encoding) {
    std::unordered_map<std::string_view, std::vector<int>> codes;
    for (int code = 0; code < 256; ++code) {
        const std::string& name = encoding[static_cast<size_t>(code)];
        // The encoding turned round, from name to codes in rising order. The keys are views into
        // encoding, which must stay unchanged meanwhile. Here .notdef is not left out, so it lists
        // each code that names it.
        if (!name.empty()) codes[name].push_back(code);
    }
    // A walk marks the glyph walked and seac components, which are glyphs
    // of a StandardEncoding name: only those flags need clearing after it.
    std::unordered_set<std::string_view> standardNames;
    for (int code = 0; code < 256; ++code) {
        if (const char* name = StandardEncodingName(code)) standardNames.insert(name);
    }
    std::vector<int> components;
    for (int i = 0; i < F.GlyphCount; ++i) {
        F.CharStringTable[i].Used = 0;
        if (standardNames.count(Bare(F.CharStringTable[i].Name)) != 0) components.push_back(i);
    }
    std::vector<ListedGlyph> glyphs;
    Walker walker(F, run.RunOtherSubrResults, run.Diag, run.Opt.Trace != 0);
    bool firstArray = F.FirstSubrsHeaderSeen && F.FirstSubrTable != nullptr;
    for (int i = 0; i < F.GlyphCount; ++i) {
        CharStringEntry& glyph = F.CharStringTable[i];
        ListedGlyph g;
        g.Name = Bare(glyph.Name);
        auto c = codes.find(g.Name);
        if (c != codes.end()) g.Codes = c->second;
        g.Unicode = GlyphNameUnicode(g.Name);
        g.Seac = SeacComponents(glyph, F.LenIV);
        g.Metrics = ReadGlyphMetrics(glyph, F.LenIV);
        ClearSubrsUsed(F);
        for (int k : components) F.CharStringTable[k].Used = 0;
        glyph.Used = 1;
        walker.BeginGlyph(glyph.Name);
        walker.WalkCharString(glyph.Data, glyph.Length);
        // Numbers the arrays as DeclaredSubrs orders them: with a first array present the later
        // one is 1, otherwise it is 0.
        int array = 0;
        if (firstArray) {
            for (int s = 0; s < F.FirstSubrCount; ++s)
                if (F.FirstSubrTable[s].Used) g.Subrs.emplace_back(array, s);
            ++array;
        }
        for (int s = 0; F.SubrTable != nullptr && s < F.SubrCount; ++s)
            if (F.SubrTable[s].Used) g.Subrs.emplace_back(array, s);
        glyphs.push_back(std::move(g));
        // A glyph whose name is not in StandardEncoding is not among components, so its own flag
        // has to be cleared here.
        glyph.Used = 0;
    }
    ClearSubrsUsed(F);
    for (int k : components) F.CharStringTable[k].Used = 0;
    return glyphs;
}

namespace {

// Whole values need their own format because %g keeps six significant digits: 1234567 would come
// out as 1.23457e+06. Other values do use %g, so 500.5 stays 500.5.
std::string NumberText(double v) {
    char text[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else {
        std::snprintf(text, sizeof text, "%g", v);
    }
    return text;
}

}   // namespace

// Prints a heading that starts with a percent sign, then a line for each glyph. All fields appear
// on every line, with nothing after the equals sign when there is no value.
void WriteGlyphListing(OutStream* out, const std::string& file, const std::string& fontName,
                       const std::vector<ListedGlyph>& glyphs) {
    OutPrintf(out, "%% %s /%s %zu glyphs\n", file.c_str(), fontName.c_str(), glyphs.size());
    // Settled over all glyphs before the first line, so that the subrs field has one form
    // throughout: 0:4,1:7 if any glyph uses the second array, otherwise plain indices such as 4,7.
    bool twoArrays = false;
    for (const ListedGlyph& g : glyphs)
        for (const auto& s : g.Subrs) twoArrays = twoArrays || s.first > 0;
    for (const ListedGlyph& g : glyphs) {
        std::string line(1, '/');
        line += g.Name;
        line += " codes=";
        for (size_t i = 0; i < g.Codes.size(); ++i) {
            if (i > 0) line += ',';
            line += std::to_string(g.Codes[i]);
        }
        line += " unicode=";
        for (size_t i = 0; i < g.Unicode.size(); ++i) {
            if (i > 0) line += ',';
            line += UnicodeLabel(g.Unicode[i]);
        }
        line += " seac=";
        for (size_t i = 0; i < g.Seac.size(); ++i) {
            if (i > 0) line += ',';
            line += g.Seac[i];
        }
        line += " subrs=";
        for (size_t i = 0; i < g.Subrs.size(); ++i) {
            if (i > 0) line += ",";
            if (twoArrays) line += std::to_string(g.Subrs[i].first) + ":";
            line += std::to_string(g.Subrs[i].second);
        }
        line += " width=";
        // An unknown width is left blank, which keeps it apart from a real width of 0.
        if (g.Metrics.Known) line += NumberText(g.Metrics.Advance);
        line += "\n";
        OutWrite(out, line.data(), line.size());
    }
}
