/*
 * Edits the pooled lines of a loaded font: one function renames the font, the other takes out its
 * /UniqueID and /XUID definitions. Each hands an edit to EditCodeLines, which tokenizes the lines
 * in order and stores the rebuilt text where the edit reports a change. An edit copies the
 * stretches between its matches by the tokens' byte offsets and replaces or omits the matches.
 * Lines keep their slots and the line count stays the same, so the header line numbers recorded by
 * the loader remain valid.
 */
#include "subset/FontIdentity.h"

#include <cstring>
#include <string>
#include <vector>

#include "memory/Memory.h"
#include "subset/FontLoader.h"
#include "subset/PsTokens.h"
#include "subset/Run.h"

namespace {

// The loader also recorded where the count starts in these lines, and an edit ahead of it would
// shift it. The Seen flags are needed because line number 0 is both the reset value and a real
// line.
bool IsHeaderLine(const Font& F, int i) {
    return (F.FirstSubrsHeaderSeen && i == F.FirstSubrsHeaderLine) || (F.SubrsHeaderSeen && i == F.SubrsHeaderLine) ||
           (F.CharStringsHeaderSeen && i == F.CharStringsHeaderLine);
}

// Pointer and length must change together, as LineText goes by the length and not by the ending
// zero.
void ReplaceLine(Font& F, int i, const std::string& text) {
    char* copy = static_cast<char*>(F.R.RunArena.fAllocNamed(text.size() + 1, "output buffer line"));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    F.LinePool[i] = copy;
    F.LinePoolLength[i] = static_cast<int>(text.size());
}

std::string_view LineText(const Font& F, int i) {
    return std::string_view(F.LinePool[i], static_cast<size_t>(F.LinePoolLength[i]));
}

struct Span {
    size_t Begin;
    size_t End;
};

bool IsName(const PsToken& t, std::string_view text) { return t.Kind == PsTokenKind::Name && t.Text == text; }

bool IsNumber(const PsToken& t) {
    double v;
    return t.Kind == PsTokenKind::Name && PsNumber(t.Text, v);
}

// The token after the value: "def", or "readonly def" and the like. The
// index of "def", or 0 when the tokens there do not end a definition.
size_t DefAfter(const std::vector<PsToken>& tokens, size_t at) {
    if (at < tokens.size() &&
        (IsName(tokens[at], "readonly") || IsName(tokens[at], "noaccess") || IsName(tokens[at], "executeonly"))) {
        ++at;
    }
    // 0 can stand for "none" because the callers pass an index of at least 2, behind a key and its
    // value.
    return at < tokens.size() && IsName(tokens[at], "def") ? at : 0;
}

// The definitions of /UniqueID and /XUID among the tokens of one line.
std::vector<Span> IdentityDefinitions(const std::vector<PsToken>& tokens) {
    std::vector<Span> spans;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const PsToken& key = tokens[i];
        if (key.Kind != PsTokenKind::LiteralName) continue;
        size_t def = 0;
        if (key.Text == "UniqueID" && i + 1 < tokens.size() && IsNumber(tokens[i + 1])) {
            def = DefAfter(tokens, i + 2);
        } else if (key.Text == "XUID" && i + 1 < tokens.size() && tokens[i + 1].Kind == PsTokenKind::Open &&
                   tokens[i + 1].Text == "[") {
            // In "/XUID [1 2 3] def" the key is token 0, the numbers are 2 to 4, the bracket is 5
            // and def is 6. Anything but numbers between the brackets leaves the definition alone.
            size_t j = i + 2;
            while (j < tokens.size() && IsNumber(tokens[j])) ++j;
            if (j < tokens.size() && tokens[j].Kind == PsTokenKind::Close && tokens[j].Text == "]") {
                def = DefAfter(tokens, j + 1);
            }
        }
        if (def == 0) continue;
        spans.push_back({key.Begin, tokens[def].End});
        // Going on behind def keeps the spans in order and apart, as the copying in
        // DropUniqueIdentity needs.
        i = def;
    }
    return spans;
}

bool OnlyBlanks(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    }
    return true;
}

// Calls edit with the text and tokens of every pooled line that is no array
// or dictionary header (strings carried from line to line); a line edit
// changes is put back in its place.
template <typename Edit>
void EditCodeLines(Font& F, Edit edit) {
    PsScanState state;
    for (int i = 0; i < F.LineCount; ++i) {
        std::string_view line = LineText(F, i);
        // Header lines are tokenized before they are skipped, because a string that opens or
        // closes there changes how the following lines read.
        std::vector<PsToken> tokens = PsTokenize(line, state);
        if (IsHeaderLine(F, i)) continue;
        std::string edited;
        if (edit(line, tokens, edited)) ReplaceLine(F, i, edited);
    }
}

}   // namespace

int RenameFont(Font& F, std::string_view oldName, std::string_view newName) {
    if (oldName.empty() || oldName == newName) return 0;
    int renamed = 0;
    EditCodeLines(F, [&](std::string_view line, const std::vector<PsToken>& tokens, std::string& edited) {
        size_t copied = 0;
        for (const PsToken& t : tokens) {
            // The token must be one slash and the name, so that the name starts at Begin + 1. With
            // Foo in "/FontName /Foo def" the token spans 10 to 14: bytes 0 to 10 are copied, then
            // the new name, then the rest from 14.
            if (t.Kind != PsTokenKind::LiteralName || t.Text != oldName || t.End - t.Begin != oldName.size() + 1) {
                continue;
            }
            edited.append(line.substr(copied, t.Begin + 1 - copied));
            edited.append(newName);
            copied = t.End;
            ++renamed;
        }
        // A match ends at 2 or later, since the old name is not empty, so 0 means there was none.
        if (copied == 0) return false;
        edited.append(line.substr(copied));
        return true;
    });
    return renamed;
}

int DropUniqueIdentity(Font& F) {
    int dropped = 0;
    EditCodeLines(F, [&](std::string_view line, const std::vector<PsToken>& tokens, std::string& edited) {
        std::vector<Span> spans = IdentityDefinitions(tokens);
        if (spans.empty()) return false;
        dropped += static_cast<int>(spans.size());
        size_t copied = 0;
        for (const Span& s : spans) {
            edited.append(line.substr(copied, s.Begin - copied));
            copied = s.End;
            // One blank after the definition goes with it.
            if (copied < line.size() && (line[copied] == ' ' || line[copied] == '\t')) ++copied;
        }
        edited.append(line.substr(copied));
        // "/UniqueID 5 def" with a line end leaves just the line end, which would be written as an
        // empty line. The slot stays in the pool with length 0.
        if (OnlyBlanks(edited)) edited.clear();
        return true;
    });
    return dropped;
}
