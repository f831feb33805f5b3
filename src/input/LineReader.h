// Decryption of the eexec section and the logical cleartext lines.
#pragma once

#include <cstdint>
#include <deque>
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
    void EnsureLineRoom(size_t needed);
    void ReadBody(unsigned char* out, size_t n);
    template <bool Hex>
    size_t FastScan(unsigned char* buf, size_t stored, size_t room, int16_t& lastNumber, bool& afterDigit);
    int ReadPhysicalLine();
    void SetLine(const std::string& line);
    int NextLine();

    // Room for one read of plain bytes and its terminator; the buffer grows
    // when a line carries binary bodies, which do not count toward the plain
    // limit.
    std::vector<unsigned char> LineStorage;
    // Lines read ahead after a "mark" line that turned out not to end the
    // encrypted part; ReadLine delivers them, in order, before reading on.
    std::deque<std::string> PendingLines;
};
