// Bulk decryption (AVX2, SSE2 and portable forms) and the bulk hexadecimal
// decoding of a PFA eexec section, against each other and against the
// test-side cipher, one byte after the other.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FontBuilder.h"
#include "io/CipherBulk.h"

using namespace fixture;

namespace {

Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& c : b) c = static_cast<uint8_t>(rng() & 0xFF);
    return b;
}

// Decrypts with each form; every one must give the test-side cipher's bytes
// and end at its key.
void ExpectEveryFormDecrypts(const Bytes& cipher, uint16_t key, const std::string& what) {
    Bytes expected = Decrypt(cipher, key);
    uint16_t expectedKey = key;
    for (uint8_t c : cipher) expectedKey = static_cast<uint16_t>((c + expectedKey) * 52845u + 22719u);

    Bytes scalar(cipher.size());
    uint16_t k1 = key;
    DecryptRunScalar(cipher.data(), scalar.data(), cipher.size(), k1);
    EXPECT_EQ(scalar, expected) << what;
    EXPECT_EQ(k1, expectedKey) << what;

    Bytes sse(cipher.size());
    uint16_t k2 = key;
    if (DecryptRunSse2(cipher.data(), sse.data(), cipher.size(), k2)) {
        EXPECT_EQ(sse, expected) << what;
        EXPECT_EQ(k2, expectedKey) << what;
    }

    Bytes avx(cipher.size());
    uint16_t k4 = key;
    if (DecryptRunAvx2(cipher.data(), avx.data(), cipher.size(), k4)) {
        EXPECT_EQ(avx, expected) << what;
        EXPECT_EQ(k4, expectedKey) << what;
    }

    // In place, as the hexadecimal path decrypts.
    Bytes inPlace = cipher;
    uint16_t k3 = key;
    DecryptRun(inPlace.data(), inPlace.data(), inPlace.size(), k3);
    EXPECT_EQ(inPlace, expected) << what;
    EXPECT_EQ(k3, expectedKey) << what;
    EXPECT_EQ(KeyAfterRun(cipher.data(), cipher.size(), key), expectedKey) << what;
}

}   // namespace

TEST(CipherBulk, RandomKeysAndLengths) {
    std::mt19937 rng(20261224);
    for (size_t n = 0; n <= 70; ++n) {
        for (int round = 0; round < 8; ++round) {
            uint16_t key = static_cast<uint16_t>(rng());
            ExpectEveryFormDecrypts(RandomBytes(rng, n), key, "length " + std::to_string(n));
        }
    }
    for (int round = 0; round < 20; ++round) {
        size_t n = rng() % 70000;
        ExpectEveryFormDecrypts(RandomBytes(rng, n), static_cast<uint16_t>(rng()), "length " + std::to_string(n));
    }
    // The keys whose high byte is zero or 0xFF, and runs of one byte value.
    for (uint16_t key : {uint16_t{0}, uint16_t{0xFF}, uint16_t{0xFF00}, uint16_t{0xFFFF}, kEexecKey, kCharStringKey}) {
        ExpectEveryFormDecrypts(Bytes(100, 0), key, "zeros");
        ExpectEveryFormDecrypts(Bytes(100, 0xFF), key, "0xFF");
    }
}

TEST(CipherBulk, DecryptsTheEexecSectionOfFixtureFonts) {
    Font font = SimpleFont({"A", "B", "C"});
    font.AddStandardSubrs();
    Bytes plain = PrivateCleartext(font);
    Bytes cipher = EexecEncrypt(plain);
    ExpectEveryFormDecrypts(cipher, kEexecKey, "eexec section");
    Bytes out(cipher.size());
    uint16_t key = kEexecKey;
    DecryptRun(cipher.data(), out.data(), out.size(), key);
    EXPECT_EQ(Bytes(out.begin() + 4, out.end()), plain);
    // Decrypted in pieces of every odd size, the key carried over.
    for (size_t piece : {1u, 3u, 7u, 9u, 15u, 17u, 33u}) {
        Bytes pieces(cipher.size());
        uint16_t k = kEexecKey;
        for (size_t at = 0; at < cipher.size(); at += piece) {
            size_t n = std::min(piece, cipher.size() - at);
            DecryptRun(cipher.data() + at, pieces.data() + at, n, k);
        }
        EXPECT_EQ(pieces, out) << "pieces of " << piece;
    }
}

