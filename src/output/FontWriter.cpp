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

void FontWriter::EmitSegmentByte(int b) {
    if (SegmentLength < 0) {
        OutPutByte(Out, 0x80);
        OutPutByte(Out, SegmentType);
        SegmentLength = 0;
    }
    SegmentBuffer[SegmentLength++] = static_cast<unsigned char>(b);
    if (SegmentLength >= SegmentCapacity) FlushSegment();
}

void FontWriter::EmitBytes(const unsigned char* p, int n) {
    if (EexecActive && BinaryEexec) {
        uint16_t key = EexecOutputKey;
        unsigned char chunk[4096];
        for (int i = 0; i < n;) {
            int k = 0;
            while (k < static_cast<int>(sizeof chunk) && i < n) chunk[k++] = EncryptStep(p[i++], key);
            OutWrite(Out, chunk, static_cast<size_t>(k));
        }
        EexecOutputKey = key;
        return;
    }
    if (EexecActive && !Pfb) {
        // Encrypted hexadecimal text, the bulk of a PFA: the key, the column
        // and the output position stay in registers.
        // Works a line at a time: room for the rest of the line is made once.
        OutStream* out = Out;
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
    if (EexecActive && Pfb) {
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
            unsigned char* dst = SegmentBuffer.get() + length;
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
    for (int line = 0; line < 8; ++line) {
        for (int i = 0; i < 64; ++i) EmitByte('0');
        EmitByte('\n');
    }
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
