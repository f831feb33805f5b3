// The outer form of every written font: plain bytes, eexec-encrypted
// hexadecimal text, or PFB segments.
#pragma once

#include <cstdint>
#include <string>

constexpr int SegmentCapacity = 32000;

extern int16_t EexecActive;
extern uint16_t EexecOutputKey;
extern int16_t SegmentLength;       // -1: no segment open
extern int16_t SegmentType;
extern int16_t HexColumn;
extern unsigned char SegmentBuffer[SegmentCapacity];

// Text kept from after the input's own "cleartomark"; EndEexec writes it
// after the trailer and empties it.
extern std::string TrailerTail;

// The lead bytes of every encrypted section we write.
extern const char EexecLeadBytes[5];

void ResetEncoder();                 // program start state
void EmitRawByte(int b);
uint8_t EexecEncryptByte(int p);
void EmitByte(int b);
void EmitBytes(const unsigned char* p, int n);
void EmitString(const char* s);
void FlushSegment();
void BeginEexec();
void EndEexec();
// A PFB output whose font never reached EndEexec: close the pending segment
// and write the end marker, so that the file is complete.
void FinishPfbOutput();
