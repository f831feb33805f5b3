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

// True for the line that ends the encrypted part: "mark", white space (line
// ends included: ReadLine delivers "mark" and a "currentfile closefile" on a
// later line as one logical line), "currentfile", blanks or tabs,
// "closefile" and its line end; blanks or tabs before it allowed.
bool IsEexecEndLine(const unsigned char* line, int length);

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
    int ReadLine();
    void DetectLenIV();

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
    void RestoreHeldByte() {
        if (HeldAt != NoHeld) {
            Plain[HeldAt] = HeldByte;
            HeldAt = NoHeld;
        }
    }
    void SetLine(const std::string& line);
    int NextLine();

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