TEST(CipherBulk, HexRunsDecodeAsTheScalarFormDoes) {
    struct Case {
        const char* name;
        std::string text;
        size_t room;
        size_t stored;
        size_t used;
    };
    std::string line64;
    for (int i = 0; i < 32; ++i) line64 += "a5F0"[i % 4], line64 += "09Bc"[i % 4];
    const Case cases[] = {
        {"lines of 64 digits", line64 + "\n" + line64 + "\r\n" + line64, 1000, 96, 64 * 3 + 3},
        {"room ends it", line64, 5, 5, 10},
        {"white space between pairs", "01 23\t45\r\n67", 100, 4, 12},
        {"a pair split by white space stops", "0123456789abcdef0 1", 100, 8, 16},
        {"junk stops", "0123456789ABCDEF01234567x9abcdef01", 100, 12, 24},
        {"a lone digit at the end stops", "0123456789abcdef0", 100, 8, 16},
        {"upper and lower letters", "AaBbCcDdEeFf0011AaBbCcDdEeFf0011", 100, 16, 32},
        {"letters past F", "0123456789abcdefg0", 100, 8, 16},
        {"white space only", " \n\t", 100, 0, 3},
        {"control Z",
         "01\x1A"
         "23",
         100, 1, 2},
    };
    for (const Case& c : cases) {
        Bytes in = ToBytes(c.text);
        Bytes a(c.room + 16), b(c.room + 16);
        size_t usedA = 99, usedB = 99;
        size_t storedA = DecodeHexRun(in.data(), in.size(), a.data(), c.room, usedA);
        size_t storedB = DecodeHexRunScalar(in.data(), in.size(), b.data(), c.room, usedB);
        EXPECT_EQ(storedA, c.stored) << c.name;
        EXPECT_EQ(usedA, c.used) << c.name;
        EXPECT_EQ(storedB, c.stored) << c.name;
        EXPECT_EQ(usedB, c.used) << c.name;
        a.resize(storedA);
        b.resize(storedB);
        EXPECT_EQ(a, b) << c.name;
    }
    // Every byte value at every place of a run of sixteen digits.
    std::string digits = "0123456789abcdefFEDCBA9876543210";
    for (size_t at = 0; at < 32; ++at) {
        for (int v = 0; v < 256; ++v) {
            Bytes in = ToBytes(digits);
            in[at] = static_cast<uint8_t>(v);
            Bytes a(16), b(16);
            size_t usedA = 0, usedB = 0;
            size_t storedA = DecodeHexRun(in.data(), in.size(), a.data(), 16, usedA);
            size_t storedB = DecodeHexRunScalar(in.data(), in.size(), b.data(), 16, usedB);
            ASSERT_EQ(storedA, storedB) << at << " " << v;
            ASSERT_EQ(usedA, usedB) << at << " " << v;
            ASSERT_EQ(a, b) << at << " " << v;
        }
    }
}

// Every byte value, at every offset of a sixteen-byte block and in runs of
// every length up to a few blocks: the digits are the table's, and nothing
// is written past 2n.
TEST(CipherBulk, HexRunsEncodeAsTheScalarFormDoes) {
    std::mt19937 rng(1224);
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    std::vector<Bytes> inputs = {all};
    for (size_t n = 0; n <= 70; ++n) inputs.push_back(RandomBytes(rng, n));
    for (const Bytes& in : inputs) {
        std::string a(2 * in.size() + 16, '#'), b(2 * in.size() + 16, '#');
        EncodeHexRun(in.data(), in.size(), a.data());
        EncodeHexRunScalar(in.data(), in.size(), b.data());
        EXPECT_EQ(a, b) << "length " << in.size();
        std::string expected;
        for (uint8_t c : in) {
            expected += "0123456789ABCDEF"[c >> 4];
            expected += "0123456789ABCDEF"[c & 15];
        }
        EXPECT_EQ(a.substr(0, expected.size()), expected);
        EXPECT_EQ(a.substr(expected.size()), std::string(16, '#'));
    }
}
