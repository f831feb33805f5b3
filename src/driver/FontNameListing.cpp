#include "driver/FontNameListing.h"

#include <cstring>
#include <string>

#include "driver/CommandLine.h"
#include "driver/RunState.h"
#include "input/ByteSource.h"
#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"

int FontNameLine(const char* name, OutStream* out) {
    InStream* in = OpenInStream(name, false);
    if (in == nullptr) {
        Message("? Can't found file %s\n", name);
        return 0;
    }
    RefuseOutputAsInput(in, name);
    FontInputName = name;
    FontInput = ReopenFontFile(in, name);
    int printed = 0;
    LineReader reader(FontInput);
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
        std::string word(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        OutPrintf(out, "%s (%s) ;\n", word.c_str(), name);
        printed = 1;
        break;
    }
    CloseInStream(FontInput);
    FontInput = StdinStream();
    return printed;
}
