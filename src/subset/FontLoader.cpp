#include "subset/FontLoader.h"

#include <cstring>

#include "driver/Diagnostics.h"
#include "driver/Numbers.h"
#include "driver/RunState.h"
#include "input/LineReader.h"
#include "memory/Memory.h"
#include "output/Encoder.h"
#include "output/SubsetWriter.h"
#include "subset/EncodingSharing.h"
#include "subset/Selection.h"

char* LinePool[LinePoolSize];
int LinePoolLength[LinePoolSize];
int16_t LineCount = 0;

SubrEntry* SubrTable = nullptr;
int16_t SubrCount = 0;
int16_t SubrsHeaderLine = 0;
int16_t SubrsPending = 0;
SubrEntry* FirstSubrTable = nullptr;
int16_t FirstSubrCount = 0;
int16_t FirstSubrsHeaderLine = 0;
bool FirstSubrsHeaderSeen = false;

CharStringEntry* CharStringTable = nullptr;
int16_t GlyphCount = 0;
int16_t CharStringsPending = 0;
int16_t CharStringsHeaderLine = 0;
bool CharStringsHeaderSeen = false;
bool SubrsHeaderSeen = false;

char RDToken[4];
char NPToken[14];
char NDToken[14];

bool EncodingCapture = false;

namespace {

bool MoreThanTwoReported = false;

const unsigned char* SkipWhite(const unsigned char* p) {
    while (IsBlankByte(*p)) ++p;
    return p;
}

const unsigned char* SkipDigits(const unsigned char* p) {
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

const char* Text(const unsigned char* p) {
    return reinterpret_cast<const char*>(p);
}

[[noreturn]] void BadEntry(const unsigned char* p) {
    Fatal("Bad CharString: %s", Text(p));
}

// The length, the marker token and the body of an entry; p is at the length.
// Returns the body's start and leaves p after the body.
const unsigned char* ReadBody(const unsigned char*& p, const unsigned char* end, int16_t& length) {
    length = ReadDecimal16(Text(p));
    p = SkipWhite(SkipDigits(p));
    if (std::strncmp(Text(p), "RD ", 3) == 0) {
        std::strcpy(RDToken, "RD");
    } else if (std::strncmp(Text(p), "-| ", 3) == 0) {
        std::strcpy(RDToken, "-|");
    } else {
        BadEntry(p);
    }
    if (length < 0 || end - (p + 3) < length) BadEntry(p);
    const unsigned char* body = p + 3;
    p = body + length;
    return body;
}

void ParseSubrsEntry(const unsigned char* line, int n) {
    const unsigned char* end = line + n;
    const unsigned char* p = SkipWhite(line);
    if (std::strncmp(Text(p), "dup ", 4) != 0) {
        Message("Unexpected end of Subrs: '%s'", Text(line));
        Message("While %d Subrs yet not defined\n", SubrsPending);
        SubrsPending = 0;
        return;
    }
    p = SkipWhite(p + 4);
    int16_t index = ReadDecimal16(Text(p));
    if (index < 0 || index >= SubrCount) Fatal("Invalid subr number %d\n", index);
    p = SkipWhite(SkipDigits(p));
    int16_t length;
    const unsigned char* body = ReadBody(p, end, length);
    SubrEntry& entry = SubrTable[index];
    entry.Data = static_cast<unsigned char*>(fAllocNamed(static_cast<size_t>(length) + 1, "Subrs"));
    std::memcpy(entry.Data, body, static_cast<size_t>(length));
    entry.Data[length] = 0;
    entry.Length = length;
    p = SkipWhite(p);
    if (std::strncmp(Text(p), "NP", 2) == 0) {
        std::strcpy(NPToken, "NP");
    } else if (*p == '|') {
        std::strcpy(NPToken, "|");
    } else if (std::strncmp(Text(p), "noaccess put", 12) == 0) {
        std::strcpy(NPToken, "noaccess put");
    } else if (std::strncmp(Text(p), "readonly put", 12) == 0) {
        std::strcpy(NPToken, "readonly put");
    } else {
        BadEntry(p);
    }
    if (Trace) Message("[%d,%d]", index, length);
    --SubrsPending;
}

void ParseCharStringsEntry(const unsigned char* line, int n) {
    const unsigned char* end = line + n;
    if (line[0] != '/') {
        Message("Unexpected end of CharStrings: '%s'", Text(line));
        Message("While %d CharStrings yet not defined\n", CharStringsPending);
        CharStringsPending = 0;
        return;
    }
    const unsigned char* p = line;
    while (*p != 0 && !IsBlankByte(*p)) ++p;
    size_t nameLength = static_cast<size_t>(p - line);
    char* name = static_cast<char*>(fAllocNamed(nameLength + 1, "glyph name"));
    std::memcpy(name, line, nameLength);
    name[nameLength] = 0;
    if (Trace) Message("%s", name);
    p = SkipWhite(p);
    int16_t length;
    const unsigned char* body = ReadBody(p, end, length);
    CharStringEntry& entry = CharStringTable[GlyphCount];
    entry.Name = name;
    entry.Data = static_cast<unsigned char*>(fAllocNamed(length > 0 ? static_cast<size_t>(length) : 1, "CharString"));
    std::memcpy(entry.Data, body, static_cast<size_t>(length));
    entry.Length = length;
    entry.Used = 0;
    p = SkipWhite(p);
    if (std::strncmp(Text(p), "ND", 2) == 0) {
        std::strcpy(NDToken, "ND");
    } else if (std::strncmp(Text(p), "|-", 2) == 0) {
        std::strcpy(NDToken, "|-");
    } else if (std::strncmp(Text(p), "noaccess def", 12) == 0) {
        std::strcpy(NDToken, "noaccess def");
    } else if (std::strncmp(Text(p), "readonly def", 12) == 0) {
        std::strcpy(NDToken, "readonly def");
    } else {
        BadEntry(p);
    }
    ++GlyphCount;
    --CharStringsPending;
}

int16_t ReadArraySize(const char* at) {
    int16_t count = ReadDecimal16(at);
    if (count < 0) Fatal("? Glyphcut: Invalid array size %d\n", count);
    return count;
}

void StartSubrsArray(const char* at) {
    // The table of an earlier first array, dropped for good: the new array
    // takes it over when it is big enough, or it goes back. Else a font of
    // many short arrays, each declaring thousands of positions, would hold
    // one such table per header.
    SubrEntry* dropped = nullptr;
    size_t droppedSize = 0;
    if (SubrsHeaderSeen) {
        if (FirstSubrsHeaderSeen) {
            if (!MoreThanTwoReported) {
                Message("? Glyphcut: More than two Subrs arrays; earlier entries dropped\n");
                MoreThanTwoReported = true;
            }
            dropped = FirstSubrTable;
            droppedSize = static_cast<size_t>(FirstSubrCount > 0 ? FirstSubrCount : 1);
        }
        FirstSubrTable = SubrTable;
        FirstSubrCount = SubrCount;
        FirstSubrsHeaderLine = SubrsHeaderLine;
        FirstSubrsHeaderSeen = true;
    }
    int16_t count = ReadArraySize(at);
    SubrCount = SubrsPending = count;
    if (Verbose) Message("Declared %d in Subrs\n", count);
    SubrsHeaderLine = LineCount;
    SubrsHeaderSeen = true;
    size_t size = static_cast<size_t>(count > 0 ? count : 1);
    if (dropped != nullptr && size <= droppedSize) {
        SubrTable = dropped;
    } else {
        if (dropped != nullptr) fFreeNamed(dropped);
        SubrTable = static_cast<SubrEntry*>(fAllocNamed(sizeof(SubrEntry) * size, "Subr array"));
    }
    std::memset(SubrTable, 0, sizeof(SubrEntry) * size);
}

void StartCharStrings(const char* at) {
    int16_t count = ReadArraySize(at);
    CharStringsPending = count;
    if (Verbose) Message("Declared %d in CharStrings\n", count);
    CharStringsHeaderLine = LineCount;
    CharStringsHeaderSeen = true;
    size_t bytes = sizeof(CharStringEntry) * static_cast<size_t>(count > 0 ? count : 1);
    CharStringTable = static_cast<CharStringEntry*>(fAllocNamed(bytes, "CharString array"));
    std::memset(CharStringTable, 0, bytes);
    GlyphCount = 0;
}

// Positions of a declared array that no entry defined get the smallest valid
// subroutine, so that the written font holds no empty charstring.
// One body serves all of them: with a large /lenIV a copy for each of
// thousands of positions would take far more memory than the font.
void FillUndefinedSubrs(SubrEntry* table, int count) {
    const SubrEntry* minimal = nullptr;
    for (int i = 0; i < count; ++i) {
        if (table[i].Data != nullptr) continue;
        if (minimal == nullptr) {
            GiveMinimalBody(&table[i]);
            minimal = &table[i];
        } else {
            table[i].Data = minimal->Data;
            table[i].Length = minimal->Length;
        }
    }
}

}  // namespace

void ResetMarkerTokens() {
    std::strcpy(RDToken, "RD");
    std::strcpy(NDToken, "noaccess def");
    std::strcpy(NPToken, "noaccess put");
}

int MinimalBodyLength() {
    // A /lenIV of 32767 leaves no room for the return within a 16-bit length.
    return LenIV < 0 ? 1 : LenIV < 32767 ? LenIV + 1 : 32767;
}

void GiveMinimalBody(SubrEntry* entry) {
    static const char* label = "Subrs";
    if (LenIV < 0) {
        entry->Data = static_cast<unsigned char*>(fAllocNamed(2, label));
        entry->Data[0] = 11;
        entry->Data[1] = 0;
        entry->Length = 1;
        return;
    }
    int length = MinimalBodyLength();
    entry->Data = static_cast<unsigned char*>(fAllocNamed(static_cast<size_t>(length) + 1, label));
    uint16_t key = 4330;
    for (int i = 0; i < length; ++i) {
        int plain = i < LenIV ? 0 : 11;
        uint8_t cipher = static_cast<uint8_t>((plain ^ (key >> 8)) & 0xFF);
        key = static_cast<uint16_t>((cipher + key) * 52845u + 22719u);
        entry->Data[i] = cipher;
    }
    entry->Data[length] = 0;
    entry->Length = static_cast<int16_t>(length);
}

void PoolAddBytes(const unsigned char* line, int length) {
    if (LineCount >= LinePoolSize) Fatal("Not enought pool size...\n");
    char* copy = static_cast<char*>(fAllocNamed(static_cast<size_t>(length) + 1, "output buffer line"));
    std::memcpy(copy, line, static_cast<size_t>(length));
    copy[length] = 0;
    LinePool[LineCount] = copy;
    LinePoolLength[LineCount] = length;
    ++LineCount;
}

void PoolAddLine(const char* line) {
    PoolAddBytes(reinterpret_cast<const unsigned char*>(line), static_cast<int>(std::strlen(line)));
}

void LoadFont() {
    SubrTable = FirstSubrTable = nullptr;
    ResetFontInput();
    SubrsPending = SubrCount = SubrsHeaderLine = 0;
    FirstSubrCount = FirstSubrsHeaderLine = 0;
    CharStringsPending = CharStringsHeaderLine = GlyphCount = 0;
    SubrsHeaderSeen = FirstSubrsHeaderSeen = CharStringsHeaderSeen = false;
    CharStringTable = nullptr;
    LineCount = 0;
    EexecActive = 0;
    HexColumn = 0;
    EncodingCapture = false;
    MoreThanTwoReported = false;
    TrailerTail.clear();
    bool sawEndLine = false;
    for (;;) {
        int n = ReadLine();
        const unsigned char* line = LineBuffer;
        if (line[0] == 0) break;
        DetectLenIV();
        const char* text = Text(line);
        if (EncodingCapture) {
            EncodingCapture = ContinueEncodingCapture(text) != 0;
        } else if (SubrsPending != 0 || CharStringsPending != 0) {
            // Entries ended by CR LF leave a lone line end between them.
            if (!(n == 1 && line[0] == '\n')) {
                if (SubrsPending != 0) {
                    ParseSubrsEntry(line, n);
                } else {
                    ParseCharStringsEntry(line, n);
                }
            }
        } else {
            if (const char* at = std::strstr(text, "/Subrs ")) {
                StartSubrsArray(at + 7);
            } else if (const char* cs = std::strstr(text, "/CharStrings "); cs != nullptr && !CharStringsHeaderSeen) {
                StartCharStrings(cs + 13);
            } else if (EncodingSharing != 0 && !BinaryOutput && std::strncmp(text, "/Encoding ", 10) == 0 &&
                       std::strstr(text, "def") == nullptr) {
                EncodingCapture = true;
                BeginEncodingCapture(text);
            }
            PoolAddBytes(line, n);
        }
        if (IsEexecEndLine(line, n)) {
            sawEndLine = true;
            break;
        }
    }
    if (EncodingCapture) AbandonEncodingCapture();
    if (Decrypting && !sawEndLine) ReportUnexpectedEnd();
    if (Verbose) Message("Loaded %d lines\n", LineCount);
    if (sawEndLine && Decrypting) KeepTextAfterCleartomark();
    if (SubrTable != nullptr) FillUndefinedSubrs(SubrTable, SubrCount);
    if (FirstSubrTable != nullptr) FillUndefinedSubrs(FirstSubrTable, FirstSubrCount);
}

int SubsetFont(const char* glyphList) {
    LoadFont();
    SelectGlyphs(glyphList);
    CompactSubrs();
    WriteSubsetFont();
    return 0;
}
