#include "subset/CharStringWalker.h"

#include <bit>
#include <cstring>

#include "input/LineReader.h"
#include "io/Cipher.h"
#include "io/CipherBulk.h"
#include "io/Diagnostics.h"
#include "subset/FontLoader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A seac component may itself be built by seac in a damaged font; the
// chain is bounded so that the walk cannot exhaust the stack.
constexpr int MaxSeacDepth = 256;

// A charstring is a sequence of numbers and commands, told apart by their
// first byte v:
//   0-31     a command of one byte; 12 (escape) takes the next byte as the
//            rest of its command;
//   32-246   the number v - 139 (-107 to 107);
//   247-250  with the next byte w, (v - 247) * 256 + w + 108 (108 to 1131);
//   251-254  with w, -(v - 251) * 256 - w - 108 (-1131 to -108);
//   255      with the next four bytes, a 32-bit number, of which the stack
//            keeps the low 16 bits.

// The commands that clear the operand stack and use nothing on it.
constexpr uint32_t StackClearingCommands = 1u << 1 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 |
                                           1u << 9 | 1u << 13 | 1u << 14 | 1u << 15 | 1u << 21 | 1u << 22 | 1u << 30 |
                                           1u << 31;
inline bool ClearsStack(int v) { return (StackClearingCommands >> v & 1) != 0; }

// The size of the number that byte v starts.
inline long NumberSize(int v) { return v <= 246 ? 1 : v != 255 ? 2 : 5; }

// The numbers in bytes [from, to) of b, all of them whole.
long NumberCount(const unsigned char* b, long from, long to) {
    long numbers = 0;
    for (long at = from; at < to; at += NumberSize(b[at])) ++numbers;
    return numbers;
}

// Pushes the numbers in bytes [from, to) of b, all of them whole, onto
// stack, count entries high, and returns its new height. Those that find
// the stack full are lost, and full is set.
long PushNumbers(const unsigned char* b, long from, long to, int16_t* stack, long count, bool& full) {
    for (long at = from; at < to;) {
        const int v = b[at];
        int value;
        if (v <= 246) {
            value = v - 139;
        } else if (v <= 250) {
            value = (v - 247) * 256 + b[at + 1] + 108;
        } else if (v != 255) {
            value = -(v - 251) * 256 - b[at + 1] - 108;
        } else {
            value = static_cast<int16_t>(static_cast<uint16_t>(b[at + 3] * 256 + b[at + 4]));
        }
        at += NumberSize(v);
        if (count >= OperandStackSize) {
            full = true;
        } else {
            stack[count++] = static_cast<int16_t>(value);
        }
    }
    return count;
}

// The walk goes through a charstring by windows of Size bytes, each read
// from the start of a token: bit i of the window's masks stands for the
// byte at Base + i. From the bytes' values the window finds where the
// tokens start, and the walk goes from one of its stops to the next: the
// commands, the first 255 (a five-byte number; the window is read again
// after it), a token of two bytes or more that starts at the window's last
// byte (it ends outside), and the window's end. The numbers between two
// stops are stepped over together, their bytes not looked at one by one.
class TokenWindow {
  public:
    static constexpr long Size = 64;

    long End = 0;   // Base + Size, or the limit where that comes first

