// Checks of the test-side font builder: the ciphers, the charstring
// encodings, the file forms, and, where t1utils and t1lint are installed,
// that independent readers see the font the builder was asked for.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"

using namespace fixture;

namespace {

// Checks what the builder makes in three ways: against bytes written out by hand, against its own
// decoders and disassembler, and against what t1disasm and t1lint say. The tests run from small
// parts to whole fonts: cipher, numbers and commands, encoding table, private part, then complete
// files. SmallFont() is the shared input of the font and writer tests, and each test changes its
// own copy. kSmallFontDisassembly spells out that same font line by line, so the two must be
// edited together. Tests that need an outside program or AFM file skip when it is absent.
TEST(FontBuilderCipher, FirstCipherBytesFollowFromTheStartKeys) {
    // The high byte of the start key is XORed into the first plain byte:
    // 55665 = 0xD971, 4330 = 0x10EA.
    EXPECT_EQ(Encrypt({0x00}, kEexecKey), Bytes{0xD9});
    EXPECT_EQ(Encrypt({0x00}, kCharStringKey), Bytes{0x10});
    // One byte shows just the start key. Each later key depends on the cipher byte before it, so a
    // longer text is needed to run the key update in both directions.
    Bytes cipher = Encrypt(ToBytes("eexec"), kEexecKey);
    EXPECT_EQ(Decrypt(cipher, kEexecKey), ToBytes("eexec"));
}

TEST(FontBuilderCipher, RoundTripsWithLeadBytes) {
    Bytes plain = Assemble("50 500 hsbw 0 0 rmoveto 400 hlineto closepath endchar");
    // Zero still enciphers, just without lead bytes, 4 is the usual Type 1 value, and 1 and 7 show
    // that the count is not fixed.
    for (int lenIV : {0, 1, 4, 7}) {
        Bytes cipher = EncryptCharString(plain, lenIV);
        EXPECT_EQ(cipher.size(), plain.size() + static_cast<size_t>(lenIV)) << "lenIV " << lenIV;
        EXPECT_EQ(DecryptCharString(cipher, lenIV), plain) << "lenIV " << lenIV;
    }
    // A lenIV of -1 means plain charstrings, unlike 0: both functions must hand the bytes back as
    // they are.
    EXPECT_EQ(EncryptCharString(plain, -1), plain);
    EXPECT_EQ(DecryptCharString(plain, -1), plain);

    Bytes text = ToBytes("dup /Private 8 dict dup begin\n");
    Bytes cipher = EexecEncrypt(text);
    // An eexec section has four lead bytes whatever the font's lenIV, so the cipher is four bytes
    // longer than the text.
    ASSERT_EQ(cipher.size(), text.size() + 4);
    EXPECT_EQ(EexecDecrypt(cipher), text);
    // Other lead bytes change the whole cipher text, but decryption drops the first four results
    // and must reach the same plain text.
    EXPECT_EQ(EexecDecrypt(EexecEncrypt(text, ToBytes("abcd"))), text);
}

TEST(FontBuilderCipher, DefaultEexecLeadReadsAsBinary) {
    // Interpreters take an eexec section for hex when its first four bytes are
    // hex digits, and skip white space before it.
    Bytes cipher = EexecEncrypt({});
    // Empty plain text leaves just the four lead bytes, which are the ones an interpreter looks
    // at. The size has to hold before they are indexed below.
    ASSERT_EQ(cipher.size(), 4u);
    EXPECT_FALSE(cipher[0] == ' ' || cipher[0] == '\t' || cipher[0] == '\r' || cipher[0] == '\n');
    bool allHex = true;
    // One byte that is not a hex digit is enough to make the section binary. The uint8_t keeps the
    // argument of isxdigit within 0 to 255, as that function requires.
    for (uint8_t b : cipher) allHex = allHex && std::isxdigit(b);
    EXPECT_FALSE(allHex) << ToHex(cipher);
}

// One number and its expected encoding, with hex in the form ToHex prints: upper case, bytes
// parted by blanks.
struct NumberCase {
    int32_t value;
    // Asks for the five-byte form of a number that has a shorter one. Rows such as 100000 leave it
    // false because no shorter form can hold them.
    bool fiveByte;
    const char* hex;
};

TEST(FontBuilderCharString, NumberEncodings) {
    // The values sit on both sides of each change of form. One byte holds -107 to 107 as value +
    // 139, so 107 gives 246 = F6. Two bytes reach 1131: 1131 - 108 = 1023 = 3 * 256 + 255, which
    // gives 247 + 3 = FA, then FF. Negative numbers do the same from 251, so -364 gives FC 00.
    // From 1132 on, FF is followed by 32 bits, high byte first.
    const NumberCase cases[] = {
        {0, false, "8B"},
        {-107, false, "20"},
        {107, false, "F6"},
        {108, false, "F7 00"},
        {1131, false, "FA FF"},
        {363, false, "F7 FF"},
        {364, false, "F8 00"},
        {-108, false, "FB 00"},
        {-1131, false, "FE FF"},
        {-364, false, "FC 00"},
        {1132, false, "FF 00 00 04 6C"},
        {-1132, false, "FF FF FF FB 94"},
        {32767, false, "FF 00 00 7F FF"},
        {-32768, false, "FF FF FF 80 00"},
        {1, true, "FF 00 00 00 01"},
        {-1, true, "FF FF FF FF FF"},
        {100000, false, "FF 00 01 86 A0"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ToHex(EncodeNumber(c.value, c.fiveByte)), c.hex) << c.value << (c.fiveByte ? " forced" : "");
        // The assembler spells the forced long form with a leading "#", so 1 becomes "#1". Its
        // bytes must match those of EncodeNumber.
        std::string program = c.fiveByte ? "#" : "";
        program += std::to_string(c.value);
        Bytes assembled = Assemble(program);
        EXPECT_EQ(ToHex(assembled), c.hex) << c.value;
    }
}

TEST(FontBuilderCharString, CommandEncodings) {
    // Two-byte commands begin with the escape byte 0C, and the byte after it has a numbering of
    // its own: 01 alone is hstem, 0C 01 is vstem3.
    const std::pair<const char*, const char*> cases[] = {
        {"hstem", "01"},
        {"vstem", "03"},
        {"vmoveto", "04"},
        {"rlineto", "05"},
        {"hlineto", "06"},
        {"vlineto", "07"},
        {"rrcurveto", "08"},
        {"closepath", "09"},
        {"callsubr", "0A"},
        {"return", "0B"},
        {"hsbw", "0D"},
        {"endchar", "0E"},
        {"rmoveto", "15"},
        {"hmoveto", "16"},
        {"vhcurveto", "1E"},
        {"hvcurveto", "1F"},
        {"dotsection", "0C 00"},
        {"vstem3", "0C 01"},
        {"hstem3", "0C 02"},
        {"seac", "0C 06"},
        {"sbw", "0C 07"},
        {"div", "0C 0C"},
        {"callothersubr", "0C 10"},
        {"pop", "0C 11"},
        {"setcurrentpoint", "0C 21"},
    };
    // Each row is checked in both directions, so a wrong code cannot hide behind an encoder and a
    // decoder that share the mistake.
    for (const auto& [name, hex] : cases) {
        EXPECT_EQ(ToHex(CharString().Op(name).Bytes()), hex) << name;
        EXPECT_EQ(Disassemble(FromHex(hex)), name);
    }
    // Type 1 has no flex command; flex is done through OtherSubrs. An unknown name must throw
    // instead of leaving a charstring with a gap.
    EXPECT_THROW(CharString().Op("flex"), std::invalid_argument);
    EXPECT_THROW(Assemble("1 2 nosuchop"), std::invalid_argument);
}

TEST(FontBuilderCharString, AssemblerAndDisassemblerAgree) {
    // The program mixes the cases that are easily lost: "#5" is a small number in the long form,
    // 2000 needs the long form and so has no mark, and <0c 63> is an escape code without a command
    // name, kept as raw bytes.
    const char* program = "50 500 hsbw #5 -1000 rmoveto <0c 63> 1 3 callothersubr pop callsubr 2000 endchar";
    Bytes bytes = Assemble(program);
    EXPECT_EQ(Disassemble(bytes), "50 500 hsbw #5 -1000 rmoveto <0c 63> 1 3 callothersubr pop callsubr 2000 endchar");
    // Comparing bytes as well as text shows that the disassembly loses nothing, such as the long
    // form of 5.
    EXPECT_EQ(Assemble(Disassemble(bytes)), bytes);
    // Charstrings that stop inside a token come out as raw bytes: FF wants four more bytes and has
    // two, F7 wants one more, and 0C lacks its second byte.
    EXPECT_EQ(Disassemble(FromHex("FF 00 01")), "<ff 00 01>");
    EXPECT_EQ(Disassemble(FromHex("F7")), "<f7>");
    EXPECT_EQ(Disassemble(FromHex("0C")), "<0c>");
}

TEST(FontBuilderCharString, SeacUsesStandardEncodingCodes) {
    // Aacute from A (65) and acute (194).
    EXPECT_EQ(Disassemble(CharString().Seac(0, 100, 0, "A", "acute")), "0 100 0 65 194 seac");
    // A seac names its parts by StandardEncoding codes, and Aacute has none (StandardCode gives
    // -1), so it cannot serve as an accent.
    EXPECT_THROW(CharString().Seac(0, 0, 0, "A", "Aacute"), std::invalid_argument);
    // Here 7 is the subroutine to call, 1 the number of arguments and 3 the OtherSubrs entry. The
    // pop brings the subroutine number back for callsubr.
    EXPECT_EQ(Disassemble(CharString().HintReplacement(7)), "7 1 3 callothersubr pop callsubr");
}

TEST(FontBuilderStandardEncoding, MatchesTheUrwAfmCodes) {
    EXPECT_EQ(StandardCode("A"), 65);
    EXPECT_EQ(StandardCode("acute"), 194);
    EXPECT_EQ(StandardCode("germandbls"), 251);
    EXPECT_EQ(StandardCode("Aacute"), -1);
    // Code 0 has no glyph and 300 lies outside the table; both give ".notdef", so callers need no
    // range check of their own.
    EXPECT_EQ(StandardName(0), ".notdef");
    EXPECT_EQ(StandardName(300), ".notdef");

    // An AFM file of a font in AdobeStandardEncoding gives every code.
    const std::string afm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
    std::ifstream in(afm);
    // The fixed checks above have already run at this point, so a skip gives up just the
    // comparison with the file.
    if (!in) GTEST_SKIP() << "no " << afm << " (package fonts-urw-base35) to compare StandardEncoding with";
    int encoded = 0;
    std::string line;
    while (std::getline(in, line)) {
        // "C 65 ; WX 667 ; N A ; B ..."
        int code = -1;
        // The 63 in %63s below leaves room for the closing zero in these 64 bytes; change both
        // together.
        char name[64] = {0};
        // The width is read by %*d without being stored or counted, so 2 means that code and name
        // were both found. Glyphs outside the encoding have code -1 and are passed over.
        if (std::sscanf(line.c_str(), "C %d ; WX %*d ; N %63s", &code, name) == 2 && code >= 0) {
            EXPECT_EQ(StandardName(code), name) << "code " << code;
            EXPECT_EQ(StandardCode(name), code) << name;
            ++encoded;
        }
    }
    // Without this count, a file whose lines no longer match the pattern would pass with nothing
    // compared.
    EXPECT_EQ(encoded, 149);
    // The loop over the file cannot notice a name we give to a code the file leaves empty.
    // Counting our own names does.
    int ours = 0;
    for (int code = 0; code < 256; ++code) ours += StandardName(code) != ".notdef";
    EXPECT_EQ(ours, 149);
}

// A font with the marker variants, sparse and repeated Subrs indices and a
// seac glyph.
Font SmallFont() {
    Font font = SimpleFont({"A"});
    font.fontName = "BuilderCheck";
    font.AddSubr(0, Assemble("return"));
    // Indices 1 and 2 stay undefined. The array is still declared with 4 entries, the highest
    // index plus one, as the expected disassembly shows.
    font.AddSubr(3, Assemble("0 0 rmoveto 100 hlineto 100 vlineto -100 hlineto closepath return"));
    font.AddGlyph("acute", Assemble("0 300 hsbw 100 600 rmoveto 50 hlineto 50 vlineto closepath endchar"));
    // The accent is shifted by 0 and 100. Both parts, A and acute, are glyphs of this font, as a
    // seac needs.
    font.AddGlyph("Aacute", CharString().Nums({0, 500}).Op("hsbw").Seac(0, 100, 0, "A", "acute"));
    // The whole outline comes from Subr 3, which ends with return, so the glyph still needs its
    // own endchar.
    font.AddGlyph("square", Assemble("10 300 hsbw 3 callsubr endchar"));
    return font;
}

// Puts a line feed after each line, the last included, so the result can be compared with whole
// program output.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
}

