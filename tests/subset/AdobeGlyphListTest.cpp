// The Adobe Glyph List tables and the naming rules for a glyph name's Unicode
// value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subset/AdobeGlyphList.h"

namespace {

// AglValues is a plain lookup in the list. It takes no name apart, so "a.sc" and "uni0041" give
// nothing here, though GlyphNameUnicode below resolves such suffixes and number forms.
TEST(AdobeGlyphList, ListedNamesHaveTheirValues) {
    EXPECT_EQ(AglValues("A"), U"A");
    EXPECT_EQ(AglValues("Agrave"), U"\u00C0");
    EXPECT_EQ(AglValues("space"), U" ");
    EXPECT_EQ(AglValues("zukatakana"), U"\u30BA");
    EXPECT_EQ(AglValues("Delta"), U"\u2206");
    // A name of a character sequence.
    EXPECT_EQ(AglValues("dalethatafpatah"), U"\u05D3\u05B2");
    EXPECT_TRUE(AglValues("").empty());
    EXPECT_TRUE(AglValues("a.sc").empty());
    EXPECT_TRUE(AglValues("uni0041").empty());
    EXPECT_TRUE(AglValues(".notdef").empty());
}

TEST(AdobeGlyphList, NamesOfAValuePreferredFirst) {
    EXPECT_EQ(AglNames(0x41), (std::vector<std::string_view>{"A"}));
    // U+2206 has two names; the one for new fonts comes first.
    EXPECT_EQ(AglNames(0x2206), (std::vector<std::string_view>{"Delta", "increment"}));
    EXPECT_EQ(AglNames(0x20), (std::vector<std::string_view>{"space", "spacehackarabic"}));
    EXPECT_TRUE(AglNames(0x1F600).empty());
    // A sequence name is never a name of one of its values.
    for (std::string_view name : AglNames(0x05D3)) EXPECT_NE(name, "dalethatafpatah");
}

// The "uni" form has exactly four digits, so it stops at U+FFFF: 0x1F600 gives "u1F600" alone. The
// "u" form is padded to four digits and grows to six. Surrogates and values past 0x10FFFF have no
// candidates, not even a number form.
TEST(AdobeGlyphList, CandidatesListNamesThenUniThenU) {
    EXPECT_EQ(GlyphNameCandidates(0x41), (std::vector<std::string>{"A", "uni0041", "u0041"}));
    EXPECT_EQ(GlyphNameCandidates(0x2206), (std::vector<std::string>{"Delta", "increment", "uni2206", "u2206"}));
    EXPECT_EQ(GlyphNameCandidates(0x0371), (std::vector<std::string>{"uni0371", "u0371"}));
    EXPECT_EQ(GlyphNameCandidates(0x1F600), (std::vector<std::string>{"u1F600"}));
    EXPECT_EQ(GlyphNameCandidates(0x10FFFF), (std::vector<std::string>{"u10FFFF"}));
    EXPECT_TRUE(GlyphNameCandidates(0xD800).empty());
    EXPECT_TRUE(GlyphNameCandidates(0x110000).empty());
}

TEST(AdobeGlyphList, EveryCandidateMapsBack) {
    // U'\0' is among the values, so the expected string is built with a length of one; a
    // terminated literal would compare as empty.
    for (char32_t value : {U'A', U'\u00E9', U'\u2206', U'\u0371', U'\U0001F600', U'\uFFFD', U'\0'}) {
        for (const std::string& name : GlyphNameCandidates(value)) {
            EXPECT_EQ(GlyphNameUnicode(name), std::u32string(1, value)) << name;
        }
    }
}

struct NameCase {
    const char* name;
    std::u32string value;
};

class GlyphNameUnicodeTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(GlyphNameUnicodeTest, FollowsTheNamingRules) {
    EXPECT_EQ(GlyphNameUnicode(GetParam().name), GetParam().value) << GetParam().name;
}

// The part from the first dot on is dropped, the rest is split at underscores, and the components'
// values are joined: "f_f_i.liga" becomes f, f, i and gives "ffi". One bad group spoils its whole
// component, so "uni0041D800" gives nothing, not "A". A leading zero is allowed in five digits
// ("u00041") but not in eight ("u0010FFFF"). "u" alone is a listed name, "uni" is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphNameUnicodeTest,
    ::testing::Values(NameCase{"A", U"A"}, NameCase{"Lcommaaccent", U"\u013B"}, NameCase{"A.sc", U"A"},
                      NameCase{"A.sc.alt", U"A"}, NameCase{"f_i", U"fi"}, NameCase{"f_f_i.liga", U"ffi"},
                      NameCase{"uni0041", U"A"}, NameCase{"uni00410042", U"AB"}, NameCase{"uni0041.alt", U"A"},
                      NameCase{"uni20AC", U"\u20AC"}, NameCase{"u20AC", U"\u20AC"}, NameCase{"u1F600", U"\U0001F600"},
                      NameCase{"u10FFFF", U"\U0010FFFF"}, NameCase{"u0041", U"A"}, NameCase{"u00041", U"A"},
                      NameCase{"uni0041_B", U"AB"}, NameCase{"dalethatafpatah", U"\u05D3\u05B2"},
                      // Lower-case hex, surrogates, wrong lengths, out of range: nothing.
                      NameCase{"uni00e9", U""}, NameCase{"u00e9", U""}, NameCase{"uniD800", U""},
                      NameCase{"uni0041D800", U""}, NameCase{"uD800", U""}, NameCase{"u110000", U""},
                      NameCase{"uni004", U""}, NameCase{"uni004100", U""}, NameCase{"u041", U""},
                      NameCase{"u0010FFFF", U""}, NameCase{"uni", U""}, NameCase{"u", U"u"}, NameCase{"foo", U""},
                      NameCase{".notdef", U""}, NameCase{"", U""}, NameCase{".A", U""},
                      // A component that stands for nothing is left out.
                      NameCase{"foo_A", U"A"}, NameCase{"A__B", U"AB"}));

// Labels have at least four digits, zero-padded, and take more only when the value needs them.
TEST(AdobeGlyphList, UnicodeLabels) {
    EXPECT_EQ(UnicodeLabel(0x41), "U+0041");
    EXPECT_EQ(UnicodeLabel(0xFFFD), "U+FFFD");
    EXPECT_EQ(UnicodeLabel(0x1F600), "U+1F600");
    EXPECT_EQ(UnicodeLabel(0x10FFFF), "U+10FFFF");
}

}   // namespace
