/*
 * Turns raw glyph and font names into PDF syntax. NeedsEscape judges single bytes, PdfNameText
 * applies it to a name, and PdfNameObject and PdfCharSet build on that text. PdfLiteralString
 * stands apart: it escapes by the rules of strings, not of names, so a CharSet passed through it
 * keeps its "#" escapes.
 */
#include "output/PdfName.h"

namespace {

bool NeedsEscape(unsigned char c) {
    if (c < 0x21 || c > 0x7E) return true;
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
        case '#':
            return true;
        default:
            return false;
    }
}

}   // namespace

std::string PdfNameText(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(name.size());
    for (char ch : name) {
        // Unsigned, because a negative char would make c >> 4 index in front of kHex. A space,
        // 0x20, gives "#20".
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            text += '#';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        } else {
            text += ch;
        }
    }
    return text;
}

std::string PdfNameObject(std::string_view name) {
    std::string object = "/";
    object += PdfNameText(name);
    return object;
}

std::string PdfCharSet(const std::vector<std::string>& glyphs) {
    std::string charSet;
    for (const std::string& glyph : glyphs) {
        if (glyph != ".notdef") charSet += PdfNameObject(glyph);
    }
    return charSet;
}

std::string PdfLiteralString(std::string_view bytes) {
    std::string text = "(";
    for (char c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            text += '\\';
            text += c;
        } else if (c == '\r') {
            text += "\\r";
        } else {
            text += c;
        }
    }
    return text + ")";
}
