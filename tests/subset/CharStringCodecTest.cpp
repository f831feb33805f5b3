// Charstrings as token lists: decoding and encoding (every number form,
// escapes, lenIV 4, 0 and -1, damaged input), renumbering subroutine
// numbers, and finding them by pattern, on fixture charstrings and on every
// charstring of installed Latin Modern and URW fonts.

#include "subset/CharStringCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "GlyphRender.h"
#include "ProcessRunner.h"

using namespace fixture;

// For gtest's messages.
void PrintTo(const UndecidedSubrNumber& u, std::ostream* os) {
    *os << "{" << u.Position << ", doubt " << static_cast<int>(u.Doubt) << "}";
}

namespace {

// Tokens as Disassemble shows plain charstrings.
std::string Show(const std::vector<CharStringToken>& tokens) {
    // A command that CommandName does not know is written in hexadecimal, as <02> or <0c 05>.
    // Assemble reads the same notation, so this text can be assembled again, as the renumbering
    // test does.
    std::string out;
    char hex[16];
    for (const CharStringToken& t : tokens) {
        if (!out.empty()) out += ' ';
        switch (t.Kind) {
            case CharStringTokenKind::Number:
                out += std::to_string(t.Value);
                break;
            case CharStringTokenKind::Operator: {
                std::string_view name = CommandName(t.Value);
                std::snprintf(hex, sizeof hex, "<%02x>", static_cast<unsigned>(t.Value));
                out += name.empty() ? std::string(hex) : std::string(name);
                break;
            }
            case CharStringTokenKind::Escape: {
                std::string_view name = CommandName(t.Value, true);
                std::snprintf(hex, sizeof hex, "<0c %02x>", static_cast<unsigned>(t.Value));
                out += name.empty() ? std::string(hex) : std::string(name);
                break;
            }
        }
    }
    return out;
}

// A failed decode is reported here but does not stop the test: the tokens read so far are
// returned, and the comparisons after it show how far decoding came.
DecodedCharString Decode(const Bytes& stored, int lenIV) {
    DecodedCharString d;
    CharStringDecodeResult r = DecodeCharString(stored.data(), stored.size(), lenIV, d);
    EXPECT_EQ(r.Status, CharStringDecodeStatus::Ok) << "at byte " << r.Offset;
    return d;
}

// Turns a program into its shortest encoding: "#5" asks Assemble for five bytes, "5" for one.
std::string WithoutHashes(std::string text) {
    std::erase(text, '#');
    return text;
}

// ---------------------------------------------------------------------------
// Decoding and encoding.

struct CodecCase {
    const char* label;
    const char* program;   // Assemble's syntax; "#N" forces the 5-byte form
};

// The numbers sit on the edges of the encodings: 107 is the last in one byte, 1131 the last in
// two, and 1132 needs five. Within two bytes the lead byte changes as well: 363 is 108 + 255, the
// last value under lead byte 247, and -364 is the first under 252. The "bytes after return" row
// shows that decoding runs to the end of the data and does not stop at return.
const CodecCase kCodecCases[] = {
    {"one-byte numbers", "0 1 -1 107 -107 50 500 hsbw endchar"},
    {"two-byte numbers", "108 -108 1131 -1131 363 -364 619 -620 875 -876 rlineto endchar"},
    {"five-byte numbers", "1132 -1132 32767 -32768 100000 -100000 2147483647 -2147483648 rmoveto endchar"},
    {"five-byte forms of short numbers", "#0 #5 #-107 #108 #-1131 rlineto endchar"},
    {"escapes",
     "0 0 100 50 div sbw dotsection 1 2 3 4 5 6 vstem3 hstem3 3 0 callothersubr pop pop "
     "setcurrentpoint 0 0 65 97 seac"},
    {"unknown commands kept", "<00> 5 <02> <0c 05> <0c ff> <10> <1f> endchar"},
    {"bytes after return", "return 5 rlineto <0c 21>"},
    {"empty", ""},
};

// A token holds a value, not the form it was stored in, so encoding picks the shortest form. The
// result is therefore compared with the shortest program, and with the stored bytes only where the
// program had no forced long forms.
TEST(CharStringCodec, RoundTripsEveryNumberFormAndCommand) {
    for (const CodecCase& c : kCodecCases) {
        const Bytes plain = Assemble(c.program);
        const Bytes shortest = Assemble(WithoutHashes(c.program));
        // The three settings differ in kind: 4 puts four lead bytes before the encrypted program,
        // 0 encrypts without lead bytes, and -1 leaves the charstring unencrypted.
        for (int lenIV : {4, 0, -1}) {
            SCOPED_TRACE(std::string(c.label) + ", lenIV " + std::to_string(lenIV));
            const Bytes stored = EncryptCharString(plain, lenIV);
            DecodedCharString d = Decode(stored, lenIV);
            EXPECT_EQ(Show(d.Tokens), Disassemble(shortest));
            EXPECT_EQ(d.Lead, Bytes(lenIV > 0 ? static_cast<size_t>(lenIV) : 0, 0));

            const Bytes encoded = EncodeCharString(d, lenIV);
            EXPECT_EQ(encoded, EncryptCharString(shortest, lenIV));
            if (plain == shortest) {
                EXPECT_EQ(encoded, stored);
            }
            EXPECT_EQ(Decode(encoded, lenIV).Tokens, d.Tokens);
        }
    }
}

// Lead bytes are kept decrypted and written back as they were. Each encrypted byte feeds the key
// for the next, so another lead would change the whole stored charstring. The values chosen would
// also read as tokens if they were taken for program bytes: 0x8b is the number 0, 0xff starts a
// five-byte number and 0x0c an escape.
TEST(CharStringCodec, KeepsTheLeadBytesAsTheyWere) {
    const Bytes plain = Assemble("10 20 hsbw 1 callsubr endchar");
    const Bytes lead = {0x8b, 0x00, 0xff, 0x0c};
    const Bytes stored = Encrypt(plain, kCharStringKey, lead);
    DecodedCharString d = Decode(stored, 4);
    EXPECT_EQ(d.Lead, lead);
    EXPECT_EQ(EncodeCharString(d, 4), stored);

    // A charstring shorter than its lead bytes: they are kept, no tokens.
    const Bytes shortOne = Encrypt({}, kCharStringKey, {1, 2});
    // Two stored bytes with lenIV 4 are no error: both count as lead, and encoding gives two bytes
    // again without filling up to four.
    d = Decode(shortOne, 4);
    EXPECT_EQ(d.Lead, (Bytes{1, 2}));
    EXPECT_TRUE(d.Tokens.empty());
    EXPECT_EQ(EncodeCharString(d, 4), shortOne);
}

// The offset reported is where the unfinished token starts, not where the data ends. "5 6" takes
// two bytes, so a lone 247 after it is reported at plain offset 2. Tokens read before the cut stay
// in the output.
TEST(CharStringCodec, ReportsCutOffNumbersAndEscapes) {
    struct Cut {
        Bytes plain;
        CharStringDecodeStatus status;
        size_t offset;   // in the plain bytes
        const char* before;
    };
    const Cut cuts[] = {
        {Join({Assemble("5 6"), {247}}), CharStringDecodeStatus::NumberCutShort, 2, "5 6"},
        {{254}, CharStringDecodeStatus::NumberCutShort, 0, ""},
        {Join({Assemble("1"), {255, 0, 0, 1}}), CharStringDecodeStatus::NumberCutShort, 1, "1"},
        {{255}, CharStringDecodeStatus::NumberCutShort, 0, ""},
        {Join({Assemble("1 2 rlineto"), {12}}), CharStringDecodeStatus::EscapeCutShort, 3, "1 2 rlineto"},
    };
    for (const Cut& c : cuts) {
        for (int lenIV : {4, 0, -1}) {
            SCOPED_TRACE(ToHex(c.plain) + ", lenIV " + std::to_string(lenIV));
            // Exactly as long as the data: the sanitizers see any read past it.
            const Bytes stored = EncryptCharString(c.plain, lenIV);
            std::vector<uint8_t> exact(stored.begin(), stored.end());
            DecodedCharString d;
            CharStringDecodeResult r = DecodeCharString(exact.data(), exact.size(), lenIV, d);
            EXPECT_EQ(r.Status, c.status);
            // The decoder counts in stored bytes, so the lead bytes are added: plain offset 2
            // becomes 6 with lenIV 4 and stays 2 with 0 or -1.
            EXPECT_EQ(r.Offset, c.offset + static_cast<size_t>(lenIV > 0 ? lenIV : 0));
            EXPECT_EQ(Show(d.Tokens), c.before);
        }
    }
}

// ---------------------------------------------------------------------------
// Renumbering.

TEST(CharStringCodec, RenumbersTheGivenPositions) {
    // Counted from 0, the tokens at 3, 4, 9 and 11 are 200, 4, 7 and 300. The 1 and 3 before
    // callothersubr are at 12 and 13; they are not listed and must come out unchanged, although
    // they look like subroutine numbers.
    const Bytes stored = EncryptCharString(Assemble("50 500 hsbw 200 4 callsubr 0 0 rmoveto 7 callsubr 300 1 3 "
                                                    "callothersubr pop callsubr endchar"),
                                           4);
    DecodedCharString d = Decode(stored, 4);
    // Indexed by old number, so 301 entries are needed to reach 300. Numbers without a new one
    // keep SubrNotRenumberable, which makes a wrong position fail instead of passing through
    // unnoticed.
    std::vector<int32_t> map(301, SubrNotRenumberable);
    map[4] = 4;
    map[7] = 6;
    map[200] = 5;
    map[300] = 1200;   // a two-byte number becomes a longer one
    DecodedCharString out;
    SubrRenumberResult r = RenumberSubrNumbers(d, {3, 4, 9, 11}, map, out);
    ASSERT_EQ(r.Status, SubrRenumberStatus::Ok);
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(Show(out.Tokens),
              "50 500 hsbw 5 4 callsubr 0 0 rmoveto 6 callsubr 1200 1 3 callothersubr pop callsubr endchar");
    EXPECT_EQ(out.Lead, d.Lead);
    EXPECT_EQ(EncodeCharString(out, 4), EncryptCharString(Assemble(Show(out.Tokens)), 4));

    // Mapped onto themselves: nothing changed, the bytes stay.
    std::vector<int32_t> identity = {0, 1, 2, 3, 4};
    DecodedCharString same = Decode(EncryptCharString(Assemble("4 callsubr 3 1 3 callothersubr pop callsubr"), 4), 4);
    // The same object is input and output, so this covers renumbering in place as well. Changed
    // tells whether a value differs afterwards, not whether positions were given; callers use it
    // to keep the stored bytes.
    r = RenumberSubrNumbers(same, {0, 3}, identity, same);
    EXPECT_EQ(r.Status, SubrRenumberStatus::Ok);
    EXPECT_FALSE(r.Changed);

    // Failures name the token and leave the output alone.
    struct Failure {
        std::vector<size_t> positions;
        SubrRenumberStatus status;
        // The index of the token that failed, as given in the positions list.
        size_t position;
    };
    // The first three cases begin with the valid position 3, so a renumbering that wrote as it
    // went would already have turned 200 into 5 before it met the bad position.
    const Failure failures[] = {
        {{3, 40}, SubrRenumberStatus::PositionOutOfRange, 40}, {{3, 5}, SubrRenumberStatus::NotANumber, 5},
        {{3, 6}, SubrRenumberStatus::NotRenumberable, 6},   // 0: mapped to no number
        {{0}, SubrRenumberStatus::NotRenumberable, 0},      // 50
        {{1}, SubrRenumberStatus::NotRenumberable, 1},      // 500: past the map
    };
    for (const Failure& f : failures) {
        // Starts as a copy of the input, so that any token written before the failure shows in the
        // comparison below.
        DecodedCharString untouched = d;
        r = RenumberSubrNumbers(d, f.positions, map, untouched);
        EXPECT_EQ(r.Status, f.status);
        EXPECT_EQ(r.Position, f.position);
        EXPECT_EQ(untouched.Tokens, d.Tokens);
    }
    // A position listed twice is mapped once, also in place.
    DecodedCharString inPlace = d;
    // The first mapping turns 200 into 5, and 5 has no entry in the map. If the second mention
    // looked up the new value, the status would be NotRenumberable.
    r = RenumberSubrNumbers(inPlace, {3, 3}, map, inPlace);
    EXPECT_EQ(r.Status, SubrRenumberStatus::Ok);
    EXPECT_EQ(inPlace.Tokens[3].Value, 5);
}

// ---------------------------------------------------------------------------
// Finding subroutine numbers.

struct FinderCase {
    const char* label;
    const char* program;
    // Token indexes of the numbers that name a subroutine. A call that goes through a hand-on
    // subroutine contributes two: the number handed on and the number of the subroutine called.
    std::vector<size_t> positions;
    // Places the finder will not judge. The position is that of the callsubr, or of the pop where
    // a hint replacement value is not called at once.
    std::vector<UndecidedSubrNumber> undecided;
    // Whether the program itself calls a number that its caller left on the stack, which makes it
    // a hand-on subroutine.
    bool handsOn = false;
    bool subr4HandsOn = true;   // Latin Modern's Subr 4; false: URW's
};

// The finder matches token patterns and does not run the charstring. A literal right before
// callsubr is a subroutine number. If the subroutine it names hands on, the number before that
// literal is one too: in "210 4 callsubr" both 210 and 4 must be renumbered. Whether Subr 4 hands
// on depends on the font, so the answer for one program changes with the flags passed in.
TEST(CharStringCodec, FindsSubroutineNumbersByPattern) {
    // Subr 4 hands its caller's number on (Latin Modern, unless the case says
    // URW), Subr 5 does not.
    const std::vector<bool> latinModern = {false, false, false, false, true, false};
    const std::vector<bool> urw = {false, false, false, false, false, false};
    using D = SubrNumberDoubt;
    // The three arguments before the flex call "50 12 300 0 callsubr" are not subroutine numbers:
    // only the 0, token 10, is listed. In "210 4 4 callsubr" the number handed on is itself a
    // hand-on subroutine, which would take yet another number from further down the stack. The
    // last 4, token 2, is certain, and the callsubr at 3 is left undecided.
    const FinderCase cases[] = {
        {"literal before callsubr", "50 500 hsbw 7 callsubr 1 callsubr endchar", {3, 5}, {}},
        {"Latin Modern hint replacement", "50 500 hsbw 210 4 callsubr 0 hmoveto", {3, 4}, {}},
        {"Latin Modern Subr 4", "1 3 callothersubr pop callsubr return", {}, {}, true},
        {"URW Subr 4", "3 1 3 callothersubr pop callsubr return", {0}, {}},
        {"URW glyph", "0 20 hstem 4 callsubr 0 82 hstem", {3}, {}, false, false},
        {"the same with Latin Modern's Subr 4",
         "0 20 hstem 4 callsubr 0 82 hstem",
         {3},
         {{4, D::CallerNumberNotLiteral}}},
        {"inline hint replacement", "0 20 hstem 9 1 3 callothersubr pop callsubr endchar", {3}, {}},
        {"flex", "1 callsubr 0 0 rmoveto 2 callsubr 50 12 300 0 callsubr", {0, 5, 10}, {}},
        {"computed number", "20 2 div callsubr", {}, {{3, D::NoLiteral}}},
        {"number pushed far from the call", "9 0 0 rmoveto callsubr", {}, {{4, D::NoLiteral}}},
        {"callsubr first", "callsubr return", {}, {{0, D::NoLiteral}}},
        {"pop of another othersubr", "3 0 callothersubr pop callsubr", {}, {{4, D::PopNotHintReplacement}}},
        {"hand-on mid-body", "0 20 hstem 1 3 callothersubr pop callsubr", {}, {{7, D::PopNotHintReplacement}}},
        {"hint value not called",
         "9 1 3 callothersubr pop 0 hmoveto callsubr",
         {},
         {{4, D::HintValueNotCalled}, {7, D::NoLiteral}}},
        {"hand-on subr, number not a literal", "20 2 div 4 callsubr", {3}, {{4, D::CallerNumberNotLiteral}}},
        {"hand-on subr called first", "4 callsubr", {0}, {{1, D::CallerNumberNotLiteral}}},
        {"not a hand-on subr", "210 5 callsubr", {1}, {}},
        {"hand-on subr handing on to a hand-on subr", "210 4 4 callsubr", {2}, {{3, D::CallerNumberNotLiteral}}},
        {"hint replacement into a hand-on subr",
         "210 4 1 3 callothersubr pop callsubr",
         {1},
         {{6, D::CallerNumberNotLiteral}}},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.label);
        DecodedCharString d = Decode(EncryptCharString(Assemble(c.program), 4), 4);
        SubrNumberLiterals found = FindSubrNumberLiterals(d, c.subr4HandsOn ? latinModern : urw);
        EXPECT_EQ(found.Positions, c.positions);
        EXPECT_EQ(found.Undecided, c.undecided);
        EXPECT_EQ(found.HandsOnCallerNumber, c.handsOn);
        // HandsOnCallerNumber must agree with the finder's own flag, since callers use it to build
        // the table of flags before they run the finder.
        EXPECT_EQ(HandsOnCallerNumber(d), c.handsOn);
    }
}

