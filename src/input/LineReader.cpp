#include "input/LineReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "io/CipherBulk.h"
#include "io/Diagnostics.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

// Plain bytes decrypted at most in one fill.
constexpr size_t FillChunk = 8192;

// The size Plain starts at: room for a fill after most of the one before
// (the bytes of a line not yet delivered), which nearly every font's
// encrypted part comes to, so that it is not grown (cleared and copied)
// twice on the way there.
constexpr size_t FirstPlainSize = 2 * FillChunk + 256;

}   // namespace

LineReader::LineReader(InStream* in, Diagnostics& diag, const std::string& fontInputName, int& runStatus)
    : Source(in, diag),
      Diag(diag),
      FontInputName(fontInputName),
      RunStatus(runStatus),
      LineStorage(LineLimit + 1 + 16, 0) {
    LineBuffer = LineStorage.data();
}

void LineReader::EnsureLineRoom(size_t needed) {
    if (LineStorage.size() < needed) LineStorage.resize(needed);
    LineBuffer = LineStorage.data();
}

int LineReader::StartDecryption(int c) {
    if (Source.MatchEexecStart(0)) {
        // The byte that completes "currentfile eexec" is the last clear byte;
        // the four lead bytes of the encrypted section follow and are dropped.
        Decrypting = true;
        EexecInputKey = EexecStartKey;
        for (int i = 0; i < 4; ++i) {
            int b = Source.ReadFontByte();
            if (b >= 0) DecryptStep(b, EexecInputKey);
        }
    }
    return c;
}

namespace {

inline bool IsWhite(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline bool IsDigit(unsigned char c) { return EntryHead::IsDigit(c); }

// The value of the run of digits that ends at p[j - 1] and starts after
// from, folded in 16 bits (the low 16 bits of its value); j moves to its
// first digit. From the last digit back: the low 16 bits of the sum do not
// depend on the higher bits the scale loses.
inline int16_t FoldDigitsBack(const unsigned char* p, size_t from, size_t& j) {
    // Most lengths have one to three digits.
    uint32_t number = static_cast<uint32_t>(p[--j] - '0');
    if (j == from || !IsDigit(p[j - 1])) return static_cast<int16_t>(number);
    number += 10 * static_cast<uint32_t>(p[--j] - '0');
    if (j == from || !IsDigit(p[j - 1])) return static_cast<int16_t>(number);
    number += 100 * static_cast<uint32_t>(p[--j] - '0');
    uint32_t scale = 1000;
    while (j > from && IsDigit(p[j - 1])) {
        number += static_cast<uint32_t>(p[j - 1] - '0') * scale;
        scale *= 10;
        --j;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(number));
}

// The length before a body marker: the value of the last run of digits in
// p[from, end), folded in 16 bits; with no digits there, 0 at the start of a
// line, -1 after a body (a marker then starts no body).
inline int16_t LastNumber(const unsigned char* p, size_t from, size_t end, bool afterBody) {
    if (end <= from) return afterBody ? -1 : 0;
    size_t j = end;
    while (j > from && !IsDigit(p[j - 1])) --j;
    if (j == from) return afterBody ? -1 : 0;
    return FoldDigitsBack(p, from, j);
}

// The index of the first byte in p[i, limit) that stops the scan of a line
// whose piece starts at start: a line end, or the blank of " RD " or " -| "
// (all four bytes in the piece); limit when there is none.
inline size_t FindStop(const unsigned char* p, size_t start, size_t i, size_t limit) {
#if defined(__SSE2__)
    // Sixteen bytes at once; the three bytes before each are looked at too
    // (before the piece they are not its bytes: markers there do not count).
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i r = _mm_set1_epi8('R');
    const __m128i d = _mm_set1_epi8('D');
    const __m128i minus = _mm_set1_epi8('-');
    const __m128i bar = _mm_set1_epi8('|');
    for (; i < limit; i += 16) {
        auto at = [&](size_t back) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - back)); };
        __m128i x = at(0);
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr));
        __m128i blanks = _mm_and_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(at(3), blank));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(ends));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(blanks));
        // The last sixteen may reach past limit: what lies there does not
        // count.
        if (limit - i < 16) {
            unsigned inside = (1u << (limit - i)) - 1;
            hits &= inside;
            candidates &= inside;
        }
        // A marker ends at a blank: none before the first line end, that end.
        if (hits != 0 && (candidates & ((hits & (0u - hits)) - 1)) == 0)
            return i + static_cast<size_t>(__builtin_ctz(hits));
        if (candidates != 0) {
            __m128i x1 = at(1);
            __m128i x2 = at(2);
            __m128i marker = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x2, r), _mm_cmpeq_epi8(x1, d)),
                                          _mm_and_si128(_mm_cmpeq_epi8(x2, minus), _mm_cmpeq_epi8(x1, bar)));
            unsigned markers = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(blanks, marker))) & candidates;
            if (i < start + 3) markers &= ~0u << (start + 3 - i);
            hits |= markers;
        }
        if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(hits));
    }
