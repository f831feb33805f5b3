/*
 * Copies a whole font to the encoder line by line, opening the encrypted section once the reader
 * decrypts and closing it after the end line or the end of input.
 */
#include "output/WholeFont.h"

#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "output/Encoder.h"

int ReencodeWholeFont() {
    ResetFontInput();
    EexecActive = 0;
    HexColumn = 0;
    TrailerTail.clear();
    bool sawEndLine = false;
    for (;;) {
        int n = ReadLine();
        if (LineBuffer[0] == 0) break;
        EmitBytes(LineBuffer, n);
        if (IsEexecEndLine(LineBuffer, n)) {
            sawEndLine = true;
            break;
        }
        // Tested after EmitBytes, so the line in hand goes out before the section opens.
        if (Decrypting && !EexecActive) BeginEexec();
    }
    if ((Decrypting && !sawEndLine) || (!Decrypting && PfbCutShort)) ReportUnexpectedEnd();
    if (EexecActive) {
        if (sawEndLine) KeepTextAfterCleartomark();
        EndEexec();
    } else {
        Message("This font is not an ATM compatible, eexec is missed\n");
        FinishPfbOutput();
    }
    return 0;
}
