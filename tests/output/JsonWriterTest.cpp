// The JSON writer: layout, escaping of every byte, numbers, and misuse.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ProcessRunner.h"
#include "output/JsonWriter.h"

namespace {

// An indent of 0 gives a single line with no blank after a colon or comma. The commas come from
// the writer, since no call asks for one, and Complete() turns true once the outer array is
// closed.
TEST(JsonWriter, CompactDocument) {
    JsonWriter json(0);
    json.BeginArray().BeginObject();
    json.Member("file", "a.pfb").Member("status", 0).Key("lengths").Null();
    json.Key("glyphs").BeginObject().Key("kept").BeginArray().String("A").String("B").EndArray();
    json.Key("missing").BeginArray().EndArray().EndObject();
    json.Key("widths").BeginObject().EndObject().Member("tagged", false);
    json.EndObject().EndArray();
    EXPECT_TRUE(json.Complete());
    EXPECT_EQ(json.Text(), R"([{"file":"a.pfb","status":0,"lengths":null,"glyphs":{"kept":["A","B"],"missing":[]},)"
                           R"("widths":{},"tagged":false}])");
}

TEST(JsonWriter, IndentedDocument) {
    // The default constructor indents by two blanks a level and puts one after the colon. Empty
    // containers stay closed up as {} and [] instead of spreading over two lines.
    JsonWriter json;
    json.BeginObject().Key("a").BeginArray().Int(1).Int(-2).EndArray().Key("b").BeginObject().EndObject();
    json.Key("c").BeginArray().EndArray().EndObject();
    EXPECT_EQ(json.Text(), "{\n  \"a\": [\n    1,\n    -2\n  ],\n  \"b\": {},\n  \"c\": []\n}");
}

TEST(JsonWriter, Numbers) {
    JsonWriter json(0);
    // Whole values carry no point (1000) and small or large ones take an exponent of at least two
    // digits (1e-05).
    json.BeginArray().Number(0.001).Number(-0.5).Number(1000).Number(12.25).Number(1e-5).Number(1e300);
    // JSON has no form for NaN or the infinities, so they come out as null and the document stays
    // readable.
    json.Number(std::nan("")).Number(HUGE_VAL).Number(-HUGE_VAL);
    // The 64-bit limits go through Int: a double holds whole numbers exactly only up to 2^53 and
    // would round INT64_MAX.
    json.Int(INT64_MIN).Int(INT64_MAX).EndArray();
    EXPECT_EQ(json.Text(),
              "[0.001,-0.5,1000,12.25,1e-05,1e+300,null,null,null,"
              "-9223372036854775808,9223372036854775807]");
}

struct Escape {
    std::string bytes;
    const char* json;
};

class JsonStringTest : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonStringTest, Escapes) { EXPECT_EQ(JsonString(GetParam().bytes), GetParam().json); }

// The rejected sequences look like UTF-8 but are not: C0 80 and E0 80 AF are overlong, ED A0 80 is
// the surrogate U+D800, F4 90 80 80 lies past U+10FFFF, and C3 or E2 82 at the end is cut short.
// F4 8F BF BF is U+10FFFF itself, the last value that passes.
INSTANTIATE_TEST_SUITE_P(Cases, JsonStringTest,
                         ::testing::Values(Escape{"", R"("")"}, Escape{"A/b", R"("A/b")"}, Escape{"\"\\", R"("\"\\")"},
                                           Escape{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
                                           Escape{std::string("\0\x01\x1F\x7F", 4), R"("\u0000\u0001\u001F\u007F")"},
                                           // Valid UTF-8 as it is.
                                           Escape{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                                                  "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
                                           // Anything else byte by byte, as Latin-1.
                                           Escape{"\xE9t\xE9", R"("\u00E9t\u00E9")"}, Escape{"\xC3", R"("\u00C3")"},
                                           Escape{"\xC3(", R"("\u00C3(")"}, Escape{"\xC0\x80", R"("\u00C0\u0080")"},
                                           Escape{"\xE0\x80\xAF", R"("\u00E0\u0080\u00AF")"},
                                           Escape{"\xED\xA0\x80", R"("\u00ED\u00A0\u0080")"},
                                           Escape{"\xF4\x90\x80\x80", R"("\u00F4\u0090\u0080\u0080")"},
                                           Escape{"\xE2\x82", R"("\u00E2\u0082")"},
                                           Escape{"\xFF\xFE", R"("\u00FF\u00FE")"}));

// A JsonWriter checks the order of calls: in an object each value needs a key first, a key needs a
// value before the next key or the end, and the end must match the container. Outside a container
// one value is the whole document.
TEST(JsonWriter, MisuseIsAFaultOfTheCaller) {
    EXPECT_THROW(JsonWriter().BeginObject().String("x"), std::logic_error);
    EXPECT_THROW(JsonWriter().BeginArray().Key("x"), std::logic_error);
    EXPECT_THROW(JsonWriter().Key("x"), std::logic_error);
    EXPECT_THROW(JsonWriter().BeginObject().Key("x").Key("y"), std::logic_error);
    EXPECT_THROW(JsonWriter().BeginObject().Key("x").EndObject(), std::logic_error);
    EXPECT_THROW(JsonWriter().BeginObject().EndArray(), std::logic_error);
    EXPECT_THROW(JsonWriter().EndArray(), std::logic_error);
    EXPECT_THROW(JsonWriter().Int(1).Int(2), std::logic_error);
    // An open container is no misuse, only unfinished, so nothing is thrown here.
    JsonWriter open;
    open.BeginArray().Int(1);
    EXPECT_FALSE(open.Complete());
}

// Every byte value in a key and a value, read back by Python's JSON reader.
TEST(JsonWriter, EveryByteReadsBack) {
    if (!testsupport::PathExists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // In the ascending run no byte from 80 up is followed by one that completes a sequence, so
    // each is escaped alone. These six bytes add two valid characters, U+00E9 and U+1F600.
    all += "\xC3\xA9\xF0\x9F\x98\x80";
    JsonWriter json;
    // The same string serves as key and value, so both ways into the escaping are covered.
    json.BeginObject().Member(all, all).EndObject();
    testsupport::RunOptions options;
    options.Stdin = json.Text();
    // Valid UTF-8 reads back as its characters, every other byte as the
    // character of the same number.
    const char* script =
        "import json,sys\n"
        "d=json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
        "b=bytes(range(256))\n"
        "want=''.join(chr(c) for c in b)+'\\u00e9\\U0001F600'\n"
        "assert d=={want:want}, d\n"
        "print('ok')\n";
    testsupport::RunResult run = testsupport::RunProgram("/usr/bin/python3", {"-c", script}, options);
    EXPECT_EQ(run.Status, 0) << run.Describe();
    EXPECT_EQ(run.Out, "ok\n");
}

}   // namespace
