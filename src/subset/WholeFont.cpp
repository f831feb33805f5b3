#include "subset/WholeFont.h"

#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "output/FontWriter.h"
#include "subset/Run.h"

int ReencodeWholeFont(Run& run) {
    LineReader reader(run.FontInput, run.Diag, run.FontInputName, run.RunStatus);
    FontWriter writer(run.FontOutput, run.Opt.BinaryOutput != 0);
    bool sawEndLine = false;
    for (;;) {
        int n = reader.ReadLine();
        const unsigned char* line = reader.LineBuffer;
        if (line[0] == 0) break;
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
        run.Diag.Message("This font is not an ATM compatible, eexec is missed\n");
        writer.FinishPfbOutput();
    }
    return 0;
}
