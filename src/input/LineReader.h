// Decryption of the eexec section and the logical cleartext lines.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "io/Cipher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class Diagnostics;

constexpr int LineLimit = 4096;   // plain bytes of one line read

// The most text kept from after the input's own "cleartomark".
constexpr size_t TrailerTailLimit = 65536;

// The first byte of a line that begins with "mark" after blanks or tabs.
struct MarkStartTable {
    bool Start[256];
    constexpr MarkStartTable() : Start() {
        Start[static_cast<unsigned char>('m')] = Start[static_cast<unsigned char>(' ')] =
            Start[static_cast<unsigned char>('\t')] = true;
    }
};
inline constexpr MarkStartTable MarkStarts{};
inline bool CanStartMark(unsigned char c) { return MarkStarts.Start[c]; }

// IsEexecEndLine for a line whose first byte can start "mark".
bool MatchesEexecEnd(const unsigned char* line, int length);

// True for the line that ends the encrypted part: "mark", white space (line
// ends included: ReadLine delivers "mark" and a "currentfile closefile" on a
// later line as one logical line), "currentfile", blanks or tabs,
// "closefile" and its line end; blanks or tabs before it allowed.
inline bool IsEexecEndLine(const unsigned char* line, int length) {
    return length > 0 && CanStartMark(line[0]) && MatchesEexecEnd(line, length);
}

// The pieces of the common entry heads, "dup N L RD " and "/name L RD ".
struct EntryHead {
    // Bytes of plain text an entry's head may take: "dup ", the index, the
    // length and the marker, or a glyph name, the length and the marker.
    static constexpr size_t Window = 64;
    // The longest glyph name, its slash included, an entry head is read with.
    static constexpr size_t NameLimit = 40;

    static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    // True when p[0..4) is " RD " or " -| " (p[3] is known to be a blank).
    static bool IsBodyMarker(const unsigned char* p) {
        return p[0] == ' ' && ((p[1] == 'R' && p[2] == 'D') || (p[1] == '-' && p[2] == '|'));
    }

    // The first byte from p[i] on that is at most a blank, among the next
    // NameLimit (i + NameLimit when there is none).
    static size_t NameEnd(const unsigned char* p, size_t i) {
#if defined(__SSE2__)
        const __m128i blank = _mm_set1_epi8(' ');
        for (size_t k = 0; k < NameLimit; k += 16) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, blank), x)));
            if (low != 0) return i + k + static_cast<size_t>(__builtin_ctz(low));
        }
        return i + NameLimit;
#else
        size_t end = i + NameLimit;
        while (i < end && p[i] > ' ') ++i;
        return i;
#endif
    }

    // The digits at p[i] on, up to six of them: their value folded in 16
    // bits, i moved past them; false when there are none or more.
    static bool TakeShortDigits(const unsigned char* p, size_t& i, int16_t& value) {
        if (!IsDigit(p[i])) return false;
        uint32_t number = 0;
        size_t first = i;
        do {
            number = number * 10 + static_cast<uint32_t>(p[i] - '0');
            ++i;
        } while (IsDigit(p[i]) && i - first < 6);
        if (IsDigit(p[i])) return false;
        value = static_cast<int16_t>(static_cast<uint16_t>(number));
        return true;
    }
};

// The first body of a line, when the digits of its length come right
// before its marker (" RD " or " -| "): the offsets in the line of those
// digits and of the marker token after its blank, and the length they give
// (the low 16 bits of their value). Digits is -1 for any other line.
// Form tells the lines that are the common entry forms from the start,
// "dup N L RD " and "/name L RD " (or "-| ") with one blank between the
// tokens, N of at most six digits and the name of bytes above the blank:
// for "dup" the index N (its low 16 bits) is Index, for a name the name
// runs up to the blank before Digits.
enum class EntryForm : uint8_t { Other, Dup, Name };
struct FirstBodyMarker {
    int Digits = -1;
    int Marker = 0;
    int16_t Length = 0;
    int16_t Index = 0;
    EntryForm Form = EntryForm::Other;
};

