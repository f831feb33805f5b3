#include "output/Encoder.h"

#include "driver/RunState.h"

int16_t EexecActive = 0;
uint16_t EexecOutputKey = 0;
int16_t SegmentLength = -1;
int16_t SegmentType = 1;
int16_t HexColumn = 0;
unsigned char SegmentBuffer[SegmentCapacity];
std::string TrailerTail;

// Encrypted with the start key these give the bytes 0x9E 0x0F 0x21 0x58: the
// first is not white space and not all four are hexadecimal digits, which is
// how interpreters tell a binary eexec section from a hexadecimal one.
const char EexecLeadBytes[5] = "GLC!";

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

void ResetEncoder() {
    EexecActive = 0;
    EexecOutputKey = 0;
    SegmentLength = -1;
    SegmentType = 1;
    HexColumn = 0;
    TrailerTail.clear();
}

uint8_t EexecEncryptByte(int p) {
    uint8_t c = static_cast<uint8_t>((p ^ (EexecOutputKey >> 8)) & 0xFF);
    EexecOutputKey = static_cast<uint16_t>((c + EexecOutputKey) * 52845u + 22719u);
    return c;
}

void EmitRawByte(int b) {
    if (BinaryOutput) {
        if (SegmentLength < 0) {
            OutPutByte(FontOutput, 0x80);
            OutPutByte(FontOutput, SegmentType);
            SegmentLength = 0;
        }
        SegmentBuffer[SegmentLength++] = static_cast<unsigned char>(b);
        if (SegmentLength >= SegmentCapacity) FlushSegment();
        return;
    }
    if (EexecActive) {
        if (HexColumn >= 64) {
            OutPutByte(FontOutput, '\n');
            HexColumn = 0;
        }
        OutPutByte(FontOutput, HexDigits[(b >> 4) & 15]);
        OutPutByte(FontOutput, HexDigits[b & 15]);
        HexColumn = static_cast<int16_t>(HexColumn + 2);
        return;
    }
    OutPutByte(FontOutput, b);
}

void EmitByte(int b) {
    if (EexecActive) b = EexecEncryptByte(b);
    EmitRawByte(b);
}

void EmitBytes(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) EmitByte(p[i]);
}

void EmitString(const char* s) {
    while (*s != '\0') EmitByte(static_cast<unsigned char>(*s++));
}

void FlushSegment() {
    if (SegmentLength < 0) return;
    uint32_t n = static_cast<uint32_t>(SegmentLength);
    unsigned char length[4] = {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>((n >> 8) & 0xFF), 0, 0};
    OutWrite(FontOutput, length, 4);
    OutWrite(FontOutput, SegmentBuffer, n);
    SegmentLength = -1;
}

void BeginEexec() {
    if (BinaryOutput) {
        FlushSegment();
        SegmentType = 2;
    }
    EexecActive = 1;
    EexecOutputKey = 55665;
    EmitString(EexecLeadBytes);
}

void EndEexec() {
    if (BinaryOutput) {
        FlushSegment();
        SegmentType = 1;
    } else {
        OutPutByte(FontOutput, '\n');
    }
    EexecActive = 0;
    for (int line = 0; line < 8; ++line) {
        for (int i = 0; i < 64; ++i) EmitByte('0');
        EmitByte('\n');
    }
    EmitString("cleartomark\n");
    // PostScript that the font put after its own cleartomark (Latin Modern's
    // "{restore}if" ends what its first line began).
    EmitBytes(reinterpret_cast<const unsigned char*>(TrailerTail.data()), static_cast<int>(TrailerTail.size()));
    TrailerTail.clear();
    if (BinaryOutput) {
        FlushSegment();
        OutPutByte(FontOutput, 0x80);
        OutPutByte(FontOutput, 0x03);
    }
}

void FinishPfbOutput() {
    if (!BinaryOutput) return;
    FlushSegment();
    OutPutByte(FontOutput, 0x80);
    OutPutByte(FontOutput, 0x03);
}
