// The byte source and the decrypting line reader, driven through the core
// library on fonts made by the test-side builder: PFB segments, PFA hex and
// binary sections, the eexec start and its near misses, binary bodies, and
// the /lenIV setting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "input/ByteSource.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Stream.h"

using namespace fixture;
using testsupport::Printable;

namespace {

// A font file opened the way the driver does, with the streams and the
// messages of a run of its own.
struct OpenedFont {
    explicit OpenedFont(const std::string& path) : Name(path) {
        InStream* in = Streams.OpenInStream(path.c_str(), false);
        EXPECT_NE(in, nullptr) << path;
        if (in != nullptr) FontInput = ReopenFontFile(in, path.c_str());
    }
    ~OpenedFont() { Streams.CloseInStream(FontInput); }
    OpenedFont(const OpenedFont&) = delete;
    OpenedFont& operator=(const OpenedFont&) = delete;

    Diagnostics Diag;
    RunStreams Streams{Diag};
    std::string Name;
    int RunStatus = 0;
    InStream* FontInput = nullptr;
};

// Every line of a font file, as ReadLine gives them, up to the end of the
// font or, as every reader of fonts does, the line that ends the encrypted
// part. The reader's lenIV at the end, and whether the last line read ends
// the encrypted part, go to lenIV and atEndLine when given; the first body
// of each line to firsts.
std::vector<std::string> ReadLines(const Bytes& file, int* lenIV = nullptr, bool* atEndLine = nullptr,
                                   std::vector<FirstBodyMarker>* firsts = nullptr) {
    std::string path = WriteTempFile(file);
    OpenedFont font(path);
    if (font.FontInput == nullptr) return {};
    std::vector<std::string> lines;
    {
        LineReader reader(font.FontInput, font.Diag, font.Name, font.RunStatus);
        for (;;) {
            int n = reader.ReadLine();
            reader.DetectLenIV();
            const unsigned char* line = reader.LineBuffer;
            if (line[0] == 0) break;
            lines.emplace_back(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
            if (firsts != nullptr) firsts->push_back(reader.FirstBody);
            if (IsEexecEndLine(line, n) || lines.size() > 100000) break;
        }
        if (lenIV != nullptr) *lenIV = reader.LenIV;
        if (atEndLine != nullptr) *atEndLine = IsEexecEndLine(reader.LineBuffer, reader.LineLength);
    }
    return lines;
}

// Every byte of a font file, as the byte source delivers them.
Bytes ReadBytes(const Bytes& file) {
    std::string path = WriteTempFile(file);
    OpenedFont font(path);
    Bytes out;
    if (font.FontInput == nullptr) return out;
    FontSource source(font.FontInput, font.Diag);
    for (int c; (c = source.ReadFontByte()) >= 0 && out.size() < 1000000;) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// A PFB whose encrypted section holds plain after a two-line clear part.
Bytes EncryptedPfb(const Bytes& plain) {
    return Join(
        {PfbSegment(1, ToBytes("%!\ncurrentfile eexec\n")), PfbSegment(2, EexecEncrypt(plain)), Bytes{0x80, 3}});
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l;
    return all;
}

Font SampleFont() {
    Font font = SimpleFont({"A", "B"});
    font.AddStandardSubrs();
    font.privateLines.push_back(HintReplacementOtherSubrs());
    // A body holding CR, LF, digits and a zero byte once encrypted does not
    // matter; make one whose plain bytes hold them too.
    font.AddGlyph("C", Assemble("50 500 hsbw 13 10 rmoveto 0 48 rlineto closepath endchar"));
    return font;
}

TEST(FontInput, EveryFileFormGivesTheSameLines) {
    Font font = SampleFont();
    std::vector<std::string> expected = ReadLines(WritePfb(font));
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(expected.back(), "mark currentfile closefile\n");

    struct Form {
        const char* name;
        Bytes file;
    };
    Font crlf = font;
    crlf.clearLineEnd = "\r\n";
    Font cr = font;
    cr.clearLineEnd = "\r";
    PfaOptions wide;
    wide.hexLineLength = 0;
    PfaOptions lower;
    lower.lowerCase = true;
    lower.lineEnd = "\r\n";
    PfbOptions small;
    small.maxSegment = 7;
    small.maxTextSegment = 5;
    const Form forms[] = {
        {"PFA", WritePfa(font)},
        {"PFA one hex line", WritePfa(font, wide)},
        {"PFA lower case CR LF hex", WritePfa(font, lower)},
        {"PFA CR LF", WritePfa(crlf)},
        {"PFA CR", WritePfa(cr)},
        {"PFA binary section after lone CR", WritePfaBinary(font, "\r")},
        {"PFA binary section after LF", WritePfaBinary(font, "\n")},
        {"PFB small segments", WritePfb(font, small)},
        {"PFB with data after the end", WritePfb(font, PfbOptions{0, 0, true, ToBytes("junk\n")})},
    };
    for (const Form& f : forms) {
        EXPECT_EQ(ReadLines(f.file), expected) << f.name;
    }
}

TEST(FontInput, EexecStartAndItsNearMisses) {
    struct Case {
        const char* name;
        std::string separator;   // what follows "currentfile eexec" in a PFA
        bool decrypts;
    };
    const Case cases[] = {
        {"LF", "\n", true},     {"CR LF", "\r\n", true}, {"lone CR", "\r", true},
        {"blank", " \n", true}, {"tab", "\t\n", true},   {"two letters", "x\n", false},
    };
    Font font = SimpleFont();
    Parts parts = BuildParts(font);
    std::string clear = ToText(parts.clear);
    ASSERT_EQ(clear.substr(clear.size() - 18), "currentfile eexec\n");
    clear.resize(clear.size() - 1);
    for (const Case& c : cases) {
        Parts p = parts;
        p.clear = ToBytes(clear + c.separator);
        std::string all = Joined(ReadLines(WritePfa(p)));
        bool decrypted = all.find("/CharStrings ") != std::string::npos;
        EXPECT_EQ(decrypted, c.decrypts) << c.name;
    }

    // "cc" breaks a partial match without starting a new one; a zero byte
    // between two pattern characters changes nothing.
    Parts doubled = parts;
    std::string text = clear;
    text.replace(text.rfind("currentfile"), 11, "ccurrentfile");
    doubled.clear = ToBytes(text + "\n");
    EXPECT_EQ(Joined(ReadLines(WritePfa(doubled))).find("/CharStrings "), std::string::npos);
    Parts zero = parts;
    text = clear;
    text.insert(text.rfind("eexec") + 2, std::string(1, '\0'));
    zero.clear = ToBytes(text + "\n");
    EXPECT_NE(Joined(ReadLines(WritePfa(zero))).find("/CharStrings "), std::string::npos);
}

TEST(FontInput, EexecStartsAfterAnyOneDelimiterInEveryForm) {
    // PostScript takes any one blank, tab, CR, LF or CR LF after "eexec" as
    // its delimiter; every form reads the lines of the plain PFB, the eexec
    // line delivered as "...currentfile eexec\n".
    Font font = SampleFont();
    std::vector<std::string> expected = ReadLines(WritePfb(font));
    ASSERT_GT(expected.size(), 10u);
    Parts parts = BuildParts(font);
    PfbOptions split;
    split.maxTextSegment = 9;   // the delimiter alone at the end of a short text segment
    const char* delimiters[] = {" ", "\t", "\r", "\n", "\r\n", " \r\n", "\t\n"};
    for (const char* d : delimiters) {
        Parts p = WithEexecDelimiter(parts, d);
        std::string name = Printable(d);
        // The hex text on the next line, or (blank, tab) right after the
        // delimiter on the eexec line itself, as AFDKO tx and fontTools write.
        EXPECT_EQ(ReadLines(WritePfa(p)), expected) << "PFA hex, " << name;
        PfaOptions wide;
        wide.hexLineLength = 0;
        EXPECT_EQ(ReadLines(WritePfa(p, wide)), expected) << "PFA one hex line, " << name;
        EXPECT_EQ(ReadLines(WritePfaBinary(parts, d)), expected) << "PFA binary, " << name;
        EXPECT_EQ(ReadLines(WritePfb(p)), expected) << "PFB, " << name;
        EXPECT_EQ(ReadLines(WritePfb(p, split)), expected) << "PFB small text segments, " << name;
    }
}

TEST(FontInput, EndLineSplitOverLinesIsOneLine) {
    // "mark" and "currentfile closefile" parted by white space (tx writes
    // them on two lines) come as one logical line, bytes as the reader gives
    // them; a "mark" that is not followed by them comes out unchanged, and
    // so does the line after it.
    struct Case {
        const char* name;
        std::string suffix;              // the end of the encrypted part
        std::vector<std::string> tail;   // the last lines read
    };
    const std::string body = "dup 0 3 RD \n\r3 NP\n";
    const Case cases[] = {
        {"two lines", "mark\ncurrentfile closefile\n", {"mark\ncurrentfile closefile\n"}},
        {"CR LF", "mark\r\ncurrentfile closefile\r\n", {"mark\n\ncurrentfile closefile\n"}},
        {"blanks, tabs and an empty line",
         " mark\t\n\n\t currentfile \tclosefile\n",
         {" mark\t\n\n\t currentfile \tclosefile\n"}},
        {"one line, a tab", "mark\tcurrentfile closefile\n", {"mark\tcurrentfile closefile\n"}},
        {"mark then other text",
         "mark\n/x 1 def\nmark currentfile closefile\n",
         {"mark\n", "/x 1 def\n", "mark currentfile closefile\n"}},
        {"mark then a binary body",
         "mark\n" + body + "mark currentfile closefile\n",
         {"mark\n", body, "mark currentfile closefile\n"}},
        {"mark twice", "mark\nmark\ncurrentfile closefile\n", {"mark\n", "mark\ncurrentfile closefile\n"}},
        {"text after closefile",
         "mark\ncurrentfile closefile %\n/y 2 def\n",
         {"mark\n", "currentfile closefile %\n", "/y 2 def\n"}},
        {"mark at the end of the font", "mark\n", {"mark\n"}},
    };
    for (const Case& c : cases) {
        Font font = SimpleFont();
        font.closefile = false;
        font.privateSuffix = c.suffix;
        bool atEndLine = false;
        std::vector<std::string> lines = ReadLines(WritePfb(font), nullptr, &atEndLine);
        // The lines that follow the font's last definition.
        auto last = std::find(lines.begin(), lines.end(), "dup/FontName get exch definefont pop\n");
        ASSERT_NE(last, lines.end()) << c.name;
        std::vector<std::string> tail(last + 1, lines.end());
        // Without an end line the trailer is read (as junk) after them.
        if (tail.size() > c.tail.size() && !atEndLine) tail.resize(c.tail.size());
        EXPECT_EQ(tail, c.tail) << c.name;
    }
    // In the clear part nothing is joined.
    EXPECT_EQ(ReadLines(ToBytes("%!\nmark\ncurrentfile closefile\n")),
              (std::vector<std::string>{"%!\n", "mark\n", "currentfile closefile\n"}));
}

TEST(FontInput, EndLineForms) {
    struct Case {
        std::string line;
        bool end;
    };
    const Case cases[] = {
        {"mark currentfile closefile\n", true},    {" \tmark currentfile closefile\n", true},
        {"mark\ncurrentfile closefile\n", true},   {"mark\n\n \ncurrentfile\t closefile\n", true},
        {"mark\r\ncurrentfile closefile\n", true}, {"markcurrentfile closefile\n", false},
        {"mark currentfileclosefile\n", false},    {"mark currentfile\nclosefile\n", false},
        {"mark currentfile closefile", false},     {"mark currentfile closefile \n", false},
        {"mark currentfile closefile\n\n", false}, {"x mark currentfile closefile\n", false},
        {"mark currentfile closefil\n", false},
    };
    for (const Case& c : cases) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(c.line.data());
        EXPECT_EQ(IsEexecEndLine(p, static_cast<int>(c.line.size())), c.end) << Printable(c.line);
    }
}

TEST(FontInput, HexPairsAcrossLineEndsAndJunk) {
    // The digit A, a line feed and B give 0xA0; B starts the next pair.
    // Characters that are not hex digits count as 0; white space is skipped
    // only before a pair.
    Bytes file = ToBytes("%!\ncurrentfile eexec\n");
    Bytes hex = ToBytes("0102A\nB1 \tzz3x\n\n  4");
    file.insert(file.end(), hex.begin(), hex.end());
    Bytes bytes = ReadBytes(file);
    Bytes clear = ToBytes("%!\ncurrentfile eexec\n");
    ASSERT_GE(bytes.size(), clear.size());
    Bytes decoded(bytes.begin() + static_cast<long>(clear.size()), bytes.end());
    // Pairs: "01" "02" "A\n" "B1" "zz" "3x" "4<end>": the last pair meets the end.
    EXPECT_EQ(ToHex(decoded), "01 02 A0 B1 00 30");
}

TEST(FontInput, PfbSegmentsAndTruncationAtEveryPoint) {
    Font font = SimpleFont();
    PfbOptions small;
    small.maxSegment = 50;
    Bytes pfb = WritePfb(font, small);
    std::vector<std::string> whole = ReadLines(pfb);
    // A file cut anywhere reads as a shorter font or fails with the PFB
    // message (end of file at a type byte); it never reads past its end.
    for (size_t cut = 1; cut < pfb.size(); cut += (cut < 200 ? 1 : 37)) {
        Bytes part(pfb.begin(), pfb.begin() + static_cast<long>(cut));
        testing::internal::CaptureStderr();
        std::vector<std::string> lines;
        bool fatal = false;
        try {
            lines = ReadLines(part);
        } catch (const FatalError&) {
            fatal = true;
        }
        std::string err = testing::internal::GetCapturedStderr();
        if (fatal) {
            EXPECT_EQ(err, "error: is this really a PFB file?\n") << "cut at " << cut;
        } else {
            EXPECT_LE(Joined(lines).size(), Joined(whole).size()) << "cut at " << cut;
        }
    }

    // A type byte other than 1, 2 or 3 is fatal; a segment of length 0 is
    // empty and the next byte is the next marker.
    Bytes bad = PfbSegment(1, ToBytes("%!\n"));
    bad.push_back(0x80);
    bad.push_back(7);
    testing::internal::CaptureStderr();
    EXPECT_THROW(ReadLines(bad), FatalError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: is this really a PFB file?\n");

    Bytes empty = Join({PfbSegment(1, ToBytes("%!a\n")), PfbSegment(1, {}), PfbSegment(2, {}),
                        PfbSegment(1, ToBytes("b\n")), Bytes{0x80, 3}, ToBytes("ignored\n")});
    EXPECT_EQ(ReadLines(empty), (std::vector<std::string>{"%!a\n", "b\n"}));
}

TEST(FontInput, PfbTextSegmentCrLfAfterEexecIsNoCipher) {
    // "currentfile eexec\r\n" in a PFB text segment: the CR completes the
    // pattern, the LF left in that segment is not a cipher byte.
    Font font = SimpleFont();
    font.clearLineEnd = "\r\n";
    std::vector<std::string> lines = ReadLines(WritePfb(font));
    std::string all = Joined(lines);
    EXPECT_NE(all.find("/CharStrings 2 dict"), std::string::npos) << all.substr(0, 400);
}

TEST(FontInput, BinaryBodiesAreCopiedWhole) {
    struct Case {
        const char* name;
        Bytes body;
    };
    Bytes tricky = ToBytes("12\r\n 34\n\r RD 5 ");
    tricky.push_back(0);
    tricky.push_back(0x1A);
    Bytes big(5000, 'x');
    big[100] = '\n';
    big[4095] = '\r';
    Bytes largest(32767, 0);
    const Case cases[] = {{"CR LF digits and zero", tricky}, {"longer than a line", big}, {"32767 bytes", largest}};
    for (const Case& c : cases) {
        std::string prefix = "dup 5 " + std::to_string(c.body.size()) + " RD ";
        Bytes line = Join({ToBytes(prefix), c.body, ToBytes(" NP\n")});
        Bytes plain = Join({ToBytes("/Private 8 dict\n"), line, ToBytes("mark currentfile closefile\n")});
        Bytes file = EncryptedPfb(plain);
        std::vector<std::string> lines = ReadLines(file);
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[3], ToText(line)) << c.name;
    }

    // A marker with no digit before it copies one byte; a second marker with
    // no new digits copies nothing; a marker at the start of a line counts.
    EXPECT_EQ(ReadLines(ToBytes(" RD \nx -| \ny\n")), (std::vector<std::string>{" RD \nx -| \n", "y\n"}));
    // A count above 32767 wraps around to a negative number: nothing copied.
    EXPECT_EQ(ReadLines(ToBytes("40000 RD \nz\n")), (std::vector<std::string>{"40000 RD \n", "z\n"}));
    // The end of the font inside a body stores 0xFF for each missing byte.
    std::vector<std::string> cut = ReadLines(ToBytes("3 RD a"));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], std::string("3 RD a\xFF\xFF\xFF"));
}

