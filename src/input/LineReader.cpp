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

namespace {

// Plain bytes decrypted at most in one fill.
constexpr size_t FillChunk = 8192;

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

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length before a body marker: the value of the last run of digits in
// p[from, end), folded in 16 bits as it is read; with no digits there, 0 at
// the start of a line, -1 after a body (a marker then starts no body).
int16_t LastNumber(const unsigned char* p, size_t from, size_t end, bool afterBody) {
    if (end <= from) return afterBody ? -1 : 0;
    size_t j = end;
    while (j > from && !IsDigit(p[j - 1])) --j;
    if (j == from) return afterBody ? -1 : 0;
    size_t i = j - 1;
    while (i > from && IsDigit(p[i - 1])) --i;
    int16_t number = 0;
    for (size_t k = i; k < j; ++k) number = static_cast<int16_t>(number * 10 + (p[k] - '0'));
    return number;
}

// True when p[0..4) is " RD " or " -| " (p[3] is known to be a blank).
inline bool IsBodyMarker(const unsigned char* p) {
    return p[0] == ' ' && ((p[1] == 'R' && p[2] == 'D') || (p[1] == '-' && p[2] == '|'));
}

// The index of the first byte in p[i, limit) that stops the scan of a line
// whose piece starts at start: a line end, or the blank of " RD " or " -| "
// (all four bytes in the piece); limit when there is none.
size_t FindStop(const unsigned char* p, size_t start, size_t i, size_t limit) {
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
    for (; i + 16 <= limit; i += 16) {
        auto at = [&](size_t back) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - back)); };
        __m128i x = at(0);
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr));
        __m128i blanks = _mm_and_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(at(3), blank));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (_mm_movemask_epi8(blanks) != 0) {
            __m128i x1 = at(1);
            __m128i x2 = at(2);
            __m128i marker = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x2, r), _mm_cmpeq_epi8(x1, d)),
                                          _mm_and_si128(_mm_cmpeq_epi8(x2, minus), _mm_cmpeq_epi8(x1, bar)));
            unsigned markers = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(blanks, marker)));
            if (i < start + 3) markers &= ~0u << (start + 3 - i);
            hits |= markers;
        }
        if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(hits));
    }
#endif
    for (; i < limit; ++i) {
        unsigned char c = p[i];
        if (c == 0x0A || c == 0x0D || (c == ' ' && i >= start + 3 && IsBodyMarker(p + i - 3))) return i;
    }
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

// The first byte of a line that begins with "mark" after blanks or tabs.
inline bool CanStartMark(unsigned char c) { return c == 'm' || IsBlankOrTab(c); }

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

// Room for needed bytes and the slack after them. The bytes are not
// cleared: nothing reads a byte that was not stored, but the scans that look
// at sixteen bytes at once, and they only keep what they find among stored
// ones.
void LineReader::EnsurePlainRoom(size_t needed) {
    needed += PlainSlack;
    if (PlainSize >= needed) return;
    size_t size = std::max(needed, 2 * PlainSize);
    std::unique_ptr<unsigned char[]> grown(new unsigned char[size]);
    if (Plain != nullptr) std::memcpy(grown.get(), Plain.get(), PlainLen);
    Plain = std::move(grown);
    PlainSize = size;
}

// Moves the bytes from start on to the front of Plain; returns how far they
// moved.
size_t LineReader::Compact(size_t start) {
    if (start == PlainFront) return 0;
    size_t moved = start - PlainFront;
    std::memmove(Plain.get() + PlainFront, Plain.get() + start, PlainLen - start);
    PlainLen -= moved;
    PlainPos = PlainFront;
    LastFill = FillKind::None;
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
}

// Delivers the next physical line in place (LineBuffer into Plain): up to
// its line end, or LineLimit plain bytes, binary bodies taken whole. A body
// follows a blank that completes " RD " or " -| " after a number; its
// length is that number, and one separator byte after it belongs to it. A
// body cut short by the end of the font is filled up with 0xFF.
int LineReader::ReadPhysicalLine() {
    RestoreHeldByte();
    size_t start = PlainPos;
    size_t s = start;         // the next byte to look at
    size_t from = start;      // where the digits of a body length may start
    bool afterBody = false;   // from is the end of a body
    int plain = 0;            // bytes of the line outside bodies
    while (plain < LineLimit) {
        if (s == PlainLen) {
            size_t moved = Compact(start);
            start -= moved;
            s -= moved;
            from -= moved;
            if (!FillPlain()) break;
        }
        unsigned char* p = Plain.get();
        size_t limit = std::min(PlainLen, s + static_cast<size_t>(LineLimit - plain));
        size_t at = FindStop(p, start, s, limit);
        bool stop = at < limit;
        size_t i = stop ? at + 1 : limit;
        unsigned char c = stop ? p[at] : 0;
        plain += static_cast<int>(i - s);
        s = i;
        if (!stop) continue;
        if (c != ' ') {
            if (c == 0x0D) p[s - 1] = 0x0A;
            break;
        }
        int16_t number = LastNumber(p, from, s - 4, afterBody);
        if (number < 0) continue;
        size_t count = static_cast<size_t>(number) + 1;
        while (PlainLen - s < count) {
            size_t moved = Compact(start);
            start -= moved;
            s -= moved;
            if (!FillPlain()) {
                // A missing byte of the body.
                EnsurePlainRoom(PlainLen + 2);
                Plain[PlainLen++] = 0xFF;
            }
        }
        s += count;
        from = s;
        afterBody = true;
    }
    EnsurePlainRoom(s + 1);
    if (s < PlainLen) {
        HeldByte = Plain[s];
        HeldAt = s;
    }
    Plain[s] = 0;
    PlainPos = s;
    LineBuffer = Plain.get() + start;
    LineLength = static_cast<int>(s - start);
    return LineLength;
}

void LineReader::SetLine(const std::string& line) {
    EnsureLineRoom(line.size() + 1 + 16);
    std::memcpy(LineBuffer, line.data(), line.size());
    LineBuffer[line.size()] = 0;
    LineLength = static_cast<int>(line.size());
}

// The next line read ahead, or else the next physical line, into LineBuffer.
int LineReader::NextLine() {
    if (PendingLines.empty()) return ReadPhysicalLine();
    SetLine(PendingLines.front());
    PendingLines.pop_front();
    return LineLength;
}

int LineReader::ReadLine() {
    int n = NextLine();
    if (!Decrypting || !IsMarkLine(LineBuffer, n)) return n;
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

}   // namespace

// The first "/lenIV " of the line up to its first zero byte, as strstr
// would find it.
void LineReader::DetectLenIV() {
    const unsigned char* end = LineBuffer + LineLength;
    const unsigned char* at = FindSlash(LineBuffer, end);
    while (at != nullptr && !IsLenIVKey(at)) at = FindSlash(at + 1, end);
    if (at == nullptr) return;
    const char* p = reinterpret_cast<const char*>(at) + 7;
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

bool IsEexecEndLine(const unsigned char* line, int length) {
    if (length <= 0 || !CanStartMark(line[0])) return false;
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