#else
    for (; i < limit; ++i) {
        unsigned char c = p[i];
        if (c == 0x0A || c == 0x0D || (c == ' ' && i >= start + 3 && EntryHead::IsBodyMarker(p + i - 3))) return i;
    }
#endif
    return limit;
}

}   // namespace

namespace {

inline bool IsBlankOrTab(unsigned char c) { return c == ' ' || c == '\t'; }

// Skips blanks and tabs from i on.
int SkipBlanks(const unsigned char* line, int length, int i) {
    while (i < length && IsBlankOrTab(line[i])) ++i;
    return i;
}

// Skips every white-space byte from i on.
int SkipWhite(const unsigned char* line, int length, int i) {
    while (i < length && IsWhite(line[i])) ++i;
    return i;
}

// True when line[i..) begins with word.
bool WordAt(const unsigned char* line, int length, int i, const char* word) {
    int n = static_cast<int>(std::strlen(word));
    return length - i >= n && std::memcmp(line + i, word, static_cast<size_t>(n)) == 0;
}

// A line that holds only "mark" (blanks or tabs around it): the first half of
// an end of the encrypted part split over lines.
bool IsMarkLine(const unsigned char* line, int length) {
    if (length < 5 || length > 64 || line[length - 1] != '\n' || !CanStartMark(line[0])) return false;
    int i = SkipBlanks(line, length, 0);
    if (!WordAt(line, length, i, "mark")) return false;
    return SkipBlanks(line, length, i + 4) == length - 1;
}

bool IsWhiteLine(const std::string& line) {
    for (char c : line)
        if (!IsWhite(static_cast<unsigned char>(c))) return false;
    return true;
}

}   // namespace

// Room for needed bytes and the slack after them. Only the scans that look
// at sixteen bytes at once read bytes that were not stored, and they keep
// only what they find among stored ones; the buffer starts cleared all the
// same, so that those reads see defined bytes (and memory checkers run on a
// program that uses the library stay quiet).
void LineReader::EnsurePlainRoom(size_t needed) {
    needed += PlainSlack;
    if (PlainSize >= needed) return;
    size_t size = std::max({needed, 2 * PlainSize, FirstPlainSize});
    std::unique_ptr<unsigned char[]> grown(new unsigned char[size]());
    if (Plain != nullptr) std::memcpy(grown.get(), Plain.get(), PlainLen);
    Plain = std::move(grown);
    PlainSize = size;
}

// Moves the bytes from start on to the front of Plain; returns how far they
// moved.
size_t LineReader::Compact(size_t start) {
    if (start == PlainFront) return 0;
    size_t moved = start - PlainFront;
    if (PlainLen > start) std::memmove(Plain.get() + PlainFront, Plain.get() + start, PlainLen - start);
    PlainLen -= moved;
    PlainPos = PlainFront;
    LastFill = FillKind::None;
    LenIVScanAt = LenIVScanAt >= start ? LenIVScanAt - moved : PlainFront;
    return moved;
}

