#include "subset/CharStringWalker.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "input/LineReader.h"
#include "io/Cipher.h"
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
    if (GlyphIndexTable != F.CharStringTable || GlyphIndexCount != F.GlyphCount) {
        GlyphIndex.clear();
        for (int i = F.GlyphCount - 1; i >= 0; --i) {
            const char* n = F.CharStringTable[i].Name;
            GlyphIndex[std::string_view(n[0] != 0 ? n + 1 : n)] = i;
        }
        GlyphIndexTable = F.CharStringTable;
        GlyphIndexCount = F.GlyphCount;
    }
    auto it = GlyphIndex.find(std::string_view(name));
    return it == GlyphIndex.end() ? -1 : it->second;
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

void Walker::Walk(const unsigned char* data, int length) {
    uint16_t saved = CharStringKey;
    CharStringKey = CharStringStartKey;
    int pos = 0;
    // A negative lenIV: the charstrings stand as they are, not encrypted.
    const bool plain = F.LenIV < 0;
    auto next = [&]() -> int {
        if (++WalkedBytes > WalkBudget) Diag.Fatal("? Glyphcut: Charstring walk too long\n");
        int c = data[pos++];
        return plain ? c : DecryptStep(c, CharStringKey);
    };
    int skip = F.LenIV < length ? F.LenIV : length;
    for (int i = 0; i < skip; ++i) next();
    while (pos < length) {
        int v = next();
        if (v >= 32) {
            if (v <= 246) {
                Push(v - 139);
            } else if (v <= 254) {
                if (pos >= length) {
                    Damaged();
                    break;
                }
                int w = next();
                Push(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
            } else {
                if (length - pos < 4) {
                    Damaged();
                    break;
                }
                next();
                next();
                int b3 = next();
                int b4 = next();
                Push(static_cast<int16_t>(static_cast<uint16_t>(b3 * 256 + b4)));
            }
            continue;
        }
        if (Trace) Diag.Message("[%d]", v);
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
                OperandCount = 0;
                break;
            case 10:
                CallSubr();
                break;
            case 11:
                CharStringKey = saved;
                return;
            case 12: {
                if (pos >= length) {
                    Damaged();
                    CharStringKey = saved;
                    return;
                }
                int x = next();
                if (Trace) Diag.Message("[%d]", x);
                switch (x) {
                    case 0:
                    case 1:
                    case 2:
                    case 7:
                        OperandCount = 0;
                        break;
                    case 6:
                        Seac();
                        break;
                    case 12: {
                        int b = Pop();
                        int a = Pop();
                        if (b == 0) {
                            Damaged();
                            Push(0);
                        } else if (a == -32768 && b == -1) {
                            Damaged();
                            Push(-32768);
                        } else {
                            Push(a / b);
                        }
                        break;
                    }
                    case 16:
                        CallOtherSubr();
                        break;
                    case 17:
                        if (OtherSubrs.OtherSubrCount <= 0) {
                            OtherSubrs.OtherSubrCount = 0;
                            Damaged();
                            Push(0);
                        } else {
                            --OtherSubrs.OtherSubrCount;
                            Push(OtherSubrs.OtherSubrStack[OtherSubrs.OtherSubrCount]);
                        }
                        break;
                    case 33:
                        if (OperandCount < 2) {
                            Damaged();
                            OperandCount = 0;
                        } else {
                            OperandCount = static_cast<int16_t>(OperandCount - 2);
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
    CharStringKey = saved;
}

void Walker::WalkCharString(const unsigned char* data, int length) {
    ActiveSubrSize = F.SubrTable != nullptr ? F.SubrCount : 0;
    SubrDepth = 0;
    SeacDepth = 0;
    Walk(data, length);
}

void Walker::BeginGlyph(const char* name) {
    OperandCount = 0;
    WalkGlyph = name;
    WalkDamaged = false;
    WalkTooDeep = false;
}