// ---------------------------------------------------------------------------
// Installed fonts.

// Subrs and CharStrings of a PFB font, read the simple way: the eexec section
// decrypted, each "RD"/"-|" taken with the number before it as a length.
struct FontEntry {
    int array = 0;      // Subrs array, for subroutines
    int index = -1;     // Subrs index; -1 for a glyph
    std::string name;   // glyph name without the slash
    size_t start = 0;   // binary data in RealFont::privatePlain
    // The stored length, lead bytes included, as written before RD.
    size_t length = 0;
    size_t textStart = 0;   // the entry's text from its first token
    size_t textEnd = 0;     // past the NP / ND token and its line end
};

// The entries hold offsets into privatePlain, not copies of the data, so privatePlain must stay as
// it was decrypted for as long as they are used.
struct RealFont {
    Bytes clear;
    Bytes privatePlain;
    Bytes trailer;
    // The Type 1 default, which holds when the private part has no /lenIV.
    int lenIV = 4;
    std::vector<FontEntry> subrs;
    std::vector<FontEntry> glyphs;
    size_t subrsKey = 0;         // "/Subrs" in privatePlain
    size_t charStringsKey = 0;   // "/CharStrings"
};

// Joins the PFB segments by kind, decrypts the private part and goes through it token by token.
// Returns false for a segment or charstring that runs past the end of its data, for a font without
// a binary segment, and for one without glyphs.
bool ReadRealFont(const std::string& path, RealFont& font) {
    Bytes file = ReadFile(path);
    Bytes cipher;
    int textSegments = 0;
    for (size_t i = 0; i + 6 <= file.size() && file[i] == 0x80 && file[i + 1] != 3;) {
        // The segment length is four bytes, lowest first: 00 02 00 00 is 512. The top byte is
        // widened before the shift, because a value of 128 or more would not fit a 32-bit int.
        size_t n = file[i + 2] | file[i + 3] << 8 | file[i + 4] << 16 | size_t{file[i + 5]} << 24;
        if (i + 6 + n > file.size()) return false;
        Bytes part(file.begin() + static_cast<long>(i + 6), file.begin() + static_cast<long>(i + 6 + n));
        if (file[i + 1] == 2) {
            cipher.insert(cipher.end(), part.begin(), part.end());
        } else {
            // The first text segment is the clear part. Text segments after it are joined as the
            // trailer, however many there are.
            Bytes& text = textSegments++ == 0 ? font.clear : font.trailer;
            text.insert(text.end(), part.begin(), part.end());
        }
        i += 6 + n;
    }
    if (cipher.empty()) return false;
    font.privatePlain = EexecDecrypt(cipher);
    const Bytes& p = font.privatePlain;
    auto space = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::pair<size_t, std::string>> last;   // the tokens before, with their offsets
    // Starts at -1 so that the first /Subrs makes it 0. A font may hold more than one Subrs array,
    // with the same indexes in each; the array number keeps them apart, and subrsKey stays at the
    // first.
    int array = -1;
    for (size_t pos = 0; pos < p.size();) {
        while (pos < p.size() && space(p[pos])) ++pos;
        size_t start = pos;
        while (pos < p.size() && !space(p[pos])) ++pos;
        std::string token(p.begin() + static_cast<long>(start), p.begin() + static_cast<long>(pos));
        if (token.empty()) break;
        if (token == "/lenIV" && pos + 1 < p.size()) font.lenIV = std::atoi(reinterpret_cast<const char*>(&p[pos + 1]));
        if (token == "/Subrs") {
            ++array;
            if (array == 0) font.subrsKey = start;
        }
        if (token == "/CharStrings") font.charStringsKey = start;
        // The tokens before RD are "/A 123" for a glyph and "dup 5 120" for a subroutine: the last
        // is the length and the one before it the key. Fewer than two tokens means that RD is
        // being defined here, not used.
        if ((token == "RD" || token == "-|") && last.size() >= 2) {
            FontEntry e;
            e.length = static_cast<size_t>(std::atol(last[last.size() - 1].second.c_str()));
            // Exactly one blank separates RD from the data. Skipping all white space would lose
            // the first data byte whenever it happens to be a blank.
            e.start = pos + 1;
            const std::string& key = last[last.size() - 2].second;
            if (e.start + e.length > p.size()) return false;
            // The data is jumped over by its length, because encrypted bytes can look like white
            // space, names or even RD.
            pos = e.start + e.length;
            while (pos < p.size() && space(p[pos])) ++pos;
            while (pos < p.size() && !space(p[pos])) ++pos;   // NP, ND, |, |-, noaccess
            std::string close(p.begin() + static_cast<long>(e.start + e.length), p.begin() + static_cast<long>(pos));
            // The entry may close with two words, such as "noaccess put" or "noaccess def"; the
            // second then belongs to it as well.
            if (close.find("noaccess") != std::string::npos || close.find("readonly") != std::string::npos) {
                while (pos < p.size() && space(p[pos])) ++pos;
                while (pos < p.size() && !space(p[pos])) ++pos;
            }
            // Takes a line end of CR, LF or both, so textEnd is where the next line starts and the
            // text between entries can be copied without a stray blank line.
            if (pos < p.size() && p[pos] == '\r') ++pos;
            if (pos < p.size() && p[pos] == '\n') ++pos;
            e.textEnd = pos;
            if (key[0] == '/') {
                e.name = key.substr(1);
                e.textStart = last[last.size() - 2].first;
                font.glyphs.push_back(e);
            } else {
                e.array = array;
                e.index = std::atoi(key.c_str());
                // A subroutine's text starts at its "dup", three tokens back, while a glyph's
                // starts at its name, two back.
                e.textStart = last.size() >= 3 ? last[last.size() - 3].first : last[last.size() - 2].first;
                font.subrs.push_back(e);
            }
            // Forgets this entry's tokens, so that the next RD cannot take a key or length from
            // it.
            last.clear();
            continue;
        }
        last.emplace_back(start, token);
        // Three tokens are enough for the longest form, "dup", index and length.
        if (last.size() > 3) last.erase(last.begin());
    }
    return !font.glyphs.empty();
}

