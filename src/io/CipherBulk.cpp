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

// The inverse of the multiplier modulo 2^16 (it is odd), by Newton's
// iteration: each step doubles the bits that are right.
constexpr uint16_t InverseMultiplier() {
    uint32_t x = Multiplier;
    for (int i = 0; i < 4; ++i) x = (x * (2u - Multiplier * x)) & 0xFFFFu;
    return static_cast<uint16_t>(x);
}
static_assert(((InverseMultiplier() * static_cast<uint32_t>(Multiplier)) & 0xFFFFu) == 1);

constexpr uint16_t InversePower(int n) {
    uint32_t p = 1;
    for (int i = 0; i < n; ++i) p = (p * InverseMultiplier()) & 0xFFFFu;
    return static_cast<uint16_t>(p);
}

// Thirty-two bytes a step, in the 16-bit lanes of two 256-bit registers.
// Dividing out the multiplier's powers turns the scan into a plain sum:
// with M the multiplier, the key before byte j of the step is
//   M^j (key + S_j),  S_j = sum over m < j of M^-m (c_m + K),
// where key is the key before the step and K = 22719 / M. Lane j of the
// sum's input holds the term of byte j - 1 (the bytes come in one lane
// late; lane 0 gets weight 0), so that the prefix sum of the lanes is S_j
// itself, and two multiplications a register do the rest.
struct Avx2Tables {
    alignas(32) uint16_t Weights[32];   // 0, then M^-(j-1)
    alignas(32) uint16_t Powers[32];    // M^j
    constexpr Avx2Tables() : Weights(), Powers() {
        for (int j = 0; j < 32; ++j) {
            Weights[j] = j == 0 ? 0 : InversePower(j - 1);
            Powers[j] = Power(j);
        }
    }
};
inline constexpr Avx2Tables Avx2Constants{};
constexpr uint16_t SumBias = static_cast<uint16_t>((Increment * static_cast<uint32_t>(InverseMultiplier())) & 0xFFFFu);
constexpr uint32_t Multiplier32 = Power(32);

// The inclusive prefix sum of the sixteen lanes: three shifted steps within
// each 128-bit half, then the low half's total added to the high half.
// lane7 picks word 7 of a half.
__attribute__((target("avx2"))) inline __m256i PrefixSum(__m256i u, __m256i lane7) {
    u = _mm256_add_epi16(u, _mm256_slli_si256(u, 2));
    u = _mm256_add_epi16(u, _mm256_slli_si256(u, 4));
    u = _mm256_add_epi16(u, _mm256_slli_si256(u, 8));
    __m256i low = _mm256_permute2x128_si256(u, u, 0x08);   // the low half in the high half, zeros below
    return _mm256_add_epi16(u, _mm256_shuffle_epi8(low, lane7));
}

}   // namespace

__attribute__((target("avx2"))) bool DecryptRunAvx2(const unsigned char* in, unsigned char* out, size_t n,
                                                    uint16_t& key16) {
    if (!__builtin_cpu_supports("avx2")) return false;
    const __m256i w0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Avx2Constants.Weights));
    const __m256i w1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Avx2Constants.Weights + 16));
    const __m256i p0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Avx2Constants.Powers));
    const __m256i p1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(Avx2Constants.Powers + 16));
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(SumBias));
    const __m256i lane7 = _mm256_set1_epi16(0x0F0E);
    // One step over the thirty-two bytes at in + at, the key before them
    // key: their plain bytes to out + at, the keys before each of them in
    // keys0, keys1, and the key after them returned.
    __m256i keys0, keys1;
    auto step = [&](size_t at, uint32_t key) __attribute__((target("avx2"))) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 16));
        // The bytes one lane late: byte j - 1 in lane j (lane 0, of weight
        // 0, gets a zero).
        __m256i lateA = _mm256_cvtepu8_epi16(_mm_slli_si128(a, 1));
        __m256i lateB = _mm256_cvtepu8_epi16(_mm_alignr_epi8(b, a, 15));
        __m256i s0 = PrefixSum(_mm256_mullo_epi16(_mm256_add_epi16(lateA, bias), w0), lane7);
        __m256i s1 = PrefixSum(_mm256_mullo_epi16(_mm256_add_epi16(lateB, bias), w1), lane7);
        // The first sixteen lanes' total into the second sixteen.
        __m256i high = _mm256_permute2x128_si256(s0, s0, 0x11);
        s1 = _mm256_add_epi16(s1, _mm256_shuffle_epi8(high, lane7));
        __m256i k = _mm256_set1_epi16(static_cast<short>(key));
        keys0 = _mm256_mullo_epi16(_mm256_add_epi16(k, s0), p0);
        keys1 = _mm256_mullo_epi16(_mm256_add_epi16(k, s1), p1);
        __m256i plain0 = _mm256_xor_si256(_mm256_cvtepu8_epi16(a), _mm256_srli_epi16(keys0, 8));
        __m256i plain1 = _mm256_xor_si256(_mm256_cvtepu8_epi16(b), _mm256_srli_epi16(keys1, 8));
        // packus works within halves: the 64-bit quarters come out 0 2 1 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(plain0, plain1), 0xD8));
        // The key before byte 31 is M^31 (key + S_31); one more step past
        // that byte: M^32 (key + S_31) + M c_31 + 22719 (c_31 from the
        // register: out may be in).
        uint32_t sum = static_cast<uint16_t>(_mm256_extract_epi16(s1, 15));
        uint32_t last = static_cast<uint32_t>(_mm_extract_epi8(b, 15));
        return Multiplier32 * (key + sum) + Multiplier * last + Increment;
    };
    uint32_t key = key16;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) key = step(i, key);
    if (i < n && i > 0 && in != out) {
        // The last bytes as the last thirty-two: the step starts from the
        // key before their first, which the step before has among its keys,
        // and writes the plain bytes before the last ones again, the same.
        size_t left = n - i;
        size_t at = n - 32;
        alignas(32) uint16_t keys[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys), keys0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys + 16), keys1);
        key = step(at, keys[left]);
        i = n;
    }
    key16 = static_cast<uint16_t>(key);
    // The SSE2 code after this runs slowly while the upper halves of the
    // registers are in use; the compiler does not always clear them itself.
    _mm256_zeroupper();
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
    auto block = [&](size_t i) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low);
        __m128i lo = _mm_and_si128(x, low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), digits(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), digits(_mm_unpackhi_epi8(hi, lo)));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) block(i);
    if (i == n) return;
    // The last bytes as the last sixteen: the digits of the bytes before
    // them are written again, the same.
    if (n >= 16) {
        block(n - 16);
        return;
    }
    EncodeHexRunScalar(in + i, n - i, out + 2 * i);
}

#else

void EncodeHexRun(const unsigned char* in, size_t n, char* out) { EncodeHexRunScalar(in, n, out); }

#endif
