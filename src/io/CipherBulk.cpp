#include "io/CipherBulk.h"

#include "io/Cipher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can target AVX2 for single functions, the processor
// is asked at run time whether it has it.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define GLYPHCUT_HAVE_AVX2_FORM 1
#include <immintrin.h>
#endif

namespace {

constexpr uint16_t Multiplier = 52845;
constexpr uint16_t Increment = 22719;

constexpr uint16_t Power(int n) {
    uint32_t p = 1;
    for (int i = 0; i < n; ++i) p = (p * Multiplier) & 0xFFFFu;
    return static_cast<uint16_t>(p);
}

// One step of hexadecimal decoding at src[k]: skips a white-space byte or
// stores the pair there. False where decoding stops.
inline bool HexStep(const unsigned char* src, size_t n, size_t& k, unsigned char* out, size_t& stored) {
    unsigned hi = HexValues.Values[src[k]];
    if (hi == 32) {
        ++k;
        return true;
    }
    if (hi >= 16 || n - k < 2) return false;
    unsigned lo = HexValues.Values[src[k + 1]];
    if (lo >= 16) return false;
    out[stored++] = static_cast<unsigned char>(hi * 16 + lo);
    k += 2;
    return true;
}

}   // namespace

void DecryptRunScalar(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key16) {
    // 32-bit key: only its low 16 bits matter, so no truncation per byte.
    uint32_t key = key16;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t c0 = in[i], c1 = in[i + 1], c2 = in[i + 2], c3 = in[i + 3];
        out[i] = static_cast<unsigned char>(c0 ^ ((key >> 8) & 0xFF));
        key = CipherKeyAfter(c0, key);
        out[i + 1] = static_cast<unsigned char>(c1 ^ ((key >> 8) & 0xFF));
        key = CipherKeyAfter(c1, key);
        out[i + 2] = static_cast<unsigned char>(c2 ^ ((key >> 8) & 0xFF));
        key = CipherKeyAfter(c2, key);
        out[i + 3] = static_cast<unsigned char>(c3 ^ ((key >> 8) & 0xFF));
        key = CipherKeyAfter(c3, key);
    }
    for (; i < n; ++i) {
        uint32_t c = in[i];
        out[i] = static_cast<unsigned char>(c ^ ((key >> 8) & 0xFF));
        key = CipherKeyAfter(c, key);
    }
    key16 = static_cast<uint16_t>(key);
}

uint16_t KeyAfterRun(const unsigned char* in, size_t n, uint16_t key16) {
    uint32_t key = key16;
    for (size_t i = 0; i < n; ++i) key = CipherKeyAfter(in[i], key);
    return static_cast<uint16_t>(key);
}

#if defined(__SSE2__)

namespace {

inline __m128i Set16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Eight bytes: in eight 16-bit lanes, lane j holds byte j. With d_j =
// 52845 c_j + 22719 the key before byte j is M^j key + U_{j-1}, where U is
// the inclusive scan U_j = sum over m <= j of M^(j-m) d_m, done in three
// shifted steps.
struct Sse2Decrypter {
    __m128i Mult = Set16(Multiplier);
    __m128i Incr = Set16(Increment);
    __m128i Mult2 = Set16(Power(2));
    __m128i Mult4 = Set16(Power(4));
    __m128i Powers =
        _mm_setr_epi16(static_cast<short>(Power(0)), static_cast<short>(Power(1)), static_cast<short>(Power(2)),
                       static_cast<short>(Power(3)), static_cast<short>(Power(4)), static_cast<short>(Power(5)),
                       static_cast<short>(Power(6)), static_cast<short>(Power(7)));
    uint32_t Mult8 = Power(8);

