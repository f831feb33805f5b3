#include "input/ByteSource.h"

#include <algorithm>
#include <cstring>

#include "io/Diagnostics.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool IsCWhiteSpace(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A byte of the clear part that can take a match of the eexec start off its
// first character or end a line: 'c', CR, LF, Ctrl-Z.
inline bool IsClearStop(unsigned char c) { return c == 'c' || c == 0x0D || c == 0x0A || c == 0x1A; }

// Copies src[k, avail) to out up to the first byte IsClearStop holds for;
// returns its position, avail when there is none. Bytes after it, up to
// avail, may be copied too.
size_t CopyToClearStop(const unsigned char* src, unsigned char* out, size_t k, size_t avail) {
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi8('c');
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i ctrlZ = _mm_set1_epi8(0x1A);
    for (; k + 16 <= avail; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), x);
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, c), _mm_cmpeq_epi8(x, cr)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, ctrlZ)));
        int hits = _mm_movemask_epi8(stops);
        if (hits != 0) return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; k < avail && !IsClearStop(src[k]); ++k) out[k] = src[k];
    return k;
}

// Decides the form of a PFA eexec section: white space after the line end
// is skipped; four hexadecimal digits mean a hexadecimal section, anything
// else raw binary, which is then read byte for byte with no text-mode
// conversion. (The URW fonts shipped as .t1 files have a binary section after
// a lone CR.)
}   // namespace

void FontSource::DecidePfaSection() {
    PfaSectionPending = false;
    for (;;) {
        unsigned char b;
        if (PeekRaw(FontInput, &b, 1) == 0) return;
        if (b != ' ' && b != '\t' && b != '\n' && b != '\r') break;
        RawGetByte(FontInput);
    }
    unsigned char lead[4];
    size_t n = PeekRaw(FontInput, lead, 4);
    bool hex = n == 4;
    for (size_t i = 0; i < n && hex; ++i) hex = IsHexDigit(lead[i]);
    if (hex) {
        PfaState = 2;
    } else {
        PfaState = 3;
        FontInput->TextMode = false;
    }
}

// The four length bytes of a segment header, little-endian, into
// PfbBytesLeft; false when the file ends among them.
bool FontSource::ReadSegmentLength() {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        int b = NextByte();
        if (b < 0) return false;
        length |= static_cast<uint32_t>(b & 0xFF) << (8 * i);
    }
    PfbBytesLeft = length;
    return true;
}

// The mode is switched on the bytes already read, never by opening the path
// again: a pipe, a FIFO or /dev/stdin cannot give its first bytes twice.
InStream* ReopenFontFile(InStream* stream, const char* /*path*/) {
    stream->TextMode = false;
    int c = RawGetByte(stream);
    StreamUngetByte(stream, c);
    stream->TextMode = c != 0x80;
    stream->TextEnd = false;
    return stream;
}

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int FontSource::MatchEexecStart(int c) {
    if (c != 0 && EexecMatchPos < EexecPatternLength) {
        EexecMatchPos = ContinuesEexecStart(c, EexecMatchPos) ? EexecMatchPos + 1 : 0;
    }
    return EexecMatchPos == EexecPatternLength;
}

int FontSource::ReadFontByteSlow() {
    if (PfaSectionPending) DecidePfaSection();
    for (;;) {
        int c = NextByte();
        if (c < 0) {
            if (PfbSegmentType != 0 && PfbBytesLeft > 0) PfbCutShort = true;
            return -1;
        }
        if (AtFirstByte) {
            AtFirstByte = false;
            if (c == 0x80) {
                PfbSegmentType = 1;
                PfaState = 0;
            } else {
                PfbSegmentType = 0;
                PfaState = 1;
            }
        }
        if (PfbSegmentType != 0) {
            while (PfbBytesLeft == 0) {
                // c is the marker of a segment header and is not looked at.
                int type = NextByte();
                if (type == 3) return -1;
                if (type != 1 && type != 2) Diag.Fatal("error: is this really a PFB file?\n");
                PfbSegmentType = static_cast<int16_t>(type);
                if (!ReadSegmentLength()) {
                    PfbCutShort = true;
                    return -1;
                }
                // An empty segment delivers nothing: the next byte is the
                // next segment's marker.
                c = NextByte();
                if (c < 0) {
                    if (PfbBytesLeft > 0) PfbCutShort = true;
                    return -1;
                }
            }
            --PfbBytesLeft;
            if (PfbSegmentType == 1) {
                if (c == 0x0D) c = 0x0A;
                if (PfbSkipLineEnds) {
                    if (c == 0x0A || c == ' ' || c == '\t') continue;
                    PfbSkipLineEnds = false;
                }
            } else {
                PfbSkipLineEnds = false;
            }
            if (EexecMatchPos < EexecPatternLength && MatchEexecStart(c)) {
                // The delimiter, whichever it was, ends the clear line.
                PfbSkipLineEnds = true;
                c = 0x0A;
            }
            return c;
        }
        if (PfaState == 1) {
            // A lone CR ends the "currentfile eexec" line as LF does; the
            // delimiter that completes the eexec start is delivered as LF.
            // The section's form is decided at its first byte; until then
            // the state stays at the clear part.
            if (MatchEexecStart(c == 0x0D ? 0x0A : c)) {
                PfaSectionPending = true;
                return 0x0A;
            }
            return c;
        }
        if (PfaState == 3) return c;
        while (IsCWhiteSpace(c)) {
            c = NextByte();
            if (c < 0) return -1;
        }
        int hi = HexDigitValue(c);
        int c2 = NextByte();
        if (c2 < 0) return -1;
        return hi * 16 + HexDigitValue(c2);
    }
}

