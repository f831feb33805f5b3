// Type 1 charstrings as token lists: decoding the stored bytes (charstring
// cipher and lenIV lead bytes), encoding a token list back, rewriting the
// subroutine numbers a charstring uses, and finding those numbers where they
// stand as literals.
//
// Nothing here touches the state of the font being read or written: every
// function works on the bytes and tokens it is handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class CharStringTokenKind : uint8_t {
    Number,     // Value: the number, any of the four encodings
    Operator,   // Value: the command byte, 0..31 except 12
    Escape,     // Value: the byte after 12
};

struct CharStringToken {
    CharStringTokenKind Kind = CharStringTokenKind::Number;
    int32_t Value = 0;

    bool operator==(const CharStringToken&) const = default;
};

// The command bytes the subroutine logic looks at.
constexpr int32_t CharStringCallSubr = 10;
constexpr int32_t CharStringReturn = 11;
constexpr int32_t CharStringEscapeCallOtherSubr = 16;   // 12 16
constexpr int32_t CharStringEscapePop = 17;             // 12 17

struct DecodedCharString {
    // The lenIV lead bytes as decryption gives them (fewer than lenIV when the
    // charstring is that short), written again in front when encoding.
    std::vector<uint8_t> Lead;
    std::vector<CharStringToken> Tokens;
};

enum class CharStringDecodeStatus {
    Ok,
    NumberCutShort,   // a 247..255 number without all its bytes
    EscapeCutShort,   // a 12 as the last byte
};

struct CharStringDecodeResult {
    CharStringDecodeStatus Status = CharStringDecodeStatus::Ok;
    size_t Offset = 0;   // byte of the cut-off number or escape, counted from the charstring's start
};

// Decodes a charstring as the font stores it: charstring-encrypted with lenIV
// lead bytes in front, or plain when lenIV is negative. Every byte after the
// lead bytes is decoded, also after a return or endchar. On a cut-off number
// or escape, `out` holds the tokens before it and the result says where.
CharStringDecodeResult DecodeCharString(const uint8_t* data, size_t length, int lenIV, DecodedCharString& out);

// The bytes of a token list as the font stores them: the lead bytes, each
// number in its shortest encoding, each command as it was, then encrypted
// with the charstring cipher (left plain when lenIV is negative). lenIV only
// chooses between the two: the lead bytes written are charString.Lead.
std::vector<uint8_t> EncodeCharString(const DecodedCharString& charString, int lenIV);

// The shortest encoding of one number, appended to out.
void AppendCharStringNumber(int32_t value, std::vector<uint8_t>& out);

// ---------------------------------------------------------------------------
// Renumbering.

// Entry of a renumbering map that has no new number.
constexpr int32_t SubrNotRenumberable = -1;

enum class SubrRenumberStatus {
    Ok,
    PositionOutOfRange,   // a position past the last token
    NotANumber,           // a position that holds a command
    NotRenumberable,      // a number outside the map, or mapped to SubrNotRenumberable
};

struct SubrRenumberResult {
    SubrRenumberStatus Status = SubrRenumberStatus::Ok;
    size_t Position = 0;    // the token that stopped it
    int32_t Number = 0;     // its number, for NotRenumberable
    bool Changed = false;   // Ok, and at least one number differs from before
};

// Rewrites the number tokens at `positions` (token indices; the caller found
// them as subroutine numbers) through newNumbers: newNumbers[old] is the new
// number, SubrNotRenumberable where there is none. On success `out` is the
// charstring with those numbers replaced; on failure `out` is left untouched.
// in and out may be the same object.
SubrRenumberResult RenumberSubrNumbers(const DecodedCharString& in, const std::vector<size_t>& positions,
                                       const std::vector<int32_t>& newNumbers, DecodedCharString& out);

// ---------------------------------------------------------------------------
// Finding subroutine numbers.

enum class SubrNumberDoubt {
    NoLiteral,               // callsubr after a command (a computed number, or one pushed earlier), or first
    PopNotHintReplacement,   // pop callsubr without a literal handed to othersubr 3 right before
    HintValueNotCalled,      // 1 3 callothersubr pop, and no callsubr right after
    CallerNumberNotLiteral   // a subroutine that hands its caller's number on, called without a literal before
};

struct UndecidedSubrNumber {
    size_t Position = 0;   // the callsubr (or pop) token
    SubrNumberDoubt Doubt = SubrNumberDoubt::NoLiteral;

    bool operator==(const UndecidedSubrNumber&) const = default;
};

struct SubrNumberLiterals {
    // Token indices of the literals that are subroutine numbers, ascending.
    std::vector<size_t> Positions;
    // Calls whose number the simple patterns cannot trace to a literal.
    std::vector<UndecidedSubrNumber> Undecided;
    // The charstring begins with "1 3 callothersubr pop callsubr": it hands
    // the number its caller pushed to callsubr through othersubr 3 (Latin
    // Modern's Subr 4). That callsubr is the caller's to decide.
    bool HandsOnCallerNumber = false;
};

// True when the charstring begins with "1 3 callothersubr pop callsubr".
bool HandsOnCallerNumber(const DecodedCharString& charString);

// Finds the subroutine numbers of one charstring by pattern:
//   N callsubr                          N is a subroutine number
//   N 1 3 callothersubr pop callsubr    N is (hint replacement)
//   N M callsubr, Subr M hands on       N and M are
// handsOn[M] tells which subroutines hand on their caller's number (from
// HandsOnCallerNumber on each; shorter than M+1 means no). Everything else
// that reaches callsubr is Undecided: the font is then not renumbered.
SubrNumberLiterals FindSubrNumberLiterals(const DecodedCharString& charString, const std::vector<bool>& handsOn);
