#include "subset/FontLoader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "input/LineReader.h"
#include "io/Cipher.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "memory/Memory.h"
#include "subset/BodyKeeping.h"
#include "subset/EncodingSharing.h"
#include "subset/Run.h"
#include "subset/Selection.h"
#include "subset/SubrRenumbering.h"
#include "subset/SubsetWriter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Font::Font(Run& run) : R(run) {
    std::memcpy(RDToken, R.RunMarkerTokens.RDToken, sizeof RDToken);
    std::memcpy(NPToken, R.RunMarkerTokens.NPToken, sizeof NPToken);
    std::memcpy(NDToken, R.RunMarkerTokens.NDToken, sizeof NDToken);
}

namespace {

// IsBlankByte for every byte value.
struct BlankTable {
    bool Blank[256];
    constexpr BlankTable() : Blank() {
        // Not zero and at most 32 taken as a signed 8-bit value.
        for (int c = 1; c < 256; ++c) Blank[c] = c <= 32 || c >= 0x80;
    }
};
inline constexpr BlankTable Blanks{};

inline const unsigned char* SkipWhite(const unsigned char* p) {
    while (Blanks.Blank[*p]) ++p;
    return p;
}

const unsigned char* SkipDigits(const unsigned char* p) {
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

const char* Text(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

// True when p begins with word. Compares byte by byte and stops at the first
// difference, so it never reads past the zero that ends the line.
template <size_t N>
inline bool Begins(const unsigned char* p, const char (&word)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        if (p[i] != static_cast<unsigned char>(word[i])) return false;
    return true;
}

inline bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// True at "RD " or "-| ": the marker token that starts a body, and its blank.
inline bool IsMarkerAt(const unsigned char* p) { return Begins(p, "RD ") || Begins(p, "-| "); }

// The number at p as ReadDecimal16 reads it, with p moved past its digits
// (a sign stays where it is, as SkipDigits leaves it).
inline int16_t TakeNumber(const unsigned char*& p) {
    if (!IsDigitByte(*p)) return ReadDecimal16(Text(p));
    // The low 16 bits do not depend on the higher ones that overflow drops.
    uint32_t value = 0;
    do {
        value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    } while (IsDigitByte(*p));
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

[[noreturn]] void BadEntry(Diagnostics& diag, const unsigned char* p) { diag.Fatal("Bad CharString: %s", Text(p)); }

// Keeps in token the first of the forms a, b, c, d that p begins with: the
// token that ends an entry after its body, as the font writes it. A line
// with none of them is a bad entry.
template <size_t A, size_t B, size_t C, size_t D>
inline void TakeEndToken(Diagnostics& diag, const unsigned char* p, char (&token)[14], const char (&a)[A],
                         const char (&b)[B], const char (&c)[C], const char (&d)[D]) {
    static_assert(A <= 14 && B <= 14 && C <= 14 && D <= 14, "the token fits");
    if (Begins(p, a)) {
        std::memcpy(token, a, A);
    } else if (Begins(p, b)) {
        std::memcpy(token, b, B);
    } else if (Begins(p, c)) {
        std::memcpy(token, c, C);
    } else if (Begins(p, d)) {
        std::memcpy(token, d, D);
    } else {
        BadEntry(diag, p);
    }
}

}   // namespace

// The marker token and the body of an entry of length bytes; p is at the
// marker, end at the line's end. Returns the body's start and leaves p after
// the body.
inline const unsigned char* Font::TakeBody(const unsigned char*& p, const unsigned char* end, int16_t length) {
    if (Begins(p, "RD ")) {
        std::memcpy(RDToken, "RD", 3);
    } else if (Begins(p, "-| ")) {
        std::memcpy(RDToken, "-|", 3);
    } else {
        BadEntry(R.Diag, p);
    }
    if (length < 0 || end - (p + 3) < length) BadEntry(R.Diag, p);
    const unsigned char* body = p + 3;
    p = body + length;
    return body;
}

namespace {

// A Subrs line "dup N ..." whose index is a number: an entry while the
// array expects more; past its declared count only a line of the whole
// entry form ("dup N L RD ") is one.
bool IsSubrsEntry(const unsigned char* line, bool strict) {
    const unsigned char* p = SkipWhite(line);
    if (!Begins(p, "dup ")) return false;
    p = SkipWhite(p + 4);
    if (!strict) return (*p >= '0' && *p <= '9') || (p[0] == '-' && p[1] >= '0' && p[1] <= '9');
    if (*p < '0' || *p > '9') return false;
    p = SkipDigits(p);
    if (!IsBlankByte(*p)) return false;
    p = SkipWhite(p);
    if (*p < '0' || *p > '9') return false;
    p = SkipWhite(SkipDigits(p));
    return IsMarkerAt(p);
}

// A CharStrings line "/name L RD ": past the declared count, only such a
// line is one more entry; anything else ends the dictionary.
// A glyph name runs to the first PostScript white-space byte: bytes from
// 0x80 up belong to the name (Latin-1 names such as /Aacute written as
// /A\xe1 occur in fonts of old foundry tools).
struct NameEndTable {
    bool End[256];
    constexpr NameEndTable() : End() {
        for (int c : {0, 0x20, 0x09, 0x0A, 0x0D, 0x0C}) End[c] = true;   // zero, blank, tab, LF, CR, FF
    }
};
inline constexpr NameEndTable NameEnds{};

// The line's zero ends every name; the line reader keeps sixteen bytes
// after it that may be read.
const unsigned char* SkipGlyphName(const unsigned char* p) {
#if defined(__SSE2__)
    // Only bytes up to 0x20 can end a name: sixteen bytes at a time, the few
    // such bytes among them looked at one by one.
    const __m128i space = _mm_set1_epi8(0x20);
    for (;; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x)));
        for (; low != 0; low &= low - 1) {
            const unsigned char* at = p + __builtin_ctz(low);
            if (NameEnds.End[*at]) return at;
        }
    }
#else
    while (!NameEnds.End[*p]) ++p;
    return p;
#endif
}

bool IsCharStringsEntry(const unsigned char* line) {
    if (line[0] != '/') return false;
    const unsigned char* p = SkipGlyphName(line);
    if (*p == 0) return false;
    p = SkipWhite(p);
    if (*p < '0' || *p > '9') return false;
    p = SkipWhite(SkipDigits(p));
    return IsMarkerAt(p);
}

}   // namespace

