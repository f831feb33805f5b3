#include "subset/WholeFont.h"

#include "driver/RunState.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "output/FontWriter.h"

int ReencodeWholeFont() {
    ResetFontInput();
    FontWriter writer(FontOutput, BinaryOutput != 0);
    TrailerTail.clear();
    bool sawEndLine = false;
    for (;;) {
        int n = ReadLine();
        if (LineBuffer[0] == 0) break;
        writer.EmitBytes(LineBuffer, n);
        if (IsEexecEndLine(LineBuffer, n)) {
            sawEndLine = true;
            break;
        }
        if (Decrypting && !writer.EexecActive) writer.BeginEexec();
    }
    if ((Decrypting && !sawEndLine) || (!Decrypting && PfbCutShort)) ReportUnexpectedEnd();
    if (writer.EexecActive) {
        if (sawEndLine) KeepTextAfterCleartomark();
        writer.EndEexec(TrailerTail);
        TrailerTail.clear();
    } else {
        Message("This font is not an ATM compatible, eexec is missed\n");
        writer.FinishPfbOutput();
    }
    return 0;
}
