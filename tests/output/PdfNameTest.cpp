// Names in PDF syntax, the CharSet string and PDF literal strings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/PdfName.h"

namespace {

TEST(PdfName, EscapesDelimitersHashAndBytesOutsidePrintableAscii) {
    EXPECT_EQ(PdfNameText("A"), "A");
    // Printable ASCII that is neither a delimiter nor the hash sign stays as it is.
    EXPECT_EQ(PdfNameText("a.sc_1-x!~\"'*;=?@\\^`|"), "a.sc_1-x!~\"'*;=?@\\^`|");
    EXPECT_EQ(PdfNameText("a b"), "a#20b");
    EXPECT_EQ(PdfNameText("()<>[]{}/%#"), "#28#29#3C#3E#5B#5D#7B#7D#2F#25#23");
    EXPECT_EQ(PdfNameText(std::string("\0\x1F\x7F\x80\xFF", 5)), "#00#1F#7F#80#FF");
    EXPECT_EQ(PdfNameText(""), "");
    EXPECT_EQ(PdfNameObject("ABCDEF+Nimbus Sans"), "/ABCDEF+Nimbus#20Sans");
    EXPECT_EQ(PdfNameObject(""), "/");
}

TEST(PdfName, CharSetInOrderWithoutNotdef) {
    // Only the exact name .notdef is left out; .notdef.alt stays.
    EXPECT_EQ(PdfCharSet({".notdef", "space", "A", "a#b", ".notdef.alt", "B"}), "/space/A/a#23b/.notdef.alt/B");
    EXPECT_EQ(PdfCharSet({".notdef"}), "");
    EXPECT_EQ(PdfCharSet({}), "");
}

TEST(PdfName, LiteralStringEscapes) {
    EXPECT_EQ(PdfLiteralString("/A/B"), "(/A/B)");
    // A bare carriage return inside a PDF literal string is read as a line feed, so it must be
    // written as \r. A line feed reads back as itself and stays raw, while backslash and
    // parentheses take a backslash.
    EXPECT_EQ(PdfLiteralString("a\\b(c)d\re\nf"), "(a\\\\b\\(c\\)d\\re\nf)");
    EXPECT_EQ(PdfLiteralString(""), "()");
}

}   // namespace
