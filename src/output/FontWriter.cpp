#include "output/FontWriter.h"

#include <cstring>

// Encrypted with the start key these give the bytes 0x9E 0x0F 0x21 0x58: the
// first is not white space and not all four are hexadecimal digits, which is
// how interpreters tell a binary eexec section from a hexadecimal one.
const char EexecLeadBytes[5] = "GLC!";

FontWriter::FontWriter(OutStream* out, bool pfb) : Out(out), Pfb(pfb) {
    if (Pfb) SegmentBuffer.reset(new unsigned char[SegmentCapacity]);
}

FontWriter::FontWriter(OutStream* out, const FontFileForm& form)
    : Out(out), Pfb(false), BinaryEexec(true), Trailer(form.Trailer) {}

namespace {

// Encrypts count bytes of p and writes each cipher byte as its two
// hexadecimal digits at dst; returns the key after them.
inline uint32_t EncryptToHex(const unsigned char* p, unsigned char* dst, int count, uint32_t key) {
#pragma GCC unroll 8
    for (int k = 0; k < count; ++k) {
        uint32_t c = (p[k] ^ (key >> 8)) & 0xFF;
        key = CipherKeyAfter(c, key);
        std::memcpy(dst + 2 * k, HexPairs.Pairs[c], 2);
    }
    return key;
}

// Eight lines of 64 zeros: the trailer of every encrypted section.
struct ZeroLineTable {
    char Text[8 * 65];
    constexpr ZeroLineTable() : Text() {
        for (int i = 0; i < 8 * 65; ++i) Text[i] = i % 65 == 64 ? '\n' : '0';
    }
};
inline constexpr ZeroLineTable ZeroLines{};

}   // namespace

void FontWriter::OpenSegment() {
    OutPutByte(Out, 0x80);
    OutPutByte(Out, SegmentType);
    SegmentLength = 0;
}

void FontWriter::EmitSegmentByte(int b) {
    if (SegmentLength < 0) OpenSegment();
    SegmentBuffer[SegmentLength++] = static_cast<unsigned char>(b);
    if (SegmentLength >= SegmentCapacity) FlushSegment();
}

void FontWriter::EmitBytes(const unsigned char* p, int n) {
    if (n <= 0) return;
    if (Pfb) {
        EmitSegmentRun(p, n);
    } else if (EexecActive && BinaryEexec) {
        // A FontFile program: the cipher bytes as they are.
        while (n > 0) {
            int chunk = n < static_cast<int>(OutBufferSize) ? n : static_cast<int>(OutBufferSize);
            unsigned char* dst = OutRoom(Out, static_cast<size_t>(chunk));
            EncryptBlock(p, dst, static_cast<size_t>(chunk), EexecOutputKey);
            Out->Ptr = dst + chunk;
            p += chunk;
            n -= chunk;
        }
    } else if (EexecActive) {
        EmitHexRun(p, n);
    } else {
        OutWrite(Out, p, static_cast<size_t>(n));
    }
}

// PFB: the run goes into the open segment (encrypted in the binary part),
// a full segment going out as it fills.
void FontWriter::EmitSegmentRun(const unsigned char* p, int n) {
    while (n > 0) {
        if (SegmentLength < 0) OpenSegment();
        int chunk = SegmentCapacity - SegmentLength;
        if (chunk > n) chunk = n;
        unsigned char* dst = SegmentBuffer.get() + SegmentLength;
        if (EexecActive) {
            EncryptBlock(p, dst, static_cast<size_t>(chunk), EexecOutputKey);
        } else {
            std::memcpy(dst, p, static_cast<size_t>(chunk));
        }
        SegmentLength = static_cast<int16_t>(SegmentLength + chunk);
        p += chunk;
        n -= chunk;
        if (SegmentLength >= SegmentCapacity) FlushSegment();
    }
}

