// Helpers of the subsetting tests: run glyphcut on fixture fonts and read
// back what it wrote, in each of its output forms, as a list of lines and
// Subrs / CharStrings entries.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"

namespace subsettest {

using fixture::Bytes;

inline const std::string kTotals = "Totaly 1 files are processed.\n";

// The eexec trailer: 8 lines of 64 zeros and "cleartomark".
inline std::string Trailer() {
    std::string t;
    for (int i = 0; i < 8; ++i) t += std::string(64, '0') + "\n";
    return t + "cleartomark\n";
}

// The output forms: eexec text (-o), clear text (-x0 -o), PFB (-b), and
// clear text in a PFB (-x0 -b).
enum class Form { Hex, Clear, Pfb, ClearPfb };

inline const char* FormName(Form form) {
    switch (form) {
        case Form::Hex:
            return "eexec text";
        case Form::Clear:
            return "clear text";
        case Form::Pfb:
            return "PFB";
        case Form::ClearPfb:
            return "clear PFB";
    }
    return "?";
}

inline bool IsClear(Form form) { return form == Form::Clear || form == Form::ClearPfb; }
inline bool IsPfb(Form form) { return form == Form::Pfb || form == Form::ClearPfb; }

// One piece of a written font: a plain line, a Subrs entry or a glyph.
struct Item {
    enum Kind { kLine, kSubr, kGlyph } kind = kLine;
    std::string text;    // kLine: the line with its line end
    int index = -1;      // kSubr
    std::string name;    // kGlyph, slash included
    Bytes body;          // entries: the stored (charstring-encrypted) bytes
    std::string rd;      // eexec form: the token before the body
    std::string close;   // the token after the body
};
using Items = std::vector<Item>;

struct Segment {
    int type = 0;
    std::string data;
};

// What one run wrote, taken apart.
struct Result {
    testsupport::RunResult run;
    std::string out;                 // the output file
    std::string clear;               // eexec forms: the text up to "currentfile eexec\n"
    Bytes privatePart;               // eexec forms: the section decrypted, lead bytes dropped
    std::string after;               // eexec forms: what follows our trailer
    std::vector<Segment> segments;   // PFB forms (the end marker is not listed)
    Items items;                     // eexec forms: of the private part; clear forms: of the whole text
    std::string problems;            // layout faults found while taking the output apart
};

// ---------------------------------------------------------------------------
// Parsing.

inline bool ReadInt(const std::string& s, size_t& pos, int& value) {
    size_t start = pos;
    if (pos < s.size() && s[pos] == '-') ++pos;
    size_t digits = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == digits || pos - digits > 6) {
        pos = start;
        return false;
    }
    value = std::stoi(s.substr(start, pos - start));
    return true;
}

inline bool Skip(const std::string& s, size_t& pos, const std::string& text) {
    if (s.compare(pos, text.size(), text) != 0) return false;
    pos += text.size();
    return true;
}

// The eexec form of entries: "dup N L RD <L bytes> NP\n" and
// "/name L RD <L bytes> ND\n"; everything else is a line.
inline Items ParseRawEntries(const std::string& s, std::string& problems) {
    Items items;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t p = pos;
        Item e;
        bool entry = false;
        int length = 0;
        if (Skip(s, p, "dup ") && ReadInt(s, p, e.index) && Skip(s, p, " ")) {
            e.kind = Item::kSubr;
            entry = true;
        } else if (s[pos] == '/') {
            p = s.find_first_of(" \n", pos);
            if (p != std::string::npos && s[p] == ' ') {
                e.kind = Item::kGlyph;
                e.name = s.substr(pos, p - pos);
                ++p;
                entry = true;
            }
        }
        if (entry && ReadInt(s, p, length) && length >= 0 && Skip(s, p, " ") &&
            (Skip(s, p, "RD ") || Skip(s, p, "-| ")) && p + length < s.size() && s[p + length] == ' ') {
            e.rd = s.substr(p - 3, 2);
            e.body = fixture::ToBytes(s.substr(p, length));
            p += length + 1;
            size_t end = s.find('\n', p);
            if (end == std::string::npos) {
                problems += "entry without line end at " + std::to_string(pos) + "\n";
                end = s.size();
            }
            e.close = s.substr(p, end - p);
            items.push_back(e);
            pos = end + 1;
            continue;
        }
        size_t end = s.find('\n', pos);
        end = end == std::string::npos ? s.size() : end + 1;
        Item line;
        line.text = s.substr(pos, end - pos);
        items.push_back(line);
        pos = end;
    }
    return items;
}

