// Decryption of the eexec section and the logical cleartext lines.
#pragma once

#include <cstdint>
#include <string>

#include "input/ByteSource.h"
#include "io/Cipher.h"

constexpr int LineLimit = 4096;   // plain bytes of one line read

extern unsigned char* LineBuffer;   // the line last read, then a zero byte
extern int LineLength;
extern bool Decrypting;
extern uint16_t EexecInputKey;
extern int16_t LenIV;

void ResetFontInput();
int StartDecryption(int c);
int ReadLine();
void DetectLenIV();

inline int EexecDecryptByte(int c, uint16_t& key) { return DecryptStep(c, key); }

// The next cleartext byte, 0-255, or -1 at the end of the font.
inline int ReadPlainByte() {
    int c = ReadFontByte();
    if (c < 0) return -1;
    if (Decrypting) return EexecDecryptByte(c, EexecInputKey);
    return StartDecryption(c);
}

// True for the line that ends the encrypted part: "mark", white space (line
// ends included: ReadLine delivers "mark" and a "currentfile closefile" on a
// later line as one logical line), "currentfile", blanks or tabs,
// "closefile" and its line end; blanks or tabs before it allowed.
bool IsEexecEndLine(const unsigned char* line, int length);

// Text kept from after the input's own "cleartomark"; the writer puts it
// after the trailer.
extern std::string TrailerTail;

// The most text kept from after the input's own "cleartomark".
constexpr size_t TrailerTailLimit = 65536;

// Reads what follows the input's own "cleartomark" and keeps it when it holds
// more than white space; the encoder writes it after the trailer. Beyond
// TrailerTailLimit bytes it is dropped with a warning and reading stops.
void KeepTextAfterCleartomark();
// Prints the unexpected-end message for the current font and marks the run
// as failed.
void ReportUnexpectedEnd();