// The lines of one font read from a stream, decrypted from the eexec start
// on.
class LineReader {
  public:
    // in is already in the mode its first byte calls for (ReopenFontFile).
    // Messages go to diag and name the font fontInputName; a font cut short
    // sets runStatus to 1.
    LineReader(InStream* in, Diagnostics& diag, const std::string& fontInputName, int& runStatus);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    int StartDecryption(int c);
    // The next logical line into LineBuffer, LineLength bytes; 0 at the end
    // of the font.
    int ReadLine() {
        int n = PendingLines.empty() ? ReadPhysicalLine() : NextLine();
        if (Decrypting && CanStartMark(LineBuffer[0])) return AfterMarkLine(n);
        return n;
    }
    // Takes the value of the first "/lenIV " of the line last read, up to
    // its first zero byte, into LenIV.
    void DetectLenIV() {
        if (LenIVQuiet) return;
        SearchLenIV();
    }

    // The next cleartext byte, 0-255, or -1 at the end of the font.
    int ReadPlainByte() {
        int c = Source.ReadFontByte();
        if (c < 0) return -1;
        if (Decrypting) return DecryptStep(c, EexecInputKey);
        return StartDecryption(c);
    }

    // Puts the stream and the key back to just after the last line
    // delivered: the plain bytes decrypted ahead of it are dropped, so that
    // the byte source can be read on from there.
    void GiveBackAhead();

    // Reads what follows the input's own "cleartomark" and keeps it in
    // TrailerTail when it holds more than white space. Beyond
    // TrailerTailLimit bytes it is dropped with a warning and reading stops.
    void KeepTextAfterCleartomark();
    // Prints the unexpected-end message for the current font and marks the
    // run as failed.
    void ReportUnexpectedEnd();

    FontSource Source;
    Diagnostics& Diag;
    const std::string& FontInputName;
    int& RunStatus;
    unsigned char* LineBuffer;   // the line last read, then a zero byte
    int LineLength = 0;
    bool Decrypting = false;
    uint16_t EexecInputKey = EexecStartKey;
    int16_t LenIV = 4;
    FirstBodyMarker FirstBody;   // of the line last read
    // Text kept from after the input's own "cleartomark"; the writer puts it
    // after the trailer.
    std::string TrailerTail;

  private:
    // Where the plain bytes of the last bulk fill came from, for
    // GiveBackAhead.
    enum class FillKind : uint8_t { None, Binary, Hex };

    void EnsureLineRoom(size_t needed);
    void EnsurePlainRoom(size_t needed);
    size_t Compact(size_t start);
    bool FillPlain();
    // Delivers the next physical line in place (LineBuffer into Plain): up
    // to its line end, or LineLimit plain bytes, binary bodies taken whole.
    // A body follows a blank that completes " RD " or " -| " after a number;
    // its length is that number, and one separator byte after it belongs to
    // it. A body cut short by the end of the font is filled up with 0xFF.
    // The common entry line is read here, the others out of line.
    int ReadPhysicalLine() {
        RestoreHeldByte();
        FirstBody.Digits = -1;
        FirstBody.Form = EntryForm::Other;
        size_t start = PlainPos;
        size_t body = EntryBodyStart(start);
        if (body == 0) return ReadOtherLine(start);
        // The scan would stop first at the marker of this body.
        size_t count = static_cast<size_t>(FirstBody.Length) + 1;
        size_t s = body + count;
        // Most often a short token without blanks ("NP", "ND") and the line
        // end follow.
        const unsigned char* p = Plain.get();
        if (PlainLen - s >= 3 && p[s] > ' ' && p[s + 1] > ' ' && p[s + 2] == 0x0A) return DeliverLine(start, s + 3);
        return ReadEntryLineOnward(start, s, count);
    }
    int ReadEntryLineOnward(size_t start, size_t s, size_t count);
    int ReadOtherLine(size_t start);
    // Makes Plain[start, s) the line last read.
    int DeliverLine(size_t start, size_t s) {
        if (s + 1 + PlainSlack > PlainSize) EnsurePlainRoom(s + 1);
        if (s < PlainLen) {
            HeldByte = Plain[s];
            HeldAt = s;
        }
        Plain[s] = 0;
        PlainPos = s;
        LineBuffer = Plain.get() + start;
        LineLength = static_cast<int>(s - start);
        LineInPlace = true;
        LineStart = start;
        LenIVQuiet = LenIVScanAt >= start && LenIVScanAt + 7 > s;
        return LineLength;
    }

