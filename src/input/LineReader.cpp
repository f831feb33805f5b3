#include "input/LineReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "io/Diagnostics.h"

LineReader::LineReader(InStream* in, Diagnostics& diag, const std::string& fontInputName, int& runStatus)
    : Source(in, diag), Diag(diag), FontInputName(fontInputName), RunStatus(runStatus), LineStorage(LineLimit + 1, 0) {
    LineBuffer = LineStorage.data();
}

void LineReader::EnsureLineRoom(size_t needed) {
    if (LineStorage.size() < needed) {
        LineStorage.resize(needed);
        LineBuffer = LineStorage.data();
    }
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

// Line ends stop the fast scan of a line; a blank stops it only where it
// completes " RD " or " -| ".
struct StopTable {
    bool Stop[256];
    constexpr StopTable() : Stop() {
        Stop[' '] = true;
        Stop[0x0A] = true;
        Stop[0x0D] = true;
    }
};
inline constexpr StopTable Stops{};

inline bool IsWhite(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The digit state after the bytes p[0..n), given the state before them: the
// value of the last run of digits, 16-bit, and whether the last byte was one.
void FoldDigits(const unsigned char* p, size_t n, int16_t& lastNumber, bool& afterDigit) {
    size_t j = n;
    while (j > 0 && !IsDigit(p[j - 1])) --j;
    if (j == 0) {
        if (n > 0) afterDigit = false;
        return;
    }
    size_t i = j - 1;
    while (i > 0 && IsDigit(p[i - 1])) --i;
    int16_t number = (i == 0 && afterDigit) ? lastNumber : 0;
    for (size_t k = i; k < j; ++k) number = static_cast<int16_t>(number * 10 + (p[k] - '0'));
    lastNumber = number;
    afterDigit = j == n;
}

// Decrypts plain bytes straight from the input buffer into the line while
// they are ordinary text: inside a PFB binary segment, a binary PFA section,
// or (Hex) pairs of hexadecimal digits with white space between pairs.
// Stops after storing a line end or the blank of a marker, at the end of
// the run, or at anything the byte source must handle itself. Returns the
// number of bytes stored at buf + stored.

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
    if (length < 5 || length > 64 || line[length - 1] != '\n') return false;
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

// Copies a binary body of n cleartext bytes; a missing byte at the end of
// the font is stored as 0xFF. Runs of cipher bytes that need no state
// handling (inside a PFB binary segment, or a raw binary PFA section) are
// decrypted straight from the input buffer.
void LineReader::ReadBody(unsigned char* out, size_t n) {
    size_t k = 0;
    while (k < n) {
        InStream* in = Source.FontInput;
        size_t run = 0;
        if (Decrypting && Source.EexecMatchPos == 18 && in->Pos < in->Len) {
            if (Source.PfbSegmentType == 2 || Source.PfaState == 3) run = in->Len - in->Pos;
            if (Source.PfbSegmentType == 2 && run > Source.PfbBytesLeft) run = Source.PfbBytesLeft;
            if (run > n - k) run = n - k;
            if (Source.PfbSegmentType == 2) Source.PfbBytesLeft -= static_cast<uint32_t>(run);
        }
        if (run > 0) {
            const unsigned char* src = in->Buffer.data() + in->Pos;
            // 32-bit key: only its low 16 bits matter, so no truncation per byte.
            uint32_t key = EexecInputKey;
            unsigned char* dst = out + k;
            size_t i = 0;
            for (; i + 4 <= run; i += 4) {
                uint32_t c0 = src[i], c1 = src[i + 1], c2 = src[i + 2], c3 = src[i + 3];
                dst[i] = static_cast<unsigned char>(c0 ^ (key >> 8));
                key = CipherKeyAfter(c0, key);
                dst[i + 1] = static_cast<unsigned char>(c1 ^ (key >> 8));
                key = CipherKeyAfter(c1, key);
                dst[i + 2] = static_cast<unsigned char>(c2 ^ (key >> 8));
                key = CipherKeyAfter(c2, key);
                dst[i + 3] = static_cast<unsigned char>(c3 ^ (key >> 8));
                key = CipherKeyAfter(c3, key);
            }
            for (; i < run; ++i) {
                uint32_t c = src[i];
                dst[i] = static_cast<unsigned char>(c ^ (key >> 8));
                key = CipherKeyAfter(c, key);
            }
            EexecInputKey = static_cast<uint16_t>(key);
            in->Pos += run;
            k += run;
            continue;
        }
        if (Decrypting && Source.PfaState == 2 && Source.EexecMatchPos == 18 && in->Len - in->Pos >= 2) {
            // Pairs of hexadecimal digits; anything else (a line end) takes
            // the byte source's own way.
            const unsigned char* src = in->Buffer.data();
            size_t pos = in->Pos;
            uint16_t key = EexecInputKey;
            size_t before = k;
            while (k < n && in->Len - pos >= 2) {
                unsigned hi = HexValues.Values[src[pos]];
                unsigned lo = HexValues.Values[src[pos + 1]];
                if ((hi | lo) >= 16) break;
                out[k++] = static_cast<unsigned char>(DecryptStep(static_cast<int>(hi * 16 + lo), key));
                pos += 2;
            }
            EexecInputKey = key;
            in->Pos = pos;
            if (k > before) continue;
        }
        int b = ReadPlainByte();
        out[k++] = static_cast<unsigned char>(b < 0 ? 0xFF : b);
    }
}

template <bool Hex>
size_t LineReader::FastScan(unsigned char* buf, size_t stored, size_t room, int16_t& lastNumber, bool& afterDigit) {
    InStream* in = Source.FontInput;
    const unsigned char* src = in->Buffer.data() + in->Pos;
    size_t avail = in->Len - in->Pos;
    if (!Hex && Source.PfbSegmentType == 2 && avail > Source.PfbBytesLeft) avail = Source.PfbBytesLeft;
    unsigned char* dst = buf + stored;
    uint32_t key = EexecInputKey;
    size_t k = 0;
    size_t n = 0;
    while (n < room) {
        uint32_t cipher;
        if (Hex) {
            if (avail - k < 2) break;
            unsigned hi = HexValues.Values[src[k]];
            if (hi >= 16) {
                if (IsWhite(src[k])) {
                    ++k;
                    continue;
                }
                break;
            }
            unsigned lo = HexValues.Values[src[k + 1]];
            if (lo >= 16) break;
            cipher = hi * 16 + lo;
            k += 2;
        } else {
            if (k >= avail) break;
            cipher = src[k++];
        }
        uint32_t v = (cipher ^ (key >> 8)) & 0xFF;
        key = CipherKeyAfter(cipher, key);
        dst[n++] = static_cast<unsigned char>(v);
        if (Stops.Stop[v]) {
            if (v != ' ') break;
            size_t at = stored + n;
            if (at >= 4 && buf[at - 4] == ' ' &&
                ((buf[at - 3] == 'R' && buf[at - 2] == 'D') || (buf[at - 3] == '-' && buf[at - 2] == '|')))
                break;
        }
    }
    in->Pos += k;
    if (!Hex && Source.PfbSegmentType == 2) Source.PfbBytesLeft -= static_cast<uint32_t>(k);
    EexecInputKey = static_cast<uint16_t>(key);
    FoldDigits(dst, n, lastNumber, afterDigit);
    return n;
}

// Reads the next physical line into LineBuffer: up to its line end, or
// LineLimit plain bytes, binary bodies copied whole.
int LineReader::ReadPhysicalLine() {
    size_t stored = 0;
    int plain = 0;
    int16_t lastNumber = 0;
    bool afterDigit = false;
    unsigned char* buf = LineBuffer;
    while (plain < LineLimit) {
        int c;
        InStream* in = Source.FontInput;
        size_t fast = 0;
        if (Decrypting && Source.EexecMatchPos == 18 && in->Pos < in->Len) {
            size_t room = static_cast<size_t>(LineLimit - plain);
            if ((Source.PfbSegmentType == 2 && Source.PfbBytesLeft > 0) || Source.PfaState == 3) {
                fast = FastScan<false>(buf, stored, room, lastNumber, afterDigit);
            } else if (Source.PfaState == 2) {
                fast = FastScan<true>(buf, stored, room, lastNumber, afterDigit);
            }
        }
        if (fast > 0) {
            stored += fast;
            plain += static_cast<int>(fast);
            c = buf[stored - 1];
            if (!Stops.Stop[c]) continue;
        } else {
            c = ReadPlainByte();
            if (c < 0) break;
            if (c >= '0' && c <= '9') {
                lastNumber = static_cast<int16_t>((afterDigit ? lastNumber * 10 : 0) + (c - '0'));
                afterDigit = true;
            } else {
                afterDigit = false;
            }
            buf[stored++] = static_cast<unsigned char>(c);
            ++plain;
        }
        if (c == ' ' && stored >= 4 && lastNumber >= 0 && buf[stored - 4] == ' ' &&
            ((buf[stored - 3] == 'R' && buf[stored - 2] == 'D') ||
             (buf[stored - 3] == '-' && buf[stored - 2] == '|'))) {
            // A binary body of lastNumber bytes and the separator after it.
            size_t count = static_cast<size_t>(lastNumber) + 1;
            EnsureLineRoom(stored + count + LineLimit + 1);
            buf = LineBuffer;
            ReadBody(buf + stored, count);
            stored += count;
            lastNumber = -1;
            continue;
        }
        if (c == 0x0D) {
            buf[stored - 1] = 0x0A;
            break;
        }
        if (c == 0x0A) break;
    }
    buf[stored] = 0;
    LineLength = static_cast<int>(stored);
    return LineLength;
}

void LineReader::SetLine(const std::string& line) {
    EnsureLineRoom(line.size() + 1);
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

void LineReader::DetectLenIV() {
    const char* line = reinterpret_cast<const char*>(LineBuffer);
    const char* p = std::strstr(line, "/lenIV ");
    if (p == nullptr) return;
    p += 7;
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