DecodedCharString DecodeEntry(const RealFont& font, const FontEntry& e, CharStringDecodeResult* result = nullptr) {
    DecodedCharString d;
    CharStringDecodeResult r = DecodeCharString(font.privatePlain.data() + e.start, e.length, font.lenIV, d);
    if (result != nullptr) *result = r;
    return d;
}

// The charstring as stored, still encrypted, for comparing with or copying in place of a new
// encoding.
Bytes EntryBytes(const RealFont& font, const FontEntry& e) {
    return Bytes(font.privatePlain.begin() + static_cast<long>(e.start),
                 font.privatePlain.begin() + static_cast<long>(e.start + e.length));
}

struct InstalledFont {
    const char* label;
    const char* path;
};

const InstalledFont kInstalledFonts[] = {
    {"Latin Modern", "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb"},
    {"URW base35", "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"},
};

// Tokens and lead bytes must survive encoding and decoding for every charstring. The bytes may
// differ only by getting shorter, where the font stored a number in a longer form than it needs.
TEST(CharStringCodec, RoundTripsEveryCharStringOfInstalledFonts) {
    int tried = 0;
    for (const InstalledFont& f : kInstalledFonts) {
        if (!std::filesystem::exists(f.path)) {
            std::printf("%s: %s is not installed\n", f.label, f.path);
            continue;
        }
        SCOPED_TRACE(f.path);
        RealFont font;
        ASSERT_TRUE(ReadRealFont(f.path, font));
        ++tried;
        std::vector<const FontEntry*> all;
        for (const FontEntry& e : font.subrs) all.push_back(&e);
        for (const FontEntry& e : font.glyphs) all.push_back(&e);
        size_t sameBytes = 0;
        size_t longerForms = 0;
        for (const FontEntry* e : all) {
            SCOPED_TRACE(e->index >= 0 ? "Subr " + std::to_string(e->index) : e->name);
            CharStringDecodeResult r;
            DecodedCharString d = DecodeEntry(font, *e, &r);
            ASSERT_EQ(r.Status, CharStringDecodeStatus::Ok);
            const Bytes encoded = EncodeCharString(d, font.lenIV);
            DecodedCharString again = Decode(encoded, font.lenIV);
            EXPECT_EQ(again.Tokens, d.Tokens);
            EXPECT_EQ(again.Lead, d.Lead);
            if (encoded == EntryBytes(font, *e)) {
                ++sameBytes;
            } else {
                // Only a number stored longer than it needs may change the bytes.
                ++longerForms;
                EXPECT_LT(encoded.size(), e->length);
            }
        }
        std::printf(
            "%s: %zu Subrs, %zu glyphs; %zu charstrings encode to the same bytes, %zu had longer number forms\n",
            f.label, font.subrs.size(), font.glyphs.size(), sameBytes, longerForms);
        // Guards against an encoder that keeps the values but changes the form of most
        // charstrings, which the token comparison alone would not show.
        EXPECT_GT(sameBytes, all.size() / 2);
    }
    if (tried == 0) GTEST_SKIP() << "neither Latin Modern nor URW base35 is installed";
}

