/*
 * Takes Type 1 charstrings apart into tokens, puts them together again, and finds and changes the
 * subroutine numbers in them. DecodeCharString and EncodeCharString mirror each other around
 * DecodedCharString, which holds the decrypted lead bytes and the tokens. For renumbering,
 * HandsOnCallerNumber is asked of the subroutines first, its answers go to FindSubrNumberLiterals
 * as handsOn, and the positions found there can be given to RenumberSubrNumbers. Positions are
 * token indexes, not byte offsets, so they hold only as long as no token is added or removed.
 */
#include "subset/CharStringCodec.h"

#include "io/Cipher.h"

namespace {

// One byte through the shared charstring cipher, either way.
inline uint8_t CharStringCipher(uint8_t byte, uint16_t& key, bool encrypt) {
    return encrypt ? EncryptStep(byte, key) : static_cast<uint8_t>(DecryptStep(byte, key));
}

// Unlike IsOperator and IsEscape, this does not check i: the caller must know that it is inside
// tokens.
bool IsNumber(const std::vector<CharStringToken>& tokens, size_t i) {
    return tokens[i].Kind == CharStringTokenKind::Number;
}

bool IsNumber(const std::vector<CharStringToken>& tokens, size_t i, int32_t value) {
    return IsNumber(tokens, i) && tokens[i].Value == value;
}

bool IsOperator(const std::vector<CharStringToken>& tokens, size_t i, int32_t code) {
    return i < tokens.size() && tokens[i].Kind == CharStringTokenKind::Operator && tokens[i].Value == code;
}

bool IsEscape(const std::vector<CharStringToken>& tokens, size_t i, int32_t code) {
    return i < tokens.size() && tokens[i].Kind == CharStringTokenKind::Escape && tokens[i].Value == code;
}

// "1 3 callothersubr pop" at tokens[i..i+3].
bool HintReplacementAt(const std::vector<CharStringToken>& tokens, size_t i) {
    return i + 3 < tokens.size() && IsNumber(tokens, i, 1) && IsNumber(tokens, i + 1, 3) &&
           IsEscape(tokens, i + 2, CharStringEscapeCallOtherSubr) && IsEscape(tokens, i + 3, CharStringEscapePop);
}

}   // namespace

// A negative lenIV means that the data is not encrypted and has no lead bytes. On failure the
// result carries the offset of the first byte of the cut token, and out keeps the tokens before
// it. Data shorter than lenIV gives a short Lead, no tokens and no error.
CharStringDecodeResult DecodeCharString(const uint8_t* data, size_t length, int lenIV, DecodedCharString& out) {
    out.Lead.clear();
    out.Tokens.clear();
    const bool plain = lenIV < 0;
    uint16_t key = CharStringStartKey;
    size_t pos = 0;
    // Does not check pos, so each caller does so first. The key changes with every byte, so
    // encrypted bytes must all pass through here, once and in order.
    auto next = [&]() -> int32_t {
        uint8_t c = data[pos++];
        return plain ? c : CharStringCipher(c, key, false);
    };
    size_t lead = plain ? 0 : static_cast<size_t>(lenIV);
    while (pos < length && pos < lead) out.Lead.push_back(static_cast<uint8_t>(next()));
    while (pos < length) {
        size_t start = pos;
        int32_t v = next();
        if (v >= 32) {
            int32_t value;
            if (v <= 246) {
                value = v - 139;
            } else if (v <= 254) {
                if (pos >= length) return {CharStringDecodeStatus::NumberCutShort, start};
                int32_t w = next();
                // The two-byte forms carry on where one byte ends: 247 0 is 108 and 250 255 is
                // 1131; 251 0 is -108 and 254 255 is -1131.
                value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
            } else {
                if (length - pos < 4) return {CharStringDecodeStatus::NumberCutShort, start};
                // Collected unsigned, so that a set top bit is not shifted into a sign; the cast
                // then makes FF FF FF FF into -1.
                uint32_t u = 0;
                for (int i = 0; i < 4; ++i) u = (u << 8) | static_cast<uint32_t>(next());
                value = static_cast<int32_t>(u);
            }
            out.Tokens.push_back({CharStringTokenKind::Number, value});
        } else if (v == 12) {
            if (pos >= length) return {CharStringDecodeStatus::EscapeCutShort, start};
            out.Tokens.push_back({CharStringTokenKind::Escape, next()});
        } else {
            out.Tokens.push_back({CharStringTokenKind::Operator, v});
        }
    }
    return {};
}