    // An empty window, ending at pos.
    void Clear(long pos) {
        Base = End = pos;
        Stops = 0;
    }
    bool HasStop() const { return Stops != 0; }
    // Where the next stop is, taking it.
    long TakeStop() {
        const long at = Base + std::countr_zero(Stops);
        Stops &= Stops - 1;
        return at;
    }
    // Reads the window from pos, where a token of b starts; limit: the end
    // of the bytes that may be walked.
    void Read(const unsigned char* b, long pos, long limit) {
        Base = pos;
        const Classes c = Classify(b + pos);
        // The bytes that follow the first byte of a token of two bytes or
        // more. In a run of bytes of that kind (Pair), the first starts a
        // token: the byte before it either is a number of one byte or ends
        // a token of two. The next byte ends that token, the one after
        // starts another, and so on by turns, and after a run of odd length
        // the next byte ends the run's last token. Adding a run's first bit
        // to the run carries up to the bit after it: the bits that change
        // are the run and that bit, and those of them of the other parity
        // than the run's first bit are the second bytes.
        constexpr uint64_t Even = 0x5555555555555555u;
        const uint64_t firsts = c.Pair & ~(c.Pair << 1);
        const uint64_t evenCarries = c.Pair + (firsts & Even);
        const uint64_t oddCarries = c.Pair + (firsts & ~Even);
        const uint64_t seconds = ((c.Pair ^ evenCarries) & ~Even) | ((c.Pair ^ oddCarries) & Even);
        // Past the first 255 that starts a number (its four bytes are not
        // told apart) the starts are wrong, but the walk stops there and
        // reads the window again after it.
        StopStarts = ~seconds & c.Stop;
        LongStarts = ~seconds & c.Pair;
        SetLimit(limit, pos);
    }
    // The window for the bytes up to limit, with its stops before pos
    // taken.
    void SetLimit(long limit, long pos) {
        const long reach = limit - Base < Size ? limit - Base : Size;
        End = Base + reach;
        if (pos >= End) {
            Stops = 0;
            return;
        }
        const uint64_t inside = reach == Size ? ~0ull : (1ull << reach) - 1;
        const uint64_t last = 1ull << (reach - 1);
        Stops = ((StopStarts & inside) | (LongStarts & last)) & (~0ull << (pos - Base));
    }

  private:
    struct Classes {
        uint64_t Stop = 0;   // 0-31 and 255
        uint64_t Pair = 0;   // 12 and 247-255: a token of two bytes or more where one starts
    };
    static Classes Classify(const unsigned char* p) {
        Classes c;
#if defined(__SSE2__)
        const __m128i lastCommand = _mm_set1_epi8(31);
        const __m128i firstPair = _mm_set1_epi8(static_cast<char>(247));
        const __m128i five = _mm_set1_epi8(static_cast<char>(255));
        const __m128i escape = _mm_set1_epi8(12);
        for (int k = 0; k < Size / 16; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const __m128i command = _mm_cmpeq_epi8(_mm_min_epu8(x, lastCommand), x);
            const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(x, firstPair), x);
            const __m128i stop = _mm_or_si128(command, _mm_cmpeq_epi8(x, five));
            const __m128i pair = _mm_or_si128(high, _mm_cmpeq_epi8(x, escape));
            c.Stop |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(stop))) << (16 * k);
            c.Pair |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(pair))) << (16 * k);
        }
#else
        for (int i = 0; i < Size; ++i) {
            const uint64_t bit = 1ull << i;
            const unsigned char v = p[i];
            if (v < 32 || v == 255) c.Stop |= bit;
            if (v >= 247 || v == 12) c.Pair |= bit;
        }
#endif
        return c;
    }

    long Base = 0;
    uint64_t StopStarts = 0;   // the commands and the five-byte numbers
    uint64_t LongStarts = 0;   // the tokens of two bytes or more
    uint64_t Stops = 0;        // the stops not yet taken
};

}   // namespace

void Walker::Damaged() {
    if (!WalkDamaged) {
        Diag.Message("? Glyphcut: Damaged charstring in '%s'\n", WalkGlyph);
        WalkDamaged = true;
    }
}

void Walker::TooDeep() {
    if (!WalkTooDeep) {
        Diag.Message("? Glyphcut: Subroutines nest too deep in '%s'\n", WalkGlyph);
        WalkTooDeep = true;
    }
}

inline void Walker::Push(int value) {
    if (OperandCount >= OperandStackSize) {
        Damaged();
        return;
    }
    if (OperandCount < 0) OperandCount = 0;
    OperandStack[OperandCount++] = static_cast<int16_t>(value);
}