// An entry of the open Subrs array: its index, its length and p at its marker.
// Inline where the common entry line comes; elsewhere through StoreSubrAt.
__attribute__((always_inline)) inline bool Font::StoreSubr(int16_t index, int16_t length, const unsigned char* p,
                                                           const unsigned char* end) {
    if (index < 0 || index >= SubrCount) R.Diag.Fatal("Invalid subr number %d\n", index);
    const unsigned char* body = TakeBody(p, end, length);
    SubrEntry& entry = SubrTable[index];
    entry.Data = static_cast<unsigned char*>(R.RunArena.fAllocNamed(static_cast<size_t>(length) + 1, "Subrs"));
    std::memcpy(entry.Data, body, static_cast<size_t>(length));
    entry.Data[length] = 0;
    entry.Length = length;
    TakeEndToken(R.Diag, SkipWhite(p), NPToken, "NP", "|", "noaccess put", "readonly put");
    if (R.Opt.Trace) R.Diag.Message("[%d,%d]", index, length);
    if (SubrsPending > 0) --SubrsPending;
    return true;
}

bool Font::StoreSubrAt(int16_t index, int16_t length, const unsigned char* p, const unsigned char* end) {
    return StoreSubr(index, length, p, end);
}

// Takes a line of an open Subrs array. Returns false when the line is not an
// entry: the array is over and the line is an ordinary one.
bool Font::TakeSubrsEntry(const unsigned char* line, int n, const FirstBodyMarker& first) {
    const unsigned char* end = line + n;
    // The line reader has read the whole head of the common form.
    if (first.Form == EntryForm::Dup) return StoreSubr(first.Index, first.Length, line + first.Marker, end);
    const unsigned char* p = SkipWhite(line);
    // The common form, "dup N L RD " with N and L digits, is an entry whether
    // or not the array expects more, and is read in one pass. (Four bytes
    // may be read at once: the line reader keeps sixteen after the line.)
    uint32_t head;
    std::memcpy(&head, p, sizeof head);
    uint32_t dup;
    std::memcpy(&dup, "dup ", sizeof dup);
    if (head == dup) {
        const unsigned char* q = SkipWhite(p + 4);
        if (IsDigitByte(*q)) {
            int16_t index = TakeNumber(q);
            // The line reader has read the length and the marker after it,
            // most often one blank away.
            if (Blanks.Blank[*q] && q + 1 - line == first.Digits)
                return StoreSubrAt(index, first.Length, line + first.Marker, end);
            q = SkipWhite(q);
            if (q - line == first.Digits) return StoreSubrAt(index, first.Length, line + first.Marker, end);
            if (IsDigitByte(*q)) {
                int16_t length = TakeNumber(q);
                q = SkipWhite(q);
                if (IsMarkerAt(q)) return StoreSubrAt(index, length, q, end);
            }
        }
    }
    if (!IsSubrsEntry(line, SubrsPending <= 0)) {
        if (SubrsPending > 0) {
            R.Diag.Message("Unexpected end of Subrs: '%s'", Text(line));
            R.Diag.Message("While %d Subrs yet not defined\n", SubrsPending);
        }
        SubrsPending = 0;
        SubrsOpen = false;
        return false;
    }
    p = SkipWhite(SkipWhite(line) + 4);
    int16_t index = TakeNumber(p);
    p = SkipWhite(p);
    int16_t length = TakeNumber(p);
    return StoreSubrAt(index, length, SkipWhite(p), end);
}

