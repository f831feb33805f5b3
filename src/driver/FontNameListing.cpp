/*
 * Prints one font-map line for a font file, made of the word after /FontName and the file name.
 * The opened stream becomes the run's FontInput and is read line by line until that key or an
 * empty line buffer ends the search.
 */
#include "driver/FontNameListing.h"

#include <cstring>
#include <string>

#include "driver/CommandLine.h"
#include "input/ByteSource.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "subset/Run.h"

int FontNameLine(Run& run, const char* name, OutStream* out) {
    InStream* in = run.Streams.OpenInStream(name, false);
    if (in == nullptr) {
        run.Diag.Message("? Can't found file %s\n", name);
        return 0;
    }
    RefuseOutputAsInput(run, in, name);
    run.FontInputName = name;
    run.FontInput = ReopenFontFile(in, name);
    int printed = 0;
    LineReader reader(run.FontInput, run.Diag, run.FontInputName, run.RunStatus);
    for (;;) {
        reader.ReadLine();
        reader.DetectLenIV();
        const unsigned char* line = reader.LineBuffer;
        if (line[0] == 0) break;
        if (std::strncmp(reinterpret_cast<const char*>(line), "/FontName", 9) != 0) continue;
        const unsigned char* p = line + 9;
        while (IsBlankByte(*p)) ++p;
        const unsigned char* start = p;
        while (*p != 0 && !IsBlankByte(*p)) ++p;
        // The slash stays in the word: "/FontName /Abc def" in a.pfb prints "/Abc (a.pfb) ;".
        std::string word(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        OutPrintf(out, "%s (%s) ;\n", word.c_str(), name);
        printed = 1;
        break;
    }
    run.Streams.CloseInStream(run.FontInput);
    // Cleared so that the run does not keep a closed stream.
    run.FontInput = nullptr;
    return printed;
}
