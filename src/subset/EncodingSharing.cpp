/*
 * Captures an explicit encoding vector line by line while a font loads, and puts one line
 * referring to a named copy in the font's pool instead. A capture begins with the /Encoding line,
 * takes the lines after it until one holds " def", and then goes through ShareEncoding. A vector
 * equal to a cached one adds nothing to the output; a new one is written there and, while the
 * cache has room, kept for later fonts. The open capture and the cache both live in run.Encodings,
 * so only one capture can be open at a time.
 */
#include "subset/EncodingSharing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "subset/FontLoader.h"
#include "subset/Run.h"

namespace {

// The captured copies of a vector that is not registered are never used
// again.
void ReleaseCapturedLines(Run& run) {
    EncodingShare& e = run.Encodings;
    run.RunArena.fFreeNewestLines(e.EncodingLines, static_cast<size_t>(e.EncodingLineCount));
    e.EncodingLineCount = 0;
}

// Lines must match byte for byte, so a difference in spacing alone makes a new vector.
bool SameVector(const EncodingShare& e, const EncodingCacheEntry& entry) {
    if (entry.LineCount != e.EncodingLineCount) return false;
    for (int i = 0; i < e.EncodingLineCount; ++i) {
        if (std::strcmp(entry.Lines[i], e.EncodingLines[i]) != 0) return false;
    }
    return true;
}

}   // namespace

void BeginEncodingCapture(Run& run, const char* line) {
    EncodingShare& e = run.Encodings;
    e.EncodingLineCount = 0;
    e.EncodingLines[0] = run.RunArena.fLineDup(line);
    e.EncodingLineCount = 1;
}

void AbandonEncodingCapture(Run& run) { ReleaseCapturedLines(run); }

int16_t ContinueEncodingCapture(Run& run, Font& font, const char* line) {
    EncodingShare& e = run.Encodings;
    // Tested before the store, which would otherwise run past the array; the /Encoding line counts
    // towards the 512.
    if (e.EncodingLineCount >= EncodingLineLimit) run.Diag.Fatal("? Glyphcut: Too long encoding\n");
    e.EncodingLines[e.EncodingLineCount++] = run.RunArena.fLineDup(line);
    const char* end = std::strstr(line, " def");
    if (end == nullptr) return 1;
    std::string referring = "/Encoding ";
    referring += ShareEncoding(run);
    referring += " def\n";
    // The /Encoding line is the last one pooled, as the captured lines after it are not; stepping
    // back lets the referring line take its slot.
    --font.LineCount;
    if (run.Opt.Verbose) run.Diag.Message("End of encoding vector at: %s by %s", line, end);
    font.PoolAddLine(referring.c_str());
    return 0;
}

const char* ShareEncoding(Run& run) {
    EncodingShare& e = run.Encodings;
    int index = -1;
    for (int i = 0; i < e.EncodingCacheCount; ++i) {
        if (SameVector(e, e.EncodingCache[i])) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        ReleaseCapturedLines(run);
    } else {
        // With the cache full this is 64 for every further vector, and each one written defines
        // GlyphcutEncoding-64 anew.
        index = e.EncodingCacheCount;
        bool registered = false;
        if (e.EncodingCacheCount < EncodingCacheSize) {
            EncodingCacheEntry& entry = e.EncodingCache[e.EncodingCacheCount];
            entry.Lines =
                static_cast<char**>(run.RunArena.fAlloc(sizeof(char*) * static_cast<size_t>(e.EncodingLineCount)));
            std::memcpy(entry.Lines, e.EncodingLines, sizeof(char*) * static_cast<size_t>(e.EncodingLineCount));
            entry.LineCount = e.EncodingLineCount;
            ++e.EncodingCacheCount;
            registered = true;
        } else {
            run.Diag.Message("Too many different encodings...\n");
        }
        // Written straight to the output, ahead of the font that uses it.
        for (int i = 0; i < e.EncodingLineCount; ++i)
            OutWrite(run.FontOutput, e.EncodingLines[i], std::strlen(e.EncodingLines[i]));
        OutPrintf(run.FontOutput, "/GlyphcutEncoding-%d Encoding def\n", index);
        if (registered) {
            // The cache entry now holds these line copies, so the count is cleared without giving
            // them back.
            e.EncodingLineCount = 0;
        } else {
            ReleaseCapturedLines(run);
        }
    }
    // The caller gets a pointer to this one buffer, which the next call overwrites.
    std::snprintf(e.SharedEncodingName, sizeof e.SharedEncodingName, "GlyphcutEncoding-%d", index);
    return e.SharedEncodingName;
}