// Entry lines in the forms the reader takes in one pass and in the forms
// next to them, which it scans: each comes back whole, with the length and
// the places of its first body.
TEST(FontInput, EntryLinesAndTheirFirstBodies) {
    constexpr EntryForm Dup = EntryForm::Dup, Name = EntryForm::Name, Other = EntryForm::Other;
    struct Case {
        std::string line;
        std::string expected;         // the line read, when it differs
        int digits, marker, length;   // of the first body; digits -1 for none
        EntryForm form;
        int index;   // of a Dup form
    };
    const std::string name40 = "/" + std::string(39, 'n');
    const std::string name41 = "/" + std::string(40, 'n');
    const Case cases[] = {
        {"dup 5 3 RD abc NP\n", "", 6, 8, 3, Dup, 5},
        {"dup 5 3 -| a\nc |\n", "", 6, 8, 3, Dup, 5},
        {"dup 12345 0 RD  NP\n", "", 10, 12, 0, Dup, 12345},
        {"dup 65541 3 RD abc NP\n", "", 10, 12, 3, Dup, 5},
        {"dup 5 3 RD abc NP\r", "dup 5 3 RD abc NP\n", 6, 8, 3, Dup, 5},
        {"dup 5 3 RD abc noaccess put\n", "", 6, 8, 3, Dup, 5},
        {"dup 5 000003 RD abc NP\n", "", 6, 13, 3, Dup, 5},
        {"dup 5 0000003 RD abc NP\n", "", 6, 14, 3, Other, 0},
        {"dup 1234567 3 RD abc NP\n", "", 12, 14, 3, Other, 0},
        {"dup 5 65539 RD abc NP\n", "", 6, 12, 3, Dup, 5},
        {"dup 5 40000 RD abc NP\n", "", -1, 0, 0, Other, 0},
        {"dup  5 3 RD abc NP\n", "", 7, 9, 3, Other, 0},
        {"/a 3 RD abc ND\n", "", 3, 5, 3, Name, 0},
        {"/a 3 RD abc 2 RD xy ND\n", "", 3, 5, 3, Name, 0},
        {"/a 3 RD abcND\n", "", 3, 5, 3, Name, 0},
        {"/ 3 RD abc ND\n", "", 2, 4, 3, Name, 0},
        {"/a\x01"
         "b 3 RD abc ND\n",
         "", 5, 7, 3, Other, 0},
        {"/\xe1 3 RD abc ND\n", "", 3, 5, 3, Name, 0},
        {"/a  3 RD abc ND\n", "", 4, 6, 3, Other, 0},
        {"/a 3 RD abc ND /b 1 RD x ND\n", "", 3, 5, 3, Name, 0},
        {name40 + " 3 RD abc ND\n", "", 41, 43, 3, Name, 0},
        {name41 + " 3 RD abc ND\n", "", 42, 44, 3, Other, 0},
        {"/a 3 RDabc ND\n", "", -1, 0, 0, Other, 0},
        {"dup 5 3 RD/b 1 RD x ND\n", "", 13, 15, 1, Other, 0},
    };
    for (const Case& c : cases) {
        // Enough bytes after it for the one-pass reading to see them at hand.
        Bytes plain = Join({ToBytes("/Private 8 dict\n" + c.line + std::string(100, '%') + "\n"),
                            ToBytes("mark currentfile closefile\n")});
        Bytes file = EncryptedPfb(plain);
        std::vector<FirstBodyMarker> firsts;
        std::vector<std::string> lines = ReadLines(file, nullptr, nullptr, &firsts);
        ASSERT_EQ(lines.size(), 6u) << Printable(c.line);
        EXPECT_EQ(lines[3], c.expected.empty() ? c.line : c.expected) << Printable(c.line);
        const FirstBodyMarker& first = firsts[3];
        EXPECT_EQ(first.Digits, c.digits) << Printable(c.line);
        if (c.digits >= 0) {
            EXPECT_EQ(first.Marker, c.marker) << Printable(c.line);
            EXPECT_EQ(first.Length, c.length) << Printable(c.line);
        }
        EXPECT_EQ(first.Form, c.form) << Printable(c.line);
        if (c.form == Dup) {
            EXPECT_EQ(first.Index, c.index) << Printable(c.line);
        }
        // The lines around it are no entries.
        EXPECT_EQ(firsts[2].Form, Other);
        EXPECT_EQ(firsts[4].Form, Other);
    }

    // Many entries in a row, so that bodies and lines meet the ends of the
    // runs of bytes decrypted at once at every point; bodies that hold the
    // slash and the 'V' of a /lenIV key, and the key on a line of its own
    // among them.
    std::string many;
    std::vector<std::string> expected = {"%!\n", "currentfile eexec\n", "/Private 8 dict\n"};
    for (int i = 0; i < 2000; ++i) {
        std::string body(static_cast<size_t>(i % 53), static_cast<char>('A' + i % 26));
        if (body.size() > 6) body[body.size() - 6] = '/';
        std::string entry = i % 2 == 0 ? "dup " + std::to_string(i) : "/g" + std::to_string(i);
        entry += " " + std::to_string(body.size()) + " RD " + body + (i % 2 == 0 ? " NP\n" : " ND\n");
        many += entry;
        expected.push_back(entry);
        if (i == 1500) {
            many += "/lenIV 2 def\n";
            expected.push_back("/lenIV 2 def\n");
        }
    }
    expected.push_back("mark currentfile closefile\n");
    Bytes plain = ToBytes("/Private 8 dict\n" + many + "mark currentfile closefile\n");
    Bytes file = EncryptedPfb(plain);
    int lenIV = 0;
    EXPECT_EQ(ReadLines(file, &lenIV), expected);
    EXPECT_EQ(lenIV, 2);
}

