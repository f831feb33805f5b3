// Glyphs chosen by text, Unicode values and codes: the parsers of the three
// option values and the choice against a font's glyph names and Encoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PdfWriter.h"
#include "ProcessRunner.h"
#include "subset/AdobeGlyphList.h"
#include "subset/GlyphChoice.h"

namespace {

// The result has the element type of the request's Unicodes, so the two compare directly. A
// literal converts to a view that ends at its first U+0000, so an expectation holding that value
// cannot be written this way.
std::vector<char32_t> Values(std::u32string_view text) { return {text.begin(), text.end()}; }

TEST(GlyphChoiceText, DecodesUtf8InOrderWithRepeats) {
    GlyphRequest request;
    // One, two, three and four byte sequences are mixed here, and the last A repeats an earlier
    // value, giving six values in all. The literal is split before that A because a hex escape
    // takes every hex digit after it and would read \x80A as one escape.
    ASSERT_TRUE(AddText("Ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                        "A",
                        request)
                    .Ok());
    EXPECT_EQ(request.Unicodes, Values(U"Ab\u00E9\u20AC\U0001F600A"));
    // Empty text is accepted and adds nothing, unlike an empty --unicodes or --codes list. The
    // size stays at six, so a second call does not clear what the first one stored.
    ASSERT_TRUE(AddText("", request).Ok());
    EXPECT_EQ(request.Unicodes.size(), 6u);
}

struct BadText {
    std::string text;
    const char* message;
};

class GlyphChoiceBadText : public ::testing::TestWithParam<BadText> {};

// Positions count from 1. A sequence that breaks off is reported at the byte where its
// continuation should have been, which for a lone C3 is byte 2, one past the end. An overlong
// form, a surrogate or a value above the Unicode limit is reported at its lead byte.
TEST_P(GlyphChoiceBadText, IsRejectedWithTheBytePosition) {
    GlyphRequest request;
    RequestParse parse = AddText(GetParam().text, request);
    EXPECT_EQ(parse.Error, GetParam().message);
    // The parse stores all or nothing: for "ab\x80" the valid a and b in front of the bad byte are
    // not kept either.
    EXPECT_TRUE(request.Unicodes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphChoiceBadText,
    ::testing::Values(BadText{"ab\x80", "--text is not valid UTF-8 (byte 3)"},   // stray continuation
                      BadText{"\xC3", "--text is not valid UTF-8 (byte 2)"},     // cut at the end
                      BadText{"\xC3"
                              "A",
                              "--text is not valid UTF-8 (byte 2)"},                       // cut by ASCII
                      BadText{"\xC0\x80", "--text is not valid UTF-8 (byte 1)"},           // overlong NUL
                      BadText{"\xE0\x80\xAF", "--text is not valid UTF-8 (byte 1)"},       // overlong slash
                      BadText{"\xED\xA0\x80", "--text is not valid UTF-8 (byte 1)"},       // surrogate
                      BadText{"\xF4\x90\x80\x80", "--text is not valid UTF-8 (byte 1)"},   // above U+10FFFF
                      BadText{"\xF5\x80\x80\x80", "--text is not valid UTF-8 (byte 1)"},
                      BadText{"A\xFF", "--text is not valid UTF-8 (byte 2)"}));

TEST(GlyphChoiceUnicodes, ItemsAndRangesInEitherCase) {
    GlyphRequest request;
    // The end of a range may leave out its U+, so U+20-22 gives the space, the exclamation mark
    // and the double quote. Both the prefix and the hex digits are taken in either case.
    ASSERT_TRUE(AddUnicodes("U+0041,u+00c0-U+00C2,U+1f600,U+20-22,U+10FFFF", request).Ok());
    EXPECT_EQ(request.Unicodes, Values(U"A\u00C0\u00C1\u00C2\U0001F600 !\"\U0010FFFF"));
}

TEST(GlyphChoiceUnicodes, SurrogatesInsideARangeAreSkipped) {
    GlyphRequest request;
    // The range spans 2050 values, of which the 2048 from D800 to DFFF are dropped, leaving just
    // its two ends. A surrogate as an end of a range is an error instead, as the U+41-U+DFFF case
    // below shows.
    ASSERT_TRUE(AddUnicodes("U+D7FF-U+E000", request).Ok());
    EXPECT_EQ(request.Unicodes, Values(U"\uD7FF\uE000"));
}

TEST(GlyphChoiceUnicodes, TheLargestRangeIsAccepted) {
    GlyphRequest request;
    // 1FFFF - 10000 + 1 is hex 10000, or 65536 values, exactly the limit. The rejected cases below
    // include U+10000-U+20000, which is one value longer.
    ASSERT_TRUE(AddUnicodes("U+10000-U+1FFFF", request).Ok());
    EXPECT_EQ(request.Unicodes.size(), kMaxUnicodeRange);
}

// Serves both the --unicodes and the --codes cases; the message must match the parser's error in
// full.
struct BadList {
    const char* list;
    const char* message;
};

class GlyphChoiceBadUnicodes : public ::testing::TestWithParam<BadList> {};

TEST_P(GlyphChoiceBadUnicodes, IsRejected) {
    GlyphRequest request;
    // A value from before the call shows that a failed parse leaves the request as it was. For
    // "U+0041," neither the old x is lost nor the valid first item added.
    request.Unicodes = {U'x'};
    EXPECT_EQ(AddUnicodes(GetParam().list, request).Error, GetParam().message);
    EXPECT_EQ(request.Unicodes, Values(U"x"));
}

// The cases go from form to value: first items that do not fit the pattern, then ends that are not
// characters, then reversed and oversized ranges. U+0000041 fails on its form, having seven
// digits, although its value would be valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphChoiceBadUnicodes,
    ::testing::Values(BadList{"", "--unicodes: '' is not U+hex or U+hex-U+hex"},
                      BadList{"U+0041,", "--unicodes: '' is not U+hex or U+hex-U+hex"},
                      BadList{"U+0041,,U+0042", "--unicodes: '' is not U+hex or U+hex-U+hex"},
                      BadList{"0041", "--unicodes: '0041' is not U+hex or U+hex-U+hex"},
                      BadList{"U+", "--unicodes: 'U+' is not U+hex or U+hex-U+hex"},
                      BadList{"U+G", "--unicodes: 'U+G' is not U+hex or U+hex-U+hex"},
                      BadList{"U+0041 ", "--unicodes: 'U+0041 ' is not U+hex or U+hex-U+hex"},
                      BadList{"U+0000041", "--unicodes: 'U+0000041' is not U+hex or U+hex-U+hex"},
                      BadList{"U+41-", "--unicodes: 'U+41-' is not U+hex or U+hex-U+hex"},
                      BadList{"U+41-U+42-U+43", "--unicodes: 'U+41-U+42-U+43' is not U+hex or U+hex-U+hex"},
                      BadList{"U+-41", "--unicodes: 'U+-41' is not U+hex or U+hex-U+hex"},
                      BadList{"U+D800", "--unicodes: U+D800 is not a Unicode character"},
                      BadList{"U+41-U+DFFF", "--unicodes: U+DFFF is not a Unicode character"},
                      BadList{"U+110000", "--unicodes: U+110000 is not a Unicode character"},
                      BadList{"U+0042-U+0041", "--unicodes: range U+0042-U+0041 is reversed"},
                      BadList{"U+0000-U+10FFFF", "--unicodes: range U+0000-U+10FFFF has more than 65536 characters"},
                      BadList{"U+10000-U+20000", "--unicodes: range U+10000-U+20000 has more than 65536 characters"}));

TEST(GlyphChoiceCodes, DecimalCodes) {
    GlyphRequest request;
    // A leading zero does not mean octal: 065 is 65. Repeats stay in the request and are only
    // merged when glyphs are chosen.
    ASSERT_TRUE(AddCodes("65,193,0,255,065", request).Ok());
    EXPECT_EQ(request.Codes, (std::vector<int>{65, 193, 0, 255, 65}));
}

class GlyphChoiceBadCodes : public ::testing::TestWithParam<BadList> {};

TEST_P(GlyphChoiceBadCodes, IsRejected) {
    GlyphRequest request;
    EXPECT_EQ(AddCodes(GetParam().list, request).Error, GetParam().message);
    // For "65," the valid first code is dropped along with the empty item after it.
    EXPECT_TRUE(request.Codes.empty());
}

// At most three digits are taken, so 0065 fails where 065 passes. The twenty digit number must
// give the ordinary message, not wrap round to some code in range.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphChoiceBadCodes,
                         ::testing::Values(BadList{"", "--codes: '' is not a code from 0 to 255"},
                                           BadList{"65,", "--codes: '' is not a code from 0 to 255"},
                                           BadList{"256", "--codes: '256' is not a code from 0 to 255"},
                                           BadList{"-1", "--codes: '-1' is not a code from 0 to 255"},
                                           BadList{"0x41", "--codes: '0x41' is not a code from 0 to 255"},
                                           BadList{"0065", "--codes: '0065' is not a code from 0 to 255"},
                                           BadList{"99999999999999999999",
                                                   "--codes: '99999999999999999999' is not a code from 0 to 255"},
                                           BadList{" 65", "--codes: ' 65' is not a code from 0 to 255"}));

