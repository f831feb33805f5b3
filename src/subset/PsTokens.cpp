/*
 * Cuts PostScript text into tokens in one forward pass, and turns number and string tokens into
 * values on request. Tokens hold views and offsets into the text passed in, so that text must
 * outlive them. Only an open parenthesised string carries over between pieces, through the scan
 * state; offsets restart with each piece. Escapes stay as written until PsStringValue resolves
 * them, so token positions still fit the source for edits in place.
 */
#include "subset/PsTokens.h"

#include <cmath>
#include <cstdlib>
#include <string>

// PsTokenize relies on this set: each byte in it, "/" aside, has a branch before the name branch.
// A byte added here without one would give a name of no length, and the scan would never advance.
bool PsIsDelimiterOrSpace(unsigned char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case '\0':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return false;
    }
}

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// From just after an opening "(" (or inside a string carried over): the
// offset after the closing ")", or npos; depth is the open count.
size_t StringEnd(std::string_view text, size_t at, int& depth) {
    while (at < text.size()) {
        char c = text[at++];
        // The byte after a backslash is skipped uncounted, so "\)" does not close the string.
        if (c == '\\') {
            if (at < text.size()) ++at;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return at;
        }
    }
    return std::string_view::npos;
}

}   // namespace

std::vector<PsToken> PsTokenize(std::string_view text, PsScanState& state) {
    std::vector<PsToken> tokens;
    size_t at = 0;
    // The rest of a string begun in an earlier piece gives no token. StringEnd leaves the depth at
    // 0 when it finds the close, so normal scanning resumes there.
    if (state.StringDepth > 0) {
        size_t end = StringEnd(text, 0, state.StringDepth);
        if (end == std::string_view::npos) return tokens;
        at = end;
    }
    while (at < text.size()) {
        auto c = static_cast<unsigned char>(text[at]);
        if (IsSpace(c)) {
            ++at;
        } else if (c == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
        } else if (c == '(') {
            size_t begin = at;
            state.StringDepth = 1;
            size_t end = StringEnd(text, at + 1, state.StringDepth);
            // The depth reached stays in state for the next piece.
            if (end == std::string_view::npos) return tokens;
            state.StringDepth = 0;
            // end lies past the ")", so the value is two bytes shorter than the token: "(ab)" at 0
            // has end 4 and a value of 2 bytes from offset 1.
            tokens.push_back({PsTokenKind::String, text.substr(begin + 1, end - begin - 2), begin, end});
            at = end;
        } else if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') {
            tokens.push_back({PsTokenKind::Open, text.substr(at, 2), at, at + 2});
            at += 2;
        } else if (c == '>' && at + 1 < text.size() && text[at + 1] == '>') {
            tokens.push_back({PsTokenKind::Close, text.substr(at, 2), at, at + 2});
            at += 2;
        } else if (c == '<') {
            size_t end = text.find('>', at);
            // Without a ">" the token takes the rest of the text; state does not record it.
            end = end == std::string_view::npos ? text.size() : end + 1;
            tokens.push_back({PsTokenKind::HexString, text.substr(at, end - at), at, end});
            at = end;
        } else if (c == '[' || c == '{') {
            tokens.push_back({PsTokenKind::Open, text.substr(at, 1), at, at + 1});
            ++at;
        } else if (c == ']' || c == '}' || c == ')' || c == '>') {
            tokens.push_back({PsTokenKind::Close, text.substr(at, 1), at, at + 1});
            ++at;
        } else {
            size_t begin = at;
            bool literal = c == '/';
            if (literal) {
                ++at;
                if (at < text.size() && text[at] == '/') ++at;   // an immediately evaluated name
            }
            size_t nameBegin = at;
            while (at < text.size() && !PsIsDelimiterOrSpace(static_cast<unsigned char>(text[at]))) ++at;
            // Begin still counts the slashes that Text leaves out. A lone "/" gives an empty
            // literal name.
            tokens.push_back({literal ? PsTokenKind::LiteralName : PsTokenKind::Name,
                              text.substr(nameBegin, at - nameBegin), begin, at});
        }
    }
    return tokens;
}

std::vector<PsToken> PsTokenize(std::string_view text) {
    PsScanState state;
    return PsTokenize(text, state);
}

bool PsNumber(std::string_view text, double& value) {
    if (text.empty() || text.size() > 64) return false;
    std::string s(text);
    size_t hash = s.find('#');
    if (hash != std::string::npos) {
        // radix#digits, radix 2 to 36
        char* end = nullptr;
        // For "16#FF" hash is 2, strtol must stop exactly there with 16, and the digits give 255.
        long radix = std::strtol(s.c_str(), &end, 10);
        if (end != s.c_str() + hash || radix < 2 || radix > 36 || hash + 1 >= s.size()) return false;
        unsigned long long v = std::strtoull(s.c_str() + hash + 1, &end, static_cast<int>(radix));
        // strtoull accepts a sign, which radix digits may not have.
        if (*end != '\0' || s[hash + 1] == '-' || s[hash + 1] == '+') return false;
        value = static_cast<double>(v);
        return true;
    }
    // Keeps out spellings strtod would accept, such as "inf", "nan" and "0x10", which are names
    // here.
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
    }
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // A lone "-" fails because nothing is converted, "1e999" because it is infinite. value has
    // been overwritten even when the result is false.
    return end == s.c_str() + s.size() && std::isfinite(value);
}

std::string PsStringValue(std::string_view written) {
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        // A backslash with nothing after it is kept as an ordinary byte.
        if (c != '\\' || i + 1 >= written.size()) {
            out += c;
            continue;
        }
        char e = written[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // An escaped line end adds nothing to the value; CR LF counts as one line end.
            case '\n':
                break;
            case '\r':
                if (i + 1 < written.size() && written[i + 1] == '\n') ++i;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    // Takes up to three octal digits in all: "\101" goes 1, 8, 65 and gives "A".
                    // Values over 255 keep their low eight bits.
                    for (int k = 0; k < 2 && i + 1 < written.size() && written[i + 1] >= '0' && written[i + 1] <= '7';
                         ++k) {
                        v = v * 8 + (written[++i] - '0');
                    }
                    out += static_cast<char>(v & 0xFF);
                } else {
                    // Only the backslash is dropped, which also serves "\\", "\(" and "\)".
                    out += e;
                }
        }
    }
    return out;
}
