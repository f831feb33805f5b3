/*
 * Copies a font line by line from the run's input to its output, without choosing glyphs, and
 * changes only its outer form. Both entry points set up a FontWriter and pass it to one loop, in
 * which the reader's Decrypting state decides when the writer starts its own eexec section.
 */
#include "subset/WholeFont.h"

#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "output/FontWriter.h"
#include "subset/Run.h"

namespace {

void Reencode(Run& run, FontWriter& writer, std::string* clearText) {
    LineReader reader(run.FontInput, run.Diag, run.FontInputName, run.RunStatus);
    bool sawEndLine = false;
    for (;;) {
        // Taken before the read, because ReadLine can switch Decrypting: the line that starts the
        // encrypted part still counts as clear text and reaches clearText.
        bool clear = !reader.Decrypting;
        int n = reader.ReadLine();
        const unsigned char* line = reader.LineBuffer;
        if (line[0] == 0) break;
        if (clear && clearText != nullptr) {
            clearText->append(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
        }
        writer.EmitBytes(line, n);
        if (IsEexecEndLine(line, n)) {
            sawEndLine = true;
            break;
        }
        // Comes after EmitBytes, so the line that switched the reader over goes out in clear and
        // the next one is the first inside the writer's eexec section.
        if (reader.Decrypting && !writer.EexecActive) writer.BeginEexec();
    }
    if ((reader.Decrypting && !sawEndLine) || (!reader.Decrypting && reader.Source.PfbCutShort)) {
        reader.ReportUnexpectedEnd();
    }
    if (writer.EexecActive) {
        if (sawEndLine) reader.KeepTextAfterCleartomark();
        writer.EndEexec(reader.TrailerTail);
    } else {
        run.Diag.Message("This font is not an ATM compatible, eexec is missed\n");
        writer.FinishPfbOutput();
    }
}

}   // namespace

int ReencodeWholeFont(Run& run) {
    FontWriter writer(run.FontOutput, run.Opt.BinaryOutput != 0);
    Reencode(run, writer, nullptr);
    return 0;
}

FontFileLengths ReencodeWholeFontFile(Run& run, const FontFileForm* form, std::string* clearText) {
    if (form == nullptr) {
        FontWriter writer(run.FontOutput, run.Opt.BinaryOutput != 0);
        Reencode(run, writer, clearText);
        return {};
    }
    FontWriter writer(run.FontOutput, *form);
    // The part lengths are measured from here, not from the start of the output.
    unsigned long long start = writer.BytesWritten();
    Reencode(run, writer, clearText);
    return MeasureFontFile(writer, start);
}
