#include "subset/SubsetWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/LineReader.h"
#include "io/CipherBulk.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "memory/Memory.h"
#include "output/FontWriter.h"
#include "subset/FontLoader.h"
#include "subset/Run.h"

namespace {

// Writes one loaded, selected and compacted font through a FontWriter.
class SubsetOutput {
  public:
    SubsetOutput(Run& run, const Font& font, FontWriter& writer, bool eexec)
        : R(run), F(font), W(writer), Eexec(eexec) {}
    void Write();
    unsigned long long Start() const { return OutputStart; }

  private:
    // Bytes of this font handed to the output so far, the open PFB segment
    // (with its length still to come) included.
    unsigned long long FontBytesWritten() const { return W.BytesWritten() - OutputStart; }
    // True when a piece of about payload bytes fits under the bound in every
    // output form (hexadecimal text takes a little over two bytes for one);
    // else the message, once, and false from then on.
    bool Room(unsigned long long payload) {
        return (!OverBound && FontBytesWritten() + 2 * payload + payload / 16 + 64 <= OutputBound) || NoRoom();
    }
    bool NoRoom();
    void EmitPoolLine(int i);
    void EmitText(const std::string& s);
    void EmitSubrsArray(SubrEntry* table, int count, int headerLine, int countAt);
    void EmitCharStrings();
    void EmitEntry(const char* head, size_t headLength, int length, const unsigned char* data, const char* token);
    size_t ComposeTail(size_t at, int length, const unsigned char* data, const char* token);

    Run& R;
    const Font& F;
    FontWriter& W;
    bool Eexec;   // the eexec form (else everything in clear text)
    // Each entry is composed here whole and handed to the writer in one run:
    // its head ("dup N" or the glyph name) ends where its tail begins.
    std::vector<unsigned char> EntryText;
    unsigned long long OutputStart = 0;
    unsigned long long OutputBound = 0;
    bool OverBound = false;
};

// A subset is never more than twice its whole font (as this output's form
// would write it) plus 64 KB: a hostile
// font (a large lenIV and a long Subrs array) could else make gigabytes.
// Before each piece the bytes it may take are weighed against the bound.

// A piece that does not fit: the message the first time.
bool SubsetOutput::NoRoom() {
    if (OverBound) return false;
    R.Diag.Message("? Glyphcut: Subset of '%s' would exceed %llu bytes; the rest is not written\n",
                   R.FontInputName.c_str(), OutputBound);
    R.RunStatus = 1;
    OverBound = true;
    return false;
}

bool LineIs(const Font& F, int i, const char* text) {
    size_t n = std::strlen(text);
    return static_cast<size_t>(F.LinePoolLength[i]) == n && std::memcmp(F.LinePool[i], text, n) == 0;
}

void SubsetOutput::EmitPoolLine(int i) {
    const unsigned char* line = reinterpret_cast<const unsigned char*>(F.LinePool[i]);
    int length = F.LinePoolLength[i];
    if (Eexec) {
        W.EmitBytes(line, length);
        // Such a line inside the encrypted part is text of the private part:
        // opening the section again would restart the key in the middle of it.
        if (LineIs(F, i, "currentfile eexec\n") && !W.EexecActive) W.BeginEexec();
        return;
    }
    if (i == 0) W.EmitString("mark %%\n");
    if (IsEexecEndLine(line, length)) {
        W.EmitString("end cleartomark%%\n");
    } else if (LineIs(F, i, "currentfile eexec\n")) {
        W.EmitString("systemdict begin\n");
    } else {
        W.EmitBytes(line, length);
    }
}

// The header line with its count replaced; countAt is where the count
// stands (blanks and a plus sign before its digits are dropped), the bytes
// after it are kept as they are.
std::string RewrittenHeader(const Font& F, int poolIndex, int countAt, int count) {
    const char* source = F.LinePool[poolIndex];
    int length = F.LinePoolLength[poolIndex];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source + countAt);
    while (IsBlankByte(*p)) ++p;
    if (*p == '+') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    const char* rest = reinterpret_cast<const char*>(p);
    std::string out(source, static_cast<size_t>(countAt));
    out += std::to_string(static_cast<int16_t>(count));
    out.append(rest, static_cast<size_t>(source + length - rest));
    return out;
}

