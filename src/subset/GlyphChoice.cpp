/*
 * Turns the --text, --unicodes and --codes strings into lists of numbers, then matches these
 * against the glyph names of one font. The three parsers append to the same GlyphRequest, but each
 * collects into a local vector first, so a rejected string leaves the request as it was.
 * ChooseGlyphs takes the finished request with the font's names and Encoding and sorts the answers
 * into glyphs found and values missing. It also drops the repeats that the parsers let through.
 */
#include "subset/GlyphChoice.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "subset/AdobeGlyphList.h"

namespace {

// A format with one conversion may leave b out, since printf ignores surplus arguments. Text past
// 127 characters is cut, so only numbers go through here, not user strings of unknown length.
std::string Format(const char* format, unsigned long a, unsigned long b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Items of a comma-separated list; empty items are kept (and rejected by the
// callers).
std::vector<std::string_view> SplitItems(std::string_view list) {
    std::vector<std::string_view> items;
    while (true) {
        size_t comma = list.find(',');
        // Without a comma, npos as the length takes the whole rest. "1,,2" gives "1", "" and "2",
        // and an empty list gives one empty item.
        items.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        list.remove_prefix(comma + 1);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "U+hex" (withPrefix) or "hex": one to six hex digits; false otherwise.
bool ParseUnicodeValue(std::string_view text, bool withPrefix, unsigned long& value) {
    if (withPrefix) {
        if (text.size() < 2 || (text[0] != 'U' && text[0] != 'u') || text[1] != '+') return false;
        text.remove_prefix(2);
    }
    // Six digits give at most 0xFFFFFF, so the sum below cannot overflow. Whether the value is a
    // character is left to the caller.
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned long>(d);
    }
    return true;
}

}   // namespace

RequestParse AddText(std::string_view utf8, GlyphRequest& request) {
    std::vector<char32_t> values;
    size_t at = 0;
    while (at < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[at]);
        size_t length;
        char32_t value;
        char32_t least;
        // C0 and C1 could start only overlong forms, and F5 and up only values past U+10FFFF, so
        // they end in the error branch like a stray continuation byte. For C3 A9 the lead leaves
        // 3, and the loop below makes 3 * 64 + 0x29 = 0xE9.
        if (lead < 0x80) {
            length = 1, value = lead, least = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07u, least = 0x10000;
        } else {
            return {Format("--text is not valid UTF-8 (byte %lu)", at + 1)};
        }
        for (size_t i = 1; i < length; ++i) {
            if (at + i >= utf8.size() || (static_cast<unsigned char>(utf8[at + i]) & 0xC0) != 0x80) {
                return {Format("--text is not valid UTF-8 (byte %lu)", at + i + 1)};
            }
            value = (value << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
        }
        // The lead byte alone does not settle this: E0 80 80 decodes to 0, below the 0x800 where
        // three-byte forms start, and ED A0 80 decodes to the surrogate U+D800.
        if (value < least || !IsUnicodeScalar(value)) {
            return {Format("--text is not valid UTF-8 (byte %lu)", at + 1)};
        }
        values.push_back(value);
        at += length;
    }
    request.Unicodes.insert(request.Unicodes.end(), values.begin(), values.end());
    return {};
}

RequestParse AddUnicodes(std::string_view list, GlyphRequest& request) {
    std::vector<char32_t> values;
    for (std::string_view item : SplitItems(list)) {
        size_t dash = item.find('-');
        unsigned long first = 0, last = 0;
        bool ok = ParseUnicodeValue(item.substr(0, dash), true, first);
        if (ok && dash != std::string_view::npos) {
            std::string_view end = item.substr(dash + 1);
            // For "U+41-5A" the first try fails for want of a prefix and the second reads 5A. A
            // second dash would stay in this part and fail as no hex digit.
            ok = ParseUnicodeValue(end, true, last) || ParseUnicodeValue(end, false, last);
        } else {
            last = first;
        }
        if (!ok) return {"--unicodes: '" + std::string(item) + "' is not U+hex or U+hex-U+hex"};
        // The two ends must be characters themselves; only surrogates strictly between them are
        // skipped below. With both ends checked, last is at most 0x10FFFF and the loop's counter
        // cannot wrap.
        for (unsigned long value : {first, last}) {
            if (!IsUnicodeScalar(static_cast<char32_t>(value))) {
                return {Format("--unicodes: U+%04lX is not a Unicode character", value)};
            }
        }
        if (last < first) return {Format("--unicodes: range U+%04lX-U+%04lX is reversed", first, last)};
        // The difference is one less than the count: U+0000-U+FFFF differs by 65535 and passes,
        // U+0000-U+10000 does not.
        if (last - first >= kMaxUnicodeRange) {
            return {Format("--unicodes: range U+%04lX-U+%04lX has more than 65536 characters", first, last)};
        }
        for (unsigned long value = first; value <= last; ++value) {
            if (IsUnicodeScalar(static_cast<char32_t>(value))) values.push_back(static_cast<char32_t>(value));
        }
    }
    request.Unicodes.insert(request.Unicodes.end(), values.begin(), values.end());
    return {};
}

RequestParse AddCodes(std::string_view list, GlyphRequest& request) {
    std::vector<int> codes;
    for (std::string_view item : SplitItems(list)) {
        int code = 0;
        // At most three digits keep code within 999 before the test against 255. Leading zeros
        // pass, so "007" is 7.
        bool ok = !item.empty() && item.size() <= 3;
        for (size_t i = 0; ok && i < item.size(); ++i) {
            if (item[i] < '0' || item[i] > '9') ok = false;
            code = code * 10 + (item[i] - '0');
        }
        if (!ok || code > 255) return {"--codes: '" + std::string(item) + "' is not a code from 0 to 255"};
        codes.push_back(code);
    }
    request.Codes.insert(request.Codes.end(), codes.begin(), codes.end());
    return {};
}

GlyphChoice ChooseGlyphs(const GlyphRequest& request, const std::vector<std::string>& fontGlyphs,
                         const EncodingNames& encoding) {
    // The sets and the map hold views into fontGlyphs, which must stay unchanged until the return;
    // the result gets its own copies.
    std::unordered_set<std::string_view> inFont(fontGlyphs.begin(), fontGlyphs.end());
    inFont.erase(".notdef");

    // The last resort for a value: the first unsuffixed font glyph that
    // stands for it alone. Built on first need.
    std::unordered_map<char32_t, std::string_view> byRule;
    bool byRuleBuilt = false;

    GlyphChoice choice;
    std::unordered_set<std::string_view> chosen;
    auto choose = [&](std::string_view name) {
        if (chosen.insert(name).second) choice.Glyphs.emplace_back(name);
    };

    std::unordered_set<char32_t> seenValues;
    for (char32_t value : request.Unicodes) {
        if (!seenValues.insert(value).second) continue;
        std::string_view found;
        for (const std::string& candidate : GlyphNameCandidates(value)) {
            auto it = inFont.find(candidate);
            if (it != inFont.end()) {
                found = *it;
                break;
            }
        }
        if (found.empty()) {
            if (!byRuleBuilt) {
                // emplace keeps the entry already there, so the earliest glyph in font order wins
                // a value. Skipping names with a dot also keeps .notdef out, which was erased only
                // from inFont.
                for (const std::string& name : fontGlyphs) {
                    if (name.find('.') != std::string::npos) continue;
                    std::u32string values = GlyphNameUnicode(name);
                    if (values.size() == 1) byRule.emplace(values[0], name);
                }
                byRuleBuilt = true;
            }
            auto it = byRule.find(value);
            if (it != byRule.end()) found = it->second;
        }
        // Two values may share a glyph: both are recorded here, while choose adds the glyph once.
        choice.ByUnicode.emplace_back(value, std::string(found));
        if (found.empty()) {
            choice.MissingUnicodes.push_back(value);
        } else {
            choose(found);
        }
    }

    std::unordered_set<int> seenCodes;
    for (int code : request.Codes) {
        if (code < 0 || code > 255 || !seenCodes.insert(code).second) continue;
        // A code whose entry is .notdef counts as missing, because that name was taken out of
        // inFont.
        auto it = inFont.find(encoding[static_cast<size_t>(code)]);
        if (it == inFont.end()) {
            choice.MissingCodes.push_back(code);
        } else {
            choose(*it);
        }
    }
    return choice;
}