// Appends plain bytes at PlainLen: a run decrypted in bulk straight from the
// stream's buffer where the byte source needs no state handling (inside a
// PFB binary segment, a binary PFA section, hexadecimal digits with white
// space between pairs); else bytes of the byte source one at a time, in the
// clear part up to a line end. False at the end of the font.
bool LineReader::FillPlain() {
    InStream* in = Source.FontInput;
    if (Decrypting && Source.EexecMatchPos == EexecPatternLength && in->Pos < in->Len) {
        bool binary = (Source.PfbSegmentType == 2 && Source.PfbBytesLeft > 0) || Source.PfaState == 3;
        if (binary || (Source.PfaState == 2 && in->Len - in->Pos >= 2)) {
            EnsurePlainRoom(PlainLen + FillChunk + 1);
            unsigned char* out = Plain.get() + PlainLen;
            const unsigned char* src = in->Buffer.data() + in->Pos;
            size_t avail = in->Len - in->Pos;
            size_t n;
            size_t used;
            uint16_t key = EexecInputKey;
            if (binary) {
                if (Source.PfbSegmentType == 2 && avail > Source.PfbBytesLeft) avail = Source.PfbBytesLeft;
                n = used = std::min(avail, FillChunk);
                if (Source.PfbSegmentType == 2) Source.PfbBytesLeft -= static_cast<uint32_t>(n);
                DecryptRun(src, out, n, EexecInputKey);
            } else {
                n = DecodeHexRun(src, avail, out, FillChunk, used);
                DecryptRun(out, out, n, EexecInputKey);
            }
            in->Pos += used;
            if (n > 0) {
                LastFill = binary ? FillKind::Binary : FillKind::Hex;
                FillPlainStart = PlainLen;
                FillInPos = in->Pos - used;
                FillCount = n;
                FillKey = key;
                PlainLen += n;
                return true;
            }
        }
    }
    LastFill = FillKind::None;
    EnsurePlainRoom(PlainLen + LineLimit + 1);
    size_t room = PlainSize - PlainSlack - 1 - PlainLen;
    unsigned char* out = Plain.get() + PlainLen;
    size_t n = Decrypting ? 0 : Source.ReadClearRun(out, room);
    if (n > 0) {
        PlainLen += n;
        // The eexec start ends a run: the decryption starts after it.
        StartDecryption(0);
        return true;
    }
    do {
        int c = ReadPlainByte();
        if (c < 0) break;
        out[n++] = static_cast<unsigned char>(c);
        // Bytes read this way cannot be given back: past a line end, or
        // once decrypted, they are read one at a time.
        if (c == 0x0A || c == 0x0D) break;
    } while (!Decrypting && n < room);
    PlainLen += n;
    return n > 0;
}

void LineReader::GiveBackAhead() {
    RestoreHeldByte();
    if (PlainPos < PlainLen && LastFill != FillKind::None && PlainPos >= FillPlainStart) {
        size_t delivered = PlainPos - FillPlainStart;
        InStream* in = Source.FontInput;
        const unsigned char* src = in->Buffer.data() + FillInPos;
        if (LastFill == FillKind::Binary) {
            EexecInputKey = KeyAfterRun(src, delivered, FillKey);
            in->Pos = FillInPos + delivered;
            if (Source.PfbSegmentType == 2) Source.PfbBytesLeft += static_cast<uint32_t>(FillCount - delivered);
        } else {
            std::vector<unsigned char> cipher(delivered + 1);
            size_t used = 0;
            DecodeHexRun(src, in->Len - FillInPos, cipher.data(), delivered, used);
            EexecInputKey = KeyAfterRun(cipher.data(), delivered, FillKey);
            in->Pos = FillInPos + used;
        }
    }
    PlainPos = PlainLen = PlainFront;
    LastFill = FillKind::None;
    LenIVScanAt = PlainFront;
}

// The line of an entry whose head EntryBodyStart has read, when something
// else than a short token and the line end follows its first body (s just
// after it, count the body's bytes and its separator).
int LineReader::ReadEntryLineOnward(size_t start, size_t s, size_t count) {
    s = ScanLine(start, s, s, true, start + static_cast<size_t>(LineLimit) + count);
    return DeliverLine(start, s);
}

// Any line whose head is not of the common entry forms.
int LineReader::ReadOtherLine(size_t start) {
    size_t s = ScanLine(start, start, start, false, start + static_cast<size_t>(LineLimit));
    return DeliverLine(start, s);
}