// Picks the shortest form that holds value, the inverse of the number branches in
// DecodeCharString: 1000 leaves v = 892 and gives 250 124, while 5000 gives 255 0 0 19 136. A
// number that was read from a longer form than it needs therefore comes out shorter.
void AppendCharStringNumber(int32_t value, std::vector<uint8_t>& out) {
    if (value >= -107 && value <= 107) {
        out.push_back(static_cast<uint8_t>(value + 139));
    } else if (value >= 108 && value <= 1131) {
        int32_t v = value - 108;
        out.push_back(static_cast<uint8_t>(247 + v / 256));
        out.push_back(static_cast<uint8_t>(v % 256));
    } else if (value >= -1131 && value <= -108) {
        int32_t v = -value - 108;
        out.push_back(static_cast<uint8_t>(251 + v / 256));
        out.push_back(static_cast<uint8_t>(v % 256));
    } else {
        uint32_t u = static_cast<uint32_t>(value);
        out.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>((u >> shift) & 0xFF));
    }
}

std::vector<uint8_t> EncodeCharString(const DecodedCharString& charString, int lenIV) {
    std::vector<uint8_t> bytes;
    bytes.reserve(charString.Lead.size() + charString.Tokens.size() * 2);
    // Lead goes out at the length it has, without a check against lenIV. With a lenIV other than
    // the one used for decoding, a reader would skip the wrong number of bytes.
    if (lenIV >= 0) bytes = charString.Lead;
    for (const CharStringToken& t : charString.Tokens) {
        switch (t.Kind) {
            case CharStringTokenKind::Number:
                AppendCharStringNumber(t.Value, bytes);
                break;
            case CharStringTokenKind::Escape:
                bytes.push_back(12);
                bytes.push_back(static_cast<uint8_t>(t.Value));
                break;
            case CharStringTokenKind::Operator:
                bytes.push_back(static_cast<uint8_t>(t.Value));
                break;
        }
    }
    if (lenIV >= 0) {
        uint16_t key = CharStringStartKey;
        // One pass over lead and tokens together, since the key for each byte follows from the
        // bytes before it.
        for (uint8_t& b : bytes) b = CharStringCipher(b, key, true);
    }
    return bytes;
}

// newNumbers is indexed by the old number: with {0, 1, SubrNotRenumberable, 2} a literal 3 becomes
// 2, and a literal 2 fails with NotRenumberable. The changed flag tells whether any listed literal
// gets a different value.
SubrRenumberResult RenumberSubrNumbers(const DecodedCharString& in, const std::vector<size_t>& positions,
                                       const std::vector<int32_t>& newNumbers, DecodedCharString& out) {
    // Check every position before anything is written, so that a failure
    // leaves out as it was even when it is in.
    bool changed = false;
    for (size_t p : positions) {
        if (p >= in.Tokens.size()) return {SubrRenumberStatus::PositionOutOfRange, p, 0, false};
        const CharStringToken& t = in.Tokens[p];
        if (t.Kind != CharStringTokenKind::Number) return {SubrRenumberStatus::NotANumber, p, 0, false};
        if (t.Value < 0 || static_cast<size_t>(t.Value) >= newNumbers.size() ||
            newNumbers[static_cast<size_t>(t.Value)] == SubrNotRenumberable) {
            return {SubrRenumberStatus::NotRenumberable, p, t.Value, false};
        }
        if (newNumbers[static_cast<size_t>(t.Value)] != t.Value) changed = true;
    }
    // New numbers are taken from in before anything is written: a position
    // listed twice is mapped once, also when out is in.
    std::vector<int32_t> mapped;
    mapped.reserve(positions.size());
    for (size_t p : positions) mapped.push_back(newNumbers[static_cast<size_t>(in.Tokens[p].Value)]);
    if (&out != &in) out = in;
    for (size_t i = 0; i < positions.size(); ++i) out.Tokens[positions[i]].Value = mapped[i];
    return {SubrRenumberStatus::Ok, 0, 0, changed};
}

