// The outer form of every written font: plain bytes, eexec-encrypted
// hexadecimal text, or PFB segments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/Cipher.h"
#include "io/Stream.h"

constexpr int SegmentCapacity = 32000;

// The lead bytes of every encrypted section we write.
extern const char EexecLeadBytes[5];

// Upper-case hexadecimal digit pairs of every byte value, high digit first.
struct HexPairTable {
    char Pairs[256][2];
    constexpr HexPairTable() : Pairs() {
        const char* digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            Pairs[i][0] = digits[i >> 4];
            Pairs[i][1] = digits[i & 15];
        }
    }
};
inline constexpr HexPairTable HexPairs{};


// The FontFile form of a PDF: the clear part as it is, the encrypted part in
// binary with no framing, then the trailer, or nothing (Length3 0).
struct FontFileForm {
    bool Trailer = true;
};

// The parts of a written FontFile program: Length1 (the clear part, up to
// and with the line end after "eexec"), Length2 (the encrypted part) and
// Length3 (the trailer). Eexec is false when the font had no encrypted part
// (everything is then Length1).
struct FontFileLengths {
    unsigned long long Length1 = 0;
    unsigned long long Length2 = 0;
    unsigned long long Length3 = 0;
    bool Eexec = false;
};

// Writes one font to an output stream. Its form is fixed when it is made:
// text (the clear part as it is, the encrypted part as lines of 64
// hexadecimal digits), PFB segments (the encrypted part binary), or a PDF
// FontFile program.
class FontWriter {
  public:
    FontWriter(OutStream* out, bool pfb);
    FontWriter(OutStream* out, const FontFileForm& form);

    bool WritesPfb() const { return Pfb; }

    inline void EmitRawByte(int b) {
        if (Pfb) {
            EmitSegmentByte(b);
        } else if (EexecActive && !BinaryEexec) {
            if (LineRoom == 0) {
                OutPutByte(Out, '\n');
                LineRoom = 32;
            }
            OutPutPair(Out, HexPairs.Pairs[b & 0xFF][0], HexPairs.Pairs[b & 0xFF][1]);
            --LineRoom;
        } else {
            OutPutByte(Out, b);
        }
    }

    inline void EmitByte(int b) {
        if (EexecActive) b = EncryptStep(b, EexecOutputKey);
        EmitRawByte(b);
    }
    // A run of bytes in one call: clear text by block copy, the encrypted
    // part a line of digits (or a PFB segment) at a time.
    inline void EmitBytes(const unsigned char* p, int n) {
        if (EexecActive && HexForm) {
            EmitHexRun(p, n);
        } else {
            EmitOtherRun(p, n);
        }
    }
    void EmitString(const char* s);
    void EmitSegmentByte(int b);
    void FlushSegment();
    void BeginEexec();
    // Ends the encrypted part: the trailer, then trailerTail (text kept from
    // after the input's own "cleartomark").
    void EndEexec(const std::string& trailerTail);
    // A PFB output whose font never reached EndEexec: close the pending
    // segment and write the end marker, so that the file is complete.
    void FinishPfbOutput();
    // Stops the encrypted part where it stands (nothing more of the font is
    // written) and completes a PFB.
    void Abandon();
    // Bytes handed over that the stream does not hold yet: the open PFB
    // segment with its header still to come.
    unsigned long long PendingBytes() const {
        return SegmentLength >= 0 ? static_cast<unsigned long long>(SegmentLength) + 4 : 0;
    }
    // Every byte of the font written so far, pending ones included.
    unsigned long long BytesWritten() const { return OutBytesWritten(Out) + PendingBytes(); }
    // Where the encrypted part began and ended (BytesWritten then); 0 while
    // it has not.
    unsigned long long EexecBeganAt() const { return EexecBegan; }
    unsigned long long EexecEndedAt() const { return EexecEnded; }

    int16_t EexecActive = 0;

  private:
    void OpenSegment();
    void EmitSegmentRun(const unsigned char* p, int n);
    void EmitHexRun(const unsigned char* p, int n);
    void EmitHexPieces(const unsigned char* p, size_t n);
    void EmitOtherRun(const unsigned char* p, int n);

    OutStream* Out;
    bool Pfb;
    bool BinaryEexec = false;   // a FontFile program: the encrypted part unframed
    bool HexForm = false;       // the encrypted part as lines of hexadecimal digits
    bool Trailer = true;
    unsigned long long EexecBegan = 0;
    unsigned long long EexecEnded = 0;
    uint16_t EexecOutputKey = 0;
    int16_t SegmentLength = -1;   // -1: no segment open
    int16_t SegmentType = 1;
    // The bytes whose digits still fit on the open line of hexadecimal digits
    // (32 a line); at 0 a line end comes before the next digits.
    int16_t LineRoom = 32;
    std::unique_ptr<unsigned char[]> SegmentBuffer;   // PFB only
};

// The lengths of the font that writer wrote from byte start on, once it is
// written.
FontFileLengths MeasureFontFile(const FontWriter& writer, unsigned long long start);