// The scan of the line that starts at start, from s on: returns where the
// line ends. from is where the digits of a body length may start, afterBody
// whether from is the end of a body, and budgetEnd where the line's bytes
// outside bodies reach LineLimit (it moves on with each body). The line's
// bytes stay together in Plain, start moved with them as more are read.
size_t LineReader::ScanLine(size_t& start, size_t s, size_t from, bool afterBody, size_t budgetEnd) {
    for (;;) {
        // Over the plain bytes at hand, with no call: the line end, or the
        // point where more bytes are needed (count > 0 for a body).
        unsigned char* p = Plain.get();
        size_t len = PlainLen;
        size_t count = 0;
        bool ended = false;
        for (;;) {
            size_t limit = std::min(len, budgetEnd);
            if (s >= limit) break;
            size_t at = FindStop(p, start, s, limit);
            if (at == limit) {
                s = limit;
                break;
            }
            s = at + 1;
            unsigned char c = p[at];
            if (c != ' ') {
                if (c == 0x0D) p[at] = 0x0A;
                ended = true;
                break;
            }
            size_t e = at - 3;   // the marker's first blank
            int16_t number;
            if (e > from && IsDigit(p[e - 1])) {
                // The digits right before the marker, as most entries have
                // them: the loader takes them from here.
                size_t digits = e;
                number = FoldDigitsBack(p, from, digits);
                if (number < 0) continue;
                if (!afterBody) {
                    FirstBody.Digits = static_cast<int>(digits - start);
                    FirstBody.Marker = static_cast<int>(e + 1 - start);
                    FirstBody.Length = number;
                }
            } else {
                number = LastNumber(p, from, e, afterBody);
                if (number < 0) continue;
            }
            count = static_cast<size_t>(number) + 1;
            if (len - s < count) break;
            s += count;
            budgetEnd += count;
            from = s;
            afterBody = true;
            count = 0;
        }
        if (ended) break;
        if (count > 0) {
            while (PlainLen - s < count) {
                size_t moved = Compact(start);
                start -= moved;
                s -= moved;
                budgetEnd -= moved;
                if (!FillPlain()) {
                    // A missing byte of the body.
                    EnsurePlainRoom(PlainLen + 2);
                    Plain[PlainLen++] = 0xFF;
                }
            }
            s += count;
            budgetEnd += count;
            from = s;
            afterBody = true;
            continue;
        }
        if (s >= budgetEnd) break;
        // s is at PlainLen.
        size_t moved = Compact(start);
        start -= moved;
        s -= moved;
        from -= moved;
        budgetEnd -= moved;
        if (!FillPlain()) break;
    }
    return s;
}

void LineReader::SetLine(const std::string& line) {
    EnsureLineRoom(line.size() + 1 + 16);
    std::memcpy(LineBuffer, line.data(), line.size());
    LineBuffer[line.size()] = 0;
    LineLength = static_cast<int>(line.size());
    LineInPlace = false;
    LineStart = NotInPlace;
    LenIVQuiet = false;
    FirstBody.Digits = -1;
    FirstBody.Form = EntryForm::Other;
}

// The next line read ahead, or else the next physical line, into LineBuffer.
int LineReader::NextLine() {
    if (PendingLines.empty()) return ReadPhysicalLine();
    SetLine(PendingLines.front());
    PendingLines.pop_front();
    return LineLength;
}

// After a line that may start with "mark", in the encrypted part.
int LineReader::AfterMarkLine(int n) {
    if (!IsMarkLine(LineBuffer, n)) return n;
    // "mark" alone on its line: the end of the encrypted part when
    // "currentfile closefile" follows after nothing but white space (AFDKO's
    // tx writes them on two lines). The lines read ahead are delivered as one
    // logical line when they complete it, one by one after the "mark" line
    // otherwise.
    std::string mark(reinterpret_cast<const char*>(LineBuffer), static_cast<size_t>(n));
    std::string joined = mark;
    std::vector<std::string> ahead;
    for (;;) {
        int m = NextLine();
        if (m == 0) break;
        ahead.emplace_back(reinterpret_cast<const char*>(LineBuffer), static_cast<size_t>(m));
        joined += ahead.back();
        if (!IsWhiteLine(ahead.back()) || joined.size() > static_cast<size_t>(LineLimit)) break;
    }
    if (!ahead.empty() && joined.size() <= static_cast<size_t>(LineLimit) &&
        IsEexecEndLine(reinterpret_cast<const unsigned char*>(joined.data()), static_cast<int>(joined.size()))) {
        SetLine(joined);
        return LineLength;
    }
    // A "mark" among the lines read ahead is looked at again when its turn
    // comes.
    PendingLines.insert(PendingLines.begin(), ahead.begin(), ahead.end());
    SetLine(mark);
    return LineLength;
}

