// Decryption of whole runs of cipher bytes, the hexadecimal decoding of a
// PFA eexec section in runs, and hexadecimal encoding in runs.
//
// The key after a byte depends only on the cipher byte and the key before
// it, and it is affine in that key: key' = 52845 * key + (52845 * c + 22719)
// (mod 2^16). A block of keys therefore follows from the key before the
// block by a prefix scan over the block's cipher bytes, with no serial chain
// through the block. Encryption feeds each cipher byte back and stays serial.
#pragma once

#include <cstddef>
#include <cstdint>

// Values of the hexadecimal digits; 32 for the white space that may stand
// between pairs (blank, tab, LF, VT, FF, CR); 16 for every other byte.
struct HexValueTable {
    unsigned char Values[256];
    constexpr HexValueTable() : Values() {
        for (int i = 0; i < 256; ++i) Values[i] = 16;
        for (int i = 0; i < 10; ++i) Values['0' + i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 6; ++i) {
            Values['A' + i] = static_cast<unsigned char>(10 + i);
            Values['a' + i] = static_cast<unsigned char>(10 + i);
        }
        Values[0x20] = 32;   // blank
        for (int c = 0x09; c <= 0x0D; ++c) Values[c] = 32;
    }
};
inline constexpr HexValueTable HexValues{};

// Decrypts n bytes from in into out (the two may be the same buffer, not
// otherwise overlapping); key moves on past them. Uses the AVX2 form where
// the processor has it, else the SSE2 form where the target has that.
void DecryptRun(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key);

// The portable form of DecryptRun, one byte after the other.
void DecryptRunScalar(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key);

// The SSE2 form; false (and nothing done) where the target has no SSE2.
bool DecryptRunSse2(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key);

// The AVX2 form, thirty-two bytes a step; false (and nothing done) where the
// processor has no AVX2. DecryptRun takes it where it can.
bool DecryptRunAvx2(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key);

// The key after n cipher bytes, nothing decrypted.
uint16_t KeyAfterRun(const unsigned char* in, size_t n, uint16_t key);

// Decodes pairs of hexadecimal digits from src[0, n) into out, at most room
// bytes; white space (blank, tab, LF, VT, FF, CR) between pairs is skipped.
// Stops before anything else (a pair with a non-digit, a lone digit at the
// end of the input, any other byte). Returns the bytes stored; used gets the
// input bytes taken (the white space before the stopping point included).
size_t DecodeHexRun(const unsigned char* src, size_t n, unsigned char* out, size_t room, size_t& used);

// The portable form of DecodeHexRun.
size_t DecodeHexRunScalar(const unsigned char* src, size_t n, unsigned char* out, size_t room, size_t& used);

// Writes the 2n upper-case hexadecimal digits of in[0, n) to out (which does
// not overlap in), high digit first.
void EncodeHexRun(const unsigned char* in, size_t n, char* out);

// The portable form of EncodeHexRun.
void EncodeHexRunScalar(const unsigned char* in, size_t n, char* out);