TEST(FontBuilderFont, PrivateCleartextHoldsTheEntries) {
    Font font = SmallFont();
    // Overrides the array size that would otherwise follow from the highest index, so the text
    // must say 9 and not 4.
    font.subrs[0].declaredCount = 9;
    font.AddSubr(0, Assemble("return"));   // index 0 a second time
    font.lenIV = 2;
    std::string text = ToText(PrivateCleartext(font));
    EXPECT_NE(text.find("\n/lenIV 2 def\n"), std::string::npos);
    // The length 3 is the single byte of "return" plus the two lead bytes of lenIV 2.
    EXPECT_NE(text.find("\n/Subrs 9 array\ndup 0 3 RD "), std::string::npos);
    // Five glyphs are counted: .notdef, A, acute, Aacute and square.
    EXPECT_NE(text.find("\n2 index /CharStrings 5 dict dup begin\n/.notdef "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 27), "mark currentfile closefile\n");

    // Each body decrypts with the font's lenIV back to the plain charstring.
    const std::string square = "/square ";
    size_t at = text.find(square);
    ASSERT_NE(at, std::string::npos);
    // The number after the name counts the encrypted bytes. The plain charstring has 7 (one for
    // 10, two for 300, one each for hsbw, 3, callsubr and endchar), so with lenIV 2 it reads 9.
    int length = std::stoi(text.substr(at + square.size()));
    // Just one blank parts RD from the data, so the body starts 4 characters after the match. It
    // must be cut by its length, since encrypted bytes may look like a blank or a token.
    size_t body = text.find(" RD ", at) + 4;
    Bytes cipher(text.begin() + static_cast<long>(body), text.begin() + static_cast<long>(body + length));
    EXPECT_EQ(Disassemble(DecryptCharString(cipher, 2)), "10 300 hsbw 3 callsubr endchar");
    EXPECT_EQ(text.substr(body + length, 4), " ND\n");
}

