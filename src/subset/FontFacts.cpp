/*
 * Scans the tokens of a font's text for literal keys and reads the value right after each, without
 * running the PostScript or following its dictionaries. The clear text is read first and can give
 * every fact but StdVW, which comes from the private text alone. A value of an unexpected form
 * leaves its fact unset, so a later occurrence of the key can still fill it. The Encoding differs:
 * only its first key is read.
 */
#include "subset/FontFacts.h"

#include "subset/CharStringWalker.h"
#include "subset/PsTokens.h"

namespace {

using Tokens = std::vector<PsToken>;

bool IsName(const PsToken& t, std::string_view text) { return t.Kind == PsTokenKind::Name && t.Text == text; }

// count numbers in brackets or braces right at tokens[at]; empty when the
// tokens there are not that.
std::vector<double> NumberArray(const Tokens& tokens, size_t at, size_t count) {
    // The closing token is at at + count + 1: four numbers with at = 1 need it at index 6, so at
    // least seven tokens. More or fewer numbers than count give an empty result.
    if (at + count + 1 >= tokens.size() || tokens[at].Kind != PsTokenKind::Open) return {};
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) {
        const PsToken& t = tokens[at + 1 + i];
        double v;
        if (t.Kind != PsTokenKind::Name || !PsNumber(t.Text, v)) return {};
        values.push_back(v);
    }
    if (tokens[at + 1 + count].Kind != PsTokenKind::Close) return {};
    return values;
}

std::optional<double> NumberAt(const Tokens& tokens, size_t at) {
    double v;
    if (at < tokens.size() && tokens[at].Kind == PsTokenKind::Name && PsNumber(tokens[at].Text, v)) return v;
    return std::nullopt;
}

std::optional<std::string> StringAt(const Tokens& tokens, size_t at) {
    if (at < tokens.size() && tokens[at].Kind == PsTokenKind::String) return PsStringValue(tokens[at].Text);
    return std::nullopt;
}

void ReadEncoding(const Tokens& tokens, size_t at, FontFacts& facts) {
    if (at < tokens.size() && IsName(tokens[at], "StandardEncoding")) {
        facts.StandardEncoding = true;
        for (int code = 0; code < 256; ++code) {
            const char* name = StandardEncodingName(code);
            if (name != nullptr) facts.Encoding[static_cast<size_t>(code)] = name;
        }
        return;
    }
    for (size_t i = at; i < tokens.size(); ++i) {
        // Without this stop, "dup ... put" sequences further on in the font would be taken for
        // encoding entries.
        if (IsName(tokens[i], "def")) return;
        // In "dup 65 /A put" the code, the name and put are at i + 1 to i + 3. A dup without that
        // form is passed over alone, so the search goes on at the very next token.
        if (!IsName(tokens[i], "dup") || i + 3 >= tokens.size()) continue;
        std::optional<double> code = NumberAt(tokens, i + 1);
        if (!code || tokens[i + 2].Kind != PsTokenKind::LiteralName || !IsName(tokens[i + 3], "put")) continue;
        // The range comes first because converting a double that int cannot hold is undefined.
        // Codes such as 256 or 65.5 are skipped, not forced into a slot; a code given twice keeps
        // its last name.
        if (*code >= 0 && *code <= 255 && *code == static_cast<int>(*code)) {
            facts.Encoding[static_cast<size_t>(*code)] = std::string(tokens[i + 2].Text);
        }
        i += 3;
    }
}

void ReadEntries(const Tokens& tokens, FontFacts& facts, bool clear) {
    bool encodingSeen = false;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const PsToken& key = tokens[i];
        if (key.Kind != PsTokenKind::LiteralName) continue;
        std::string_view k = key.Text;
        // In the private text a key such as /FontName is ignored, even if the clear text did not
        // give that fact.
        if (!clear) {
            if (k == "StdVW" && !facts.StdVW) {
                // Takes an array of exactly one number: [85] gives 85.
                std::vector<double> v = NumberArray(tokens, i + 1, 1);
                if (!v.empty()) facts.StdVW = v[0];
            }
            continue;
        }
        if (k == "FontName" && !facts.FontName && tokens[i + 1].Kind == PsTokenKind::LiteralName) {
            facts.FontName = std::string(tokens[i + 1].Text);
        } else if (k == "FontBBox" && facts.FontBBox.empty()) {
            facts.FontBBox = NumberArray(tokens, i + 1, 4);
        } else if (k == "FontMatrix" && facts.FontMatrix.empty()) {
            facts.FontMatrix = NumberArray(tokens, i + 1, 6);
        } else if (k == "ItalicAngle" && !facts.ItalicAngle) {
            facts.ItalicAngle = NumberAt(tokens, i + 1);
        } else if (k == "UnderlinePosition" && !facts.UnderlinePosition) {
            facts.UnderlinePosition = NumberAt(tokens, i + 1);
        } else if (k == "UnderlineThickness" && !facts.UnderlineThickness) {
            facts.UnderlineThickness = NumberAt(tokens, i + 1);
        } else if (k == "FamilyName" && !facts.FamilyName) {
            facts.FamilyName = StringAt(tokens, i + 1);
        } else if (k == "FullName" && !facts.FullName) {
            facts.FullName = StringAt(tokens, i + 1);
        } else if (k == "Weight" && !facts.Weight) {
            facts.Weight = StringAt(tokens, i + 1);
        } else if (k == "isFixedPitch" && !facts.IsFixedPitch) {
            // Any other token leaves the fact unset, which is distinct from false.
            if (IsName(tokens[i + 1], "true")) facts.IsFixedPitch = true;
            if (IsName(tokens[i + 1], "false")) facts.IsFixedPitch = false;
        } else if (k == "Encoding" && !encodingSeen) {
            // Set even if nothing readable follows, so that entries of two vectors are not mixed.
            encodingSeen = true;
            ReadEncoding(tokens, i + 1, facts);
        }
    }
}

}   // namespace

FontFacts ReadFontFacts(std::string_view clearText, std::string_view privateText) {
    FontFacts facts;
    ReadEntries(PsTokenize(clearText), facts, true);
    ReadEntries(PsTokenize(privateText), facts, false);
    return facts;
}
