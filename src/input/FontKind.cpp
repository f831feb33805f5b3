/*
 * Tells the kind of a font input from its leading bytes and turns that kind into words for a
 * message. PeekFontKind tries the two Type 1 forms first, then the tags of other formats, then CFF
 * header bytes, and the first match wins. Only the "%!" form may follow white space; the other
 * signatures must stand at the very first byte.
 */
#include "input/FontKind.h"

#include <cstring>

namespace {

// How far white space before "%!" is looked through.
constexpr size_t LookLength = 4096;

// PostScript white space: NUL, tab, LF, FF, CR and the blank.
bool IsPostScriptSpace(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}   // namespace

FontKind PeekFontKind(InStream* s) {
    unsigned char head[LookLength];
    size_t n = PeekRaw(s, head, LookLength);
    if (n == 0) return FontKind::Empty;
    if (n >= 2 && head[0] == 0x80 && (head[1] == 1 || head[1] == 2)) return FontKind::Type1;
    size_t i = 0;
    while (i < n && IsPostScriptSpace(head[i])) ++i;
    // Both bytes must lie among those peeked, so the '%' counts up to index 4094 at most.
    if (i + 1 < n && head[i] == '%' && head[i + 1] == '!') return FontKind::Type1;

    auto startsWith = [&](const char* tag, size_t length) {
        return n >= length && std::memcmp(head, tag, length) == 0;
    };
    if (startsWith("OTTO", 4)) return FontKind::OpenType;
    // The first tag holds NUL bytes, hence the explicit length. Its leading NUL passes as white
    // space above and moves i to 1, but the byte there is no '%', and tags compare from head[0].
    if (startsWith("\0\1\0\0", 4) || startsWith("true", 4)) return FontKind::TrueType;
    if (startsWith("ttcf", 4)) return FontKind::TrueTypeCollection;
    if (startsWith("wOFF", 4)) return FontKind::Woff;
    if (startsWith("wOF2", 4)) return FontKind::Woff2;
    if (startsWith("%PDF-", 5)) return FontKind::Pdf;
    // A CFF header: major version 1, minor 0, header size at least 4, offset
    // size 1 to 4; CFF2: major version 2, minor 0, header size at least 5.
    if (n >= 4 && head[0] == 1 && head[1] == 0 && head[2] >= 4 && head[3] >= 1 && head[3] <= 4) {
        return FontKind::BareCff;
    }
    if (n >= 5 && head[0] == 2 && head[1] == 0 && head[2] >= 5) return FontKind::BareCff;
    return FontKind::Other;
}

const char* FontKindName(FontKind kind) {
    switch (kind) {
        case FontKind::Type1:
            return "Type 1 font";
        case FontKind::Empty:
            return "empty file";
        case FontKind::OpenType:
            return "OpenType font";
        case FontKind::TrueType:
            return "TrueType font";
        case FontKind::TrueTypeCollection:
            return "TrueType collection";
        case FontKind::BareCff:
            return "bare CFF font";
        case FontKind::Woff:
            return "WOFF font";
        case FontKind::Woff2:
            return "WOFF2 font";
        case FontKind::Pdf:
            return "PDF file";
        // A value outside the enumerators also reaches the return below, so the result is never
        // null.
        case FontKind::Other:
            break;
    }
    return "no PFB header or %! at its start";
}