namespace {

// The first '/' at or after p that comes before the line's first zero byte
// (the line ends at end with one, and sixteen bytes after it may be read),
// or null.
const unsigned char* FindSlash(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i zero = _mm_setzero_si128();
    for (; p <= end; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, slash), _mm_cmpeq_epi8(x, zero)));
        if (hits != 0) {
            p += __builtin_ctz(static_cast<unsigned>(hits));
            return *p == '/' ? p : nullptr;
        }
    }
    return nullptr;
#else
    for (; p < end; ++p) {
        if (*p == '/') return p;
        if (*p == 0) return nullptr;
    }
    return nullptr;
#endif
}

// True at "/lenIV "; stops at the first difference, so never reads past the
// line's zero.
bool IsLenIVKey(const unsigned char* p) {
    static constexpr char Key[] = "/lenIV ";
    for (int i = 0; i < 7; ++i)
        if (p[i] != static_cast<unsigned char>(Key[i])) return false;
    return true;
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define GLYPHCUT_HAVE_AVX2_FORM 1
// FindKeyCandidate thirty-two positions a register, where the processor has
// AVX2: i moves on past the runs of positions with no candidate, up to
// where fewer than sixty-four are left or a run holds one.
__attribute__((target("avx2"))) size_t SkipKeylessRuns(const unsigned char* p, size_t i, size_t last) {
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i v = _mm256_set1_epi8('V');
    auto at = [&](size_t k) __attribute__((target("avx2"))) {
        __m256i head = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)), slash);
        return _mm256_and_si256(head,
                                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 5)), v));
    };
    for (; i + 64 <= last; i += 64)
        if (!_mm256_testz_si256(_mm256_or_si256(at(i), at(i + 32)), _mm256_set1_epi8(-1))) break;
    _mm256_zeroupper();
    return i;
}
#endif

// The first position k from i on, below last, with a slash at k and a 'V'
// at k + 5, as "/lenIV " has them; last when there is none. Up to twenty
// bytes after last may be read.
size_t FindKeyCandidate(const unsigned char* p, size_t i, size_t last) {
#if defined(GLYPHCUT_HAVE_AVX2_FORM)
    if (last >= i + 128 && __builtin_cpu_supports("avx2")) i = SkipKeylessRuns(p, i, last);
#endif
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i v = _mm_set1_epi8('V');
    auto at = [&](size_t k) {
        __m128i head = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), slash);
        return _mm_and_si128(head, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 5)), v));
    };
    // Such a pair is rare in any text and in binary bodies alike: sixty-four
    // positions at a time, then sixteen.
    for (; i + 64 <= last; i += 64) {
        __m128i any = _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i < last; i += 16) {
        int hits = _mm_movemask_epi8(at(i));
        if (hits != 0) return std::min(last, i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits))));
    }
    return last;
#else
    for (; i < last; ++i)
        if (p[i] == '/' && p[i + 5] == 'V') return i;
    return last;
#endif
}

}   // namespace

// The first position from i on where "/lenIV " may start in the plain bytes:
// its slash and its 'V' are looked for. The first position whose 'V' byte
// is not yet known when there is none.
size_t LineReader::NextLenIVCandidate(size_t i) const {
    size_t unknown = PlainLen - 5;
    if (i >= unknown) return i;
    return FindKeyCandidate(Plain.get(), i, unknown);
}

