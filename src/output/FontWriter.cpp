#include "output/FontWriter.h"

#include <cstring>

// Encrypted with the start key these give the bytes 0x9E 0x0F 0x21 0x58: the
// first is not white space and not all four are hexadecimal digits, which is
// how interpreters tell a binary eexec section from a hexadecimal one.
const char EexecLeadBytes[5] = "GLC!";

FontWriter::FontWriter(OutStream* out, bool pfb) : Out(out), Pfb(pfb), HexForm(!pfb) {
    if (Pfb) SegmentBuffer.reset(new unsigned char[SegmentCapacity]);
}

FontWriter::FontWriter(OutStream* out, const FontFileForm& form)
    : Out(out), Pfb(false), BinaryEexec(true), Trailer(form.Trailer) {}

namespace {

// One step: the cipher byte of *p as its two hexadecimal digits at dst.
__attribute__((always_inline)) inline void HexStep(const unsigned char* p, unsigned char* dst, uint32_t& key) {
    std::memcpy(dst, HexPairs.Pairs[EncryptStepWide(*p, key)], 2);
}

// Encrypts count (at most 32) bytes from p and writes each cipher byte as
// its two hexadecimal digits at dst, moving p, dst and the key past them:
// a jump into one straight run of the steps of a line.
__attribute__((always_inline)) inline void EncryptToHex(const unsigned char*& p, unsigned char*& dst, size_t count,
                                                        uint32_t& key) {
    p += count;
    dst += 2 * count;
    const unsigned char* end = p;
    unsigned char* hexEnd = dst;
    auto step = [&](ptrdiff_t j) __attribute__((always_inline)) { HexStep(end + j, hexEnd + 2 * j, key); };
    StepsDownFrom(count, step);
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

// Every run but encrypted hexadecimal text.
void FontWriter::EmitOtherRun(const unsigned char* p, int n) {
    if (n <= 0) return;
    if (Pfb) {
        EmitSegmentRun(p, n);
    } else if (EexecActive) {
        // A FontFile program: the cipher bytes as they are.
        while (n > 0) {
            int chunk = n < static_cast<int>(OutBufferSize) ? n : static_cast<int>(OutBufferSize);
            unsigned char* dst = OutRoom(Out, static_cast<size_t>(chunk));
            EncryptBlock(p, dst, static_cast<size_t>(chunk), EexecOutputKey);
            Out->Ptr = dst + chunk;
            p += chunk;
            n -= chunk;
        }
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

namespace {

// Encrypted hexadecimal text, the bulk of a PFA: lines of 64 digits, each
// line end written just before the digits that follow it. A piece of a run
// goes into the stream's buffer whole, a line at a time (the rest of the
// open line first); the key and the output position stay in registers.
// Returns the end of the text written at dst.
__attribute__((always_inline)) inline unsigned char* EncryptHexPiece(const unsigned char* p, size_t n,
                                                                     unsigned char* dst, uint32_t& key, size_t& room) {
    for (;;) {
        size_t line = n < room ? n : room;
        EncryptToHex(p, dst, line, key);
        n -= line;
        room -= line;
        if (n == 0) return dst;
        *dst++ = '\n';
        room = 32;
    }
}

// The room a piece of n bytes may take: 64 digits for every 32 bytes and
// at most one line end for each 32 (one more when it ends mid-line).
constexpr size_t HexPieceRoom(size_t n) { return 2 * n + n / 32 + 1; }

// The largest piece whose room the stream's buffer always has once drained.
constexpr size_t MostHexPiece = 32 * (OutBufferSize / 65 - 1);
static_assert(MostHexPiece > 0 && HexPieceRoom(MostHexPiece) <= OutBufferSize, "a piece fits the buffer");

}   // namespace

// A run that fits the stream's buffer as it stands goes in at once, with no
// call made; the others in pieces.
void FontWriter::EmitHexRun(const unsigned char* p, int n) {
    if (n <= 0) return;
    size_t count = static_cast<size_t>(n);
    OutStream* out = Out;
    if (count > MostHexPiece || static_cast<size_t>(out->End - out->Ptr) < HexPieceRoom(count)) {
        EmitHexPieces(p, count);
        return;
    }
    uint32_t key = EexecOutputKey;
    size_t room = static_cast<size_t>(LineRoom);
    out->Ptr = EncryptHexPiece(p, count, out->Ptr, key, room);
    EexecOutputKey = static_cast<uint16_t>(key);
    LineRoom = static_cast<int16_t>(room);
}

void FontWriter::EmitHexPieces(const unsigned char* p, size_t n) {
    OutStream* out = Out;
    uint32_t key = EexecOutputKey;
    size_t room = static_cast<size_t>(LineRoom);
    while (n > 0) {
        size_t piece = n < MostHexPiece ? n : MostHexPiece;
        unsigned char* dst = OutRoom(out, HexPieceRoom(piece));
        out->Ptr = EncryptHexPiece(p, piece, dst, key, room);
        p += piece;
        n -= piece;
    }
    EexecOutputKey = static_cast<uint16_t>(key);
    LineRoom = static_cast<int16_t>(room);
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