// Codes that are not listed stay as a new EncodingNames has them, which the choice treats as
// having no glyph. If a code is listed twice, the last name stands.
EncodingNames Encoding(std::initializer_list<std::pair<int, const char*>> entries) {
    EncodingNames encoding;
    for (auto [code, name] : entries) encoding[static_cast<size_t>(code)] = name;
    return encoding;
}

TEST(GlyphChoiceResolve, UnicodeValuesThroughTheListAndTheFontsNames) {
    std::vector<std::string> font = {".notdef",   "A",   "A.sc",    "uni00C0", "u00C1",
                                     "increment", "f_i", "uni1E9E", "u1F600",  "space"};
    GlyphRequest request;
    // The glyphs follow the order of the request, not of the font, and the second A adds nothing.
    // U+00C2 is asked for twice but has no name in this font, so it is reported missing once.
    ASSERT_TRUE(AddText("A\u00C0\u00C1\u2206 \u00C2\U0001F600\u1E9EA\u00C2", request).Ok());
    GlyphChoice choice = ChooseGlyphs(request, font, {});
    EXPECT_EQ(choice.Glyphs,
              (std::vector<std::string>{"A", "uni00C0", "u00C1", "increment", "space", "u1F600", "uni1E9E"}));
    EXPECT_EQ(choice.MissingUnicodes, Values(U"\u00C2"));
    EXPECT_TRUE(choice.MissingCodes.empty());
}