    // The head of the entry forms nearly every line of the Subrs and the
    // CharStrings takes, "dup N L RD " and "/name L RD " (or "-| ") with one
    // blank between the tokens and L below 32768, read in one pass:
    // FirstBody set as the scan sets it, and the position of the body's
    // first byte returned, when its bytes and the one after it are at hand.
    // 0 for any other line, which the scan reads. Up to the marker such a
    // line holds no line end and no other marker, and its last run of digits
    // is L: the scan would stop at this marker first and take the same
    // length.
    size_t EntryBodyStart(size_t start) {
        if (PlainLen - start < EntryHead::Window) return 0;
        const unsigned char* p = Plain.get();
        size_t i = start;
        int16_t index = 0;
        EntryForm form;
        if (p[i] == 'd') {
            if (p[i + 1] != 'u' || p[i + 2] != 'p' || p[i + 3] != ' ') return 0;
            i += 4;
            if (!EntryHead::TakeShortDigits(p, i, index)) return 0;
            form = EntryForm::Dup;
        } else if (p[i] == '/') {
            // A glyph name: bytes above the blank only.
            i = EntryHead::NameEnd(p, i + 1);
            if (i - start > EntryHead::NameLimit) return 0;
            form = EntryForm::Name;
        } else {
            return 0;
        }
        int16_t number;
        if (p[i] != ' ') return 0;
        size_t digits = ++i;
        if (!EntryHead::TakeShortDigits(p, i, number) || number < 0) return 0;
        if (!EntryHead::IsBodyMarker(p + i) || p[i + 3] != ' ') return 0;
        size_t body = i + 4;
        if (PlainLen - body <= static_cast<size_t>(number)) return 0;
        FirstBody.Digits = static_cast<int>(digits - start);
        FirstBody.Marker = static_cast<int>(i + 1 - start);
        FirstBody.Length = number;
        FirstBody.Index = index;
        FirstBody.Form = form;
        return body;
    }
    size_t ScanLine(size_t& start, size_t s, size_t from, bool afterBody, size_t budgetEnd);
    void RestoreHeldByte() {
        if (HeldAt != NoHeld) {
            Plain[HeldAt] = HeldByte;
            HeldAt = NoHeld;
        }
    }
    void SetLine(const std::string& line);
    int NextLine();
    int AfterMarkLine(int n);
    size_t NextLenIVCandidate(size_t i) const;
    void SearchLenIV();
    void TakeLenIV(const unsigned char* key);

    // The plain bytes decrypted so far and not yet delivered, at
    // [PlainPos, PlainLen) of Plain; a physical line is delivered in place,
    // its zero written over the byte after it (kept in HeldByte).
    // Bytes kept free before the first plain byte and after the last, so that
    // the scans may look at sixteen bytes at once from any byte of a line.
    static constexpr size_t PlainFront = 16;
    static constexpr size_t PlainSlack = 16;
    std::unique_ptr<unsigned char[]> Plain;
    size_t PlainSize = 0;
    size_t PlainPos = PlainFront;
    size_t PlainLen = PlainFront;
    static constexpr size_t NoHeld = ~static_cast<size_t>(0);
    size_t HeldAt = NoHeld;
    unsigned char HeldByte = 0;
    // The line last read lies in Plain, from LineStart on (else in
    // LineStorage, and LineStart is NotInPlace).
    static constexpr size_t NotInPlace = ~static_cast<size_t>(0);
    bool LineInPlace = false;
    size_t LineStart = NotInPlace;
    // For the /lenIV search: no "/lenIV " starts in Plain from the line last
    // read on up to LenIVScanAt, so that the search for a line, bodies
    // included, goes on over bytes not yet looked at, in long runs past the
    // ends of lines.
    size_t LenIVScanAt = PlainFront;
    // The line last read lies before LenIVScanAt, where it need not be
    // searched: most lines do.
    bool LenIVQuiet = false;
    // The last bulk fill: its plain bytes start at FillPlainStart; its
    // cipher bytes, FillCount of them (Binary) or the hexadecimal digits
    // for as many (Hex), at FillInPos of the stream's buffer; the key before
    // them.
    FillKind LastFill = FillKind::None;
    size_t FillPlainStart = 0;
    size_t FillInPos = 0;
    size_t FillCount = 0;
    uint16_t FillKey = 0;

    // Lines that are not delivered in place (joined or read-ahead lines)
    // are copied here.
    std::vector<unsigned char> LineStorage;
    // Lines read ahead after a "mark" line that turned out not to end the
    // encrypted part; ReadLine delivers them, in order, before reading on.
    std::deque<std::string> PendingLines;
};
