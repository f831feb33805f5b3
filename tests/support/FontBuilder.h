// Small Type 1 fonts made in memory for the tests: the two Type 1 ciphers, a
// charstring assembler, a font description and writers for the PFA, binary
// eexec PFA (the URW ".t1" form) and PFB file forms, plus temporary files.
// (Running programs: ProcessRunner.h.)
//
// Everything here throws std::invalid_argument or std::runtime_error on
// misuse or on a failing file operation; nothing returns an error code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(const Bytes& bytes);
Bytes Join(std::initializer_list<Bytes> pieces);
// "0C 21 ff" (blanks optional) to bytes; throws on an odd digit count.
Bytes FromHex(std::string_view hex);
// Bytes as upper-case hex pairs separated by blanks, for test messages.
std::string ToHex(const Bytes& bytes);

// ---------------------------------------------------------------------------
// Type 1 ciphers. One step: cipher = plain ^ (key >> 8);
// key = (cipher + key) * 52845 + 22719 (mod 65536).

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;

// Encrypts lead followed by plain with the given start key.
Bytes Encrypt(const Bytes& plain, uint16_t key, const Bytes& lead = {});
// Decrypts cipher with the given start key and drops the first `skip` bytes
// of the result (fewer when cipher is shorter).
Bytes Decrypt(const Bytes& cipher, uint16_t key, size_t skip = 0);

// Charstring encryption with lenIV lead bytes (all zero) put in front.
// lenIV < 0: the charstring is not encrypted and comes back unchanged.
Bytes EncryptCharString(const Bytes& plain, int lenIV = 4);
Bytes DecryptCharString(const Bytes& cipher, int lenIV = 4);

// The four plain lead bytes used by default for the eexec section. Their
// cipher begins with a byte that is not white space, and the four cipher
// bytes are not all hex digits, so readers see a binary section as binary.
const Bytes& DefaultEexecLead();
// eexec encryption with four lead bytes in front (DefaultEexecLead() unless
// given; any length may be passed to build odd cases).
Bytes EexecEncrypt(const Bytes& plain);
Bytes EexecEncrypt(const Bytes& plain, const Bytes& lead);
// eexec decryption; drops the four lead bytes.
Bytes EexecDecrypt(const Bytes& cipher);

// ---------------------------------------------------------------------------
// Charstrings.

// Type 1 number encoding: -107..107 in one byte, -1131..1131 in two, anything
// else (or always, with fiveByte) as 255 followed by 4 bytes big-endian.
Bytes EncodeNumber(int32_t value, bool fiveByte = false);
// Command code by name: 0..31 for one-byte commands, 0x0C00 + n for
// "12 n" escapes; -1 for an unknown name.
int CommandCode(std::string_view name);
// Name of a one-byte command (code < 32, not 12) or escape (second byte),
// empty when unknown.
std::string_view CommandName(int code, bool escape = false);

