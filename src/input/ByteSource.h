// The lowest layer of font input: PFB segments and the hexadecimal or binary
// eexec section of a PFA file become one stream of bytes.
#pragma once

#include <cstdint>

#include "input/Stream.h"

extern bool AtFirstByte;
extern int16_t PfbSegmentType;     // 0 not PFB, 1 text segment, 2 binary segment
extern uint32_t PfbBytesLeft;
extern int16_t PfaState;           // 0 not PFA, 1 clear part, 2 hexadecimal part, 3 binary part
extern int EexecMatchPos;          // 0..18

InStream* ReopenFontFile(InStream* stream, const char* path);
void ResetByteSource();
int ReadFontByte();
int MatchEexecStart(int c);
int HexDigitValue(int c);

// After the end of the encrypted part: the next byte of the file as it
// stands (PFB segment data without headers, up to the end marker; PFA text as
// the stream reads it), -1 at the end.
int ReadTrailerByte();