size_t FontSource::ReadClearRun(unsigned char* out, size_t room) {
    InStream* in = FontInput;
    if (EexecMatchPos >= EexecPatternLength || in->Pos >= in->Len) return 0;
    const unsigned char* src = in->Buffer.data() + in->Pos;
    size_t avail = in->Len - in->Pos;
    if (avail > room) avail = room;
    int match = EexecMatchPos;
    size_t k = 0;
    if (PfbSegmentType == 1 && !PfbSkipLineEnds) {
        // A PFB text segment: CR reads as LF.
        if (avail > PfbBytesLeft) avail = PfbBytesLeft;
        while (k < avail) {
            // Away from a match, only a stop byte needs a look of its own:
            // the others (zero bytes among them) are delivered as they are.
            if (match == 0 && (k = CopyToClearStop(src, out, k, avail)) == avail) break;
            int c = src[k];
            if (c == 0x0D) c = 0x0A;
            if (c != 0) {
                if (!ContinuesEexecStart(c, match)) {
                    match = 0;
                } else if (++match == EexecPatternLength) {
                    PfbSkipLineEnds = true;
                    c = 0x0A;
                }
            }
            out[k++] = static_cast<unsigned char>(c);
            if (c == 0x0A) break;
        }
        PfbBytesLeft -= static_cast<uint32_t>(k);
    } else if (PfbSegmentType == 0 && PfaState == 1 && !AtFirstByte && !PfaSectionPending && FontInput->TextMode &&
               !FontInput->TextEnd) {
        // The clear part of a PFA, read as text: CR and Ctrl-Z take the
        // stream's own way.
        while (k < avail) {
            if (match == 0 && (k = CopyToClearStop(src, out, k, avail)) == avail) break;
            int c = src[k];
            if (c == 0x0D || c == 0x1A) break;
            ++k;
            if (c != 0) match = ContinuesEexecStart(c, match) ? match + 1 : 0;
            if (match == EexecPatternLength) {
                PfaSectionPending = true;
                c = 0x0A;
            }
            out[k - 1] = static_cast<unsigned char>(c);
            if (c == 0x0A) break;
        }
    }
    in->Pos += k;
    EexecMatchPos = match;
    return k;
}

void FontSource::SkipTrailerBytesBefore(unsigned char stop) {
    InStream* in = FontInput;
    if (in->TextMode || in->Pos >= in->Len) return;
    size_t n = in->Len - in->Pos;
    if (PfbSegmentType != 0) {
        if (PfbBytesLeft == 0) return;
        n = std::min<size_t>(n, PfbBytesLeft);
    }
    const unsigned char* from = in->Buffer.data() + in->Pos;
    const void* at = std::memchr(from, stop, n);
    size_t k = at != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(at) - from) : n;
    in->Pos += k;
    if (PfbSegmentType != 0) PfbBytesLeft -= static_cast<uint32_t>(k);
}

int FontSource::ReadTrailerByte() {
    if (PfbSegmentType != 0) {
        while (PfbBytesLeft == 0) {
            if (NextByte() < 0) return -1;
            int type = NextByte();
            if (type != 1 && type != 2) return -1;
            PfbSegmentType = static_cast<int16_t>(type);
            if (!ReadSegmentLength()) return -1;
        }
        int c = NextByte();
        if (c < 0) return -1;
        --PfbBytesLeft;
        return c;
    }
    return NextByte();
}
