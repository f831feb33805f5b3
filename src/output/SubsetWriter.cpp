#include "output/SubsetWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/RunState.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "memory/Memory.h"
#include "output/Encoder.h"
#include "subset/FontLoader.h"

namespace {

// A subset is never more than twice its whole font (as this output's form
// would write it) plus 64 KB: a hostile
// font (a large lenIV and a long Subrs array) could else make gigabytes.
// Before each piece the bytes it may take are weighed against the bound.
unsigned long long OutputStart = 0;
unsigned long long OutputBound = 0;
bool OverBound = false;

// Bytes of this font handed to the output so far, the open PFB segment
// (with its length still to come) included.
unsigned long long FontBytesWritten() {
    unsigned long long pending = SegmentLength >= 0 ? static_cast<unsigned long long>(SegmentLength) + 4 : 0;
    return OutBytesWritten(FontOutput) - OutputStart + pending;
}

// True when a piece of about payload bytes fits under the bound in every
// output form (hexadecimal text takes a little over two bytes for one);
// else the message, once, and false from then on.
bool Room(unsigned long long payload) {
    if (OverBound) return false;
    unsigned long long most = 2 * payload + payload / 16 + 64;
    if (FontBytesWritten() + most <= OutputBound) return true;
    Message("? Glyphcut: Subset of '%s' would exceed %llu bytes; the rest is not written\n", FontInputName.c_str(),
            OutputBound);
    RunStatus = 1;
    OverBound = true;
    return false;
}

bool LineIs(int i, const char* text) {
    size_t n = std::strlen(text);
    return static_cast<size_t>(LinePoolLength[i]) == n && std::memcmp(LinePool[i], text, n) == 0;
}

void EmitPoolLine(int i) {
    const unsigned char* line = reinterpret_cast<const unsigned char*>(LinePool[i]);
    int length = LinePoolLength[i];
    if (EexecOutput != 0) {
        EmitBytes(line, length);
        // Such a line inside the encrypted part is text of the private part:
        // opening the section again would restart the key in the middle of it.
        if (LineIs(i, "currentfile eexec\n") && !EexecActive) BeginEexec();
        return;
    }
    if (i == 0) EmitString("mark %%\n");
    if (IsEexecEndLine(line, length)) {
        EmitString("end cleartomark%%\n");
    } else if (LineIs(i, "currentfile eexec\n")) {
        EmitString("systemdict begin\n");
    } else {
        EmitBytes(line, length);
    }
}

// The header line with its count replaced; countAt is where the count
// stands (blanks and a plus sign before its digits are dropped), the bytes
// after it are kept as they are.
std::string RewrittenHeader(int poolIndex, int countAt, int count) {
    const char* source = LinePool[poolIndex];
    int length = LinePoolLength[poolIndex];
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

void EmitText(const std::string& s) {
    EmitBytes(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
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

void EmitSubrsArray(SubrEntry* table, int count, int headerLine, int countAt) {
    std::string header = RewrittenHeader(headerLine, countAt, count);
    if (!Room(header.size())) return;
    EmitText(header);
    char text[32] = "dup ";
    for (int i = 0; i < count; ++i) {
        if (EexecOutput == 0 && !table[i].Used) continue;
        if (!Room(static_cast<unsigned long long>(table[i].Length) + 40)) return;
        char* end = PutDecimal(text + 4, i);
        EmitBytes(reinterpret_cast<const unsigned char*>(text), static_cast<int>(end - text));
        EmitCharStringBody(table[i].Length, table[i].Data);
        EmitString(NPToken);
        EmitByte('\n');
    }
}

void EmitCharStrings() {
    int used = 0;
    for (int i = 0; i < GlyphCount; ++i) used += CharStringTable[i].Used ? 1 : 0;
    std::string header = RewrittenHeader(CharStringsHeaderLine, CharStringsCountAt, used);
    if (!Room(header.size())) return;
    EmitText(header);
    for (int i = 0; i < GlyphCount; ++i) {
        const CharStringEntry& glyph = CharStringTable[i];
        if (!glyph.Used) continue;
        if (!Room(static_cast<unsigned long long>(glyph.Length) + std::strlen(glyph.Name) + 40)) return;
        EmitString(glyph.Name);
        EmitCharStringBody(glyph.Length, glyph.Data);
        EmitString(NDToken);
        EmitByte('\n');
    }
}

}   // namespace

void EmitPoolLines(int first, int last) {
    for (int i = first; i < last; ++i) EmitPoolLine(i);
}

void EmitCharStringBody(int length, const unsigned char* data) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    if (EexecOutput != 0) {
        char text[64];
        char* p = text;
        *p++ = ' ';
        p = PutDecimal(p, length);
        *p++ = ' ';
        for (const char* t = RDToken; *t != '\0'; ++t) *p++ = *t;
        *p++ = ' ';
        EmitBytes(reinterpret_cast<const unsigned char*>(text), static_cast<int>(p - text));
        EmitBytes(data, length);
        EmitByte(' ');
        return;
    }
    EmitString("\n<");
    int column = 2;
    for (int i = 0; i < length; ++i) {
        EmitByte(HexDigits[data[i] >> 4]);
        EmitByte(HexDigits[data[i] & 15]);
        if (column > 70) {
            EmitByte('\n');
            column = 0;
        }
        column += 2;
    }
    EmitString("> ");
}

void RewriteArrayCount(char* destination, const char* headerText, int count, const char* source) {
    const char* at = std::strstr(source, headerText);
    if (at == nullptr) Fatal("Nu i nu, not '%s' in '%s'\n", headerText, source);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at + std::strlen(headerText));
    while (IsBlankByte(*p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    size_t head = static_cast<size_t>(at - source) + std::strlen(headerText);
    std::memcpy(destination, source, head);
    std::sprintf(destination + head, "%d%s", count, reinterpret_cast<const char*>(p));
}

void WriteSubsetFont() {
    EexecActive = 0;
    if (EexecOutput == 0) TrailerTail.clear();
    if (!CharStringsHeaderSeen) {
        Fatal("Nu i nu, not '%s' in '%s'\n", "/CharStrings ", LineCount > 0 ? LinePool[0] : "");
    }
    OutputStart = OutBytesWritten(FontOutput);
    // The whole font in this output's form: text output spells each binary
    // byte as two hexadecimal digits (and a line end every 64 digits).
    unsigned long long whole = FontInput->BytesRead;
    if (!BinaryOutput) whole = whole * 33 / 16;
    OutputBound = 2 * whole + 65536;
    OverBound = false;
    // Lines go out once, in pool order; each array header is rewritten where
    // it stands and its kept entries follow it, whatever order the headers
    // come in.
    for (int i = 0; i < LineCount && !OverBound; ++i) {
        bool header = (FirstSubrsHeaderSeen && i == FirstSubrsHeaderLine) ||
                      (SubrsHeaderSeen && i == SubrsHeaderLine) || i == CharStringsHeaderLine;
        if (i == 0 && header && EexecOutput == 0) EmitString("mark %%\n");
        if (FirstSubrsHeaderSeen && i == FirstSubrsHeaderLine) {
            EmitSubrsArray(FirstSubrTable, FirstSubrCount, i, FirstSubrsCountAt);
        } else if (SubrsHeaderSeen && i == SubrsHeaderLine) {
            EmitSubrsArray(SubrTable, SubrCount, i, SubrsCountAt);
        } else if (i == CharStringsHeaderLine) {
            EmitCharStrings();
        } else if (Room(static_cast<unsigned long long>(LinePoolLength[i]))) {
            EmitPoolLine(i);
        }
    }
    // The trailer: eight lines of zeros, cleartomark and the kept tail.
    if (!OverBound && EexecActive) Room(TrailerTail.size() + 600);
    if (OverBound) {
        // Nothing more of this font; a PFB keeps its framing.
        EexecActive = 0;
        FinishPfbOutput();
        SegmentType = 1;
    } else if (EexecActive) {
        EndEexec();
    } else {
        if (EexecOutput != 0) Message("? Strange font format (without eexec...)\n");
        FinishPfbOutput();
    }
    TrailerTail.clear();
    fAllFree();
}
