// Decryption of the eexec section and the logical cleartext lines.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "input/ByteSource.h"
#include "io/Cipher.h"

class Diagnostics;

constexpr int LineLimit = 4096;   // plain bytes of one line read

// The most text kept from after the input's own "cleartomark".
constexpr size_t TrailerTailLimit = 65536;

// The first byte of a line that begins with "mark" after blanks or tabs.
struct MarkStartTable {
    bool Start[256];
    constexpr MarkStartTable() : Start() { Start['m'] = Start[' '] = Start['\t'] = true; }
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
    int ReadPhysicalLine();
    size_t EntryBodyStart(size_t start);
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
