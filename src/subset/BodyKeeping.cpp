/*
 * Builds the fixed table of glyph names behind the class's look-ups. The constructor goes through
 * the list twice, first to count and then to enter the names, because the table never grows; Add
 * and FindSlot must probe in the same way to meet the same slot.
 */
#include "subset/BodyKeeping.h"

#include <cstring>

#include "subset/CharStringWalker.h"
#include "subset/ListedNames.h"

BodyKeeping::BodyKeeping(const char* glyphList) : GlyphList(glyphList) {
    size_t names = 1 + sizeof StandardEncodingTable / sizeof StandardEncodingTable[0];
    ForEachListedName(glyphList, [&](std::string_view) { ++names; });
    // Repeats are counted too, so this errs on the large side: 200 names need 800 slots and get
    // 1024. The free slots are what ends the probe loops.
    size_t size = 64;
    while (size < 4 * names) size *= 2;
    Slots.assign(size, Slot{nullptr, 0, 0});
    Mask = size - 1;
    ForEachListedName(glyphList, [&](std::string_view name) {
        if (name.empty()) EmptyListed = true;
        Add(name, true);
    });
    Notdef = Add(".notdef", false);
    for (const StandardEncodingPair& pair : StandardEncodingTable)
        if (pair.Name != nullptr) Add(pair.Name, false);
}

size_t BodyKeeping::Add(std::string_view name, bool listed) {
    if (name.empty()) return NoSlot;
    uint32_t hash = NameHash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    unsigned bit = FilterBit(hash);
    Filter[bit / 64] |= uint64_t{1} << (bit % 64);
    size_t i = hash & Mask;
    while (Slots[i].Name != nullptr) {
        if (Slots[i].Length == name.size() && std::memcmp(Slots[i].Name, name.data(), name.size()) == 0) break;
        i = (i + 1) & Mask;
    }
    Slot& s = Slots[i];
    // The slot keeps the pointer, not a copy: the characters must outlive the table.
    if (s.Name == nullptr) s = Slot{name.data(), static_cast<uint32_t>(name.size()), 0};
    if (listed && s.Listed == 0) {
        s.Listed = 1;
        ++Listed;
    }
    return i;
}

// The probe of the slots for a name that may stand in them.
size_t BodyKeeping::FindSlot(uint32_t hash, const char* name, size_t length) const {
    for (size_t i = hash & Mask; Slots[i].Name != nullptr; i = (i + 1) & Mask) {
        if (Slots[i].Length == length && std::memcmp(Slots[i].Name, name, length) == 0) return i;
    }
    return NoSlot;
}