void SubsetOutput::EmitText(const std::string& s) {
    W.EmitBytes(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

// Appends the decimal form of value at p; returns the end.
char* PutDecimal(char* p, int value) {
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    return p;
}

// Where the tail of a Subrs entry begins in EntryText: "dup " and the
// digits of any position fit before it.
constexpr size_t SubrHeadRoom = 16;

void SubsetOutput::EmitSubrsArray(SubrEntry* table, int count, int headerLine, int countAt) {
    std::string header = RewrittenHeader(F, headerLine, countAt, count);
    if (!Room(header.size())) return;
    EmitText(header);
    // The tail of the entry before, kept while the entries share their body
    // (every emptied position has the one smallest subroutine): only the
    // position is spelt again.
    const unsigned char* tailData = nullptr;
    int tailLength = 0;
    size_t tailSize = 0;
    bool haveTail = false;
    // "dup N" ends where the tail begins (it is headSize long); spelt is the
    // N it holds.
    int spelt = -1;
    size_t headSize = 0;
    for (int i = 0; i < count; ++i) {
        if (!Eexec && !table[i].Used) continue;
        if (!Room(static_cast<unsigned long long>(table[i].Length) + 40)) return;
        if (!haveTail || table[i].Data != tailData || table[i].Length != tailLength) {
            tailData = table[i].Data;
            tailLength = table[i].Length;
            tailSize = ComposeTail(SubrHeadRoom, tailLength, tailData, F.NPToken);
            haveTail = true;
        }
        unsigned char* tail = EntryText.data() + SubrHeadRoom;
        if (spelt >= 0 && i == spelt + 1) {
            // The next position: one added to the digits in place.
            unsigned char* digit = tail - 1;
            while (*digit == '9') *digit-- = '0';
            if (*digit == ' ') {
                *digit = '1';
                std::memcpy(tail - ++headSize, "dup ", 4);
            } else {
                ++*digit;
            }
        } else {
            unsigned char* head = tail;
            unsigned position = static_cast<unsigned>(i);
            do {
                *--head = static_cast<unsigned char>('0' + position % 10);
                position /= 10;
            } while (position != 0);
            head -= 4;
            std::memcpy(head, "dup ", 4);
            headSize = static_cast<size_t>(tail - head);
        }
        spelt = i;
        W.EmitBytes(tail - headSize, static_cast<int>(headSize + tailSize));
    }
}

void SubsetOutput::EmitCharStrings() {
    int used = 0;
    for (int i = 0; i < F.GlyphCount; ++i) used += F.CharStringTable[i].Used ? 1 : 0;
    std::string header = RewrittenHeader(F, F.CharStringsHeaderLine, F.CharStringsCountAt, used);
    if (!Room(header.size())) return;
    EmitText(header);
    for (int i = 0; i < F.GlyphCount; ++i) {
        const CharStringEntry& glyph = F.CharStringTable[i];
        if (!glyph.Used) continue;
        size_t nameLength = std::strlen(glyph.Name);
        if (!Room(static_cast<unsigned long long>(glyph.Length) + nameLength + 40)) return;
        EmitEntry(glyph.Name, nameLength, glyph.Length, glyph.Data, F.NDToken);
    }
}

char* PutText(char* p, const char* s) {
    while (*s != '\0') *p++ = *s++;
    return p;
}

}   // namespace

// One Subrs or CharStrings entry: head ("dup N" or the glyph name), the
// body, the closing token and the line end. Encrypted output takes the body
// as it is, after its length and RD; clear text spells it in hexadecimal
// between "<" and ">", a line end after every 36 bytes.
void SubsetOutput::EmitEntry(const char* head, size_t headLength, int length, const unsigned char* data,
                             const char* token) {
    size_t tailSize = ComposeTail(headLength, length, data, token);
    std::memcpy(EntryText.data(), head, headLength);
    W.EmitBytes(EntryText.data(), static_cast<int>(headLength + tailSize));
}

// Composes the entry after its head at offset at of EntryText (grown to
// hold it); returns its size.
size_t SubsetOutput::ComposeTail(size_t at, int length, const unsigned char* data, const char* token) {
    size_t body = length > 0 ? static_cast<size_t>(length) : 0;
    size_t most = at + 2 * body + body / 32 + 64;
    if (EntryText.size() < most) EntryText.resize(most);
    char* start = reinterpret_cast<char*>(EntryText.data()) + at;
    char* p = start;
    if (Eexec) {
        *p++ = ' ';
        p = PutDecimal(p, length);
        *p++ = ' ';
        p = PutText(p, F.RDToken);
        *p++ = ' ';
        if (body > 0) std::memcpy(p, data, body);
        p += body;
        *p++ = ' ';
    } else {
        *p++ = '\n';
        *p++ = '<';
        for (size_t i = 0; i < body;) {
            size_t line = body - i < 36 ? body - i : 36;
            EncodeHexRun(data + i, line, p);
            p += 2 * line;
            i += line;
            if (line == 36) *p++ = '\n';
        }
        *p++ = '>';
        *p++ = ' ';
    }
    p = PutText(p, token);
    *p++ = '\n';
    return static_cast<size_t>(p - start);
}

void SubsetOutput::Write() {
    W.EexecActive = 0;
    // Clear text output ends at its own "end cleartomark".
    const std::string noTail;
    const std::string& tail = !Eexec ? noTail : F.TrailerTail;
    if (!F.CharStringsHeaderSeen) {
        R.Diag.Fatal("Nu i nu, not '%s' in '%s'\n", "/CharStrings ", F.LineCount > 0 ? F.LinePool[0] : "");
    }
    OutputStart = W.BytesWritten();
    // The whole font in this output's form: text output spells each binary
    // byte as two hexadecimal digits (and a line end every 64 digits).
    unsigned long long whole = R.FontInput->BytesRead;
    if (!W.WritesPfb()) whole = whole * 33 / 16;
    OutputBound = 2 * whole + 65536;
    OverBound = false;
    // Lines go out once, in pool order; each array header is rewritten where
    // it stands and its kept entries follow it, whatever order the headers
    // come in.
    for (int i = 0; i < F.LineCount && !OverBound; ++i) {
        bool header = (F.FirstSubrsHeaderSeen && i == F.FirstSubrsHeaderLine) ||
                      (F.SubrsHeaderSeen && i == F.SubrsHeaderLine) || i == F.CharStringsHeaderLine;
        if (i == 0 && header && !Eexec) W.EmitString("mark %%\n");
        if (F.FirstSubrsHeaderSeen && i == F.FirstSubrsHeaderLine) {
            EmitSubrsArray(F.FirstSubrTable, F.FirstSubrCount, i, F.FirstSubrsCountAt);
        } else if (F.SubrsHeaderSeen && i == F.SubrsHeaderLine) {
            EmitSubrsArray(F.SubrTable, F.SubrCount, i, F.SubrsCountAt);
        } else if (i == F.CharStringsHeaderLine) {
            EmitCharStrings();
        } else if (Room(static_cast<unsigned long long>(F.LinePoolLength[i]))) {
            EmitPoolLine(i);
        }
    }
    // The trailer: eight lines of zeros, cleartomark and the kept tail.
    if (!OverBound && W.EexecActive) Room(tail.size() + 600);
    if (OverBound) {
        // Nothing more of this font; a PFB keeps its framing.
        W.Abandon();
    } else if (W.EexecActive) {
        W.EndEexec(tail);
    } else {
        if (Eexec) R.Diag.Message("? Strange font format (without eexec...)\n");
        W.FinishPfbOutput();
    }
    R.RunArena.fAllFree();
}

void WriteSubsetFont(Run& run, const Font& font) {
    FontWriter writer(run.FontOutput, run.Opt.BinaryOutput != 0);
    SubsetOutput(run, font, writer, run.Opt.EexecOutput != 0).Write();
}

FontFileLengths WriteSubsetFontFile(Run& run, const Font& font, const FontFileForm& form) {
    FontWriter writer(run.FontOutput, form);
    SubsetOutput output(run, font, writer, true);
    output.Write();
    return MeasureFontFile(writer, output.Start());
}