// The table holds GlyphCount entries and room for more; it doubles when full,
// whatever size the dictionary declares. Where its memory has room for the
// doubled table (room entries were asked for when it was made), the doubling
// is only counted, as the new table and the old one given back. An entry is
// written whole as the table takes it in, and nothing reads one beyond
// GlyphCount: room that no entry fills is never touched.
void Font::GrowCharStringTable(int room) {
    int capacity = CharStringCapacity == 0 ? 256 : CharStringCapacity * 2;
    if (capacity > MaxCharStrings) capacity = MaxCharStrings;
    size_t bytes = sizeof(CharStringEntry) * static_cast<size_t>(capacity);
    if (CharStringTable != nullptr && capacity <= CharStringRoom) {
        R.RunArena.fRecountTable(bytes, "CharString array");
    } else {
        size_t roomBytes = sizeof(CharStringEntry) * static_cast<size_t>(room > capacity ? room : capacity);
        auto* table = static_cast<CharStringEntry*>(R.RunArena.fAllocTable(bytes, roomBytes, "CharString array"));
        if (CharStringTable != nullptr) {
            std::memcpy(table, CharStringTable, sizeof(CharStringEntry) * static_cast<size_t>(GlyphCount));
            R.RunArena.fFreeNamed(CharStringTable);
        }
        CharStringTable = table;
        CharStringRoom = static_cast<int>(roomBytes / sizeof(CharStringEntry));
    }
    CharStringCapacity = capacity;
}

