// The output encoder, byte for byte: hexadecimal lines, the trailer, PFB
// segments and the lead bytes of the encrypted section.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "io/Cipher.h"
#include "io/Diagnostics.h"
#include "io/Stream.h"
#include "output/FontWriter.h"

using namespace fixture;

namespace {

// Runs body with a writer of the form (PFB when binary) writing to a fresh file and returns the bytes
// written.
template <typename Body>
std::string Encode(bool binary, Body body) {
    std::string path = MakeTempDir("encoder") + "/out";
    Diagnostics diag;
    RunStreams streams(diag);
    OutStream* out = streams.OpenOutStream(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    {
        FontWriter writer(out, binary);
        body(writer);
    }
    streams.CloseAllOutStreams();
    return ToText(ReadFile(path));
}

// Eight lines of 64 zeros and "cleartomark", as every Type 1 font ends.
std::string Trailer() { return TrailerText(Font{}); }

struct Segment {
    int type;
    std::string data;
};

// Splits a PFB into its segments; the end marker is a segment of type 3.
std::vector<Segment> Segments(const std::string& pfb) {
    std::vector<Segment> out;
    size_t pos = 0;
    while (pos + 2 <= pfb.size()) {
        EXPECT_EQ(static_cast<unsigned char>(pfb[pos]), 0x80) << "at " << pos;
        int type = static_cast<unsigned char>(pfb[pos + 1]);
        if (type == 3) {
            out.push_back({3, ""});
            pos += 2;
            break;
        }
        size_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(static_cast<unsigned char>(pfb[pos + 2 + i])) << (8 * i);
        out.push_back({type, pfb.substr(pos + 6, n)});
        pos += 6 + n;
    }
    EXPECT_EQ(pos, pfb.size()) << "bytes after the end marker";
    return out;
}

TEST(Encoder, HexLinesOf64DigitsAndTheTrailer) {
    // The four lead bytes and 28 more make one full line; the newline that
    // EndEexec writes is then the only one before the zeros.
    for (int extra : {28, 29}) {
        std::string out = Encode(false, [&](FontWriter& w) {
            w.EmitString("clear\n");
            w.BeginEexec();
            for (int i = 0; i < extra; ++i) w.EmitByte('x');
            w.EndEexec("");
        });
        ASSERT_EQ(out.substr(0, 6), "clear\n");
        std::string hex = out.substr(6, out.size() - 6 - Trailer().size());
        ASSERT_EQ(out.substr(out.size() - Trailer().size()), Trailer());
        if (extra == 28) {
            EXPECT_EQ(hex.size(), 65u);
            EXPECT_EQ(hex.find('\n'), 64u);
        } else {
            EXPECT_EQ(hex.size(), 68u);
            EXPECT_EQ(hex.substr(64, 1), "\n");
            EXPECT_EQ(hex.back(), '\n');
        }
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF\n"), std::string::npos) << hex;
        // What was encrypted decrypts back, lead bytes dropped.
        Bytes cipher = FromHex(hex.substr(0, 64) + hex.substr(65));
        EXPECT_EQ(ToText(EexecDecrypt(cipher)), std::string(static_cast<size_t>(extra), 'x'));
    }
}

TEST(Encoder, LeadBytesReadAsBinary) {
    std::string out = Encode(true, [](FontWriter& w) {
        w.BeginEexec();
        w.EndEexec("");
    });
    std::vector<Segment> segs = Segments(out);
    ASSERT_EQ(segs.size(), 3u);
    ASSERT_EQ(segs[0].type, 2);
    const std::string& lead = segs[0].data;
    ASSERT_EQ(lead.size(), 4u);
    unsigned char first = static_cast<unsigned char>(lead[0]);
    EXPECT_FALSE(first == ' ' || first == '\t' || first == '\r' || first == '\n');
    EXPECT_NE(lead.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    EXPECT_EQ(ToText(EexecDecrypt(ToBytes(lead))), "");
    EXPECT_EQ(ToText(Decrypt(ToBytes(lead), kEexecKey)), "GLC!");
}

TEST(Encoder, PfbSegmentsSplitAt32000) {
    // A clear part of exactly 32000 bytes fills one text segment; BeginEexec
    // then opens nothing before the binary part, which splits 32000 + 1.
    std::string out = Encode(true, [](FontWriter& w) {
        for (int i = 0; i < 32000; ++i) w.EmitByte(i % 2 ? 0x80 : 0x00);
        w.BeginEexec();
        for (int i = 0; i < 31997; ++i) w.EmitByte('y');
        w.EndEexec("");
    });
    std::vector<Segment> segs = Segments(out);
    ASSERT_EQ(segs.size(), 5u);
    EXPECT_EQ(segs[0].type, 1);
    EXPECT_EQ(segs[0].data.size(), 32000u);
    EXPECT_EQ(segs[0].data.substr(0, 4), std::string("\x00\x80\x00\x80", 4));
    EXPECT_EQ(segs[1].type, 2);
    EXPECT_EQ(segs[1].data.size(), 32000u);
    EXPECT_EQ(segs[2].type, 2);
    EXPECT_EQ(segs[2].data.size(), 1u);
    EXPECT_EQ(segs[3].type, 1);
    EXPECT_EQ(segs[3].data, Trailer());
    EXPECT_EQ(out.substr(out.size() - 2 - 532 - 6, 6), std::string("\x80\x01\x14\x02\x00\x00", 6));
    EXPECT_EQ(segs[4].type, 3);
}

TEST(Encoder, ClearBytesPassUnchanged) {
    std::string out = Encode(false, [](FontWriter& w) {
        w.EmitString("");
        for (int b = 0; b < 256; ++b) w.EmitByte(b);
    });
    ASSERT_EQ(out.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(out[static_cast<size_t>(b)]), b);
}

TEST(Encoder, TextAfterCleartomarkFollowsTheTrailer) {
    std::string text = Encode(false, [](FontWriter& w) {
        w.BeginEexec();
        w.EndEexec("{restore}if\n");
    });
    EXPECT_EQ(text.substr(text.size() - Trailer().size() - 12), Trailer() + "{restore}if\n");
    std::string pfb = Encode(true, [](FontWriter& w) {
        w.BeginEexec();
        w.EndEexec("{restore}if\n");
    });
    std::vector<Segment> segs = Segments(pfb);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[1].data, Trailer() + "{restore}if\n");
    EXPECT_EQ(segs[1].data.size(), 544u);
}

// Runs of bytes handed over in one call come out exactly as the same bytes
// one at a time: in both forms, clear and encrypted, with runs that end
// mid-line, on a line end, span many lines and fill PFB segments.
TEST(Encoder, RunsEqualSingleBytes) {
    std::string clear = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\ncurrentfile eexec\n";
    std::string secret;
    for (int i = 0; i < 70000; ++i) secret.push_back(static_cast<char>((i * 37 + i / 251) & 0xFF));
    const std::vector<int> runs = {1, 2, 5, 27, 28, 31, 32, 33, 63, 64, 65, 100, 1000, 4096, 31999, 32001};
    for (bool binary : {false, true}) {
        auto write = [&](bool bulk) {
            return Encode(binary, [&](FontWriter& w) {
                auto emit = [&](const std::string& text) {
                    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
                    size_t at = 0;
                    for (size_t k = 0; at < text.size(); ++k) {
                        size_t n = std::min(text.size() - at, static_cast<size_t>(runs[k % runs.size()]));
                        if (bulk) {
                            w.EmitBytes(p + at, static_cast<int>(n));
                        } else {
                            for (size_t i = 0; i < n; ++i) w.EmitByte(p[at + i]);
                        }
                        at += n;
                    }
                };
                emit(clear + secret.substr(0, 40000));
                w.BeginEexec();
                emit(secret);
                w.EndEexec("{restore}if\n");
            });
        };
        std::string bulk = write(true);
        std::string single = write(false);
        EXPECT_GT(bulk.size(), 110000u);
        EXPECT_TRUE(bulk == single) << (binary ? "PFB" : "PFA") << ": the runs differ from the single bytes";
    }
}

// The portable step of the block loops (the x86-64 build takes its own
// instructions instead) equals the single step for every byte and key.
TEST(Encoder, WideStepEqualsSingleStep) {
    for (uint32_t start = 0; start < 0x10000; start += 251) {
        for (int p = 0; p < 256; ++p) {
            uint16_t single = static_cast<uint16_t>(start);
            uint8_t expected = EncryptStep(p, single);
            uint32_t wide = start | 0xABCD0000u;   // only the low 16 bits count
            EXPECT_EQ(EncryptStepWide(static_cast<unsigned char>(p), wide), expected);
            EXPECT_EQ(static_cast<uint16_t>(wide), single) << "key " << start << ", byte " << p;
        }
    }
}

// The block encryption equals the single steps for every length a turn of
// its loop and the jump into its last steps can take, in place or not.
TEST(Encoder, BlockEncryptionEqualsSingleSteps) {
    std::vector<unsigned char> plain(200);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>((i * 131 + 7) ^ (i >> 3));
    for (uint16_t start : {EexecStartKey, CharStringStartKey, uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x1234}}) {
        for (size_t n = 0; n <= plain.size(); ++n) {
            uint16_t single = start;
            std::vector<unsigned char> expected(n);
            for (size_t i = 0; i < n; ++i) expected[i] = EncryptStep(plain[i], single);
            uint16_t block = start;
            std::vector<unsigned char> out(n + 1, 0xA5);
            EncryptBlock(plain.data(), out.data(), n, block);
            EXPECT_EQ(block, single) << "length " << n << ", key " << start;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "length " << n;
            EXPECT_EQ(out[n], 0xA5) << "a byte written past the end, length " << n;
            std::vector<unsigned char> inPlace(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(n));
            uint16_t again = start;
            EncryptBlock(inPlace.data(), inPlace.data(), n, again);
            EXPECT_EQ(again, single);
            EXPECT_EQ(inPlace, expected) << "in place, length " << n;
        }
    }
}

// Hexadecimal lines come out the same from a run as from single bytes
// whatever the column the run starts at and whatever its length: every
// split of a line, a run ending on a line end, runs of many lines, and one
// longer than the stream's buffer holds at once.
TEST(Encoder, HexRunsFromEveryColumn) {
    std::vector<unsigned char> secret(70300);
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<unsigned char>(i * 97 + (i >> 2));
    for (bool binary : {false, true}) {
        for (int lead = 0; lead <= 32; ++lead) {
            auto write = [&](bool bulk) {
                return Encode(binary, [&](FontWriter& w) {
                    w.BeginEexec();
                    for (int i = 0; i < lead; ++i) w.EmitByte('z');
                    size_t at = 0;
                    for (size_t n : {0, 1, 31, 32, 33, 64, 3, 96, 7, 70000}) {
                        if (bulk) {
                            w.EmitBytes(secret.data() + at, static_cast<int>(n));
                        } else {
                            for (size_t i = 0; i < n; ++i) w.EmitByte(secret[at + i]);
                        }
                        at += n;
                    }
                    w.EndEexec("");
                });
            };
            EXPECT_EQ(write(true), write(false)) << (binary ? "PFB" : "PFA") << ", run after " << lead << " bytes";
        }
    }
}

TEST(Encoder, PfbWithoutEncryptedPartIsCompleted) {
    std::string out = Encode(true, [](FontWriter& w) {
        w.EmitString("%!no eexec\n");
        w.FinishPfbOutput();
    });
    std::vector<Segment> segs = Segments(out);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].data, "%!no eexec\n");
    EXPECT_EQ(segs[1].type, 3);
}

}   // namespace

// Formatted text keeps its place among the bytes written around it: text that
// fits the buffer, text that needs the buffer drained first, and text longer
// than the buffer holds.
TEST(OutStreamText, FormattedTextInOrderWithBytes) {
    std::string path = MakeTempDir("printf") + "/out";
    Diagnostics diag;
    RunStreams streams(diag);
    OutStream* out = streams.OpenOutStream(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::string expected;
    const std::string longText(OutBufferSize + 100, 'x');
    const std::string nearlyFull(OutBufferSize - 10, 'y');
    for (const std::string* text : {&nearlyFull, &longText, &nearlyFull}) {
        OutWrite(out, "ab", 2);
        OutPrintf(out, "<%d %s>", 7, text->c_str());
        OutPrintf(out, "[%s]", "short");
        expected += "ab<7 " + *text + ">[short]";
    }
    EXPECT_EQ(OutBytesWritten(out), expected.size());
    streams.CloseAllOutStreams();
    EXPECT_EQ(ToText(ReadFile(path)), expected);
}