// Every callsubr of an installed font: the finder places each one, and what
// it cannot decide is counted.
TEST(CharStringCodec, FindsTheCallsubrLiteralsOfInstalledFonts) {
    int tried = 0;
    for (const InstalledFont& f : kInstalledFonts) {
        if (!std::filesystem::exists(f.path)) continue;
        SCOPED_TRACE(f.path);
        RealFont font;
        ASSERT_TRUE(ReadRealFont(f.path, font));
        ++tried;
        // The flags must be complete before the finder runs, since a glyph or subroutine may call
        // any Subr, also a later one. Indexes missing from the font stay false.
        std::vector<bool> handsOn;
        for (const FontEntry& e : font.subrs) {
            if (e.array != 0) continue;
            if (handsOn.size() <= static_cast<size_t>(e.index)) handsOn.resize(static_cast<size_t>(e.index) + 1);
            handsOn[static_cast<size_t>(e.index)] = HandsOnCallerNumber(DecodeEntry(font, e));
        }
        size_t calls = 0, numbers = 0, undecided = 0, handedOn = 0;
        std::map<SubrNumberDoubt, size_t> doubts;
        std::vector<const FontEntry*> all;
        for (const FontEntry& e : font.subrs) all.push_back(&e);
        for (const FontEntry& e : font.glyphs) all.push_back(&e);
        for (const FontEntry* e : all) {
            DecodedCharString d = DecodeEntry(font, *e);
            SubrNumberLiterals found = FindSubrNumberLiterals(d, handsOn);
            size_t here = 0;
            for (const CharStringToken& t : d.Tokens) {
                if (t.Kind == CharStringTokenKind::Operator && t.Value == CharStringCallSubr) ++here;
            }
            calls += here;
            numbers += found.Positions.size();
            undecided += found.Undecided.size();
            for (const UndecidedSubrNumber& u : found.Undecided) ++doubts[u.Doubt];
            if (found.HandsOnCallerNumber) ++handedOn;
            // Every callsubr is accounted for: by a literal before it, a hint
            // replacement literal, the caller (hand-on subroutines) or a doubt.
            std::set<size_t> placed;
            // Each literal is assigned to the next callsubr after it. A set is used because a call
            // through a hand-on subroutine has two literals: "210 4 callsubr" gives two positions
            // but only one call.
            for (size_t p : found.Positions) {
                ASSERT_LT(p, d.Tokens.size());
                EXPECT_EQ(d.Tokens[p].Kind, CharStringTokenKind::Number);
                EXPECT_GE(d.Tokens[p].Value, 0);
                for (size_t k = p + 1; k < d.Tokens.size(); ++k) {
                    if (d.Tokens[k].Kind == CharStringTokenKind::Operator && d.Tokens[k].Value == CharStringCallSubr) {
                        placed.insert(k);
                        break;
                    }
                }
            }
            for (const UndecidedSubrNumber& u : found.Undecided) placed.insert(u.Position);
            // A hand-on subroutine's own callsubr has neither a literal nor a doubt, as its number
            // comes from the caller, so it is added here as one more.
            EXPECT_EQ(placed.size() + (found.HandsOnCallerNumber ? 1 : 0), here)
                << (e->index >= 0 ? "Subr " + std::to_string(e->index) : e->name) << ": " << Show(d.Tokens);
        }
        std::printf("%s: %zu callsubr, %zu subroutine number literals, %zu hand-on subroutines, %zu undecided", f.label,
                    calls, numbers, handedOn, undecided);
        for (const auto& [doubt, n] : doubts) std::printf(" (doubt %d: %zu)", static_cast<int>(doubt), n);
        std::printf("\n");
        EXPECT_EQ(undecided, 0u);
    }
    if (tried == 0) GTEST_SKIP() << "neither Latin Modern nor URW base35 is installed";
}