// Takes a line of the open CharStrings dictionary. Returns false when the
// line is not an entry: the dictionary is over and the line is an ordinary
// one.
bool Font::TakeCharStringsEntry(const unsigned char* line, int n, const FirstBodyMarker& first) {
    bool expected = CharStringsPending > 0;
    // A line the line reader has read the whole head of is an entry.
    bool common = first.Form == EntryForm::Name;
    if (!common && (expected ? line[0] != '/' : !IsCharStringsEntry(line))) {
        if (expected) {
            R.Diag.Message("Unexpected end of CharStrings: '%s'", Text(line));
            R.Diag.Message("While %ld CharStrings yet not defined\n", CharStringsPending);
        }
        CharStringsPending = 0;
        CloseCharStrings();
        return false;
    }
    const unsigned char* end = line + n;
    const unsigned char* p = common ? line + first.Digits - 1 : SkipGlyphName(line);
    size_t nameLength = static_cast<size_t>(p - line);
    if (GlyphCount >= MaxCharStrings) {
        // Counted to the dictionary's end for the message, never stored.
        ++ExtraCharStrings;
        if (CharStringsPending > 0) --CharStringsPending;
        return true;
    }
    char* name = static_cast<char*>(R.RunArena.fAllocNamed(nameLength + 1, "glyph name"));
    std::memcpy(name, line, nameLength);
    name[nameLength] = 0;
    if (R.Opt.Trace) R.Diag.Message("%s", name);
    // Most often one blank after the name.
    if (!common) p = Blanks.Blank[*p] && !Blanks.Blank[p[1]] ? p + 1 : SkipWhite(p);
    int16_t length;
    if (common || p - line == first.Digits) {
        // The line reader has read the length and the marker after it.
        length = first.Length;
        p = line + first.Marker;
    } else {
        length = TakeNumber(p);
        p = SkipWhite(p);
    }
    const unsigned char* body = TakeBody(p, end, length);
    if (GlyphCount == CharStringCapacity) GrowCharStringTable();
    CharStringEntry& entry = CharStringTable[GlyphCount];
    entry.Name = name;
    size_t bodySize = length > 0 ? static_cast<size_t>(length) : 1;
    if (Keep == nullptr || Keep->MayUse(line, nameLength)) {
        entry.Data = static_cast<unsigned char*>(R.RunArena.fAllocNamed(bodySize, "CharString"));
        std::memcpy(entry.Data, body, static_cast<size_t>(length));
    } else {
        // A body no subset of this list walks or writes: counted, not kept.
        R.RunArena.fCountNamed(bodySize, "CharString");
        entry.Data = nullptr;
    }
    entry.Length = length;
    entry.Used = 0;
    TakeEndToken(R.Diag, SkipWhite(p), NDToken, "ND", "|-", "noaccess def", "readonly def");
    ++GlyphCount;
    if (CharStringsPending > 0) --CharStringsPending;
    return true;
}

namespace {

// An array or dictionary size: optional sign and digits, the value as it is
// (held at LONG_MAX or LONG_MIN when longer). The caller has seen a digit.
long ReadSize(const char* at) { return std::strtol(at, nullptr, 10); }

[[noreturn]] void InvalidSize(Diagnostics& diag, long count) {
    diag.Fatal("? Glyphcut: Invalid array size %ld\n", count);
}

}   // namespace

// The count of a header at text[offset] (its first digit or sign); the line
// is the one about to be pooled.
void Font::StartSubrsArray(const char* text, int offset) {
    // The table of an earlier first array, dropped for good: the new array
    // takes it over when it is big enough, or it goes back. Else a font of
    // many short arrays, each declaring thousands of positions, would hold
    // one such table per header.
    SubrEntry* dropped = nullptr;
    size_t droppedSize = 0;
    if (SubrsHeaderSeen) {
        if (FirstSubrsHeaderSeen) {
            if (!MoreThanTwoReported) {
                R.Diag.Message("? Glyphcut: More than two Subrs arrays; earlier entries dropped\n");
                MoreThanTwoReported = true;
            }
            dropped = FirstSubrTable;
            droppedSize = static_cast<size_t>(FirstSubrCount > 0 ? FirstSubrCount : 1);
        }
        FirstSubrTable = SubrTable;
        FirstSubrCount = SubrCount;
        FirstSubrsHeaderLine = SubrsHeaderLine;
        FirstSubrsCountAt = SubrsCountAt;
        FirstSubrsHeaderSeen = true;
    }
    long declared = ReadSize(text + offset);
    if (declared < 0 || declared > MaxSubrs) InvalidSize(R.Diag, declared);
    int16_t count = static_cast<int16_t>(declared);
    SubrCount = SubrsPending = count;
    SubrsOpen = true;
    if (R.Opt.Verbose) R.Diag.Message("Declared %d in Subrs\n", count);
    SubrsHeaderLine = LineCount;
    SubrsCountAt = offset;
    SubrsHeaderSeen = true;
    size_t size = static_cast<size_t>(count > 0 ? count : 1);
    if (dropped != nullptr && size <= droppedSize) {
        SubrTable = dropped;
    } else {
        if (dropped != nullptr) R.RunArena.fFreeNamed(dropped);
        SubrTable = static_cast<SubrEntry*>(R.RunArena.fAllocTable(sizeof(SubrEntry) * size, "Subr array"));
    }
    std::memset(SubrTable, 0, sizeof(SubrEntry) * size);
}

