// The Type 1 cipher: one step of it, for the eexec section (start key 55665)
// and for charstrings (start key 4330), in both directions. The reader, the
// encoder, the charstring walker and the smallest valid subroutine all take
// their step from here.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t EexecStartKey = 55665;
inline constexpr uint16_t CharStringStartKey = 4330;

// The key after the cipher byte c. Only the low 16 bits of a key matter: the
// fast loops keep it in 32 bits and truncate once at their end.
inline constexpr uint32_t CipherKeyAfter(uint32_t c, uint32_t key) { return (c + key) * 52845u + 22719u; }

// The single steps keep the 16-bit key and the byte in int arithmetic, as
// CipherKeyAfter computes it: in the byte loops that form takes the fewest
// instructions.

// The plain byte of cipher byte c (0-255); the key moves on.
inline int DecryptStep(int c, uint16_t& key) {
    int plain = (c ^ (key >> 8)) & 0xFF;
    key = static_cast<uint16_t>(static_cast<unsigned>(c + key) * 52845u + 22719u);
    return plain;
}

// The cipher byte of plain byte p; the key moves on.
inline uint8_t EncryptStep(int p, uint16_t& key) {
    uint8_t c = static_cast<uint8_t>((p ^ (key >> 8)) & 0xFF);
    key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
    return c;
}

// One encryption step of the block loops on a 32-bit key: returns the cipher
// byte of plain byte p and moves the key on (CipherKeyAfter). The key after
// cipher byte c is (key * 52845 + 22719) + c * 52845: the first term does
// not wait for the cipher byte, so that what each step waits for is the
// high byte of the key, an exclusive or and one multiplication. (The empty
// asm keeps the compiler from folding the sum back into (c + key) * 52845,
// whose multiplication waits for the cipher byte too.)
__attribute__((always_inline)) inline uint32_t EncryptStepWide(unsigned char p, uint32_t& key) {
    uint32_t c = p ^ ((key >> 8) & 0xFF);
    uint32_t next = key * 52845u + 22719u;
    __asm__("" : "+r"(next));
    key = next + c * 52845u;
    return c;
}

// Encrypts the byte at in to out (which may be in itself); the key moves on.
__attribute__((always_inline)) inline void EncryptByteAt(const unsigned char* in, unsigned char* out, uint32_t& key) {
    *out = static_cast<unsigned char>(EncryptStepWide(*in, key));
}

// Calls step(-n), step(1 - n), ..., step(-1) for n of 0 to 32 (nothing for
// any other n): a jump into one straight run of 32 steps, with no loop and
// no counter. The last bytes of the encryption loops, offsets from their
// end, go through it.
template <typename Step>
__attribute__((always_inline)) inline void StepsDownFrom(size_t n, Step&& step) {
    // clang-format off
    switch (n) {
    case 32: step(-32); [[fallthrough]];
    case 31: step(-31); [[fallthrough]];
    case 30: step(-30); [[fallthrough]];
    case 29: step(-29); [[fallthrough]];
    case 28: step(-28); [[fallthrough]];
    case 27: step(-27); [[fallthrough]];
    case 26: step(-26); [[fallthrough]];
    case 25: step(-25); [[fallthrough]];
    case 24: step(-24); [[fallthrough]];
    case 23: step(-23); [[fallthrough]];
    case 22: step(-22); [[fallthrough]];
    case 21: step(-21); [[fallthrough]];
    case 20: step(-20); [[fallthrough]];
    case 19: step(-19); [[fallthrough]];
    case 18: step(-18); [[fallthrough]];
    case 17: step(-17); [[fallthrough]];
    case 16: step(-16); [[fallthrough]];
    case 15: step(-15); [[fallthrough]];
    case 14: step(-14); [[fallthrough]];
    case 13: step(-13); [[fallthrough]];
    case 12: step(-12); [[fallthrough]];
    case 11: step(-11); [[fallthrough]];
    case 10: step(-10); [[fallthrough]];
    case 9: step(-9); [[fallthrough]];
    case 8: step(-8); [[fallthrough]];
    case 7: step(-7); [[fallthrough]];
    case 6: step(-6); [[fallthrough]];
    case 5: step(-5); [[fallthrough]];
    case 4: step(-4); [[fallthrough]];
    case 3: step(-3); [[fallthrough]];
    case 2: step(-2); [[fallthrough]];
    case 1: step(-1); [[fallthrough]];
    default: break;
    }
    // clang-format on
}

// Encrypts n plain bytes from in to out (which may be in itself) and moves
// the key past them: the block form of EncryptStep. Each cipher byte feeds
// the next key, so the loop is serial: 32 bytes a turn, the last few by a
// jump into the steps of one turn.
inline void EncryptBlock(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key) {
    uint32_t k = key;
    for (; n >= 32; n -= 32, in += 32, out += 32) {
#pragma GCC unroll 32
        for (int j = 0; j < 32; ++j) EncryptByteAt(in + j, out + j, k);
    }
    in += n;
    out += n;
    auto step = [&](ptrdiff_t j) __attribute__((always_inline)) { EncryptByteAt(in + j, out + j, k); };
    StepsDownFrom(n, step);
    key = static_cast<uint16_t>(k);
}