TEST(FontInput, PlainLinesComeInPiecesAndEndAtCrOrLf) {
    std::string longLine(5000, 'p');
    std::vector<std::string> lines = ReadLines(ToBytes(longLine + "\nab\r\ncd\rend"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(4096, 'p'));
    EXPECT_EQ(lines[1], std::string(904, 'p') + "\n");
    // A PFA is read as text: CR LF reads as LF; a lone CR ends a line as LF.
    EXPECT_EQ(lines[2], "ab\n");
    EXPECT_EQ(lines[3], "cd\n");
    EXPECT_EQ(lines[4], "end");
}

TEST(FontInput, TextModeEndsAtCtrlZ) {
    EXPECT_EQ(ReadLines(ToBytes("a\n\x1A"
                                "b\n")),
              (std::vector<std::string>{"a\n"}));
    EXPECT_TRUE(ReadLines({}).empty());
}

TEST(FontInput, LenIVSettings) {
    struct Case {
        const char* line;
        int expected;
    };
    const Case cases[] = {
        {"/lenIV 0 def\n", 0},   {"/lenIV 2 def\n", 2},           {"/Private dict /lenIV 7 def\n", 7},
        {"/lenIV -1 def\n", -1}, {"/lenIV  2 def\n", 4},          {"/lenIV2 def\n", 4},
        {"/lenIVx 2 def\n", 4},  {"/lenIV -40000 def\n", -32767}, {"/lenIV - 1 def\n", 4},
    };
    for (const Case& c : cases) {
        int lenIV = 0;
        ReadLines(ToBytes(std::string("%!\n") + c.line), &lenIV);
        EXPECT_EQ(lenIV, c.expected) << c.line;
    }
    // A zero byte earlier in the line hides the setting behind it.
    int lenIV = 0;
    ReadLines(Join({ToBytes("x"), Bytes{0}, ToBytes(" /lenIV 2 def\n")}), &lenIV);
    EXPECT_EQ(lenIV, 4);
}

// The search over several lines: a key is one line's own, whatever the lines
// around it hold, and the last line that sets it wins.
TEST(FontInput, LenIVOverLines) {
    const std::string filler(300, 'x');
    struct Case {
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"/lambda 1\n/lenIV 3 def\n", 3},
        {"a /l\nenIV 3 def\n", 4},
        {"a /\nlenIV 3 def\n", 4},
        {"/l/lenIV 5 def\n", 5},
        {"/lenIV 2 def\n/lenIV 6 def\n", 6},
        {"/lenIV 2 def\n" + filler + "/l " + filler + "\n" + filler + " /lenIV 9 def\n", 9},
        {"/x\r/lenIV 7 def\r", 7},
        {"/abcdV 1\n/lenIVV 2\n/lenIV 3 def\n", 3},
        {"/abcdV /lenIV 4 def\n", 4},
        {std::string(9000, 'V') + "/lenIV 5 def\n", 5},
        {std::string(4000, '/') + "\n" + std::string(4000, '/') + "\n/lenIV 6 def\n" + std::string(4000, 'V') + "\n",
         6},
        {"/lenIV 1 def\n" + filler + "\n/lenIV\n 8\n", 1},
    };
    for (const Case& c : cases) {
        int lenIV = 0;
        ReadLines(ToBytes("%!\n" + c.text), &lenIV);
        EXPECT_EQ(lenIV, c.expected) << Printable(c.text);
    }
    int lenIV = 0;
    ReadLines(Join({ToBytes("%!\n/lenIV 2 def\nx"), Bytes{0}, ToBytes(" /lenIV 6 def\n")}), &lenIV);
    EXPECT_EQ(lenIV, 2);
}

}   // namespace