// The first "/lenIV " of the line up to its first zero byte, as strstr
// would find it.
void LineReader::SearchLenIV() {
    if (!LineInPlace) {
        const unsigned char* end = LineBuffer + LineLength;
        const unsigned char* at = FindSlash(LineBuffer, end);
        while (at != nullptr && !IsLenIVKey(at)) at = FindSlash(at + 1, end);
        if (at != nullptr) TakeLenIV(at);
        return;
    }
    // The search goes on from where it stopped for the lines before, over
    // the bytes it has not yet looked at: nearly no line holds the key's
    // slash and 'V'. The key lies inside the line, so the zero after the line
    // does not hide one.
    const unsigned char* p = Plain.get();
    size_t start = LineStart;
    size_t end = start + static_cast<size_t>(LineLength);
    if (LenIVScanAt < start) LenIVScanAt = start;
    while (LenIVScanAt + 7 <= end) {
        const unsigned char* at = p + LenIVScanAt;
        if (IsLenIVKey(at)) {
            // A zero byte before the key ends the line for the search.
            if (std::memchr(LineBuffer, 0, LenIVScanAt - start) == nullptr) TakeLenIV(at);
            return;
        }
        LenIVScanAt = NextLenIVCandidate(LenIVScanAt + 1);
    }
}

// The value after the key at key, when a number follows it.
void LineReader::TakeLenIV(const unsigned char* key) {
    const char* p = reinterpret_cast<const char*>(key) + 7;
    // A negative lenIV: the charstrings are not encrypted.
    bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return;
    uint32_t value = 0;
    if (negative) {
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
            if (value > 32767) value = 32767;
        }
        LenIV = static_cast<int16_t>(-static_cast<int>(value));
        return;
    }
    while (*p >= '0' && *p <= '9') value = (value * 10 + static_cast<uint32_t>(*p++ - '0')) & 0xFFFFu;
    LenIV = static_cast<int16_t>(static_cast<uint16_t>(value));
}

bool MatchesEexecEnd(const unsigned char* line, int length) {
    int i = SkipBlanks(line, length, 0);
    if (!WordAt(line, length, i, "mark")) return false;
    int j = SkipWhite(line, length, i + 4);
    if (j == i + 4 || !WordAt(line, length, j, "currentfile")) return false;
    i = SkipBlanks(line, length, j + 11);
    if (i == j + 11 || !WordAt(line, length, i, "closefile")) return false;
    return length == i + 10 && line[i + 9] == '\n';
}

void LineReader::KeepTextAfterCleartomark() {
    static constexpr char Word[] = "cleartomark";
    constexpr int WordLength = sizeof(Word) - 1;
    GiveBackAhead();
    TrailerTail.clear();
    int matched = 0;
    int c;
    while (matched < WordLength) {
        // Away from a match only the word's first letter matters.
        if (matched == 0) Source.SkipTrailerBytesBefore(static_cast<unsigned char>(Word[0]));
        c = Source.ReadTrailerByte();
        if (c < 0) return;
        // No proper prefix of the word recurs inside it, so a mismatch only
        // needs to look at the first letter again.
        if (c == Word[matched]) {
            ++matched;
        } else {
            matched = c == Word[0] ? 1 : 0;
        }
    }
    c = Source.ReadTrailerByte();
    if (c == 0x0D) {
        c = Source.ReadTrailerByte();
        if (c == 0x0A) c = Source.ReadTrailerByte();
    } else if (c == 0x0A) {
        c = Source.ReadTrailerByte();
    }
    bool meaningful = false;
    while (c >= 0) {
        if (TrailerTail.size() == TrailerTailLimit) {
            TrailerTail.clear();
            TrailerTail.shrink_to_fit();
            Diag.Message("? Glyphcut: Text after cleartomark in '%s' is over 65536 bytes; dropped\n",
                         FontInputName.c_str());
            return;
        }
        // Grown by hand so that the string never holds more than the limit.
        if (TrailerTail.size() == TrailerTail.capacity())
            TrailerTail.reserve(std::min(TrailerTailLimit, std::max<size_t>(256, 2 * TrailerTail.size())));
        TrailerTail.push_back(static_cast<char>(c));
        if (c != 0 && c != ' ' && (c < 0x09 || c > 0x0D)) meaningful = true;
        c = Source.ReadTrailerByte();
    }
    if (!meaningful) TrailerTail.clear();
}

void LineReader::ReportUnexpectedEnd() {
    Diag.Message("? Glyphcut: Unexpected end of font '%s'\n", FontInputName.c_str());
    // The font written from it is incomplete: the run must not report success.
    RunStatus = 1;
}
