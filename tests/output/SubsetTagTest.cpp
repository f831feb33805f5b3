// The subset tag: validation, derivation from the font name and the glyph
// set, and the tagged name.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "output/SubsetTag.h"

namespace {

TEST(SubsetTag, OnlySixUpperCaseLetters) {
    EXPECT_TRUE(IsSubsetTag("ABCDEF"));
    EXPECT_TRUE(IsSubsetTag("ZZZZZZ"));
    for (const char* bad : {"", "ABCDE", "ABCDEFG", "abcdef", "ABCDE1", "ABC+EF", "ABCDE\xC3", "ABCD F"}) {
        EXPECT_FALSE(IsSubsetTag(bad)) << bad;
    }
    EXPECT_FALSE(IsSubsetTag(std::string_view("ABCDE\0", 6)));
    EXPECT_EQ(SubsetTagError("abc"), "--subset-tag: 'abc' is not six upper-case letters A-Z");
}

TEST(SubsetTag, TaggedNameReplacesAnOldTag) {
    EXPECT_EQ(TaggedFontName("ABCDEF", "Nimbus-Sans"), "ABCDEF+Nimbus-Sans");
    EXPECT_EQ(TaggedFontName("ABCDEF", "QWERTY+Nimbus-Sans"), "ABCDEF+Nimbus-Sans");
    // Not a tag: kept as part of the name.
    EXPECT_EQ(TaggedFontName("ABCDEF", "QWERTy+Sans"), "ABCDEF+QWERTy+Sans");
    EXPECT_EQ(TaggedFontName("ABCDEF", "QWERTY+"), "ABCDEF+QWERTY+");
    EXPECT_EQ(UntaggedFontName("QWERTY+Sans"), "Sans");
    EXPECT_EQ(UntaggedFontName("Sans"), "Sans");
}

TEST(SubsetTag, DerivedTagIsStableAndIgnoresOrderAndRepeats) {
    std::vector<std::string> glyphs = {".notdef", "A", "B", "space"};
    std::string tag = DeriveSubsetTag("NimbusSans-Regular", glyphs);
    EXPECT_TRUE(IsSubsetTag(tag)) << tag;
    // The same tag from every build and every version: readers' caches and
    // reproducible documents rely on it. (Computed apart from this code, by
    // the steps the header gives.)
    EXPECT_EQ(tag, "RKADHW");
    EXPECT_EQ(DeriveSubsetTag("NimbusSans-Regular", {"space", "B", "A", ".notdef", "A"}), tag);
    EXPECT_EQ(DeriveSubsetTag("XYZXYZ+NimbusSans-Regular", glyphs), tag);
}

TEST(SubsetTag, DifferentInputsGiveDifferentTags) {
    std::vector<std::string> names;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) names.push_back(std::string{a, b});
    }
    std::set<std::string> tags;
    size_t made = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        tags.insert(DeriveSubsetTag("Font", {names[i]}));
        tags.insert(DeriveSubsetTag("Font", {names[i], names[(i + 1) % names.size()]}));
        tags.insert(DeriveSubsetTag("Font" + names[i], {"A"}));
        made += 3;
    }
    // Field boundaries count: "AB" and "A","B" are different sets.
    tags.insert(DeriveSubsetTag("Font", {"AB"}));
    tags.insert(DeriveSubsetTag("Font", {"A", "B"}));
    tags.insert(DeriveSubsetTag("FontA", {"B"}));
    tags.insert(DeriveSubsetTag("Font", {}));
    made += 4;
    EXPECT_EQ(tags.size(), made);
    for (const std::string& tag : tags) EXPECT_TRUE(IsSubsetTag(tag)) << tag;
}

}   // namespace
