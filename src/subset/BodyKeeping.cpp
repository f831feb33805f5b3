#include "subset/BodyKeeping.h"

#include <cstring>

#include "subset/CharStringWalker.h"
#include "subset/ListedNames.h"

namespace {

// A hash of a name's length and three of its bytes: the full names are
// compared where it matches.
inline uint32_t NameHash(const unsigned char* p, size_t n) {
    return static_cast<uint32_t>(n) * 0x9E3779B1u ^ (p[0] * 0x85EBCA6Bu) ^ (p[n - 1] * 0xC2B2AE35u) ^
           (p[n / 2] * 0x27D4EB2Fu);
}

}   // namespace

BodyKeeping::BodyKeeping(const char* glyphList) : GlyphList(glyphList) {
    size_t names = 1 + sizeof StandardEncodingTable / sizeof StandardEncodingTable[0];
    ForEachListedName(glyphList, [&](std::string_view) { ++names; });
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
    size_t i = NameHash(reinterpret_cast<const unsigned char*>(name.data()), name.size()) & Mask;
    while (Slots[i].Name != nullptr) {
        if (Slots[i].Length == name.size() && std::memcmp(Slots[i].Name, name.data(), name.size()) == 0) break;
        i = (i + 1) & Mask;
    }
    Slot& s = Slots[i];
    if (s.Name == nullptr) s = Slot{name.data(), static_cast<uint32_t>(name.size()), 0};
    if (listed && s.Listed == 0) {
        s.Listed = 1;
        ++Listed;
    }
    return i;
}

size_t BodyKeeping::Find(const char* name, size_t length) const {
    if (length == 0) return NoSlot;
    for (size_t i = NameHash(reinterpret_cast<const unsigned char*>(name), length) & Mask; Slots[i].Name != nullptr;
         i = (i + 1) & Mask) {
        if (Slots[i].Length == length && std::memcmp(Slots[i].Name, name, length) == 0) return i;
    }
    return NoSlot;
}

bool BodyKeeping::MayUse(const unsigned char* name, size_t length) const {
    if (length < 2) return true;
    const unsigned char* bare = name + 1;
    size_t n = length - 1;
    if (Find(reinterpret_cast<const char*>(bare), n) != NoSlot) return true;
    // A name holding a slash may be chosen by a part of the list.
    return std::memchr(bare, '/', n) != nullptr;
}
