// The outer form of every written font: plain bytes, eexec-encrypted
// hexadecimal text, or PFB segments.
#pragma once

#include <cstdint>
#include <string>

#include "driver/RunState.h"
#include "io/Cipher.h"

constexpr int SegmentCapacity = 32000;

extern int16_t EexecActive;
extern uint16_t EexecOutputKey;
extern int16_t SegmentLength;   // -1: no segment open
extern int16_t SegmentType;
extern int16_t HexColumn;
extern unsigned char SegmentBuffer[SegmentCapacity];

// Text kept from after the input's own "cleartomark"; EndEexec writes it
// after the trailer and empties it.
extern std::string TrailerTail;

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

void ResetEncoder();   // program start state
void EmitSegmentByte(int b);

inline uint8_t EexecEncryptByte(int p) { return EncryptStep(p, EexecOutputKey); }

inline void EmitRawByte(int b) {
    if (BinaryOutput) {
        EmitSegmentByte(b);
    } else if (EexecActive) {
        if (HexColumn >= 64) {
            OutPutByte(FontOutput, '\n');
            HexColumn = 0;
        }
        OutPutPair(FontOutput, HexPairs.Pairs[b & 0xFF][0], HexPairs.Pairs[b & 0xFF][1]);
        HexColumn = static_cast<int16_t>(HexColumn + 2);
    } else {
        OutPutByte(FontOutput, b);
    }
}

inline void EmitByte(int b) {
    if (EexecActive) b = EexecEncryptByte(b);
    EmitRawByte(b);
}
void EmitBytes(const unsigned char* p, int n);
void EmitString(const char* s);
void FlushSegment();
void BeginEexec();
void EndEexec();
// A PFB output whose font never reached EndEexec: close the pending segment
// and write the end marker, so that the file is complete.
void FinishPfbOutput();