    // c: eight cipher bytes in 16-bit lanes. Returns the plain bytes in
    // 16-bit lanes and moves key past the eight.
    __m128i Block(__m128i c, uint32_t& key) const {
        __m128i u = _mm_add_epi16(_mm_mullo_epi16(c, Mult), Incr);
        u = _mm_add_epi16(u, _mm_mullo_epi16(_mm_slli_si128(u, 2), Mult));
        u = _mm_add_epi16(u, _mm_mullo_epi16(_mm_slli_si128(u, 4), Mult2));
        u = _mm_add_epi16(u, _mm_mullo_epi16(_mm_slli_si128(u, 8), Mult4));
        __m128i keys =
            _mm_add_epi16(_mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(key)), Powers), _mm_slli_si128(u, 2));
        key = key * Mult8 + static_cast<uint32_t>(_mm_extract_epi16(u, 7));
        return _mm_xor_si128(c, _mm_srli_epi16(keys, 8));
    }
};

}   // namespace

bool DecryptRunSse2(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key16) {
    const Sse2Decrypter d;
    const __m128i zero = _mm_setzero_si128();
    uint32_t key = key16;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i lo = d.Block(_mm_unpacklo_epi8(c, zero), key);
        __m128i hi = d.Block(_mm_unpackhi_epi8(c, zero), key);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    if (i + 8 <= n) {
        __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        __m128i p = d.Block(_mm_unpacklo_epi8(c, zero), key);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(p, p));
        i += 8;
    }
    key16 = static_cast<uint16_t>(key);
    DecryptRunScalar(in + i, out + i, n - i, key16);
    return true;
}

#if defined(GLYPHCUT_HAVE_AVX2_FORM)

namespace {

// Sixteen bytes in the sixteen 16-bit lanes of a 256-bit register. The
// scan runs in three shifted steps within each 128-bit half, as in the
// SSE2 form; a fourth step carries the low half's last sum into the high
// half (lane 8 + j gains M^(j+1) U_7), and the keys before the bytes are
// then M^j key + U_(j-1), the scan moved up by one lane.
struct Avx2Decrypter {
    __m256i Mult, Incr, Mult2, Mult4, CarryPowers, Powers, LastWord;
    uint32_t Mult16;

    __attribute__((target("avx2"))) Avx2Decrypter() {
        Mult = _mm256_set1_epi16(static_cast<short>(Multiplier));
        Incr = _mm256_set1_epi16(static_cast<short>(Increment));
        Mult2 = _mm256_set1_epi16(static_cast<short>(Power(2)));
        Mult4 = _mm256_set1_epi16(static_cast<short>(Power(4)));
        short carry[16] = {};
        short powers[16];
        for (int j = 0; j < 16; ++j) powers[j] = static_cast<short>(Power(j));
        for (int j = 0; j < 8; ++j) carry[8 + j] = static_cast<short>(Power(j + 1));
        CarryPowers = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(carry));
        Powers = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers));
        LastWord = _mm256_set1_epi16(0x0F0E);
        Mult16 = Power(16);
    }

    __attribute__((target("avx2"))) __m128i Block(const unsigned char* in, uint32_t& key) const {
        __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        __m256i u = _mm256_add_epi16(_mm256_mullo_epi16(c, Mult), Incr);
        u = _mm256_add_epi16(u, _mm256_mullo_epi16(_mm256_slli_si256(u, 2), Mult));
        u = _mm256_add_epi16(u, _mm256_mullo_epi16(_mm256_slli_si256(u, 4), Mult2));
        u = _mm256_add_epi16(u, _mm256_mullo_epi16(_mm256_slli_si256(u, 8), Mult4));
        // The low half in the high half, zeros in the low half.
        __m256i low = _mm256_permute2x128_si256(u, u, 0x08);
        u = _mm256_add_epi16(u, _mm256_mullo_epi16(_mm256_shuffle_epi8(low, LastWord), CarryPowers));
        __m256i before = _mm256_alignr_epi8(u, _mm256_permute2x128_si256(u, u, 0x08), 14);
        __m256i keys = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_set1_epi16(static_cast<short>(key)), Powers), before);
        key = key * Mult16 + static_cast<uint32_t>(static_cast<uint16_t>(_mm256_extract_epi16(u, 15)));
        __m256i plain = _mm256_xor_si256(c, _mm256_srli_epi16(keys, 8));
        return _mm_packus_epi16(_mm256_castsi256_si128(plain), _mm256_extracti128_si256(plain, 1));
    }
};

}   // namespace

