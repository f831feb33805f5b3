// The lowest layer of font input: PFB segments and the hexadecimal or binary
// eexec section of a PFA file become one stream of bytes.
#pragma once

#include <cstdint>

#include "io/CipherBulk.h"
#include "io/Stream.h"

class Diagnostics;

// "currentfile eexec" and one white-space delimiter: PostScript takes any
// one blank, tab, CR or LF after the operator (a CR LF pair counts as one
// delimiter). The LF of the pattern stands for that delimiter, and the byte
// source delivers the delimiter as LF, so that the clear line read for the
// eexec start always ends "currentfile eexec\n".
inline constexpr char EexecPattern[] = "currentfile eexec\n";
inline constexpr int EexecPatternLength = 18;

// True when c (CR already turned into LF) continues a match of pos pattern
// characters.
inline bool ContinuesEexecStart(int c, int pos) {
    if (pos == EexecPatternLength - 1) return c == '\n' || c == ' ' || c == '\t';
    return c == EexecPattern[pos];
}

// Switches the stream to the mode its first byte calls for (raw for a PFB,
// text otherwise), on the bytes already read.
InStream* ReopenFontFile(InStream* stream, const char* path);

int HexDigitValue(int c);

// One font read from a stream: PFB segments and the hexadecimal or binary
// eexec section of a PFA become one stream of bytes.
class FontSource {
  public:
    FontSource(InStream* in, Diagnostics& diag) : FontInput(in), Diag(diag) {}

    // The next byte of the font, 0-255, or -1 at its end. The common cases are
    // handled here: data inside a PFB segment once the eexec start is behind
    // us, a pair of hexadecimal digits, a byte of a binary PFA section.
    int ReadFontByte() {
        InStream* in = FontInput;
        if (in->Pos < in->Len && EexecMatchPos == 18) {
            const unsigned char* buf = in->Buffer.data();
            if (PfbSegmentType == 2 && PfbBytesLeft > 0) {
                --PfbBytesLeft;
                return buf[in->Pos++];
            }
            if (PfaState == 2 && in->Len - in->Pos >= 2) {
                unsigned hi = HexValues.Values[buf[in->Pos]];
                unsigned lo = HexValues.Values[buf[in->Pos + 1]];
                if ((hi | lo) < 16) {
                    in->Pos += 2;
                    return static_cast<int>(hi * 16 + lo);
                }
            }
            if (PfaState == 3) return buf[in->Pos++];
        } else if (in->Pos < in->Len && PfbSegmentType == 1 && PfbBytesLeft > 0 && !PfbSkipLineEnds) {
            // The clear text of a PFB, watched for the eexec start.
            --PfbBytesLeft;
            int c = in->Buffer.data()[in->Pos++];
            if (c == 0x0D) c = 0x0A;
            if (c != 0 && EexecMatchPos < 18) {
                if (ContinuesEexecStart(c, EexecMatchPos)) {
                    if (++EexecMatchPos == 18) {
                        PfbSkipLineEnds = true;
                        c = 0x0A;
                    }
                } else {
                    EexecMatchPos = 0;
                }
            }
            return c;
        }
        return ReadFontByteSlow();
    }
    int ReadFontByteSlow();
    // Bytes of the clear part before the eexec start, as ReadFontByte gives
    // them one by one, into out (at most room): up to and including a line
    // end or the byte that completes the eexec start. 0 where a byte needs
    // the byte source's own handling (a segment header, CR or Ctrl-Z in text
    // mode, the first byte of the file, ...).
    size_t ReadClearRun(unsigned char* out, size_t room);
    int MatchEexecStart(int c);
    // After the end of the encrypted part: the next byte of the file as it
    // stands (PFB segment data without headers, up to the end marker; PFA
    // text as the stream reads it), -1 at the end.
    int ReadTrailerByte();
    // Skips the bytes before the next byte stop that ReadTrailerByte would
    // give one by one as they stand: those the stream's buffer holds, in a
    // stream not read as text (a PFB, a binary PFA section), within the PFB
    // segment.
    void SkipTrailerBytesBefore(unsigned char stop);

    InStream* FontInput;
    Diagnostics& Diag;
    bool AtFirstByte = true;
    int16_t PfbSegmentType = 0;   // 0 not PFB, 1 text segment, 2 binary segment
    uint32_t PfbBytesLeft = 0;
    int16_t PfaState = 0;    // 0 not PFA, 1 clear part, 2 hexadecimal part, 3 binary part
    int EexecMatchPos = 0;   // 0..18
    // In a PFB, the delimiter after "currentfile eexec" may be followed by more
    // white space (the LF of a CR LF pair, a line end after a blank); the white
    // space left in the text segment after the completed pattern is not the
    // start of the cipher text.
    bool PfbSkipLineEnds = false;
    // The file ended inside a PFB segment (or its header): the font is cut short
    // even where no eexec section was reached to tell.
    bool PfbCutShort = false;

  private:
    void DecidePfaSection();
    int NextByte() { return StreamGetByte(FontInput); }
    bool ReadSegmentLength();

    // In a PFA, the form of the eexec section (hexadecimal or raw binary) is
    // decided at its first byte.
    bool PfaSectionPending = false;
};