// Encrypted hexadecimal text, the bulk of a PFA: lines of 64 digits, each
// line end written just before the digits that follow it. Whole lines are
// made many at a time in the stream's buffer; the key and the output
// position stay in registers.
void FontWriter::EmitHexRun(const unsigned char* p, int n) {
    OutStream* out = Out;
    uint32_t key = EexecOutputKey;
    int column = HexColumn;
    constexpr int MostLines = static_cast<int>(OutBufferSize / 65);
    while (n > 0) {
        if (column >= 64 && n >= 32) {
            int lines = n / 32;
            if (lines > MostLines) lines = MostLines;
            unsigned char* dst = OutRoom(out, static_cast<size_t>(lines) * 65);
            for (int line = 0; line < lines; ++line) {
                *dst++ = '\n';
                key = EncryptToHex(p, dst, 32, key);
                dst += 64;
                p += 32;
            }
            out->Ptr = dst;
            n -= lines * 32;
            continue;
        }
        if (column >= 64) {
            OutPutByte(out, '\n');
            column = 0;
        }
        int chunk = (64 - column) / 2;
        if (chunk > n) chunk = n;
        unsigned char* dst = OutRoom(out, static_cast<size_t>(chunk) * 2);
        key = EncryptToHex(p, dst, chunk, key);
        out->Ptr = dst + 2 * chunk;
        column += 2 * chunk;
        p += chunk;
        n -= chunk;
    }
    EexecOutputKey = static_cast<uint16_t>(key);
    HexColumn = static_cast<int16_t>(column);
}

void FontWriter::EmitString(const char* s) {
    EmitBytes(reinterpret_cast<const unsigned char*>(s), static_cast<int>(std::strlen(s)));
}

void FontWriter::FlushSegment() {
    if (SegmentLength < 0) return;
    uint32_t n = static_cast<uint32_t>(SegmentLength);
    unsigned char length[4] = {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>((n >> 8) & 0xFF), 0, 0};
    OutWrite(Out, length, 4);
    OutWrite(Out, SegmentBuffer.get(), n);
    SegmentLength = -1;
}

void FontWriter::BeginEexec() {
    if (Pfb) {
        FlushSegment();
        SegmentType = 2;
    }
    EexecActive = 1;
    EexecBegan = BytesWritten();
    EexecOutputKey = EexecStartKey;
    EmitString(EexecLeadBytes);
}

void FontWriter::EndEexec(const std::string& trailerTail) {
    if (Pfb) {
        FlushSegment();
        SegmentType = 1;
    } else if (!BinaryEexec) {
        OutPutByte(Out, '\n');
    }
    EexecActive = 0;
    EexecEnded = BytesWritten();
    if (!Trailer) return;
    EmitBytes(reinterpret_cast<const unsigned char*>(ZeroLines.Text), static_cast<int>(sizeof ZeroLines.Text));
    EmitString("cleartomark\n");
    // PostScript that the font put after its own cleartomark (Latin Modern's
    // "{restore}if" ends what its first line began).
    EmitBytes(reinterpret_cast<const unsigned char*>(trailerTail.data()), static_cast<int>(trailerTail.size()));
    if (Pfb) {
        FlushSegment();
        OutPutByte(Out, 0x80);
        OutPutByte(Out, 0x03);
    }
}

void FontWriter::FinishPfbOutput() {
    if (!Pfb) return;
    FlushSegment();
    OutPutByte(Out, 0x80);
    OutPutByte(Out, 0x03);
}

void FontWriter::Abandon() {
    EexecActive = 0;
    FinishPfbOutput();
    SegmentType = 1;
}

FontFileLengths MeasureFontFile(const FontWriter& writer, unsigned long long start) {
    FontFileLengths lengths;
    unsigned long long end = writer.BytesWritten();
    if (writer.EexecBeganAt() == 0 || writer.EexecEndedAt() < writer.EexecBeganAt() || writer.EexecBeganAt() < start) {
        lengths.Length1 = end - start;
        return lengths;
    }
    lengths.Eexec = true;
    lengths.Length1 = writer.EexecBeganAt() - start;
    lengths.Length2 = writer.EexecEndedAt() - writer.EexecBeganAt();
    lengths.Length3 = end - writer.EexecEndedAt();
    return lengths;
}