inline int16_t Walker::Pop() {
    if (OperandCount <= 0) {
        OperandCount = 0;
        Damaged();
        return 0;
    }
    return OperandStack[--OperandCount];
}

int Walker::FindGlyph(const char* name) {
    if (FirstGlyph == nullptr ||
        (OwnNames.has_value() && (GlyphIndexTable != F.CharStringTable || GlyphIndexCount != F.GlyphCount))) {
        if (!OwnNames.has_value()) OwnNames.emplace("");
        OwnFirst.assign(OwnNames->SlotCount(), -1);
        for (int i = 0; i < F.GlyphCount; ++i) {
            const char* n = F.CharStringTable[i].Name;
            const char* bare = n[0] != 0 ? n + 1 : n;
            size_t slot = OwnNames->Find(bare, std::strlen(bare));
            if (slot != BodyKeeping::NoSlot && OwnFirst[slot] < 0) OwnFirst[slot] = i;
        }
        Names = &*OwnNames;
        FirstGlyph = OwnFirst.data();
        GlyphIndexTable = F.CharStringTable;
        GlyphIndexCount = F.GlyphCount;
    }
    size_t slot = Names->Find(name, std::strlen(name));
    return slot == BodyKeeping::NoSlot ? -1 : FirstGlyph[slot];
}

void Walker::CallSubr() {
    int n = Pop();
    if (n < 0 || n >= F.SubrCount) Diag.Fatal("Illegal call of unexistant subroutine %d\n", n);
    if (Trace) Diag.Message("{%d:", n);
    if (n < ActiveSubrSize) {
        SubrEntry* current = F.SubrTable;
        SubrEntry* first = F.FirstSubrTable;
        int firstSize = F.FirstSubrCount;
        int activeSize = ActiveSubrSize;
        bool walkFirst = first != nullptr && n < firstSize;
        current[n].Used = 1;
        if (walkFirst) first[n].Used = 1;
        if (SubrDepth >= MaxSubrDepth) {
            TooDeep();
        } else {
            ++SubrDepth;
            F.FirstSubrTable = nullptr;
            Walk(current[n].Data, current[n].Length);
            if (walkFirst) {
                F.SubrTable = first;
                ActiveSubrSize = firstSize;
                Walk(first[n].Data, first[n].Length);
                F.SubrTable = current;
                ActiveSubrSize = activeSize;
            }
            F.FirstSubrTable = first;
            --SubrDepth;
        }
    }
    if (Trace) Diag.Message("}");
}

void Walker::SeacComponent(int code) {
    const char* name = StandardEncodingName(code);
    if (name == nullptr) {
        Diag.Message("No character %d in Standard encoding\n", code);
        return;
    }
    int index = FindGlyph(name);
    if (index < 0) {
        Diag.Message("No seac refered character %s in font\n", name);
        return;
    }
    CharStringEntry& entry = F.CharStringTable[index];
    if (entry.Used) return;
    entry.Used = 1;
    OperandCount = 0;
    if (SeacDepth >= MaxSeacDepth) {
        TooDeep();
        return;
    }
    ++SeacDepth;
    Walk(entry.Data, entry.Length);
    --SeacDepth;
}

void Walker::Seac() {
    int accent = Pop();
    int base = Pop();
    for (int i = 0; i < 3; ++i) Pop();
    SeacComponent(accent);
    SeacComponent(base);
}

void Walker::CallOtherSubr() {
    int number = Pop();
    int count = Pop();
    int limit = OperandCount < OtherSubrStackSize ? OperandCount : OtherSubrStackSize;
    if (count < 0 || count > limit) {
        Damaged();
        count = count < 0 ? 0 : limit;
    }
    OtherSubrs.OtherSubrCount = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) OtherSubrs.OtherSubrStack[i] = Pop();
    if (number == 3) {
        // Hint replacement: the subroutine that holds the new hints is
        // called right after; entry 3 must stay too.
        if (F.SubrTable != nullptr && ActiveSubrSize > 3) {
            F.SubrTable[3].Used = 1;
        } else {
            Damaged();
        }
    }
}