void Font::StartCharStrings(const char* text, int offset) {
    // Only a capacity: the entries are read up to the dictionary's end.
    long declared = ReadSize(text + offset);
    if (declared < 0) InvalidSize(R.Diag, declared);
    CharStringsPending = declared;
    CharStringsOpen = true;
    if (R.Opt.Verbose) R.Diag.Message("Declared %ld in CharStrings\n", declared);
    CharStringsHeaderLine = LineCount;
    CharStringsCountAt = offset;
    CharStringsHeaderSeen = true;
    GlyphCount = 0;
    CharStringCapacity = 0;
    ExtraCharStrings = 0;
    CharStringTable = nullptr;
    // The table gets the room the doubling would reach for the declared
    // count at once.
    int room = 256;
    while (room < declared && room < MaxCharStrings) room *= 2;
    GrowCharStringTable(room < MaxCharStrings ? room : MaxCharStrings);
}

void Font::CloseCharStrings() {
    if (!CharStringsOpen) return;
    CharStringsOpen = false;
    if (ExtraCharStrings > 0) {
        R.Diag.Fatal("? Glyphcut: Too many CharStrings: %ld (at most %d)\n", MaxCharStrings + ExtraCharStrings,
                     MaxCharStrings);
    }
}

namespace {

bool IsSizeStart(const char* p) {
    return (*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9');
}

// Where the count of a header starts, for the key's first occurrence at
// (null for none) in text: after "key " when a number follows the key on its
// line; -1 for a line that starts no header there.
template <size_t N>
int CountOffsetAfterKey(const char* text, const char* at, const char (&)[N]) {
    if (at == nullptr) return -1;
    const char* p = at + (N - 1);
    while (*p == ' ' || *p == '\t') ++p;
    if (!IsSizeStart(p)) return -1;
    return static_cast<int>(at - text) + static_cast<int>(N - 1);
}

// The first occurrences of "/Subrs " and "/CharStrings " in text, up to its
// zero byte, as strstr finds them; null where there is none. Both start at a
// slash, so only the slashes are looked at.
// The first '/' from p on before the line's zero byte, or null; sixteen
// bytes after the zero may be read (the line reader keeps them).
const char* NextSlash(const char* p) {
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, slash), _mm_cmpeq_epi8(x, zero)));
        if (hits != 0) {
            p += __builtin_ctz(static_cast<unsigned>(hits));
            return *p == '/' ? p : nullptr;
        }
    }
#else
    return std::strchr(p, '/');
#endif
}

void FindHeaderKeys(const char* text, const char*& subrs, const char*& charStrings) {
    subrs = charStrings = nullptr;
    for (const char* at = NextSlash(text); at != nullptr; at = NextSlash(at + 1)) {
        const auto* u = reinterpret_cast<const unsigned char*>(at);
        if (subrs == nullptr && Begins(u, "/Subrs ")) subrs = at;
        if (charStrings == nullptr && Begins(u, "/CharStrings ")) charStrings = at;
        if (subrs != nullptr && charStrings != nullptr) break;
    }
}

// True when the line, without the white space at its end (its first end
// bytes), ends with the key: its count is on a following line.
template <size_t N>
bool EndsWithKey(const unsigned char* line, int end, const char (&key)[N]) {
    constexpr int k = static_cast<int>(N - 1);
    if (end < k || std::memcmp(line + end - k, key, static_cast<size_t>(k)) != 0) return false;
    return end == k || IsBlankByte(line[end - k - 1]) || line[end - k - 1] == '}' || line[end - k - 1] == ']' ||
           line[end - k - 1] == ')' || line[end - k - 1] == '>';
}

bool IsWhiteLine(const unsigned char* line) {
    const unsigned char* p = SkipWhite(line);
    return *p == 0;
}

}   // namespace

