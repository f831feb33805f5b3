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
    // budget is spent when pos passes budgetEnd; WalkedBytes is brought up to
    // date around the nested walks and at the end.
    const long n = length;
    const bool trace = Trace;
    long pos = 0;
    long budgetEnd = WalkBudget - WalkedBytes;
    // The operand stack's height, kept here between the calls that use the
    // member functions. It is never negative: whatever lowers it stops at 0.
    long count = OperandCount;
    auto leave = [&]() {
        WalkedBytes = WalkBudget - budgetEnd + pos;
        OperandCount = static_cast<int16_t>(count);
    };
    auto resume = [&]() {
        budgetEnd = WalkBudget - WalkedBytes + pos;
        count = OperandCount;
        if (encrypted) b = Plain.data() + base;   // the buffer may have moved
    };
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
    int skip = F.LenIV < length ? F.LenIV : length;
    if (skip > 0) {
        pos = skip;
        if (pos > budgetEnd) TooLong();
    }
    while (pos < n) {
        int v = b[pos++];
        if (pos > budgetEnd) TooLong();
        if (v >= 32) {
            if (v <= 246) {
                push(v - 139);
            } else if (v <= 254) {
                if (pos >= n) {
                    Damaged();
                    break;
                }
                int w = b[pos++];
                if (pos > budgetEnd) TooLong();
                push(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
            } else {
                if (n - pos < 4) {
                    Damaged();
                    break;
                }
                int b3 = b[pos + 2];
                int b4 = b[pos + 3];
                pos += 4;
                if (pos > budgetEnd) TooLong();
                push(static_cast<int16_t>(static_cast<uint16_t>(b3 * 256 + b4)));
            }
            continue;
        }
        if (trace) Diag.Message("[%d]", v);
        switch (v) {
            case 1:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
            case 13:
            case 14:
            case 15:
            case 21:
            case 22:
            case 30:
            case 31:
                count = 0;
                break;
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
                if (pos >= n) {
                    Damaged();
                    leave();
                    PlainTop = base;
                    return;
                }
                int x = b[pos++];
                if (pos > budgetEnd) TooLong();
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