// The Subrs a charstring reaches, followed as the engine's walker follows
// them: callsubr calls the number on top of the stack, othersubr 3 hands its
// argument to pop (and keeps Subr 3).
struct ReachWalk {
    // A reference: the map must outlive the walk and must not lose entries while it runs.
    const std::map<int32_t, DecodedCharString>& subrs;
    std::set<int32_t> reached;
    std::vector<int32_t> stack;
    // The arguments of the last callothersubr, waiting for pop. In "9 1 3 callothersubr pop" 3 is
    // the othersubr and 1 the count, so 9 moves here and pop puts it back on the stack.
    std::vector<int32_t> other;
    bool seac = false;

    // An empty stack gives 0, so that a damaged charstring does not stop the walk.
    int32_t Pop() {
        if (stack.empty()) return 0;
        int32_t v = stack.back();
        stack.pop_back();
        return v;
    }

    // The stack is shared between caller and subroutine, which is how a number reaches a hand-on
    // subroutine. For "210 4 callsubr" in Latin Modern, 4 is popped and Subr 4 entered with 210
    // left; its "1 3 callothersubr pop callsubr" moves 210 out and back and then calls it. The
    // depth limit ends the walk in subroutines that call each other in a circle.
    void Walk(const DecodedCharString& cs, int depth) {
        if (depth > 32) return;
        for (const CharStringToken& t : cs.Tokens) {
            if (t.Kind == CharStringTokenKind::Number) {
                stack.push_back(t.Value);
            } else if (t.Kind == CharStringTokenKind::Operator) {
                // Ends this body only; the caller goes on with the stack as it is now.
                if (t.Value == CharStringReturn) return;
                if (t.Value == CharStringCallSubr) {
                    int32_t n = Pop();
                    reached.insert(n);
                    auto it = subrs.find(n);
                    if (it != subrs.end()) Walk(it->second, depth + 1);
                } else {
                    stack.clear();
                }
            } else if (t.Value == CharStringEscapeCallOtherSubr) {
                int32_t number = Pop();
                int32_t count = Pop();
                other.clear();
                for (int32_t i = 0; i < count; ++i) other.push_back(Pop());
                if (number == 3) reached.insert(3);
            } else if (t.Value == CharStringEscapePop) {
                stack.push_back(other.empty() ? 0 : other.back());
                if (!other.empty()) other.pop_back();
            } else if (t.Value == 12) {   // div
                // The divisor is on top: "20 2 div" leaves 10. The quotient is cut to an integer,
                // and dividing by zero gives 0.
                int32_t b = Pop();
                int32_t a = Pop();
                stack.push_back(b == 0 ? 0 : a / b);
            } else if (t.Value == 33) {   // setcurrentpoint
                Pop();
                Pop();
            } else {
                // Only noted, not followed: seac names its two parts by character code, and the
                // glyphs they need would be missing from the walk. The test asserts that none of
                // its glyphs uses it.
                if (t.Value == 6) seac = true;
                stack.clear();
            }
        }
    }
};