TEST(FontBuilderFont, SubrsAfterCharStringsAndTokens) {
    Font font = SmallFont();
    font.subrsAfterCharStrings = true;
    font.rd = "-|";
    font.np = "noaccess put";
    font.nd = "|-";
    font.closefile = false;
    std::string text = ToText(PrivateCleartext(font));
    size_t charStrings = text.find("/CharStrings ");
    size_t subrs = text.find("/Subrs ");
    // Both finds must succeed before the comparison: a missing /Subrs would give npos, the largest
    // size_t, and pass as coming later.
    ASSERT_NE(charStrings, std::string::npos);
    ASSERT_NE(subrs, std::string::npos);
    EXPECT_LT(charStrings, subrs);
    EXPECT_NE(text.find("/-|{string currentfile exch readstring pop}executeonly def\n"), std::string::npos);
    EXPECT_NE(text.find("/|-{noaccess def}executeonly def\n"), std::string::npos);
    // "noaccess put" is written out at each use, so no /NP procedure may be defined.
    EXPECT_EQ(text.find("/NP{"), std::string::npos);
    EXPECT_NE(text.find(" noaccess put\n"), std::string::npos);
    EXPECT_EQ(text.find("closefile"), std::string::npos);
}

TEST(FontBuilderWriters, PfaHexLinesDecodeToThePrivatePart) {
    Font font = SmallFont();
    Bytes plain = PrivateCleartext(font);
    // Odd lengths such as 63 and 1 split the two digits of a byte over two lines, and 0 asks for a
    // single unbroken line.
    for (int length : {64, 63, 1, 0}) {
        for (const char* lineEnd : {"\n", "\r", "\r\n"}) {
            PfaOptions options;
            options.hexLineLength = length;
            options.lineEnd = lineEnd;
            std::string pfa = ToText(WritePfa(font, options));
            // The line end option applies to the hex lines alone. Clear text and trailer come from
            // the font unchanged, so they can be cut off both ends to leave the hex.
            std::string clear = ClearText(font);
            ASSERT_EQ(pfa.substr(0, clear.size()), clear);
            std::string rest = pfa.substr(clear.size());
            std::string trailer = TrailerText(font);
            ASSERT_EQ(rest.substr(rest.size() - trailer.size()), trailer);
            std::string hex = rest.substr(0, rest.size() - trailer.size());
            // Every line but the last has the requested length.
            std::string end = lineEnd;
            size_t pos = 0, lines = 0;
            while (pos < hex.size()) {
                size_t next = hex.find(end, pos);
                ASSERT_NE(next, std::string::npos)
                    << "length " << length << " end " << ToHex(ToBytes(end)) << " at " << pos << " of " << hex.size();
                // The condition leaves out the last line, which holds whatever digits remain and
                // may be shorter.
                if (length > 0 && next + end.size() < hex.size()) {
                    EXPECT_EQ(next - pos, static_cast<size_t>(length));
                }
                pos = next + end.size();
                ++lines;
            }
            if (length == 0) {
                EXPECT_EQ(lines, 1u);
            }
            EXPECT_EQ(EexecDecrypt(FromHex(hex)), plain) << "line length " << length;
        }
    }
}