class CharString {
  public:
    CharString() = default;
    CharString& Num(int32_t value);    // shortest form
    CharString& Num5(int32_t value);   // always 255 + 4 bytes
    CharString& Nums(std::initializer_list<int32_t> values);
    CharString& Op(std::string_view name);   // throws when unknown
    CharString& Raw(std::initializer_list<uint8_t> bytes);
    CharString& Raw(const std::vector<uint8_t>& bytes);
    // asb adx ady bchar achar seac, the two components given by glyph name and
    // encoded by their StandardEncoding codes (throws when a name has none).
    CharString& Seac(int32_t asb, int32_t adx, int32_t ady, std::string_view base, std::string_view accent);
    // subr 1 3 callothersubr pop callsubr: the hint replacement sequence.
    CharString& HintReplacement(int32_t subr);
    // Appends Assemble(program).
    CharString& Asm(std::string_view program);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    operator std::vector<uint8_t>() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// A charstring from text: decimal numbers (shortest form), "#N" for a number
// forced into the 5-byte form, command names, and "<0c 21>" for raw bytes.
//   Assemble("50 500 hsbw 0 0 rmoveto 100 0 rlineto closepath endchar")
Bytes Assemble(std::string_view program);
// The reverse, for messages and checks: "50 500 hsbw 5 callsubr endchar".
// Unknown commands show as "<0c NN>" or "<NN>"; a number cut short by the
// end as "<ff ..>".
std::string Disassemble(const Bytes& plain);

// ---------------------------------------------------------------------------
// StandardEncoding.

// The code of a glyph name in StandardEncoding, -1 when it has none.
int StandardCode(std::string_view glyphName);
// The name at a code (".notdef" for unused codes and codes outside 0..255).
std::string_view StandardName(int code);

// The conventional Subrs 0-3 (flex and hint replacement) followed by Subr 4
// as the URW fonts have it:
//   0: 3 0 callothersubr pop pop setcurrentpoint return
//   1: 0 1 callothersubr return
//   2: 0 2 callothersubr return
//   3: return
//   4: 3 1 3 callothersubr pop callsubr return
std::vector<Bytes> StandardSubrs();
// The Latin Modern Subr 4: 1 3 callothersubr pop callsubr return
// (the glyph pushes the hint subroutine's number and calls Subr 4), e.g.
//   font.AddStandardSubrs(); font.subrs[0].entries[4].body = LatinModernSubr4();
Bytes LatinModernSubr4();
// An /OtherSubrs definition for hint replacement (no flex): several lines
// joined by "\n", no final line end, to be put into Font::privateLines.
std::string HintReplacementOtherSubrs();

// ---------------------------------------------------------------------------
// The font description.

// One Subrs or CharStrings entry. For Subrs the index counts, for CharStrings
// the name (without the slash).
struct Entry {
    int index = 0;
    std::string name;
    Bytes body;                // plain charstring: encrypted with the font's lenIV
    bool raw = false;          // body written as it is, not encrypted
    int declaredLength = -1;   // count in front of RD; -1: the stored body's length
    std::string rd;            // RD token of this entry; empty: the font's
    std::string close;         // NP / ND token of this entry; empty: the font's
};

struct SubrsArray {
    std::vector<Entry> entries;   // written in this order; sparse and repeated indices allowed
    int declaredCount = -1;       // the "/Subrs N array" count; -1: highest index + 1
};

struct Font {
    std::string fontName = "Fixture";
    std::string version = "001.000";                                          // in the first line and /FontInfo
    std::string comment = "Fixture font made by the Glyphcut test builder";   // "% ..." line 3; empty: none

    // Clear part. Text put right after the header comments, before
    // "12 dict begin", e.g. Latin Modern's "FontDirectory/X known{...}ifelse\n"
    // (pair it with afterCleartomark = "{restore}if\n").
    std::string clearPrefix;
    bool standardEncoding = true;                        // /Encoding StandardEncoding def
    std::vector<std::pair<int, std::string>> encoding;   // explicit vector otherwise
    std::string fontBBox = "0 -250 1000 750";
    std::string fontMatrix = "0.001 0 0 0.001 0 0";
    std::vector<std::string> fontInfo;     // lines inside /FontInfo, e.g. "/FullName (X) readonly def"
    std::vector<std::string> clearLines;   // further lines before "currentdict end"

    // Private part.
    int lenIV = 4;
    bool lenIVLine = false;   // write "/lenIV N def" even when lenIV is 4
    std::vector<std::string> privateLines = {"/BlueValues [-20 0 700 720] def", "/StdHW [50] def", "/StdVW [80] def"};
    std::vector<SubrsArray> subrs;   // none, one or two arrays
    std::vector<Entry> glyphs;
    int charStringsDeclared = -1;         // "/CharStrings N dict" count; -1: glyphs.size()
    std::string rd = "RD";                // "RD" or "-|"
    std::string np = "NP";                // "NP", "|", "noaccess put", "readonly put"
    std::string nd = "ND";                // "ND", "|-", "noaccess def", "readonly def"
    bool markerDefinitions = true;        // define RD/ND/NP (or -| |- |) in the Private dict
    bool subrsAfterCharStrings = false;   // the Subrs arrays after the CharStrings dictionary
    // The keys end their lines ("/Subrs", "2 index /CharStrings") and the
    // counts ("5 array", "6 dict dup begin") stand on the next ones, as in
    // the fonts AFDKO's tx writes.
    bool countOnNextLine = false;
    bool closefile = true;       // end the private part with "mark currentfile closefile"
    std::string privateSuffix;   // text after "mark currentfile closefile\n", still encrypted

