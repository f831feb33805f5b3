#include "subset/CharStringWalker.h"

#include <cstring>

#include "input/LineReader.h"
#include "io/Cipher.h"
#include "io/CipherBulk.h"
#include "io/Diagnostics.h"
#include "subset/FontLoader.h"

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
    // A negative lenIV: the charstrings stand as they are, not encrypted.
    // Otherwise the whole charstring is decrypted first (each walk starts
    // the cipher afresh) and the walk reads plain bytes; a nested walk puts
    // its own bytes after these, so that after it the bytes are found again
    // from their offset.
    const bool encrypted = F.LenIV >= 0;
    const size_t base = PlainTop;
    const unsigned char* b = data;
    if (encrypted && length > 0) {
        size_t need = base + static_cast<size_t>(length);
        if (Plain.size() < need) Plain.resize(need > 2 * Plain.size() ? need : 2 * Plain.size());
        uint16_t key = CharStringStartKey;
        DecryptRun(data, Plain.data() + base, static_cast<size_t>(length), key);
        PlainTop = need;
        b = Plain.data() + base;
    }
    // pos counts the bytes of this charstring interpreted so far. The font's
    // budget is spent when pos passes budgetEnd: the walk ends at the byte
    // that passes it, whatever that byte starts. Below limit, the nearer of
    // budgetEnd and the charstring's end, a token's first byte is read with
    // no other check; a number or an escape whose further bytes reach past
    // limit is cut off by the charstring's end or passes the budget.
    // WalkedBytes is brought up to date around the nested walks and at the
    // end.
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
    auto resume = [&]() __attribute__((always_inline)) {
        budgetEnd = WalkBudget - WalkedBytes + pos;
        limit = n < budgetEnd ? n : budgetEnd;
        count = OperandCount;
        numbersFrom = pos;
        if (encrypted) b = Plain.data() + base;   // the buffer may have moved
    };
    int skip = F.LenIV < length ? F.LenIV : length;
    if (skip > 0) {
        pos = skip;
        if (pos > budgetEnd) TooLong();
    }
    numbersFrom = pos;
    for (;;) {
        if (pos >= limit) {
            if (pos >= n) break;
            dropNumbers();
            TooLong();
        }
        const int v = b[pos];
        if (v >= 32) {
            // A number, stepped over.
            const long size = NumberSize(v);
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
