// The output encoder, byte for byte: hexadecimal lines, the trailer, PFB
// segments and the lead bytes of the encrypted section.

#include <gtest/gtest.h>

#include <string>

#include "FontBuilder.h"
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