__attribute__((target("avx2"))) bool DecryptRunAvx2(const unsigned char* in, unsigned char* out, size_t n,
                                                    uint16_t& key16) {
    if (!__builtin_cpu_supports("avx2")) return false;
    const Avx2Decrypter d;
    uint32_t key = key16;
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), d.Block(in + i, key));
    key16 = static_cast<uint16_t>(key);
    DecryptRunSse2(in + i, out + i, n - i, key16);
    return true;
}

#endif

void DecryptRun(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key) {
#if defined(GLYPHCUT_HAVE_AVX2_FORM)
    if (DecryptRunAvx2(in, out, n, key)) return;
#endif
    DecryptRunSse2(in, out, n, key);
}

#else

bool DecryptRunSse2(const unsigned char*, unsigned char*, size_t, uint16_t&) { return false; }
bool DecryptRunAvx2(const unsigned char*, unsigned char*, size_t, uint16_t&) { return false; }

void DecryptRun(const unsigned char* in, unsigned char* out, size_t n, uint16_t& key) {
    DecryptRunScalar(in, out, n, key);
}

#endif

size_t DecodeHexRunScalar(const unsigned char* src, size_t n, unsigned char* out, size_t room, size_t& used) {
    size_t k = 0;
    size_t stored = 0;
    while (stored < room && k < n && HexStep(src, n, k, out, stored)) {}
    used = k;
    return stored;
}

#if defined(__SSE2__)

size_t DecodeHexRun(const unsigned char* src, size_t n, unsigned char* out, size_t room, size_t& used) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(0x80 + 10));
    const __m128i letterLimit = _mm_set1_epi8(static_cast<char>(0x80 + 6));
    const __m128i zeroChar = _mm_set1_epi8('0');
    const __m128i lowerA = _mm_set1_epi8('a');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    size_t k = 0;
    size_t stored = 0;
    while (stored < room && k < n) {
        if (n - k >= 16 && room - stored >= 8) {
            // Sixteen digits make eight bytes at once.
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            __m128i digit = _mm_sub_epi8(x, zeroChar);
            __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(digit, bias), digitLimit);
            __m128i letter = _mm_sub_epi8(_mm_or_si128(x, caseBit), lowerA);
            __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(letter, bias), letterLimit);
            if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) == 0xFFFF) {
                __m128i v =
                    _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_and_si128(isLetter, _mm_add_epi8(letter, ten)));
                __m128i bytes = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stored), _mm_packus_epi16(bytes, zero));
                stored += 8;
                k += 16;
                continue;
            }
        }
        if (!HexStep(src, n, k, out, stored)) break;
    }
    used = k;
    return stored;
}

#else

size_t DecodeHexRun(const unsigned char* src, size_t n, unsigned char* out, size_t room, size_t& used) {
    return DecodeHexRunScalar(src, n, out, room, used);
}

#endif

void EncodeHexRunScalar(const unsigned char* in, size_t n, char* out) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = Digits[in[i] >> 4];
        out[2 * i + 1] = Digits[in[i] & 15];
    }
}

#if defined(__SSE2__)

void EncodeHexRun(const unsigned char* in, size_t n, char* out) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zeroChar = _mm_set1_epi8('0');
    const __m128i letterGap = _mm_set1_epi8('A' - '0' - 10);
    auto digits = [&](__m128i v) {
        __m128i gap = _mm_and_si128(_mm_cmpgt_epi8(v, nine), letterGap);
        return _mm_add_epi8(_mm_add_epi8(v, zeroChar), gap);
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low);
        __m128i lo = _mm_and_si128(x, low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), digits(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), digits(_mm_unpackhi_epi8(hi, lo)));
    }
    EncodeHexRunScalar(in + i, n - i, out + 2 * i);
}

#else

void EncodeHexRun(const unsigned char* in, size_t n, char* out) { EncodeHexRunScalar(in, n, out); }

#endif