// Every line that no open array or dictionary took: header detection, then
// into the pool.
void Font::TakeOrdinaryLine(const unsigned char* line, int n) {
    const char* text = Text(line);
    if (PendingKey != KeyWaiting::None) {
        if (IsWhiteLine(line)) {
            PoolAddBytes(line, n);
            return;
        }
        KeyWaiting key = PendingKey;
        PendingKey = KeyWaiting::None;
        int offset = static_cast<int>(SkipWhite(line) - line);
        if (IsSizeStart(text + offset)) {
            if (key == KeyWaiting::Subrs) {
                StartSubrsArray(text, offset);
            } else {
                StartCharStrings(text, offset);
            }
            PoolAddBytes(line, n);
            return;
        }
    }
    const char* subrsKey;
    const char* charStringsKey;
    FindHeaderKeys(text, subrsKey, charStringsKey);
    int end = n;
    while (end > 0 && IsBlankByte(line[end - 1])) --end;
    int offset;
    if ((offset = CountOffsetAfterKey(text, subrsKey, "/Subrs ")) >= 0) {
        StartSubrsArray(text, offset);
    } else if (!CharStringsHeaderSeen && (offset = CountOffsetAfterKey(text, charStringsKey, "/CharStrings ")) >= 0) {
        StartCharStrings(text, offset);
    } else if (EndsWithKey(line, end, "/Subrs")) {
        PendingKey = KeyWaiting::Subrs;
    } else if (!CharStringsHeaderSeen && EndsWithKey(line, end, "/CharStrings")) {
        PendingKey = KeyWaiting::CharStrings;
    } else if (R.Opt.EncodingSharing != 0 && !R.Opt.BinaryOutput && EncodingSharingAllowed &&
               std::strncmp(text, "/Encoding ", 10) == 0 && std::strstr(text, "def") == nullptr) {
        EncodingCapture = true;
        BeginEncodingCapture(R, text);
    }
    PoolAddBytes(line, n);
}

