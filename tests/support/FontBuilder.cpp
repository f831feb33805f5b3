/*
 * Builds Type 1 font files from a plain description and offers helpers to encode, encrypt and
 * disassemble charstrings. Assemble turns program text into plain bytes, which go into a Font as
 * entries. BuildParts renders that Font as a clear part, a still unencrypted private part and a
 * trailer, and the PFA and PFB writers encrypt the private part while writing. Several fields of a
 * Font replace a written length or count without touching the data behind it, so a file can be
 * made to contradict itself. Temporary directories are collected in one process-wide list that is
 * emptied at normal exit.
 */
#include "FontBuilder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fixture {

// ---------------------------------------------------------------------------
// Byte helpers.

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Join(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Returns 0 to 15, or -1 for anything that is not a hex digit, which FromHex relies on to reject
// the character.
static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// White space is skipped wherever it stands, even between the two digits of one byte: "0C 1f"
// gives 0C 1F, and so does "0 C1 F". The output of ToHex can be read back with it.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    // Holds the first digit of a byte until the second arrives; -1 means that no digit is waiting.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int v = HexValue(c);
        if (v < 0) throw std::invalid_argument("FromHex: not a hex digit in \"" + std::string(hex) + "\"");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A digit still waiting here has no partner, as in "0C 1", so the text is refused rather than
    // padded.
    if (high >= 0) throw std::invalid_argument("FromHex: odd number of digits in \"" + std::string(hex) + "\"");
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Ciphers.

Bytes Encrypt(const Bytes& plain, uint16_t key, const Bytes& lead) {
    Bytes out;
    out.reserve(lead.size() + plain.size());
    // Works on the by-value parameter key, so the state runs on from the lead bytes into the plain
    // bytes without a restart. The lead thereby changes how every later byte is encrypted.
    auto step = [&](uint8_t p) {
        uint8_t c = static_cast<uint8_t>(p ^ (key >> 8));
        // The next key is taken from the cipher byte, not the plain one, because that is the byte
        // Decrypt also has at hand. The cast keeps the low 16 bits, so key >> 8 always fits in one
        // byte.
        key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
        out.push_back(c);
    };
    for (uint8_t p : lead) step(p);
    for (uint8_t p : plain) step(p);
    return out;
}

// Undoes Encrypt when key is the same and skip is the length of the lead. A cipher no longer than
// skip gives an empty result.
Bytes Decrypt(const Bytes& cipher, uint16_t key, size_t skip) {
    Bytes out;
    for (size_t i = 0; i < cipher.size(); ++i) {
        uint8_t c = cipher[i];
        uint8_t p = static_cast<uint8_t>(c ^ (key >> 8));
        key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
        // Skipped bytes are still decrypted and fed into the key above; leaving them out of the
        // loop would garble everything after them.
        if (i >= skip) out.push_back(p);
    }
    return out;
}

// A negative lenIV means that charstrings are stored unencrypted. Zero still encrypts, just
// without lead bytes. Otherwise the result is lenIV bytes longer than plain: one byte with lenIV 4
// becomes five.
Bytes EncryptCharString(const Bytes& plain, int lenIV) {
    if (lenIV < 0) return plain;
    return Encrypt(plain, kCharStringKey, Bytes(static_cast<size_t>(lenIV), 0));
}

// Must be given the same lenIV as EncryptCharString, since the count of bytes to drop is not
// recorded in the data.
Bytes DecryptCharString(const Bytes& cipher, int lenIV) {
    if (lenIV < 0) return cipher;
    return Decrypt(cipher, kCharStringKey, static_cast<size_t>(lenIV));
}

const Bytes& DefaultEexecLead() {
    // Encrypts to 9E 00 0C 5F: not white space first, not all hex digits.
    static const Bytes lead = ToBytes("GCF!");
    return lead;
}

Bytes EexecEncrypt(const Bytes& plain) { return Encrypt(plain, kEexecKey, DefaultEexecLead()); }

// Takes a lead of any length, but EexecDecrypt drops exactly four bytes, so only a four-byte lead
// gives the plain text back unchanged.
Bytes EexecEncrypt(const Bytes& plain, const Bytes& lead) { return Encrypt(plain, kEexecKey, lead); }

Bytes EexecDecrypt(const Bytes& cipher) { return Decrypt(cipher, kEexecKey, 4); }

// ---------------------------------------------------------------------------
// Charstrings.

namespace {

struct CommandInfo {
    const char* name;
    // Keeping both kinds in one int lets a single table serve both lookups: "div" is 0x0C0C and is
    // written as the bytes 12 12, while "hsbw" is 13 and is written as is.
    int code;   // < 32: one byte; 0x0C00 + n: escape n
};

constexpr CommandInfo kCommands[] = {
    {"hstem", 1},
    {"vstem", 3},
    {"vmoveto", 4},
    {"rlineto", 5},
    {"hlineto", 6},
    {"vlineto", 7},
    {"rrcurveto", 8},
    {"closepath", 9},
    {"callsubr", 10},
    {"return", 11},
    {"hsbw", 13},
    {"endchar", 14},
    {"rmoveto", 21},
    {"hmoveto", 22},
    {"vhcurveto", 30},
    {"hvcurveto", 31},
    {"dotsection", 0x0C00},
    {"vstem3", 0x0C01},
    {"hstem3", 0x0C02},
    {"seac", 0x0C06},
    {"sbw", 0x0C07},
    {"div", 0x0C0C},
    {"callothersubr", 0x0C10},
    {"pop", 0x0C11},
    {"setcurrentpoint", 0x0C21},
};

}   // namespace

// Picks the shortest form that holds the value, unless fiveByte asks for the long one. For
// example, 0 becomes 139; 1000 gives w = 892 and so 250 124; -108 becomes 251 0; and 2000 needs
// 255 0 0 7 208.
Bytes EncodeNumber(int32_t value, bool fiveByte) {
    if (!fiveByte) {
        if (value >= -107 && value <= 107) return {static_cast<uint8_t>(value + 139)};
        if (value >= 108 && value <= 1131) {
            // Subtracting 108 puts w in 0 to 1023, so w / 256 is at most 3 and the first byte
            // stays within 247 to 250. The negative branch fills 251 to 254 in the same way.
            int w = value - 108;
            return {static_cast<uint8_t>(247 + w / 256), static_cast<uint8_t>(w % 256)};
        }
        if (value >= -1131 && value <= -108) {
            int w = -value - 108;
            return {static_cast<uint8_t>(251 + w / 256), static_cast<uint8_t>(w % 256)};
        }
    }
    // Going through an unsigned value makes the shifts give the two's complement bytes, high byte
    // first, for negative numbers too.
    uint32_t u = static_cast<uint32_t>(value);
    return {255, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

int CommandCode(std::string_view name) {
    for (const CommandInfo& c : kCommands)
        if (name == c.name) return c.code;
    return -1;
}

// Here code is the second byte alone when escape is set: 12 with escape finds "div". An unknown
// code gives an empty view, which Disassemble turns into hex.
std::string_view CommandName(int code, bool escape) {
    int full = escape ? 0x0C00 + code : code;
    for (const CommandInfo& c : kCommands)
        if (c.code == full) return c.name;
    return {};
}

CharString& CharString::Num(int32_t value) { return Raw(EncodeNumber(value)); }

CharString& CharString::Num5(int32_t value) { return Raw(EncodeNumber(value, true)); }

CharString& CharString::Nums(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Num(v);
    return *this;
}

// Appends the bytes of a named command without looking at the operands before it, so malformed
// programs can be built as well.
CharString& CharString::Op(std::string_view name) {
    int code = CommandCode(name);
    if (code < 0) throw std::invalid_argument("CharString: unknown command \"" + std::string(name) + "\"");
    // Escaped commands take two bytes, 12 and then the low part: "setcurrentpoint" is 0x0C21 and
    // is written as 12 33.
    if (code >= 0x0C00) {
        bytes_.push_back(12);
        bytes_.push_back(static_cast<uint8_t>(code - 0x0C00));
    } else {
        bytes_.push_back(static_cast<uint8_t>(code));
    }
    return *this;
}

CharString& CharString::Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CharString& CharString::Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// The seac command names its two components by StandardEncoding code whatever encoding the font
// itself has, so a glyph outside that table cannot be used.
static int RequireStandardCode(std::string_view name) {
    int code = StandardCode(name);
    if (code < 0)
        throw std::invalid_argument("seac component \"" + std::string(name) + "\" has no StandardEncoding code");
    return code;
}

// The codes are looked up before anything is appended, so a bad name leaves the charstring as it
// was. Base "a" and accent "acute" end the operands with 97 194.
CharString& CharString::Seac(int32_t asb, int32_t adx, int32_t ady, std::string_view base, std::string_view accent) {
    Nums({asb, adx, ady, RequireStandardCode(base), RequireStandardCode(accent)});
    return Op("seac");
}

// Passes subr as the single argument of OtherSubr 3; pop then fetches the answer as the operand of
// callsubr. That answer is subr itself or 3, depending on whether the interpreter replaces hints.
CharString& CharString::HintReplacement(int32_t subr) {
    Nums({subr, 1, 3});
    return Op("callothersubr").Op("pop").Op("callsubr");
}

CharString& CharString::Asm(std::string_view program) { return Raw(Assemble(program)); }

// Accepts a token only if all of it is a number that fits 32 bits. When it returns false, Assemble
// goes on to try the token as a command name, so a number out of range ends as an unknown command.
static bool ParseInt(std::string_view text, int32_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not take a leading plus sign, so it is stepped over here.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

// Reads tokens separated by white space: a number is encoded in its shortest form, #n in five
// bytes, <..> is copied as raw hex bytes, and the rest are command names. "#5 <0c 05> pop" gives
// 255 0 0 0 5, then 12 5, then 12 17.
Bytes Assemble(std::string_view program) {
    CharString cs;
    size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < program.size()) {
        if (isSpace(program[i])) {
            ++i;
            continue;
        }
        // A '<' also ends the token before it, so hex may follow a number or name without a space.
        if (program[i] == '<') {
            size_t end = program.find('>', i);
            if (end == std::string_view::npos)
                throw std::invalid_argument("Assemble: '<' without '>' in \"" + std::string(program) + "\"");
            cs.Raw(FromHex(program.substr(i + 1, end - i - 1)));
            i = end + 1;
            continue;
        }
        size_t start = i;
        while (i < program.size() && !isSpace(program[i]) && program[i] != '<') ++i;
        std::string_view token = program.substr(start, i - start);
        int32_t value = 0;
        // The token has at least one character here, because white space and '<' were dealt with
        // above, so token[0] exists.
        if (token[0] == '#' && ParseInt(token.substr(1), value)) {
            cs.Num5(value);
        } else if (ParseInt(token, value)) {
            cs.Num(value);
        } else {
            cs.Op(token);   // throws on an unknown name
        }
    }
    return cs.Bytes();
}

// Writes text from which Assemble restores the same bytes. What has no name, or is cut short at
// the end, comes out as hex in angle brackets.
std::string Disassemble(const Bytes& plain) {
    std::string out;
    auto put = [&](const std::string& token) {
        if (!out.empty()) out += ' ';
        out += token;
    };
    auto hexByte = [](uint8_t b) {
        static const char kDigits[] = "0123456789abcdef";
        return std::string{kDigits[b >> 4], kDigits[b & 15]};
    };
    size_t i = 0;
    while (i < plain.size()) {
        uint8_t b = plain[i];
        if (b >= 32 && b <= 246) {
            put(std::to_string(b - 139));
            i += 1;
        } else if (b >= 247 && b <= 254) {
            // The second byte is missing, so there is no value to compute. The lone byte is kept
            // as hex and ends the listing.
            if (i + 1 >= plain.size()) {
                put("<" + hexByte(b) + ">");
                break;
            }
            // Reverses EncodeNumber: 250 124 gives 3 * 256 + 124 + 108 = 1000, and 254 124 gives
            // -1000.
            int w = (b < 251 ? b - 247 : b - 251) * 256 + plain[i + 1] + 108;
            put(std::to_string(b < 251 ? w : -w));
            i += 2;
        } else if (b == 255) {
            if (i + 4 >= plain.size()) {
                std::string rest = "<";
                for (size_t k = i; k < plain.size(); ++k) rest += (k > i ? " " : "") + hexByte(plain[k]);
                put(rest + ">");
                break;
            }
            uint32_t u = (uint32_t{plain[i + 1]} << 24) | (uint32_t{plain[i + 2]} << 16) |
                         (uint32_t{plain[i + 3]} << 8) | uint32_t{plain[i + 4]};
            int32_t v = static_cast<int32_t>(u);
            // A value in this range has a shorter form, which Assemble would choose, so the #
            // keeps the five bytes. Larger values take five bytes anyway and need no mark.
            bool shorter = v >= -1131 && v <= 1131;
            put((shorter ? "#" : "") + std::to_string(v));
            i += 5;
        } else if (b == 12) {
            if (i + 1 >= plain.size()) {
                put("<0c>");
                break;
            }
            std::string_view name = CommandName(plain[i + 1], true);
            put(name.empty() ? "<0c " + hexByte(plain[i + 1]) + ">" : std::string(name));
            i += 2;
        } else {
            std::string_view name = CommandName(b);
            put(name.empty() ? "<" + hexByte(b) + ">" : std::string(name));
            i += 1;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// StandardEncoding.

namespace {

struct CodeName {
    int code;
    const char* name;
};

// Codes left out, such as 176 or 181, have no glyph in this encoding. ".notdef" is not listed
// either, so StandardCode returns -1 for it while StandardName returns it for every gap.
constexpr CodeName kStandardEncoding[] = {
    {32, "space"},
    {33, "exclam"},
    {34, "quotedbl"},
    {35, "numbersign"},
    {36, "dollar"},
    {37, "percent"},
    {38, "ampersand"},
    {39, "quoteright"},
    {40, "parenleft"},
    {41, "parenright"},
    {42, "asterisk"},
    {43, "plus"},
    {44, "comma"},
    {45, "hyphen"},
    {46, "period"},
    {47, "slash"},
    {48, "zero"},
    {49, "one"},
    {50, "two"},
    {51, "three"},
    {52, "four"},
    {53, "five"},
    {54, "six"},
    {55, "seven"},
    {56, "eight"},
    {57, "nine"},
    {58, "colon"},
    {59, "semicolon"},
    {60, "less"},
    {61, "equal"},
    {62, "greater"},
    {63, "question"},
    {64, "at"},
    {65, "A"},
    {66, "B"},
    {67, "C"},
    {68, "D"},
    {69, "E"},
    {70, "F"},
    {71, "G"},
    {72, "H"},
    {73, "I"},
    {74, "J"},
    {75, "K"},
    {76, "L"},
    {77, "M"},
    {78, "N"},
    {79, "O"},
    {80, "P"},
    {81, "Q"},
    {82, "R"},
    {83, "S"},
    {84, "T"},
    {85, "U"},
    {86, "V"},
    {87, "W"},
    {88, "X"},
    {89, "Y"},
    {90, "Z"},
    {91, "bracketleft"},
    {92, "backslash"},
    {93, "bracketright"},
    {94, "asciicircum"},
    {95, "underscore"},
    {96, "quoteleft"},
    {97, "a"},
    {98, "b"},
    {99, "c"},
    {100, "d"},
    {101, "e"},
    {102, "f"},
    {103, "g"},
    {104, "h"},
    {105, "i"},
    {106, "j"},
    {107, "k"},
    {108, "l"},
    {109, "m"},
    {110, "n"},
    {111, "o"},
    {112, "p"},
    {113, "q"},
    {114, "r"},
    {115, "s"},
    {116, "t"},
    {117, "u"},
    {118, "v"},
    {119, "w"},
    {120, "x"},
    {121, "y"},
    {122, "z"},
    {123, "braceleft"},
    {124, "bar"},
    {125, "braceright"},
    {126, "asciitilde"},
    {161, "exclamdown"},
    {162, "cent"},
    {163, "sterling"},
    {164, "fraction"},
    {165, "yen"},
    {166, "florin"},
    {167, "section"},
    {168, "currency"},
    {169, "quotesingle"},
    {170, "quotedblleft"},
    {171, "guillemotleft"},
    {172, "guilsinglleft"},
    {173, "guilsinglright"},
    {174, "fi"},
    {175, "fl"},
    {177, "endash"},
    {178, "dagger"},
    {179, "daggerdbl"},
    {180, "periodcentered"},
    {182, "paragraph"},
    {183, "bullet"},
    {184, "quotesinglbase"},
    {185, "quotedblbase"},
    {186, "quotedblright"},
    {187, "guillemotright"},
    {188, "ellipsis"},
    {189, "perthousand"},
    {191, "questiondown"},
    {193, "grave"},
    {194, "acute"},
    {195, "circumflex"},
    {196, "tilde"},
    {197, "macron"},
    {198, "breve"},
    {199, "dotaccent"},
    {200, "dieresis"},
    {202, "ring"},
    {203, "cedilla"},
    {205, "hungarumlaut"},
    {206, "ogonek"},
    {207, "caron"},
    {208, "emdash"},
    {225, "AE"},
    {227, "ordfeminine"},
    {232, "Lslash"},
    {233, "Oslash"},
    {234, "OE"},
    {235, "ordmasculine"},
    {241, "ae"},
    {245, "dotlessi"},
    {248, "lslash"},
    {249, "oslash"},
    {250, "oe"},
    {251, "germandbls"},
};

}   // namespace

int StandardCode(std::string_view glyphName) {
    for (const CodeName& e : kStandardEncoding)
        if (glyphName == e.name) return e.code;
    return -1;
}

std::string_view StandardName(int code) {
    for (const CodeName& e : kStandardEncoding)
        if (e.code == code) return e.name;
    return ".notdef";
}

// The position in the list is the Subr number, and AddStandardSubrs numbers the entries from it.
// Subrs 0 to 2 pass on to the OtherSubrs of the same number, and Subr 3 does nothing but return.
std::vector<Bytes> StandardSubrs() {
    return {
        Assemble("3 0 callothersubr pop pop setcurrentpoint return"),
        Assemble("0 1 callothersubr return"),
        Assemble("0 2 callothersubr return"),
        Assemble("return"),
        Assemble("3 1 3 callothersubr pop callsubr return"),
    };
}

// Unlike entry 4 of StandardSubrs, which pushes a 3 itself, this leaves the subr number to the
// caller: "5 4 callsubr" hands 5 to OtherSubr 3 and then calls whatever number comes back.
Bytes LatinModernSubr4() { return Assemble("1 3 callothersubr pop callsubr return"); }

// The three empty procedures fill places 0 to 2 so that the hint procedure lands at index 3, the
// number used by HintReplacement.
std::string HintReplacementOtherSubrs() {
    // The hint replacement procedures as Type 1 fonts without flex carry them:
    // OtherSubr 3 asks the interpreter's internal dictionary whether it
    // replaces hints; if it does not, it answers 3 (Subr 3 is a bare return).
    return "/OtherSubrs\n"
           "[{}{}{}\n"
           "{systemdict /internaldict known not\n"
           "{pop 3}\n"
           "{1183615869 systemdict /internaldict get exec\n"
           "dup /startlock known\n"
           "{/startlock get exec}\n"
           "{dup /strtlck known\n"
           "{/strtlck get exec}\n"
           "{pop 3}\n"
           "ifelse}\n"
           "ifelse}\n"
           "ifelse\n"
           "} executeonly\n"
           "] noaccess def";
}

// ---------------------------------------------------------------------------
// Font description.

Font& Font::AddSubr(int index, const Bytes& plain, int array) {
    // Checked before the loop below, which would otherwise add arrays up to whatever number was
    // given, and a negative one would turn into a huge size. Arrays created on the way to the
    // requested one stay empty but are still written by AppendSubrs.
    if (array < 0 || array > 7) throw std::invalid_argument("AddSubr: array number out of range");
    while (subrs.size() <= static_cast<size_t>(array)) subrs.emplace_back();
    Entry e;
    e.index = index;
    e.body = plain;
    subrs[static_cast<size_t>(array)].entries.push_back(std::move(e));
    return *this;
}

// Keeps entries in the order added and does not look for duplicates, so a font may hold the same
// name twice. The slash is refused because AppendEntry writes its own.
Font& Font::AddGlyph(std::string name, const Bytes& plain) {
    if (name.empty() || name[0] == '/') throw std::invalid_argument("AddGlyph: give the glyph name without a slash");
    Entry e;
    e.name = std::move(name);
    e.body = plain;
    glyphs.push_back(std::move(e));
    return *this;
}

Font& Font::AddStandardSubrs() {
    std::vector<Bytes> standard = StandardSubrs();
    for (size_t i = 0; i < standard.size(); ++i) AddSubr(static_cast<int>(i), standard[i]);
    return *this;
}

// Returns the first entry of that name for editing in place. Fetch it again after AddGlyph, since
// adding entries may move the existing ones.
Entry& Font::Glyph(std::string_view name) {
    for (Entry& e : glyphs)
        if (e.name == name) return e;
    throw std::invalid_argument("Font::Glyph: no glyph \"" + std::string(name) + "\"");
}

// Puts .notdef first and skips it in the list, so it appears once even if asked for. Each other
// glyph is a square from (50, 0) to (450, 400) with an advance width of 500; a name listed twice
// is added twice.
Font SimpleFont(std::vector<std::string> glyphNames) {
    Font font;
    font.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    for (const std::string& name : glyphNames) {
        if (name == ".notdef") continue;
        font.AddGlyph(name, Assemble("50 500 hsbw 0 0 rmoveto 400 hlineto 400 vlineto -400 hlineto closepath endchar"));
    }
    return font;
}

// ---------------------------------------------------------------------------
// Writers.

namespace {

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void Append(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

// Each pair holds two customary names for the same procedure. PrivateCleartext uses these tests to
// decide which definitions to write.
bool IsReadToken(const std::string& t) { return t == "RD" || t == "-|"; }
bool IsDefToken(const std::string& t) { return t == "ND" || t == "|-"; }
bool IsPutToken(const std::string& t) { return t == "NP" || t == "|"; }

// Writes one entry, such as "dup 3 5 RD", a space, five bytes, " NP" and the line end, for the
// one-byte Subr "return" with lenIV 4. A raw entry is stored as given, so its body must already
// hold any encryption and lead bytes.
void AppendEntry(Bytes& out, const Font& font, const Entry& e, bool isSubr) {
    Bytes stored = e.raw ? e.body : EncryptCharString(e.body, font.lenIV);
    // Changes only the number written; the stored bytes stay whole, so a declared length can
    // disagree with them.
    int length = e.declaredLength >= 0 ? e.declaredLength : static_cast<int>(stored.size());
    const std::string& rd = e.rd.empty() ? font.rd : e.rd;
    // An entry's own token wins over the font's, which differs between Subrs (put into an array)
    // and glyphs (defined in a dictionary).
    const std::string& close = e.close.empty() ? (isSubr ? font.np : font.nd) : e.close;
    if (isSubr) {
        Append(out, "dup " + std::to_string(e.index) + " ");
    } else {
        if (e.name.empty()) throw std::invalid_argument("CharStrings entry without a name");
        Append(out, "/" + e.name + " ");
    }
    // Exactly one space may follow the read token: the PostScript scanner takes up that one, and
    // the next byte is already charstring data.
    Append(out, std::to_string(length) + " " + rd + " ");
    Append(out, stored);
    Append(out, " " + close + font.privateLineEnd);
}

void AppendSubrs(Bytes& out, const Font& font) {
    const std::string& E = font.privateLineEnd;
    for (const SubrsArray& array : font.subrs) {
        int count = array.declaredCount;
        if (count < 0) {
            count = 0;
            // The array must reach the highest index, not just the number of entries: Subrs 0 and
            // 7 alone need a count of 8.
            for (const Entry& e : array.entries) count = std::max(count, e.index + 1);
        }
        if (font.countOnNextLine) {
            Append(out, "/Subrs" + E + std::to_string(count) + " array" + E);
        } else {
            Append(out, "/Subrs " + std::to_string(count) + " array" + E);
        }
        for (const Entry& e : array.entries) AppendEntry(out, font, e, true);
        Append(out, font.nd + E);
    }
}

}   // namespace

// Leaves the font dictionary on the PostScript stack through "currentdict end", where the private
// part picks it up. With eexec, the text must end in "currentfile eexec" and clearLineEnd, because
// WithEexecDelimiter and WritePfaBinary look for exactly that.
std::string ClearText(const Font& font) {
    const std::string& E = font.clearLineEnd;
    std::string out;
    out += "%!PS-AdobeFont-1.0: " + font.fontName + " " + font.version + E;
    out += "%%Title: " + font.fontName + E;
    if (!font.comment.empty()) out += "% " + font.comment + E;
    out += font.clearPrefix;
    out += "12 dict begin" + E;
    // Given fontInfo lines replace the three default ones completely, and the dictionary grows
    // beyond 8 to have a place for each.
    out += "/FontInfo " + std::to_string(std::max<size_t>(8, font.fontInfo.size())) + " dict dup begin" + E;
    if (font.fontInfo.empty()) {
        out += "/version (" + font.version + ") readonly def" + E;
        out += "/FullName (" + font.fontName + ") readonly def" + E;
        out += "/FamilyName (" + font.fontName + ") readonly def" + E;
    } else {
        for (const std::string& line : font.fontInfo) out += line + E;
    }
    out += "end readonly def" + E;
    out += "/FontName /" + font.fontName + " def" + E;
    out += "/PaintType 0 def" + E;
    out += "/FontType 1 def" + E;
    out += "/FontMatrix [" + font.fontMatrix + "] readonly def" + E;
    if (font.standardEncoding) {
        out += "/Encoding StandardEncoding def" + E;
    } else {
        out += "/Encoding 256 array" + E;
        // Fills all 256 places first, so the codes not listed in encoding still name a glyph.
        out += "0 1 255 {1 index exch /.notdef put} for" + E;
        for (const auto& [code, name] : font.encoding) out += "dup " + std::to_string(code) + " /" + name + " put" + E;
        out += "readonly def" + E;
    }
    out += "/FontBBox {" + font.fontBBox + "} readonly def" + E;
    for (const std::string& line : font.clearLines) out += line + E;
    out += "currentdict end" + E;
    if (font.eexec) out += "currentfile eexec" + E;
    return out;
}

// Runs with the font dictionary on the stack. The order matters: token definitions come before the
// entries that use them, and each "end" and "put" below matches something opened or pushed
// earlier.
Bytes PrivateCleartext(const Font& font) {
    const std::string& E = font.privateLineEnd;
    Bytes out;
    Append(out, "dup /Private 16 dict dup begin" + E);
    if (font.markerDefinitions) {
        // Sets give each token a single definition however many entries use it. Tokens other than
        // the six known names, such as "noaccess put" spelled out, get none.
        std::set<std::string> reads, defs, puts;
        auto note = [&](const std::string& t) {
            if (IsReadToken(t)) reads.insert(t);
            if (IsDefToken(t)) defs.insert(t);
            if (IsPutToken(t)) puts.insert(t);
        };
        note(font.rd);
        note(font.nd);
        note(font.np);
        // An entry may use a token different from the font's, so every entry is looked at. Empty
        // overrides match no test and drop out.
        for (const SubrsArray& a : font.subrs)
            for (const Entry& e : a.entries) {
                note(e.rd);
                note(e.close);
            }
        for (const Entry& e : font.glyphs) {
            note(e.rd);
            note(e.close);
        }
        for (const std::string& t : reads)
            Append(out, "/" + t + "{string currentfile exch readstring pop}executeonly def" + E);
        for (const std::string& t : defs) Append(out, "/" + t + "{noaccess def}executeonly def" + E);
        for (const std::string& t : puts) Append(out, "/" + t + "{noaccess put}executeonly def" + E);
    }
    Append(out, "/MinFeature{16 16}def" + E);
    Append(out, "/password 5839 def" + E);
    // Readers take lenIV as 4 when it is absent, so the line is needed for other values; lenIVLine
    // forces it for 4 as well.
    if (font.lenIV != 4 || font.lenIVLine) Append(out, "/lenIV " + std::to_string(font.lenIV) + " def" + E);
    for (const std::string& line : font.privateLines) Append(out, line + E);
    if (!font.subrsAfterCharStrings) AppendSubrs(out, font);
    int declared = font.charStringsDeclared >= 0 ? font.charStringsDeclared : static_cast<int>(font.glyphs.size());
    if (font.countOnNextLine) {
        Append(out, "2 index /CharStrings" + E + std::to_string(declared) + " dict dup begin" + E);
    } else {
        // The stack holds the font, /Private and the Private dictionary above it, so "2 index"
        // copies the font as the target for the later put.
        Append(out, "2 index /CharStrings " + std::to_string(declared) + " dict dup begin" + E);
    }
    for (const Entry& e : font.glyphs) AppendEntry(out, font, e, false);
    // Closes CharStrings and makes Private the current dictionary again, which is why Subrs
    // written after this point still end up in Private.
    Append(out, "end" + E);
    if (font.subrsAfterCharStrings) AppendSubrs(out, font);
    Append(out, "end" + E);
    // Stores CharStrings in the font; the next line stores Private in it. What remains is the font
    // that definefont takes.
    Append(out, "readonly put" + E);
    Append(out, "noaccess put" + E);
    Append(out, "dup/FontName get exch definefont pop" + E);
    // The mark pushed here is what "cleartomark" in the trailer clears away.
    if (font.closefile) Append(out, "mark currentfile closefile" + E);
    Append(out, font.privateSuffix);
    return out;
}

std::string TrailerText(const Font& font) {
    if (!font.eexec) return {};
    // Only the zero lines can have their own line end; the line with cleartomark keeps that of the
    // clear part.
    const std::string& zerosEnd = font.trailerLineEnd.empty() ? font.clearLineEnd : font.trailerLineEnd;
    std::string out;
    for (int i = 0; i < font.trailerZeroLines; ++i)
        out += std::string(static_cast<size_t>(font.zerosPerLine), '0') + zerosEnd;
    out += "cleartomark" + font.clearLineEnd;
    out += font.afterCleartomark;
    return out;
}

// Leaves the private part in plain form, so the same Parts can be altered or written in several
// formats, each writer encrypting its own copy.
Parts BuildParts(const Font& font) {
    Parts parts;
    parts.clear = ToBytes(ClearText(font));
    parts.privatePlain = PrivateCleartext(font);
    parts.trailer = ToBytes(TrailerText(font));
    parts.eexec = font.eexec;
    parts.clearLineEnd = font.clearLineEnd;
    parts.eexecLead = font.eexecLead;
    return parts;
}

// Replaces just the line end after "eexec". If delimiter differs from clearLineEnd, the result no
// longer passes this check or the one in WritePfaBinary, so it suits WritePfa and WritePfb.
Parts WithEexecDelimiter(Parts parts, std::string_view delimiter) {
    std::string end = "currentfile eexec" + parts.clearLineEnd;
    std::string clear = ToText(parts.clear);
    if (!parts.eexec || clear.size() < end.size() || clear.compare(clear.size() - end.size(), end.size(), end) != 0)
        throw std::invalid_argument("WithEexecDelimiter: the clear part does not end with \"currentfile eexec\"");
    clear.resize(clear.size() - parts.clearLineEnd.size());
    clear += delimiter;
    parts.clear = ToBytes(clear);
    return parts;
}

// Without eexec, the three parts are simply joined. With it, the private part becomes hex digits
// broken into lines of hexLineLength; ten cipher bytes at length 8 give lines of 8, 8 and 4
// digits.
Bytes WritePfa(const Parts& parts, const PfaOptions& options) {
    Bytes out = parts.clear;
    if (!parts.eexec) {
        Append(out, parts.privatePlain);
        Append(out, parts.trailer);
        return out;
    }
    const std::string& lineEnd = options.lineEnd.empty() ? parts.clearLineEnd : options.lineEnd;
    const char* digits = options.lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    Bytes cipher = EexecEncrypt(parts.privatePlain, parts.eexecLead);
    int column = 0;
    for (uint8_t b : cipher) {
        for (int half = 0; half < 2; ++half) {
            out.push_back(static_cast<uint8_t>(digits[half == 0 ? b >> 4 : b & 15]));
            ++column;
            // Digits are counted, not bytes, so an odd length breaks a line in the middle of a
            // byte. A length of zero or less never matches, and the hex stays on one line.
            if (column == options.hexLineLength) {
                Append(out, lineEnd);
                column = 0;
            }
        }
    }
    // Ends a partly filled line. After a full one the line end is already there, and a second
    // would leave a blank line before the trailer.
    if (column > 0 || cipher.empty()) Append(out, lineEnd);
    Append(out, parts.trailer);
    return out;
}

Bytes WritePfa(const Font& font, const PfaOptions& options) { return WritePfa(BuildParts(font), options); }

// Puts separator in place of the line end after "eexec" and writes the cipher as raw bytes.
// Nothing is inserted before the trailer, which follows the last cipher byte directly.
Bytes WritePfaBinary(const Parts& parts, std::string_view separator) {
    if (!parts.eexec) return WritePfa(parts);
    std::string end = "currentfile eexec" + parts.clearLineEnd;
    std::string clear = ToText(parts.clear);
    if (clear.size() < end.size() || clear.compare(clear.size() - end.size(), end.size(), end) != 0)
        throw std::invalid_argument("WritePfaBinary: the clear part does not end with \"currentfile eexec\"");
    Bytes out = ToBytes(clear.substr(0, clear.size() - parts.clearLineEnd.size()));
    Append(out, separator);
    Append(out, EexecEncrypt(parts.privatePlain, parts.eexecLead));
    Append(out, parts.trailer);
    return out;
}

Bytes WritePfaBinary(const Font& font, std::string_view separator) {
    return WritePfaBinary(BuildParts(font), separator);
}

Bytes PfbSegment(int type, const Bytes& data) {
    Bytes out = {0x80, static_cast<uint8_t>(type)};
    // Types 1 and 2 carry a four-byte length, low byte first, and then the data: 300 bytes give 2C
    // 01 00 00. Any other type, such as the end marker 3, is two bytes long and its data is
    // ignored.
    if (type == 1 || type == 2) {
        uint32_t n = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
        Append(out, data);
    }
    return out;
}

static void AppendSegments(Bytes& out, int type, const Bytes& data, size_t maxSegment) {
    // Empty data writes no segment at all, and it also keeps step below from being zero, which
    // would make the loop endless.
    if (data.empty()) return;
    // Zero means no limit. With a limit of 4, ten bytes become segments of 4, 4 and 2.
    size_t step = maxSegment == 0 ? data.size() : maxSegment;
    for (size_t pos = 0; pos < data.size(); pos += step) {
        size_t n = std::min(step, data.size() - pos);
        Append(out, PfbSegment(
                        type, Bytes(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n))));
    }
}

Bytes WritePfb(const Parts& parts, const PfbOptions& options) {
    Bytes out;
    if (parts.eexec) {
        AppendSegments(out, 1, parts.clear, options.maxTextSegment);
        // Encrypted as a whole before being split, so the key runs on across segments. A reader
        // has to join them before decrypting.
        AppendSegments(out, 2, EexecEncrypt(parts.privatePlain, parts.eexecLead), options.maxSegment);
        AppendSegments(out, 1, parts.trailer, options.maxTextSegment);
    } else {
        AppendSegments(out, 1, Join({parts.clear, parts.privatePlain, parts.trailer}), options.maxTextSegment);
    }
    if (options.endMarker) Append(out, PfbSegment(3, {}));
    Append(out, options.trailing);
    return out;
}

Bytes WritePfb(const Font& font, const PfbOptions& options) { return WritePfb(BuildParts(font), options); }

// ---------------------------------------------------------------------------
// Files and programs.

namespace {

// Directories made by MakeTempDir, removed when the process ends (only by
// the process that made them, not by a forked child that exits normally).
class TempDirs {
  public:
    ~TempDirs() {
        if (owner_ != getpid()) return;
        for (const std::string& dir : dirs_) {
            // Collects the error instead of throwing, since this runs in a destructor at exit; a
            // directory that cannot be removed does not stop the others.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    void Add(std::string dir) {
        std::lock_guard<std::mutex> lock(mutex_);
        dirs_.push_back(std::move(dir));
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> dirs_;
    // Fixed when the object is made, which is at the first call of AllTempDirs.
    pid_t owner_ = getpid();
};

TempDirs& AllTempDirs() {
    // Made on first use and destroyed at normal exit, which is what triggers the removal. A
    // process that ends through abort or _exit leaves its directories behind.
    static TempDirs dirs;
    return dirs;
}

// Makes a tag fit into a single path component: "a.pfb" becomes "a_pfb", so a slash cannot reach
// into another directory. At most 40 characters are kept, and an empty tag becomes "fixture".
std::string SafeTag(std::string_view tag) {
    std::string out;
    for (char c : tag) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "fixture" : out.substr(0, 40);
}

}   // namespace

std::string MakeTempDir(std::string_view tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/glyphcut-" + SafeTag(tag) + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a
    // null character. The pattern itself stays intact for the error message.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    std::string dir(buffer.data());
    AllTempDirs().Add(dir);
    return dir;
}

// Each call makes its own directory, so the same name can be used repeatedly without overwriting
// an earlier file, and the file goes away with the directory at exit.
std::string WriteTempFile(const Bytes& data, std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        throw std::invalid_argument("WriteTempFile: plain file name expected");
    std::string path = MakeTempDir(name) + "/" + std::string(name);
    WriteFile(path, data);
    return path;
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + path);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Written data may sit in the stream's buffer, so some failures, such as a full disk, show up
    // only when it is flushed. An error from write above is caught here too.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string FindProgram(std::string_view name) {
    if (name.empty()) return {};
    // A name with a slash is a path and is checked as it stands, without searching PATH.
    if (name.find('/') != std::string_view::npos)
        return access(std::string(name).c_str(), X_OK) == 0 ? std::string(name) : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test includes equality so that an empty last component is seen: with "/bin:" the second
    // round starts at 5, the size, and tries the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty component in PATH stands for the current directory.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + std::string(name);
        struct stat st;
        // Directories can pass the X_OK test as well, so the candidate must also be a regular
        // file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

}   // namespace fixture