void Walker::TooLong() { Diag.Fatal("? Glyphcut: Charstring walk too long\n"); }

void Walker::Walk(const unsigned char* data, int length) {
    if (length <= 0) return;
    // The walk reads plain bytes from Plain: the whole charstring is
    // decrypted there first (each walk starts the cipher afresh), or copied
    // where a negative lenIV leaves the charstrings unencrypted. A nested
    // walk puts its own bytes after these, so that after it the bytes are
    // found again from their offset. Plain holds TokenWindow::Size bytes
    // more than the charstrings, so that a window read anywhere in a
    // charstring stays inside it.
    const size_t base = PlainTop;
    const size_t end = base + static_cast<size_t>(length);
    const size_t room = end + TokenWindow::Size;
    if (Plain.size() < room) Plain.resize(room > 2 * Plain.size() ? room : 2 * Plain.size());
    if (F.LenIV >= 0) {
        uint16_t key = CharStringStartKey;
        DecryptRun(data, Plain.data() + base, static_cast<size_t>(length), key);
    } else {
        std::memcpy(Plain.data() + base, data, static_cast<size_t>(length));
    }
    PlainTop = end;
    const unsigned char* b = Plain.data() + base;

    // pos counts the bytes of this charstring interpreted so far. The font's
    // budget is spent when pos passes budgetEnd: the walk ends at the byte
    // that passes it, whatever that byte starts. limit is the nearer of
    // budgetEnd and the charstring's end: the token windows end there, and
    // a number or an escape whose further bytes reach past it is cut off by
    // the charstring's end or passes the budget. WalkedBytes is brought up
    // to date around the nested walks and at the end.
    const long n = length;
    const bool trace = Trace;
    long pos = 0;
    long budgetEnd = WalkBudget - WalkedBytes;
    long limit = n < budgetEnd ? n : budgetEnd;
    // The operand stack's height, kept here between the calls that use the
    // member functions. It is never negative: whatever lowers it stops at 0.
    // The numbers from numbersFrom up to pos are not on it yet: most
    // commands clear the stack, and the numbers before them are only
    // stepped over; a command that uses them pushes them first.
    long count = OperandCount;
    long numbersFrom = 0;
    auto push = [&](int value) __attribute__((always_inline)) {
        if (count >= OperandStackSize) {
            Damaged();
            return;
        }
        OperandStack[count++] = static_cast<int16_t>(value);
    };
    auto pop = [&]() __attribute__((always_inline))->int {
        if (count <= 0) {
            count = 0;
            Damaged();
            return 0;
        }
        return OperandStack[--count];
    };
    auto takeNumbers = [&]() __attribute__((always_inline)) {
        if (numbersFrom < pos) {
            bool full = false;
            count = PushNumbers(b, numbersFrom, pos, OperandStack, count, full);
            if (full) Damaged();
        }
        numbersFrom = pos;
    };
    // The numbers stepped over, dropped where a command clears the stack or
    // the budget ends the walk: pushing them would have found the stack full
    // where they are more than it has room for.
    auto dropNumbers = [&]() __attribute__((always_inline)) {
        if (count + (pos - numbersFrom) > OperandStackSize) [[unlikely]] {
            if (count + NumberCount(b, numbersFrom, pos) > OperandStackSize) Damaged();
        }
    };
    auto leave = [&]() __attribute__((always_inline)) {
        takeNumbers();
        WalkedBytes = WalkBudget - budgetEnd + pos;
        OperandCount = static_cast<int16_t>(count);
    };
    TokenWindow window;
    auto resume = [&]() __attribute__((always_inline)) {
        budgetEnd = WalkBudget - WalkedBytes + pos;
        limit = n < budgetEnd ? n : budgetEnd;
        count = OperandCount;
        numbersFrom = pos;
        b = Plain.data() + base;   // the buffer may have moved
        window.SetLimit(limit, pos);
    };
    int skip = F.LenIV < length ? F.LenIV : length;
    if (skip > 0) {
        pos = skip;
        if (pos > budgetEnd) TooLong();
    }
    numbersFrom = pos;
    window.Clear(pos);
    for (;;) {
        if (!window.HasStop()) {
            // Whole numbers up to the window's end (an escape at its last
            // byte ends past it).
            if (pos < window.End) pos = window.End;
            if (pos >= limit) {
                if (pos >= n) break;
                dropNumbers();
                TooLong();
            }
            window.Read(b, pos, limit);
            continue;
        }
        pos = window.TakeStop();
        const int v = b[pos];
        if (v >= 32) {
            // 255, a five-byte number, or a two-byte number at the window's
            // end: stepped over by itself.
            const long size = v == 255 ? 5 : 2;
            if (pos + size > limit) {
                // Cut off by the charstring's end, or past the budget.
                if (pos + size <= n) {
                    dropNumbers();
                    TooLong();
                }
                takeNumbers();
                numbersFrom = ++pos;
                Damaged();
                break;
            }
            pos += size;
            window.Read(b, pos, limit);
            continue;
        }
        if (ClearsStack(v)) {
            dropNumbers();
            count = 0;
            numbersFrom = ++pos;
            if (trace) Diag.Message("[%d]", v);
            continue;
        }
        takeNumbers();
        numbersFrom = ++pos;
        if (trace) Diag.Message("[%d]", v);
        switch (v) {
            case 10:
                leave();
                CallSubr();
                resume();
                break;
            case 11:
                leave();
                PlainTop = base;
                return;
            case 12: {
                if (pos >= limit) {
                    if (pos < n) TooLong();
                    Damaged();
                    leave();
                    PlainTop = base;
                    return;
                }
                int x = b[pos];
                numbersFrom = ++pos;
                if (trace) Diag.Message("[%d]", x);
                switch (x) {
                    case 0:
                    case 1:
                    case 2:
                    case 7:
                        count = 0;
                        break;
                    case 6:
                        leave();
                        Seac();
                        resume();
                        break;
                    case 12: {
                        int d = pop();
                        int a = pop();
                        if (d == 0) {
                            Damaged();
                            push(0);
                        } else if (a == -32768 && d == -1) {
                            Damaged();
                            push(-32768);
                        } else {
                            push(a / d);
                        }
                        break;
                    }
                    case 16:
                        leave();
                        CallOtherSubr();
                        resume();
                        break;
                    case 17:
                        if (OtherSubrs.OtherSubrCount <= 0) {
                            OtherSubrs.OtherSubrCount = 0;
                            Damaged();
                            push(0);
                        } else {
                            --OtherSubrs.OtherSubrCount;
                            push(OtherSubrs.OtherSubrStack[OtherSubrs.OtherSubrCount]);
                        }
                        break;
                    case 33:
                        if (count < 2) {
                            Damaged();
                            count = 0;
                        } else {
                            count -= 2;
                        }
                        break;
                    default:
                        Diag.Message("UNKNOWN_12_%d", x);
                        break;
                }
                break;
            }
            default:
                Diag.Message("UNKNOWN_%d", v);
                break;
        }
    }
    leave();
    PlainTop = base;
}

void Walker::WalkCharString(const unsigned char* data, int length) {
    ActiveSubrSize = F.SubrTable != nullptr ? F.SubrCount : 0;
    SubrDepth = 0;
    SeacDepth = 0;
    PlainTop = 0;
    Walk(data, length);
}

void Walker::BeginGlyph(const char* name) {
    OperandCount = 0;
    WalkGlyph = name;
    WalkDamaged = false;
    WalkTooDeep = false;
}