TEST(GlyphChoiceResolve, TheFontsOwnNameWinsAmongSeveral) {
    // U+2206 has the names Delta and increment; the font has only one.
    GlyphRequest request;
    ASSERT_TRUE(AddUnicodes("U+2206", request).Ok());
    EXPECT_EQ(ChooseGlyphs(request, {"increment"}, {}).Glyphs, (std::vector<std::string>{"increment"}));
    // With both names in the font just one glyph is chosen, and it is Delta. Likewise uni2206 is
    // taken before u2206 below.
    EXPECT_EQ(ChooseGlyphs(request, {"Delta", "increment"}, {}).Glyphs, (std::vector<std::string>{"Delta"}));
    EXPECT_EQ(ChooseGlyphs(request, {"uni2206", "u2206"}, {}).Glyphs, (std::vector<std::string>{"uni2206"}));
    // A name that stands for the value by the naming rules alone.
    EXPECT_EQ(ChooseGlyphs(request, {"u002206"}, {}).Glyphs, (std::vector<std::string>{"u002206"}));
    // Suffixed and sequence names are other glyphs of the character.
    GlyphChoice none = ChooseGlyphs(request, {"Delta.alt", "increment.sc", "uni22062206"}, {});
    EXPECT_TRUE(none.Glyphs.empty());
    EXPECT_EQ(none.MissingUnicodes, Values(U"\u2206"));
}

TEST(GlyphChoiceResolve, NotdefIsNeverChosen) {
    GlyphRequest request;
    // The value and the codes are set directly, without the parsers. U+0000 can still find
    // uni0000, so zero is an ordinary value here and not a mark for "none".
    request.Unicodes = {U'\0'};
    request.Codes = {0, 1};
    GlyphChoice choice = ChooseGlyphs(request, {".notdef", "uni0000"}, Encoding({{0, ".notdef"}}));
    EXPECT_EQ(choice.Glyphs, (std::vector<std::string>{"uni0000"}));
    // Code 0 leads to .notdef and code 1 has no entry in the Encoding; both count as missing, even
    // though the font does contain .notdef.
    EXPECT_EQ(choice.MissingCodes, (std::vector<int>{0, 1}));
}

