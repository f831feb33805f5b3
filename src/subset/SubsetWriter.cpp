#include "subset/SubsetWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "input/LineReader.h"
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
    SubsetOutput(Run& run, const Font& font, FontWriter& writer) : R(run), F(font), W(writer) {}
    void Write();

  private:
    unsigned long long FontBytesWritten();
    bool Room(unsigned long long payload);
    void EmitPoolLine(int i);
    void EmitText(const std::string& s);
    void EmitSubrsArray(SubrEntry* table, int count, int headerLine, int countAt);
    void EmitCharStrings();
    void EmitCharStringBody(int length, const unsigned char* data);

    Run& R;
    const Font& F;
    FontWriter& W;
    unsigned long long OutputStart = 0;
    unsigned long long OutputBound = 0;
    bool OverBound = false;
};

// A subset is never more than twice its whole font (as this output's form
// would write it) plus 64 KB: a hostile
// font (a large lenIV and a long Subrs array) could else make gigabytes.
// Before each piece the bytes it may take are weighed against the bound.

// Bytes of this font handed to the output so far, the open PFB segment
// (with its length still to come) included.
unsigned long long SubsetOutput::FontBytesWritten() { return W.BytesWritten() - OutputStart; }

// True when a piece of about payload bytes fits under the bound in every
// output form (hexadecimal text takes a little over two bytes for one);
// else the message, once, and false from then on.
bool SubsetOutput::Room(unsigned long long payload) {
    if (OverBound) return false;
    unsigned long long most = 2 * payload + payload / 16 + 64;
    if (FontBytesWritten() + most <= OutputBound) return true;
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
    if (R.Opt.EexecOutput != 0) {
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

void SubsetOutput::EmitSubrsArray(SubrEntry* table, int count, int headerLine, int countAt) {
    std::string header = RewrittenHeader(F, headerLine, countAt, count);
    if (!Room(header.size())) return;
    EmitText(header);
    char text[32] = "dup ";
    for (int i = 0; i < count; ++i) {
        if (R.Opt.EexecOutput == 0 && !table[i].Used) continue;
        if (!Room(static_cast<unsigned long long>(table[i].Length) + 40)) return;
        char* end = PutDecimal(text + 4, i);
        W.EmitBytes(reinterpret_cast<const unsigned char*>(text), static_cast<int>(end - text));
        EmitCharStringBody(table[i].Length, table[i].Data);
        W.EmitString(F.NPToken);
        W.EmitByte('\n');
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
        if (!Room(static_cast<unsigned long long>(glyph.Length) + std::strlen(glyph.Name) + 40)) return;
        W.EmitString(glyph.Name);
        EmitCharStringBody(glyph.Length, glyph.Data);
        W.EmitString(F.NDToken);
        W.EmitByte('\n');
    }
}

}   // namespace

void SubsetOutput::EmitCharStringBody(int length, const unsigned char* data) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    if (R.Opt.EexecOutput != 0) {
        char text[64];
        char* p = text;
        *p++ = ' ';
        p = PutDecimal(p, length);
        *p++ = ' ';
        for (const char* t = F.RDToken; *t != '\0'; ++t) *p++ = *t;
        *p++ = ' ';
        W.EmitBytes(reinterpret_cast<const unsigned char*>(text), static_cast<int>(p - text));
        W.EmitBytes(data, length);
        W.EmitByte(' ');
        return;
    }
    W.EmitString("\n<");
    int column = 2;
    for (int i = 0; i < length; ++i) {
        W.EmitByte(HexDigits[data[i] >> 4]);
        W.EmitByte(HexDigits[data[i] & 15]);
        if (column > 70) {
            W.EmitByte('\n');
            column = 0;
        }
        column += 2;
    }
    W.EmitString("> ");
}

void SubsetOutput::Write() {
    W.EexecActive = 0;
    // Clear text output ends at its own "end cleartomark".
    const std::string noTail;
    const std::string& tail = R.Opt.EexecOutput == 0 ? noTail : F.TrailerTail;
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
        if (i == 0 && header && R.Opt.EexecOutput == 0) W.EmitString("mark %%\n");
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
        if (R.Opt.EexecOutput != 0) R.Diag.Message("? Strange font format (without eexec...)\n");
        W.FinishPfbOutput();
    }
    R.RunArena.fAllFree();
}

void WriteSubsetFont(Run& run, const Font& font) {
    FontWriter writer(run.FontOutput, run.Opt.BinaryOutput != 0);
    SubsetOutput(run, font, writer).Write();
}
