// What the tool writes must read back as what it meant to write:
// - a whole font re-encoded to PFA and to PFB reads, through the tool's own
//   reader, as the same cleartext lines as the input, up to the line that
//   ends the encrypted part;
// - a subset subsets again with the same glyph list, and the subset of that
//   comes out byte for byte the same up to its trailer.
// Only fonts read cleanly are compared: the encrypted part starts after a
// line "currentfile eexec" and ends at "mark currentfile closefile". Some
// differences are by design and are not compared: the loader drops lines on
// purpose (an array that ends early, a third Subrs array) and a /lenIV
// setting may stand in a dropped line, and two Subrs arrays are compacted
// each on its own, so such fonts are not subset again;
// a byte 0x1A or a leading 0x80 in the clear part of a PFB reads
// differently from the clear part of a PFA, and a CR (in a body copied raw
// into a clear line) from a PFB text segment; and a PFB whose clear text
// does not start with "%!" makes a PFA that the tool does not take for a
// font (a PFA is known by that start), so its subset is not subset again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FontTarget.h"
#include "input/ByteSource.h"
#include "input/FontKind.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Stream.h"

namespace {

struct Reading {
    std::vector<std::string> Lines;
    bool Clean = false;   // started after "currentfile eexec", reached the end line
    int LenIV = 4;        // the setting in force at the end line
    // The clear part holds no byte 0x1A and does not begin with 0x80: as the
    // clear part of a PFA it reads back as it is (a PFB may carry both; in a
    // file read as text they end the file or make it a PFB).
    bool TextSafe = true;
    // The clear part holds no CR (only a body copied raw in a clear line
    // can): a PFB text segment delivers CR as LF.
    bool SegmentSafe = true;
};

Reading ReadFont(const std::string& path) {
    Reading r;
    bool plainStart = false;
    Diagnostics diag;
    RunStreams streams(diag);   // closes the font's stream at the end
    InStream* in = streams.OpenInStream(path.c_str(), false);
    if (in == nullptr) return r;
    int status = 0;
    try {
        InStream* font = ReopenFontFile(in, path.c_str());
        LineReader reader(font, diag, path, status);
        for (;;) {
            bool before = reader.Decrypting;
            int n = reader.ReadLine();
            reader.DetectLenIV();
            r.LenIV = reader.LenIV;
            const unsigned char* line = reader.LineBuffer;
            if (line[0] == 0) break;
            r.Lines.emplace_back(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
            if (!before && reader.Decrypting) plainStart = r.Lines.back() == "currentfile eexec\n";
            if (!before && r.Lines.back().find('\x1A') != std::string::npos) r.TextSafe = false;
            if (!before && r.Lines.back().find('\r') != std::string::npos) r.SegmentSafe = false;
            if (IsEexecEndLine(line, n)) {
                r.Clean = reader.Decrypting && plainStart;
                break;
            }
        }
    } catch (const FatalError&) {
        r.Lines.clear();
    }
    if (!r.Lines.empty() && static_cast<unsigned char>(r.Lines[0][0]) == 0x80) r.TextSafe = false;
    return r;
}

// Whether the tool takes the file for a Type 1 font, by its start.
bool KnownAsFont(const std::string& path) {
    Diagnostics diag;
    RunStreams streams(diag);
    InStream* in = streams.OpenInStream(path.c_str(), false);
    return in != nullptr && PeekFontKind(in) == FontKind::Type1;
}

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    ::dprintf(2, "%s: differs at byte %zu (%zu and %zu bytes)\n", what, i, a.size(), b.size());
    std::abort();
}

void CompareLines(const Reading& want, const std::string& out, const char* what) {
    Reading got = ReadFont(out);
    if (got.Lines == want.Lines && got.Clean) return;
    size_t i = 0;
    while (i < got.Lines.size() && i < want.Lines.size() && got.Lines[i] == want.Lines[i]) ++i;
    ::dprintf(2, "%s: line %zu differs (%zu lines in, %zu read back)\n", what, i, want.Lines.size(), got.Lines.size());
    std::abort();
}

// A PFA written by the tool up to the end of its trailer's "cleartomark".
// The text kept from after the input's own cleartomark follows in the form
// the input had it (raw after a binary eexec section, read in text mode in a
// PFA), so it may change once.
std::string UpToTrailer(const std::string& pfa) {
    static const std::string end = "00000000\ncleartomark\n";
    size_t at = pfa.find(end);
    return at == std::string::npos ? pfa : pfa.substr(0, at + end.size());
}

// The tool's messages go to a file of the scratch folder, so that a run can
// be asked what it reported.
FILE* Messages = nullptr;

int RunNoting(const std::vector<std::string>& args, std::string& messages) {
    std::rewind(Messages);
    if (ftruncate(fileno(Messages), 0) != 0) std::abort();
    int status = fuzzsupport::Run(args);
    std::fflush(Messages);
    messages = fuzzsupport::ReadFile(fuzzsupport::ScratchFile("messages"));
    return status;
}

// The loader drops lines, or the font has two Subrs arrays: each array is
// cut to its own last used position, while the walk of the earlier array
// range-tests its calls against the later array's count, so a subset of
// the subset may call past the later array's new end.
bool NotStable(const std::string& messages) {
    size_t arrays = 0;
    for (size_t at = messages.find(" in Subrs\n"); at != std::string::npos; at = messages.find(" in Subrs\n", at + 1))
        ++arrays;
    return arrays > 1 || messages.find("Unexpected end of Subrs") != std::string::npos ||
           messages.find("Unexpected end of CharStrings") != std::string::npos;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string pfa = fuzzsupport::ScratchFile("out.pfa");
    static const std::string pfb = fuzzsupport::ScratchFile("out.pfb");
    static const std::string again = fuzzsupport::ScratchFile("again.pfa");
    static const std::string third = fuzzsupport::ScratchFile("third.pfa");
    if (Messages == nullptr) {
        Messages = std::fopen(fuzzsupport::ScratchFile("messages").c_str(), "w+");
        if (Messages == nullptr) std::abort();
        stderr = Messages;
    }
    const std::string& font = WriteFontInput(data, size);
    Reading input = ReadFont(font);
    if (!input.Clean) return 0;
    std::string messages;
    if (input.TextSafe && RunNoting({"-o", pfa, font}, messages) == 0) CompareLines(input, pfa, "whole font to PFA");
    if (input.SegmentSafe && RunNoting({"-b", pfb, font}, messages) == 0) CompareLines(input, pfb, "whole font to PFB");

    if (!input.TextSafe) return 0;
    if (RunNoting({"-v", fuzzsupport::GlyphListOption, "-o", pfa, font}, messages) != 0 || NotStable(messages))
        return 0;
    if (ReadFont(pfa).LenIV != input.LenIV || !KnownAsFont(pfa)) return 0;
    // Our own subset subsets again. The first pass may still change it
    // (an array cut to four positions or fewer fills unused ones with the
    // smallest subroutine instead of position 3's body); the next is a no-op.
    if (RunNoting({fuzzsupport::GlyphListOption, "-o", again, pfa}, messages) != 0) {
        ::dprintf(2, "subset of a subset failed: %s", messages.c_str());
        std::abort();
    }
    if (RunNoting({fuzzsupport::GlyphListOption, "-o", third, again}, messages) != 0) {
        ::dprintf(2, "third subset failed: %s", messages.c_str());
        std::abort();
    }
    std::string second = UpToTrailer(fuzzsupport::ReadFile(again));
    std::string last = UpToTrailer(fuzzsupport::ReadFile(third));
    if (second != last) Fail("subset of a subset, subset again", second, last);
    return 0;
}