// The clear-text form of entries: "dup N\n" or "/name\n", then "<" with
// hexadecimal lines of 72 digits, "> " and the closing token.
inline Items ParseHexEntries(const std::string& s, std::string& problems) {
    Items items;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find('\n', pos);
        end = end == std::string::npos ? s.size() : end + 1;
        std::string line = s.substr(pos, end - pos);
        Item e;
        size_t p = 0;
        bool head = false;
        if (Skip(line, p, "dup ") && ReadInt(line, p, e.index) && p + 1 == line.size() && line[p] == '\n') {
            e.kind = Item::kSubr;
            head = true;
        } else if (line.size() > 2 && line[0] == '/' && line.find(' ') == std::string::npos && line.back() == '\n') {
            e.kind = Item::kGlyph;
            e.name = line.substr(0, line.size() - 1);
            head = true;
        }
        if (head && end < s.size() && s[end] == '<') {
            size_t close = s.find("> ", end);
            size_t lineEnd = close == std::string::npos ? std::string::npos : s.find('\n', close);
            if (lineEnd == std::string::npos) {
                problems += "hex string without end at " + std::to_string(end) + "\n";
                break;
            }
            std::string hex = s.substr(end + 1, close - end - 1);
            // Every 72 digits a line end; no other line end, no other byte.
            std::string digits;
            for (size_t i = 0; i < hex.size(); ++i) {
                bool breakHere = (i % 73) == 72;
                if (breakHere != (hex[i] == '\n') ||
                    (!breakHere && !std::isxdigit(static_cast<unsigned char>(hex[i]))) ||
                    std::islower(static_cast<unsigned char>(hex[i])))
                    problems += "bad hex layout in entry at " + std::to_string(pos) + "\n";
                if (!breakHere) digits += hex[i];
            }
            if (digits.size() % 2 != 0)
                problems += "odd hex digit count at " + std::to_string(pos) + "\n";
            else
                e.body = fixture::FromHex(digits);
            e.close = s.substr(close + 2, lineEnd - close - 2);
            items.push_back(e);
            pos = lineEnd + 1;
            continue;
        }
        Item plain;
        plain.text = line;
        items.push_back(plain);
        pos = end;
    }
    return items;
}

inline std::vector<Segment> SplitPfb(const std::string& pfb, std::string& problems) {
    std::vector<Segment> out;
    size_t pos = 0;
    for (;;) {
        if (pos + 2 > pfb.size() || static_cast<unsigned char>(pfb[pos]) != 0x80) {
            problems += "no segment marker at " + std::to_string(pos) + "\n";
            return out;
        }
        int type = static_cast<unsigned char>(pfb[pos + 1]);
        if (type == 3) {
            if (pos + 2 != pfb.size()) problems += "bytes after the end marker\n";
            return out;
        }
        if (pos + 6 > pfb.size()) {
            problems += "segment header cut off\n";
            return out;
        }
        size_t n = 0;
        for (int i = 0; i < 4; ++i) n |= size_t{static_cast<unsigned char>(pfb[pos + 2 + i])} << (8 * i);
        if ((type != 1 && type != 2) || pos + 6 + n > pfb.size()) {
            problems += "bad segment at " + std::to_string(pos) + "\n";
            return out;
        }
        out.push_back({type, pfb.substr(pos + 6, n)});
        pos += 6 + n;
    }
}

