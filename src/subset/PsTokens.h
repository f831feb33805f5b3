// The tokens of PostScript text as a Type 1 font's clear part and private
// dictionary write it: enough to find the entries of the font dictionary
// and to edit names and definitions in place. Strings, comments and
// procedures are recognised so that nothing inside a string or a comment is
// taken for code.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

enum class PsTokenKind {
    LiteralName,   // "/name": Text is the name without its slash
    Name,          // an executable name (or a number: see PsNumber)
    String,        // "(...)": Text is the string's value bytes as written, unescaped later
    HexString,     // "<...>"
    Open,          // "[" "{" "<<"
    Close,         // "]" "}" ">>"
};

struct PsToken {
    PsTokenKind Kind;
    std::string_view Text;   // the token's own bytes (see the kinds)
    size_t Begin;            // offset of its first byte in the text
    size_t End;              // offset after its last byte
};

// Where a scan of consecutive pieces of text stands: inside a string (its
// parenthesis depth) or not. A comment ends at its line end.
struct PsScanState {
    int StringDepth = 0;
    size_t StringBegin = 0;
};

// The tokens of text. A string still open at the end of text is left out
// and state says so; the next piece goes on inside it.
std::vector<PsToken> PsTokenize(std::string_view text, PsScanState& state);
std::vector<PsToken> PsTokenize(std::string_view text);

// The value of a number token (integer, real or radix form); false when the
// token is no number.
bool PsNumber(std::string_view text, double& value);

// The bytes a literal string stands for ("(a\\)b)" gives "a)b").
std::string PsStringValue(std::string_view written);

// Whether a byte ends a name: white space or a delimiter.
bool PsIsDelimiterOrSpace(unsigned char c);