TEST(FontBuilderWriters, PfbSegmentsCarryTheParts) {
    Font font = SmallFont();
    font.afterCleartomark = "{restore}if\n";
    Parts parts = BuildParts(font);
    PfbOptions options;
    // Small enough to split the encrypted part of this font into several binary segments.
    options.maxSegment = 100;
    options.trailing = ToBytes("junk");
    Bytes pfb = WritePfb(parts, options);

    // Walk the segments.
    Bytes text1, binary, text2;
    int binarySegments = 0;
    size_t pos = 0;
    bool ended = false;
    while (pos + 2 <= pfb.size() && !ended) {
        ASSERT_EQ(pfb[pos], 0x80) << "at " << pos;
        int type = pfb[pos + 1];
        // The end marker is two bytes long and has no length field, so it is handled before the
        // six-byte header is read.
        if (type == 3) {
            ended = true;
            pos += 2;
            break;
        }
        ASSERT_LE(pos + 6, pfb.size());
        // The length is stored low byte first: 64 00 00 00 is 100. The top byte is widened to
        // size_t first, as shifting it by 24 in an int could run into the sign bit.
        size_t n = pfb[pos + 2] | (pfb[pos + 3] << 8) | (pfb[pos + 4] << 16) | (size_t{pfb[pos + 5]} << 24);
        Bytes data(pfb.begin() + static_cast<long>(pos + 6), pfb.begin() + static_cast<long>(pos + 6 + n));
        if (type == 2) {
            EXPECT_LE(n, 100u);
            ++binarySegments;
            binary.insert(binary.end(), data.begin(), data.end());
        } else {
            // Text before the first binary segment belongs to the clear part and text after it to
            // the trailer, so whether binary is still empty decides where it goes.
            ASSERT_EQ(type, 1);
            (binary.empty() ? text1 : text2).insert((binary.empty() ? text1 : text2).end(), data.begin(), data.end());
        }
        pos += 6 + n;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(Bytes(pfb.begin() + static_cast<long>(pos), pfb.end()), ToBytes("junk"));
    EXPECT_EQ(text1, parts.clear);
    // The cipher runs on across segment borders, so the pieces are joined first and decrypted
    // once; the four lead bytes occur just at the start.
    EXPECT_EQ(EexecDecrypt(binary), parts.privatePlain);
    // Makes sure the size limit really caused splitting and the joining above was put to use.
    EXPECT_GT(binarySegments, 2);
    EXPECT_EQ(text2, parts.trailer);
    std::string zeros;
    for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
    EXPECT_EQ(ToText(text2), zeros + "cleartomark\n{restore}if\n");
}

TEST(FontBuilderWriters, BinaryEexecForm) {
    Font font = SmallFont();
    font.trailerLineEnd = "\r";
    std::string t1 = ToText(WritePfaBinary(font));
    std::string clear = ClearText(font);
    size_t eexec = t1.find("currentfile eexec\r");
    // "currentfile eexec" has 17 characters, so the delimiter after it must be the last character
    // of the clear text.
    ASSERT_EQ(eexec + 17, clear.size() - 1);
    EXPECT_EQ(t1.substr(0, eexec), clear.substr(0, eexec));
    std::string trailer = TrailerText(font);
    EXPECT_EQ(trailer.substr(0, 65), std::string(64, '0') + "\r");
    // Skips those 17 characters and the one delimiter. One byte more or less would shift the
    // cipher and spoil the decryption.
    Bytes cipher = ToBytes(t1.substr(eexec + 18, t1.size() - eexec - 18 - trailer.size()));
    EXPECT_EQ(EexecDecrypt(cipher), PrivateCleartext(font));
}

TEST(FontBuilderWriters, FontWithoutEexec) {
    Font font = SmallFont();
    font.eexec = false;
    std::string pfa = ToText(WritePfa(font));
    EXPECT_EQ(pfa.find("eexec"), std::string::npos);
    // Without eexec the private part follows as plain text and the file ends there, with no zeros
    // or cleartomark.
    EXPECT_EQ(pfa, ClearText(font) + ToText(PrivateCleartext(font)));
    Bytes pfb = WritePfb(font);
    // Type 1 marks a text segment, as nothing is encrypted; the file still closes with the end
    // marker 80 03.
    EXPECT_EQ(pfb[1], 1);
    EXPECT_EQ(ToHex(Bytes(pfb.end() - 2, pfb.end())), "80 03");
}

// What t1disasm prints for SmallFont(): the clear part as it is, the private
// part with every charstring decrypted and disassembled.
const std::string kSmallFontDisassembly = Lines({
    "%!PS-AdobeFont-1.0: BuilderCheck 001.000",
    "%%Title: BuilderCheck",
    "% Fixture font made by the Glyphcut test builder",
    "12 dict begin",
    "/FontInfo 8 dict dup begin",
    "/version (001.000) readonly def",
    "/FullName (BuilderCheck) readonly def",
    "/FamilyName (BuilderCheck) readonly def",
    "end readonly def",
    "/FontName /BuilderCheck def",
    "/PaintType 0 def",
    "/FontType 1 def",
    "/FontMatrix [0.001 0 0 0.001 0 0] readonly def",
    "/Encoding StandardEncoding def",
    "/FontBBox {0 -250 1000 750} readonly def",
    "currentdict end",
    "currentfile eexec",
    "dup /Private 16 dict dup begin",
    "/RD{string currentfile exch readstring pop}executeonly def",
    "/ND{noaccess def}executeonly def",
    "/NP{noaccess put}executeonly def",
    "/MinFeature{16 16}def",
    "/password 5839 def",
    "/BlueValues [-20 0 700 720] def",
    "/StdHW [50] def",
    "/StdVW [80] def",
    "/Subrs 4 array",
    "dup 0 {",
    "\treturn",
    "\t} NP",
    "dup 3 {",
    "\t0 0 rmoveto",
    "\t100 hlineto",
    "\t100 vlineto",
    "\t-100 hlineto",
    "\tclosepath",
    "\treturn",
    "\t} NP",
    "ND",
    "2 index /CharStrings 5 dict dup begin",
    "/.notdef {",
    "\t0 500 hsbw",
    "\tendchar",
    "\t} ND",
    "/A {",
    "\t50 500 hsbw",
    "\t0 0 rmoveto",
    "\t400 hlineto",
    "\t400 vlineto",
    "\t-400 hlineto",
    "\tclosepath",
    "\tendchar",
    "\t} ND",
    "/acute {",
    "\t0 300 hsbw",
    "\t100 600 rmoveto",
    "\t50 hlineto",
    "\t50 vlineto",
    "\tclosepath",
    "\tendchar",
    "\t} ND",
    "/Aacute {",
    "\t0 500 hsbw",
    "\t0 100 0 65 194 seac",
    "\t} ND",
    "/square {",
    "\t10 300 hsbw",
    "\t3 callsubr",
    "\tendchar",
    "\t} ND",
    "end",
    "end",
    "readonly put",
    "noaccess put",
    "dup/FontName get exch definefont pop",
    "mark currentfile closefile",
    "cleartomark",
});

// A failed run is recorded but does not stop the test, so the caller's comparison still shows what
// the program printed.
std::string Disasm(const std::string& program, const Bytes& font, const char* name) {
    std::string path = WriteTempFile(font, name);
    testsupport::RunResult r = testsupport::RunProgram(program, {path});
    EXPECT_EQ(r.Status, 0) << name << ": " << r.Describe();
    return r.Out;
}

TEST(FontBuilderOracle, T1disasmReadsEveryForm) {
    std::string t1disasm = FindProgram("t1disasm");
    if (t1disasm.empty()) GTEST_SKIP() << "t1disasm (package t1utils) is not installed";
    Font font = SmallFont();
    PfbOptions pfb;
    // 37 here and 61 below fit no natural border, so segments end inside charstrings and hex lines
    // inside bytes.
    pfb.maxSegment = 37;
    PfaOptions pfa;
    pfa.hexLineLength = 61;
    EXPECT_EQ(Disasm(t1disasm, WritePfb(font), "one.pfb"), kSmallFontDisassembly);
    EXPECT_EQ(Disasm(t1disasm, WritePfb(font, pfb), "many.pfb"), kSmallFontDisassembly);
    EXPECT_EQ(Disasm(t1disasm, WritePfa(font), "font.pfa"), kSmallFontDisassembly);
    EXPECT_EQ(Disasm(t1disasm, WritePfa(font, pfa), "odd.pfa"), kSmallFontDisassembly);
    EXPECT_EQ(Disasm(t1disasm, WritePfaBinary(font, "\n"), "binary.t1"), kSmallFontDisassembly);

    // CR line ends throughout read as the same lines.
    font.clearLineEnd = font.privateLineEnd = "\r";
    pfa.lineEnd = "\r";
    EXPECT_EQ(Disasm(t1disasm, WritePfa(font, pfa), "cr.pfa"), kSmallFontDisassembly);
    EXPECT_EQ(Disasm(t1disasm, WritePfb(font, pfb), "cr.pfb"), kSmallFontDisassembly);
}

TEST(FontBuilderOracle, T1lintAcceptsTheFonts) {
    std::string t1lint = FindProgram("t1lint");
    if (t1lint.empty()) GTEST_SKIP() << "t1lint (package lcdf-typetools) is not installed";
    Font font = SmallFont();
    font.AddStandardSubrs();
    font.privateLines.push_back(HintReplacementOtherSubrs());
    // The two stems overlap (0 to 50 and 0 to 60), which Type 1 allows only with hint replacement
    // between them. That is the purpose of the call of Subr 4 and of the OtherSubrs line added
    // above.
    font.AddGlyph("B", CharString()
                           .Asm("50 500 hsbw 0 50 hstem 4 callsubr 0 60 hstem")
                           .Asm("0 0 rmoveto 400 hlineto 400 vlineto -400 hlineto closepath endchar"));
    // By Type 1 convention Subrs 0 to 3 serve flex and hint replacement, so here the box moves to
    // index 5 and square has to call it there.
    font.Glyph("square").body = Assemble("10 300 hsbw 5 callsubr endchar");
    font.AddSubr(5, Assemble("0 0 rmoveto 100 hlineto 100 vlineto -100 hlineto closepath return"));
    for (const auto& [name, bytes] :
         {std::pair<const char*, Bytes>{"lint.pfb", WritePfb(font)}, {"lint.pfa", WritePfa(font)}}) {
        testsupport::RunResult r = testsupport::RunProgram(t1lint, {WriteTempFile(bytes, name)});
        EXPECT_EQ(r.Status, 0) << name << ": " << r.Describe();
        // Warnings can come with exit status 0, so the output must be empty as well.
        EXPECT_EQ(r.Out + r.Err, "") << name;
    }
    // A call of a subroutine that is not there is what t1lint reports.
    font.Glyph("square").body = Assemble("10 300 hsbw 9 callsubr endchar");
    testsupport::RunResult r = testsupport::RunProgram(t1lint, {WriteTempFile(WritePfb(font), "broken.pfb")});
    // Shows that t1lint does look into the charstrings, which gives its silence on the good fonts
    // some meaning.
    EXPECT_NE((r.Out + r.Err).find("subroutine"), std::string::npos) << r.Describe();
}

TEST(FontBuilderFiles, TempFilesRoundTrip) {
    // Zero, high bytes and a CR LF pair would show a copy that stops at a zero or translates line
    // ends.
    Bytes data = {0, 1, 2, 0x80, 0xFF, '\r', '\n'};
    std::string path = WriteTempFile(data, "data.bin");
    EXPECT_EQ(ReadFile(path), data);
    // Using a name twice must give two files, so a test can keep an earlier path while it writes
    // another font.
    std::string other = WriteTempFile(data, "data.bin");
    EXPECT_NE(path, other);
    // The name has to stay inside the temporary directory, so one that climbs out of it is
    // refused.
    EXPECT_THROW(WriteTempFile(data, "../escape"), std::invalid_argument);
    EXPECT_THROW(ReadFile(MakeTempDir() + "/missing"), std::runtime_error);
}

}   // namespace
