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

// Encrypts n plain bytes from in to out (which may be in itself) and moves
// the key past them: the block form of EncryptStep. Each cipher byte feeds
// the next key, so the loop is serial; the key stays in 32 bits inside it.
inline void EncryptBlock(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key) {
    uint32_t k = key;
    const unsigned char* end = in + n;
#pragma GCC unroll 8
    for (; in != end; ++in, ++out) {
        uint32_t c = static_cast<uint8_t>(*in ^ static_cast<uint8_t>(k >> 8));
        *out = static_cast<unsigned char>(c);
        k = CipherKeyAfter(c, k);
    }
    key = static_cast<uint16_t>(k);
}