// Positions of a declared array that no entry defined get the smallest valid
// subroutine, so that the written font holds no empty charstring.
// One body serves all of them: with a large /lenIV a copy for each of
// thousands of positions would take far more memory than the font.
void Font::FillUndefinedSubrs(SubrEntry* table, int count) const {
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

int Font::MinimalBodyLength() const {
    // A /lenIV of 32767 leaves no room for the return within a 16-bit length.
    return LenIV < 0 ? 1 : LenIV < 32767 ? LenIV + 1 : 32767;
}

void Font::GiveMinimalBody(SubrEntry* entry) const {
    static const char* label = "Subrs";
    if (LenIV < 0) {
        entry->Data = static_cast<unsigned char*>(R.RunArena.fAllocNamed(2, label));
        entry->Data[0] = 11;
        entry->Data[1] = 0;
        entry->Length = 1;
        return;
    }
    int length = MinimalBodyLength();
    entry->Data = static_cast<unsigned char*>(R.RunArena.fAllocNamed(static_cast<size_t>(length) + 1, label));
    uint16_t key = CharStringStartKey;
    for (int i = 0; i < length; ++i) entry->Data[i] = EncryptStep(i < LenIV ? 0 : 11, key);
    entry->Data[length] = 0;
    entry->Length = static_cast<int16_t>(length);
}

void Font::PoolAddBytes(const unsigned char* line, int length) {
    if (LineCount >= LinePoolSize) R.Diag.Fatal("Not enought pool size...\n");
    char* copy = static_cast<char*>(R.RunArena.fAllocNamed(static_cast<size_t>(length) + 1, "output buffer line"));
    std::memcpy(copy, line, static_cast<size_t>(length));
    copy[length] = 0;
    if (static_cast<size_t>(LineCount) < LinePool.size()) {
        LinePool[static_cast<size_t>(LineCount)] = copy;
        LinePoolLength[static_cast<size_t>(LineCount)] = length;
    } else {
        LinePool.push_back(copy);
        LinePoolLength.push_back(length);
    }
    ++LineCount;
}

void Font::PoolAddLine(const char* line) {
    PoolAddBytes(reinterpret_cast<const unsigned char*>(line), static_cast<int>(std::strlen(line)));
}

void Font::LoadFont(LineReader& reader) {
    SubrTable = FirstSubrTable = nullptr;
    SubrsPending = SubrCount = SubrsHeaderLine = 0;
    FirstSubrCount = FirstSubrsHeaderLine = 0;
    SubrsCountAt = FirstSubrsCountAt = CharStringsCountAt = 0;
    CharStringsPending = 0;
    CharStringsHeaderLine = GlyphCount = 0;
    SubrsHeaderSeen = FirstSubrsHeaderSeen = CharStringsHeaderSeen = false;
    SubrsOpen = CharStringsOpen = false;
    PendingKey = KeyWaiting::None;
    CharStringTable = nullptr;
    CharStringCapacity = 0;
    ExtraCharStrings = 0;
    LineCount = 0;
    EncodingCapture = false;
    MoreThanTwoReported = false;
    bool sawEndLine = false;
    for (;;) {
        bool clear = !reader.Decrypting;
        int n = reader.ReadLine();
        const unsigned char* line = reader.LineBuffer;
        if (line[0] == 0) break;
        if (clear && KeepClearText) ClearText.append(Text(line), static_cast<size_t>(n));
        reader.DetectLenIV();
        if (EncodingCapture) {
            EncodingCapture = ContinueEncodingCapture(R, *this, Text(line)) != 0;
        } else if (SubrsOpen || CharStringsOpen) {
            bool lone = n == 1 && line[0] == '\n';
            bool expected = SubrsOpen ? SubrsPending > 0 : CharStringsPending > 0;
            if (lone && !expected) {
                // Entries ended by CR LF leave a lone line end after the last
                // one; it stays, and more entries may follow it.
                PoolAddBytes(line, n);
            } else if (!lone) {
                bool taken = SubrsOpen ? TakeSubrsEntry(line, n, reader.FirstBody)
                                       : TakeCharStringsEntry(line, n, reader.FirstBody);
                if (!taken) TakeOrdinaryLine(line, n);
            }
            // Lone line ends between expected entries are dropped.
        } else {
            TakeOrdinaryLine(line, n);
        }
        // line[0] is not zero here, so the line is not empty.
        if (CanStartMark(line[0]) && MatchesEexecEnd(line, n)) {
            sawEndLine = true;
            break;
        }
    }
    CloseCharStrings();
    if (EncodingCapture) AbandonEncodingCapture(R);
    if ((reader.Decrypting && !sawEndLine) || (!reader.Decrypting && reader.Source.PfbCutShort))
        reader.ReportUnexpectedEnd();
    if (R.Opt.Verbose) R.Diag.Message("Loaded %d lines\n", LineCount);
    if (sawEndLine && reader.Decrypting) reader.KeepTextAfterCleartomark();
    TrailerTail = std::move(reader.TrailerTail);
    LenIV = reader.LenIV;
    if (SubrTable != nullptr) FillUndefinedSubrs(SubrTable, SubrCount);
    if (FirstSubrTable != nullptr) FillUndefinedSubrs(FirstSubrTable, FirstSubrCount);
    std::memcpy(R.RunMarkerTokens.RDToken, RDToken, sizeof RDToken);
    std::memcpy(R.RunMarkerTokens.NPToken, NPToken, sizeof NPToken);
    std::memcpy(R.RunMarkerTokens.NDToken, NDToken, sizeof NDToken);
}

SubsetOutcome SubsetFont(Run& run, const char* glyphList) {
    SubsetOutcome outcome;
    auto font = std::make_unique<Font>(run);
    BodyKeeping keep(glyphList);
    font->Keep = &keep;
    LineReader reader(run.FontInput, run.Diag, run.FontInputName, run.RunStatus);
    font->LoadFont(reader);
    SelectGlyphs(run, *font, glyphList);
    if (run.Opt.RenumberSubrs) RenumberKeptSubrs(*font, run.FontInputName, outcome);
    CompactSubrs(run, *font);
    WriteSubsetFont(run, *font);
    return outcome;
}