// True when the subroutine begins with "1 3 callothersubr pop callsubr". The number it calls is
// not among its own tokens but was left on the stack by its caller, so it has to be renumbered at
// the call.
bool HandsOnCallerNumber(const DecodedCharString& charString) {
    return HintReplacementAt(charString.Tokens, 0) && IsOperator(charString.Tokens, 4, CharStringCallSubr);
}

// Looks at the tokens just before each callsubr to find the literal that gives its number.
// Positions receives the literals found, Undecided the calls that these patterns cannot settle;
// one call can add to both. A number outside handsOn counts as a subroutine that does not hand on.
SubrNumberLiterals FindSubrNumberLiterals(const DecodedCharString& charString, const std::vector<bool>& handsOn) {
    const std::vector<CharStringToken>& tokens = charString.Tokens;
    SubrNumberLiterals found;
    found.HandsOnCallerNumber = HandsOnCallerNumber(charString);
    auto handsOnAt = [&](int32_t n) {
        return n >= 0 && static_cast<size_t>(n) < handsOn.size() && handsOn[static_cast<size_t>(n)];
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The value popped after hint replacement is a subroutine number, but here no callsubr
        // follows it directly, so its use is unknown.
        if (IsEscape(tokens, i, CharStringEscapePop) && i >= 3 && HintReplacementAt(tokens, i - 3) &&
            !IsOperator(tokens, i + 1, CharStringCallSubr)) {
            found.Undecided.push_back({i, SubrNumberDoubt::HintValueNotCalled});
            continue;
        }
        if (!IsOperator(tokens, i, CharStringCallSubr)) continue;
        if (i == 0) {
            found.Undecided.push_back({i, SubrNumberDoubt::NoLiteral});
        } else if (IsNumber(tokens, i - 1)) {
            found.Positions.push_back(i - 1);
            if (handsOnAt(tokens[i - 1].Value)) {
                // The number handed on is a subroutine number; when that
                // subroutine hands on as well, a number further down is one
                // too, which these patterns do not follow.
                if (i >= 2 && IsNumber(tokens, i - 2) && !handsOnAt(tokens[i - 2].Value)) {
                    // In "7 4 callsubr", where subroutine 4 hands on, both 4 and 7 are subroutine
                    // numbers. The 7 goes in before the 4 just added, which keeps Positions in
                    // token order.
                    found.Positions.insert(found.Positions.end() - 1, i - 2);
                } else {
                    found.Undecided.push_back({i, SubrNumberDoubt::CallerNumberNotLiteral});
                }
            }
        } else if (IsEscape(tokens, i - 1, CharStringEscapePop)) {
            // In "5 1 3 callothersubr pop callsubr" the callsubr is at i = 5, the pattern starts
            // at i - 4 = 1 and the subroutine number 5 stands at i - 5 = 0.
            if (i >= 5 && HintReplacementAt(tokens, i - 4) && IsNumber(tokens, i - 5)) {
                found.Positions.push_back(i - 5);
                // Hint replacement into a subroutine that hands on takes a
                // second number from further down.
                if (handsOnAt(tokens[i - 5].Value))
                    found.Undecided.push_back({i, SubrNumberDoubt::CallerNumberNotLiteral});
            } else if (i == 4 && found.HandsOnCallerNumber) {
                // The caller's number: decided where this subroutine is called.
            } else {
                found.Undecided.push_back({i, SubrNumberDoubt::PopNotHintReplacement});
            }
        } else {
            found.Undecided.push_back({i, SubrNumberDoubt::NoLiteral});
        }
    }
    return found;
}
