/*
 * Reads a signed decimal number modulo 65536, masking at each digit so that long input cannot
 * overflow.
 */
#include "io/Numbers.h"

int16_t ReadDecimal16(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = (value * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFFu;
        ++p;
    }
    // 1 becomes 0xFFFF; the mask keeps 0 at 0.
    if (negative) value = (0x10000u - value) & 0xFFFFu;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
