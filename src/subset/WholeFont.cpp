#include "subset/WholeFont.h"

#include "driver/RunState.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "output/FontWriter.h"

namespace {

void Reencode(FontWriter& writer, std::string* clearText) {
    LineReader reader(FontInput);
    bool sawEndLine = false;
    for (;;) {
        bool clear = !reader.Decrypting;
        int n = reader.ReadLine();
        const unsigned char* line = reader.LineBuffer;
        if (line[0] == 0) break;
        if (clear && clearText != nullptr)
            clearText->append(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
        writer.EmitBytes(line, n);
        if (IsEexecEndLine(line, n)) {
            sawEndLine = true;
            break;
        }
        if (reader.Decrypting && !writer.EexecActive) writer.BeginEexec();
    }
    if ((reader.Decrypting && !sawEndLine) || (!reader.Decrypting && reader.Source.PfbCutShort)) {
        reader.ReportUnexpectedEnd();
    }
    if (writer.EexecActive) {
        if (sawEndLine) reader.KeepTextAfterCleartomark();
        writer.EndEexec(reader.TrailerTail);
    } else {
        Message("This font is not an ATM compatible, eexec is missed\n");
        writer.FinishPfbOutput();
    }
}

}   // namespace

int ReencodeWholeFont() {
    FontWriter writer(FontOutput, BinaryOutput != 0);
    Reencode(writer, nullptr);
    return 0;
}

FontFileLengths ReencodeWholeFontFile(const FontFileForm* form, std::string* clearText) {
    if (form == nullptr) {
        FontWriter writer(FontOutput, BinaryOutput != 0);
        Reencode(writer, clearText);
        return {};
    }
    FontWriter writer(FontOutput, *form);
    unsigned long long start = writer.BytesWritten();
    Reencode(writer, clearText);
    return MeasureFontFile(writer, start);
}