// Writes 64 digits to a line and ends the last line too, however short: 33 bytes give one line of
// 64 digits and one of 2. A length that is a multiple of 32 gets no extra empty line.
std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
        if (i % 32 == 31 || i + 1 == bytes.size()) out += '\n';
    }
    return out;
}

// Ten glyphs of Latin Modern with only the Subrs they reach, renumbered
// 0, 1, 2, ... in their old order (0-3 kept): the Subrs the walk reaches are
// those the finder's literals reach, the font renders as the original does,
// and its size is printed next to AFDKO tx's subset of the same glyphs.
TEST(CharStringCodec, RenumberedLatinModernSubsetRendersAsTheOriginal) {
    const std::string path = "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    RealFont font;
    ASSERT_TRUE(ReadRealFont(path, font));
    const std::vector<std::string> names = {"A", "B", "C", "a", "b", "c", "d", "e", "f", "g"};
    std::set<std::string> kept(names.begin(), names.end());
    kept.insert(".notdef");

    std::map<int32_t, DecodedCharString> subrs;
    std::map<int32_t, const FontEntry*> subrEntries;
    std::vector<bool> handsOn;
    for (const FontEntry& e : font.subrs) {
        // The maps below are keyed by index alone, so a second array would overwrite the entries
        // of the first.
        ASSERT_EQ(e.array, 0);
        subrs[e.index] = DecodeEntry(font, e);
        subrEntries[e.index] = &e;
        if (handsOn.size() <= static_cast<size_t>(e.index)) handsOn.resize(static_cast<size_t>(e.index) + 1);
        handsOn[static_cast<size_t>(e.index)] = HandsOnCallerNumber(subrs[e.index]);
    }
    std::vector<std::pair<const FontEntry*, DecodedCharString>> glyphs;
    ReachWalk walk{subrs, {}, {}, {}, false};
    for (const FontEntry& e : font.glyphs) {
        if (kept.count(e.name) == 0) continue;
        glyphs.emplace_back(&e, DecodeEntry(font, e));
        // Each glyph starts with an empty stack; a number left by the glyph before could otherwise
        // be taken for a subroutine number.
        walk.stack.clear();
        walk.Walk(glyphs.back().second, 0);
    }
    ASSERT_EQ(glyphs.size(), kept.size());
    ASSERT_FALSE(walk.seac);

    // The same set through the finder's literals alone.
    std::set<int32_t> found = {0, 1, 2, 3};
    std::vector<const DecodedCharString*> todo;
    for (const auto& g : glyphs) todo.push_back(&g.second);
    // Follows the literals from the glyphs through the subroutines. A number is queued only when
    // it is first inserted, so shared subroutines are searched once and circular calls end. The
    // queued pointers stay valid because glyphs is complete by now and map entries do not move.
    while (!todo.empty()) {
        const DecodedCharString* cs = todo.back();
        todo.pop_back();
        SubrNumberLiterals lit = FindSubrNumberLiterals(*cs, handsOn);
        ASSERT_TRUE(lit.Undecided.empty());
        for (size_t p : lit.Positions) {
            int32_t n = cs->Tokens[p].Value;
            if (found.insert(n).second) todo.push_back(&subrs.at(n));
        }
    }
    std::set<int32_t> reached = walk.reached;
    reached.insert({0, 1, 2, 3});
    EXPECT_EQ(found, reached);

    std::vector<int32_t> newNumbers(subrs.rbegin()->first + 1, SubrNotRenumberable);
    int32_t next = 0;
    // The set is in ascending order, so the new numbers keep the old order: {0, 1, 2, 3, 4, 210}
    // maps 210 to 5. Since 0 to 3 are always in the set, they keep their numbers. No new number is
    // larger than the old one, so a renumbered literal never needs a longer form.
    for (int32_t n : reached) newNumbers[static_cast<size_t>(n)] = next++;

    // Charstrings whose numbers change are encoded again; the others keep
    // their bytes.
    size_t reencoded = 0;
    // Gives the charstring to write. Without a changed number the stored bytes are returned, so
    // longer number forms in the font stay as they are.
    auto rewrite = [&](const FontEntry& e, const DecodedCharString& cs) {
        SubrNumberLiterals lit = FindSubrNumberLiterals(cs, handsOn);
        DecodedCharString out;
        SubrRenumberResult r = RenumberSubrNumbers(cs, lit.Positions, newNumbers, out);
        EXPECT_EQ(r.Status, SubrRenumberStatus::Ok);
        if (!r.Changed) return EntryBytes(font, e);
        ++reencoded;
        return EncodeCharString(out, font.lenIV);
    };
    const Bytes& p = font.privatePlain;
    auto slice = [&](size_t from, size_t to) {
        return Bytes(p.begin() + static_cast<long>(from), p.begin() + static_cast<long>(to));
    };
    Bytes priv = slice(0, font.subrsKey);
    auto put = [&](const std::string& text) { priv.insert(priv.end(), text.begin(), text.end()); };
    put("/Subrs " + std::to_string(reached.size()) + " array\n");
    size_t subrBytes = 0;
    size_t glyphBytes = 0;
    for (int32_t n : reached) {
        Bytes body = rewrite(*subrEntries.at(n), subrs.at(n));
        subrBytes += body.size();
        // The length must be that of the new body, and a single blank must follow RD, because the
        // interpreter reads exactly that many bytes after it. RD, NP and ND are defined in the
        // font's own private part, which was copied above.
        put("dup " + std::to_string(newNumbers[static_cast<size_t>(n)]) + " " + std::to_string(body.size()) + " RD ");
        priv.insert(priv.end(), body.begin(), body.end());
        put(" NP\n");
    }
    // The text between the last subroutine and the first glyph is copied unchanged, the
    // /CharStrings line included. Its count is still that of the full font, which is allowed: it
    // is the size of a dictionary and may exceed the entries put in.
    Bytes between = slice(font.subrs.back().textEnd, font.glyphs.front().textStart);
    priv.insert(priv.end(), between.begin(), between.end());
    for (const auto& [e, cs] : glyphs) {
        Bytes body = rewrite(*e, cs);
        glyphBytes += body.size();
        put("/" + e->name + " " + std::to_string(body.size()) + " RD ");
        priv.insert(priv.end(), body.begin(), body.end());
        put(" ND\n");
    }
    Bytes tail = slice(font.glyphs.back().textEnd, p.size());
    priv.insert(priv.end(), tail.begin(), tail.end());
    // Hex ends with a line end, which separates the private part from the zeros of the trailer.
    std::string pfa = ToText(font.clear) + Hex(EexecEncrypt(priv)) + ToText(font.trailer);

    testsupport::ScratchDir dir;
    const std::string subsetPath = dir.File("lmr10-renumbered.pfa");
    WriteFile(subsetPath, ToBytes(pfa));
    std::printf(
        "lmr10, %zu glyphs: %zu of %zu Subrs reached (%zu with 0-3), %zu charstrings encoded again; "
        "renumbered subset %zu bytes as PFA (clear part %zu, private part %zu before eexec: "
        "%zu bytes of Subrs and %zu of glyph charstrings; trailer %zu)\n",
        glyphs.size(), walk.reached.size(), font.subrs.size(), reached.size(), reencoded, pfa.size(), font.clear.size(),
        priv.size(), subrBytes, glyphBytes, font.trailer.size());

    // For information only: the sizes are printed, and neither a missing tx nor a failed run fails
    // the test.
    std::string tx = FindProgram("afdko");
    if (!tx.empty()) {
        const std::string txOut = dir.File("tx.pfa");
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
        testsupport::RunResult r = testsupport::RunProgram(tx, {"tx", "-t1", "-g", list, path, txOut});
        if (r.Exited() && r.Status == 0 && std::filesystem::exists(txOut)) {
            size_t txSize = std::filesystem::file_size(txOut);
            std::printf("afdko tx -t1 -g %s: %zu bytes; renumbered subset / tx = %.3f\n", list.c_str(), txSize,
                        static_cast<double>(pfa.size()) / static_cast<double>(txSize));
        }
    }

    std::string disasm = FindProgram("t1disasm");
    if (!disasm.empty()) {
        testsupport::RunResult r = testsupport::RunProgram(disasm, {subsetPath, dir.File("out.txt")});
        EXPECT_EQ(r.Status, 0) << r.Describe();
    }
    std::string gs = FindProgram("gs");
    // The skip comes this late so that the checks on reached subroutines, renumbering and
    // disassembly have already run without Ghostscript.
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed: the subset was not rendered";
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    std::vector<std::string> before =
        testsupport::RenderGlyphs(gs, path, true, "LMRoman10-Regular", names, dir.File("a"));
    std::vector<std::string> after =
        testsupport::RenderGlyphs(gs, subsetPath, false, "LMRoman10-Regular", names, dir.File("b"));
    // These must stop the test on failure, as the loop below indexes both lists by glyph.
    ASSERT_EQ(before.size(), names.size());
    ASSERT_EQ(after.size(), names.size());
    // Compared with == inside EXPECT_TRUE, so that a difference prints the glyph's name and not
    // the whole rendered data.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(before[i] == after[i]) << names[i];
}

}   // namespace
