#include "output/Encoder.h"

#include <cstring>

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

void ResetEncoder() {
    EexecActive = 0;
    EexecOutputKey = 0;
    SegmentLength = -1;
    SegmentType = 1;
    HexColumn = 0;
    TrailerTail.clear();
}

void EmitSegmentByte(int b) {
    if (SegmentLength < 0) {
        OutPutByte(FontOutput, 0x80);
        OutPutByte(FontOutput, SegmentType);
        SegmentLength = 0;
    }
    SegmentBuffer[SegmentLength++] = static_cast<unsigned char>(b);
    if (SegmentLength >= SegmentCapacity) FlushSegment();
}

void EmitBytes(const unsigned char* p, int n) {
    if (EexecActive && !BinaryOutput) {
        // Encrypted hexadecimal text, the bulk of a PFA: the key, the column
        // and the output position stay in registers.
        // Works a line at a time: room for the rest of the line is made once.
        OutStream* out = FontOutput;
        uint16_t key = EexecOutputKey;
        int column = HexColumn;
        int i = 0;
        while (i < n) {
            if (column >= 64) {
                OutPutByte(out, '\n');
                column = 0;
            }
            int chunk = (64 - column) / 2;
            if (chunk > n - i) chunk = n - i;
            if (out->End - out->Ptr < 2 * chunk) DrainOutStream(out);
            unsigned char* dst = out->Ptr;
            for (int k = 0; k < chunk; ++k) {
                uint8_t c = EncryptStep(p[i + k], key);
                std::memcpy(dst, HexPairs.Pairs[c], 2);
                dst += 2;
            }
            out->Ptr = dst;
            column += 2 * chunk;
            i += chunk;
        }
        EexecOutputKey = key;
        HexColumn = static_cast<int16_t>(column);
        return;
    }
    if (EexecActive && BinaryOutput) {
        uint32_t key = EexecOutputKey;
        int i = 0;
        while (i < n) {
            if (SegmentLength < 0 || SegmentLength >= SegmentCapacity) {
                EexecOutputKey = static_cast<uint16_t>(key);
                EmitByte(p[i++]);
                key = EexecOutputKey;
                continue;
            }
            int length = SegmentLength;
            int chunk = SegmentCapacity - length;
            if (chunk > n - i) chunk = n - i;
            unsigned char* dst = SegmentBuffer + length;
            for (int k = 0; k < chunk; ++k) {
                uint32_t c = (p[i + k] ^ (key >> 8)) & 0xFF;
                key = CipherKeyAfter(c, key);
                dst[k] = static_cast<unsigned char>(c);
            }
            i += chunk;
            SegmentLength = static_cast<int16_t>(length + chunk);
            if (SegmentLength >= SegmentCapacity) FlushSegment();
        }
        EexecOutputKey = static_cast<uint16_t>(key);
        return;
    }
    for (int i = 0; i < n; ++i) EmitByte(p[i]);
}

void EmitString(const char* s) {
    EmitBytes(reinterpret_cast<const unsigned char*>(s), static_cast<int>(std::strlen(s)));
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
    EexecOutputKey = EexecStartKey;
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