TEST(GlyphChoiceResolve, CodesThroughTheEncodingAfterTheUnicodeValues) {
    std::vector<std::string> font = {".notdef", "A", "Aacute", "B", "quoteright"};
    EncodingNames encoding = Encoding({{65, "A"}, {66, "B"}, {39, "quoteright"}, {193, "Aacute"}, {200, "Cgrave"}});
    GlyphRequest request;
    // The codes are added before the text, yet B comes first in the result, because Unicode values
    // are resolved ahead of codes whatever the order of the calls.
    ASSERT_TRUE(AddCodes("193,39,65,200,193,7", request).Ok());
    ASSERT_TRUE(AddText("B", request).Ok());
    GlyphChoice choice = ChooseGlyphs(request, font, encoding);
    EXPECT_EQ(choice.Glyphs, (std::vector<std::string>{"B", "Aacute", "quoteright", "A"}));
    // There are two ways to be missing: 200 is encoded as Cgrave, which the font lacks, and 7 is
    // not encoded at all. The repeated 193 gives Aacute once.
    EXPECT_EQ(choice.MissingCodes, (std::vector<int>{200, 7}));
    EXPECT_TRUE(choice.MissingUnicodes.empty());
}

TEST(GlyphChoiceResolve, SameGlyphByTextAndCodeOnce) {
    GlyphRequest request;
    ASSERT_TRUE(AddText("AA", request).Ok());
    ASSERT_TRUE(AddCodes("65,65", request).Ok());
    // Four requests, two by text and two by code, lead to one glyph, so repeats are merged across
    // both kinds.
    EXPECT_EQ(ChooseGlyphs(request, {"A"}, Encoding({{65, "A"}})).Glyphs, (std::vector<std::string>{"A"}));
}

// An installed font that names its glyphs by the glyph list: the Greek
// letters and the signs that share their shapes are told apart.
TEST(GlyphChoiceResolve, InstalledFontNames) {
    const std::string afmPath = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
    // The skip returns from the test, so nothing below runs without the font.
    if (!testsupport::PathExists(afmPath)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    testsupport::AfmMetrics afm = testsupport::ReadAfm(afmPath);
    std::vector<std::string> font;
    for (const auto& [name, width] : afm.WidthByName) font.push_back(name);

    GlyphRequest request;
    // Greek Delta, increment, Greek Omega, ohm, micro, Greek mu, f, i, e acute, euro, a face.
    ASSERT_TRUE(AddText("\u0394\u2206\u03A9\u2126\u00B5\u03BC"
                        "fi\u00E9\u20AC\U0001F600",
                        request)
                    .Ok());
    GlyphChoice choice = ChooseGlyphs(request, font, {});
    // The plain name Delta goes to the increment sign U+2206 and mu to the micro sign U+00B5,
    // while the Greek letters are found under their uni names.
    EXPECT_EQ(choice.Glyphs, (std::vector<std::string>{"uni0394", "Delta", "uni03A9", "uni2126", "mu", "uni03BC", "f",
                                                       "i", "eacute", "Euro"}));
    EXPECT_EQ(choice.MissingUnicodes, Values(U"\U0001F600"));

    // Every glyph that stands for one character is found again by it.
    for (const std::string& name : font) {
        std::u32string value = GlyphNameUnicode(name);
        // Names that give no character or a sequence are passed over, and so are names with a dot,
        // since a suffixed glyph is not chosen for its character.
        if (value.size() != 1 || name.find('.') != std::string::npos) continue;
        GlyphRequest one;
        one.Unicodes = {value[0]};
        GlyphChoice found = ChooseGlyphs(one, font, {});
        // This has to be an ASSERT, because the next line reads the first glyph.
        ASSERT_EQ(found.Glyphs.size(), 1u) << name;
        // The characters are compared, not the names: a font may have two names for one character,
        // and the choice then returns just one of them.
        EXPECT_EQ(GlyphNameUnicode(found.Glyphs[0]), value) << name << " gave " << found.Glyphs[0];
    }
}

}   // namespace
