// Decimal numbers as the tool reads them from options and font text.
#pragma once

#include <cstdint>

// Leading blanks and tabs, an optional sign, then digits up to the first
// other character; no digits gives 0. Keeps the low 16 bits of the value.
int16_t ReadDecimal16(const char* text);

// A byte of text taken as a signed 8-bit value is white space when it is not
// zero and at most 32: the blank, the control characters, every byte from
// 0x80 up.
inline bool IsBlankByte(unsigned char c) { return c != 0 && static_cast<signed char>(c) <= 32; }