    // Line ends: clearLineEnd in the clear part and the trailer, privateLineEnd
    // inside the eexec section.
    std::string clearLineEnd = "\n";
    std::string privateLineEnd = "\n";

    // Trailer.
    bool eexec = true;   // false: the private part follows in clear, no trailer
    int trailerZeroLines = 8;
    int zerosPerLine = 64;
    std::string trailerLineEnd;     // after each line of zeros; empty: clearLineEnd
    std::string afterCleartomark;   // e.g. "{restore}if\n"
    Bytes eexecLead = DefaultEexecLead();

    // Adds to subrs[array], making the arrays up to it when missing.
    Font& AddSubr(int index, const Bytes& plain, int array = 0);
    Font& AddGlyph(std::string name, const Bytes& plain);
    // StandardSubrs() as Subrs 0-4 of array 0.
    Font& AddStandardSubrs();
    // The entry of a glyph; throws when there is none.
    Entry& Glyph(std::string_view name);
};

// A minimal font: .notdef (empty, width 500) and the given glyphs, each the
// same closed 400-unit square (50 500 hsbw), no Subrs. Handy when only the
// file structure matters.
Font SimpleFont(std::vector<std::string> glyphNames = {"A"});

// ---------------------------------------------------------------------------
// Writers.

// The three pieces of a font file before any file form is applied.
struct Parts {
    Bytes clear;          // ends with "currentfile eexec" + clearLineEnd when eexec
    Bytes privatePlain;   // the private part as decryption gives it (lead bytes not included)
    Bytes trailer;        // zeros, "cleartomark", afterCleartomark; empty without eexec
    bool eexec = true;
    std::string clearLineEnd = "\n";
    Bytes eexecLead = DefaultEexecLead();
};

Parts BuildParts(const Font& font);
// The parts with the line end after "currentfile eexec" replaced by
// delimiter (" " for the AFDKO tx form, "\t", "\r", " \r\n", ...). The hex
// lines of WritePfa keep parts.clearLineEnd; with a blank or tab the first
// hex line follows on the eexec line itself.
Parts WithEexecDelimiter(Parts parts, std::string_view delimiter);
std::string ClearText(const Font& font);
// What decryption of the eexec section gives, lead bytes dropped: lines like
// "dup 5 23 RD <bytes> NP" and "/A 40 RD <bytes> ND".
Bytes PrivateCleartext(const Font& font);
std::string TrailerText(const Font& font);

struct PfaOptions {
    int hexLineLength = 64;   // hex digits per line, odd allowed; 0: one line
    std::string lineEnd;      // after each hex line; empty: the clear part's line end
    bool lowerCase = false;
};
Bytes WritePfa(const Parts& parts, const PfaOptions& options = {});
Bytes WritePfa(const Font& font, const PfaOptions& options = {});

// The clear part with its last line end (after "currentfile eexec") replaced
// by separator, then the raw cipher bytes, then the trailer.
// For the URW form: separator "\r" and font.trailerLineEnd = "\r".
Bytes WritePfaBinary(const Parts& parts, std::string_view separator = "\r");
Bytes WritePfaBinary(const Font& font, std::string_view separator = "\r");

struct PfbOptions {
    size_t maxSegment = 0;       // largest binary segment; 0: one segment
    size_t maxTextSegment = 0;   // the same for text segments
    bool endMarker = true;       // 0x80 0x03 at the end
    Bytes trailing;              // bytes after the end marker
};
Bytes WritePfb(const Parts& parts, const PfbOptions& options = {});
Bytes WritePfb(const Font& font, const PfbOptions& options = {});
// One segment: 0x80, type, 4-byte little-endian length (types 1 and 2), data.
Bytes PfbSegment(int type, const Bytes& data);

// ---------------------------------------------------------------------------
// Files and programs.

// A new empty directory (mkdtemp under $TMPDIR or /tmp), removed with its
// contents when the process ends.
std::string MakeTempDir(std::string_view tag = "fixture");
// Writes data to a new file `name` inside a new MakeTempDir(); returns its path.
std::string WriteTempFile(const Bytes& data, std::string_view name = "font");
void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// The path of a program found on PATH (for skipping tests that need an
// outside tool), or empty.
std::string FindProgram(std::string_view name);

}   // namespace fixture