// Hexadecimal eexec text: lines of 64 upper-case digits, a newline, then the
// trailer; the private part comes back decrypted.
inline void DecodeHexOutput(Result& r) {
    const std::string start = "currentfile eexec\n";
    size_t clearEnd = r.out.find(start);
    size_t trailer = r.out.find("\n" + Trailer(), clearEnd);
    if (clearEnd == std::string::npos || trailer == std::string::npos) {
        r.problems += "no eexec section or no trailer\n";
        return;
    }
    clearEnd += start.size();
    r.clear = r.out.substr(0, clearEnd);
    std::string hex;
    size_t column = 0;
    for (size_t i = clearEnd; i < trailer; ++i) {
        char c = r.out[i];
        if (c == '\n') {
            if (column != 64) r.problems += "hex line of " + std::to_string(column) + " digits\n";
            column = 0;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
            r.problems += "not an upper-case hex digit in the eexec section\n";
        hex += c;
        ++column;
    }
    if (column == 0 || column > 64 || hex.size() % 2 != 0) r.problems += "bad last hex line\n";
    r.privatePart = fixture::EexecDecrypt(fixture::FromHex(hex.size() % 2 ? hex.substr(1) : hex));
    r.after = r.out.substr(trailer + 1 + Trailer().size());
}

// PFB: text segments, binary segments, one text segment starting with the
// trailer, the end marker.
inline void DecodePfbOutput(Result& r) {
    r.segments = SplitPfb(r.out, r.problems);
    size_t i = 0;
    while (i < r.segments.size() && r.segments[i].type == 1) r.clear += r.segments[i++].data;
    std::string cipher;
    while (i < r.segments.size() && r.segments[i].type == 2) cipher += r.segments[i++].data;
    if (i + 1 != r.segments.size() || r.segments[i].type != 1 ||
        r.segments[i].data.compare(0, Trailer().size(), Trailer()) != 0) {
        r.problems += "the segments are not text, binary, trailer\n";
        return;
    }
    r.privatePart = fixture::EexecDecrypt(fixture::ToBytes(cipher));
    r.after = r.segments[i].data.substr(Trailer().size());
}

// Runs glyphcut with options, "-n" + glyphs, the output option of the form
// and the font files (written as given), and takes the output apart.
inline Result RunSubset(const std::vector<Bytes>& fonts, const std::string& glyphs, Form form,
                        std::vector<std::string> options = {}) {
    testsupport::ScratchDir dir;
    std::vector<std::string> args = std::move(options);
    args.push_back("-n" + glyphs);
    if (IsClear(form)) args.push_back("-x0");
    args.push_back(IsPfb(form) ? "-b" : "-o");
    args.push_back(dir.File("out"));
    for (size_t i = 0; i < fonts.size(); ++i) {
        std::string path = dir.File("font" + std::to_string(i));
        fixture::WriteFile(path, fonts[i]);
        args.push_back(path);
    }
    Result r;
    r.run = testsupport::RunGlyphcut(args);
    if (testsupport::PathExists(dir.File("out"))) r.out = testsupport::ReadWholeFile(dir.File("out"));
    switch (form) {
        case Form::Hex:
            DecodeHexOutput(r);
            r.items = ParseRawEntries(fixture::ToText(r.privatePart), r.problems);
            break;
        case Form::Pfb:
            DecodePfbOutput(r);
            r.items = ParseRawEntries(fixture::ToText(r.privatePart), r.problems);
            break;
        case Form::Clear:
            r.items = ParseHexEntries(r.out, r.problems);
            break;
        case Form::ClearPfb: {
            r.segments = SplitPfb(r.out, r.problems);
            std::string text;
            for (const Segment& s : r.segments) {
                if (s.type != 1) r.problems += "binary segment in clear-text output\n";
                text += s.data;
            }
            r.items = ParseHexEntries(text, r.problems);
            break;
        }
    }
    return r;
}

inline Result RunSubset(const fixture::Font& font, const std::string& glyphs, Form form,
                        std::vector<std::string> options = {}) {
    return RunSubset(std::vector<Bytes>{fixture::WritePfb(font)}, glyphs, form, std::move(options));
}

// ---------------------------------------------------------------------------
// Views of the items.

inline std::vector<std::string> GlyphNames(const Items& items) {
    std::vector<std::string> names;
    for (const Item& i : items)
        if (i.kind == Item::kGlyph) names.push_back(i.name);
    return names;
}

inline const Item* FindGlyph(const Items& items, const std::string& name) {
    for (const Item& i : items)
        if (i.kind == Item::kGlyph && i.name == name) return &i;
    return nullptr;
}

struct Array {
    std::string header;
    std::vector<Item> entries;
    std::vector<int> Indices() const {
        std::vector<int> out;
        for (const Item& e : entries) out.push_back(e.index);
        return out;
    }
    const Item* At(int index) const {
        for (const Item& e : entries)
            if (e.index == index) return &e;
        return nullptr;
    }
};

// Each line holding "/Subrs " starts an array; the Subrs entries right after
// it are its entries.
inline std::vector<Array> SubrArrays(const Items& items) {
    std::vector<Array> arrays;
    bool open = false;
    for (const Item& i : items) {
        if (i.kind == Item::kLine && i.text.find("/Subrs ") != std::string::npos) {
            arrays.push_back({i.text, {}});
            open = true;
        } else if (i.kind == Item::kSubr && open) {
            arrays.back().entries.push_back(i);
        } else {
            open = false;
        }
    }
    return arrays;
}

inline std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

// The indices written for an array: in clear-text output, the used ones.
inline std::vector<int> UsedSubrs(const Result& r, size_t array = 0) {
    std::vector<Array> arrays = SubrArrays(r.items);
    if (arrays.size() <= array) {
        ADD_FAILURE() << "no Subrs array " << array << " in the output";
        return {};
    }
    return arrays[array].Indices();
}

inline std::vector<std::string> Lines(const Items& items) {
    std::vector<std::string> out;
    for (const Item& i : items)
        if (i.kind == Item::kLine) out.push_back(i.text);
    return out;
}

// The stored form of a plain charstring in a font of this lenIV.
inline Bytes Stored(const Bytes& plain, int lenIV = 4) { return fixture::EncryptCharString(plain, lenIV); }

// The smallest valid subroutine: lenIV zero bytes and return, encrypted; a
// lone return when lenIV is negative.
inline Bytes Smallest(int lenIV) { return lenIV < 0 ? Bytes{11} : fixture::EncryptCharString({11}, lenIV); }

// Subrs entry i of the fixtures: "i 20 hstem return" (every body different,
// none calling anything).
inline Bytes SubrPlain(int i) { return fixture::Assemble(std::to_string(i) + " 20 hstem return"); }

// .notdef and Subrs 0..count-1 made of SubrPlain.
inline fixture::Font WithSubrs(int count) {
    fixture::Font font;
    font.AddGlyph(".notdef", fixture::Assemble("0 500 hsbw endchar"));
    for (int i = 0; i < count; ++i) font.AddSubr(i, SubrPlain(i));
    return font;
}

// What loading writes under -t: "[index,length]" for each Subrs entry and the
// name of each glyph, in file order.
inline std::string LoaderTrace(const fixture::Font& font) {
    std::string out;
    auto subrs = [&] {
        for (const fixture::SubrsArray& a : font.subrs)
            for (const fixture::Entry& e : a.entries)
                out += "[" + std::to_string(e.index) + "," +
                       std::to_string(e.raw ? e.body.size() : Stored(e.body, font.lenIV).size()) + "]";
    };
    if (!font.subrsAfterCharStrings) subrs();
    for (const fixture::Entry& g : font.glyphs) out += "/" + g.name;
    if (font.subrsAfterCharStrings) subrs();
    return out;
}

inline bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The lines "? Glyphcut: Not in font '...': /a/b/" of a run's messages.
inline const std::string kNotInFont = "? Glyphcut: Not in font '";

// The messages without those lines.
inline std::string WithoutMissingReport(const std::string& err) {
    std::string out;
    size_t pos = 0;
    while (pos < err.size()) {
        size_t end = err.find('\n', pos);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(pos, kNotInFont.size(), kNotInFont) != 0) out += err.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// The names of those lines ("/a/b/"), one line after another; empty when
// there is none.
inline std::string MissingReport(const std::string& err) {
    std::string out;
    for (size_t at = err.find(kNotInFont); at != std::string::npos; at = err.find(kNotInFont, at + 1)) {
        size_t end = err.find('\n', at);
        size_t names = err.rfind("': /", end);
        if (names == std::string::npos || names < at) return out + "<bad report>";
        out += err.substr(names + 3, end - names - 3);
    }
    return out;
}

inline std::string Describe(const Result& r) { return r.run.Describe() + "\n" + testsupport::Printable(r.out, 3000); }

}   // namespace subsettest
