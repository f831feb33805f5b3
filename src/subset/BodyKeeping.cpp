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

BodyKeeping::BodyKeeping(const char* glyphList) {
    size_t names = 1 + sizeof StandardEncodingTable / sizeof StandardEncodingTable[0];
    ForEachListedName(glyphList, [&](std::string_view) { ++names; });
    size_t size = 64;
    while (size < 4 * names) size *= 2;
    Slots.assign(size, std::string_view());
    Mask = size - 1;
    ForEachListedName(glyphList, [&](std::string_view name) { Add(name); });
    Add(".notdef");
    for (const StandardEncodingPair& pair : StandardEncodingTable)
        if (pair.Name != nullptr) Add(pair.Name);
}

void BodyKeeping::Add(std::string_view name) {
    if (name.empty()) return;
    size_t i = NameHash(reinterpret_cast<const unsigned char*>(name.data()), name.size()) & Mask;
    while (Slots[i].data() != nullptr) {
        if (Slots[i] == name) return;
        i = (i + 1) & Mask;
    }
    Slots[i] = name;
}

bool BodyKeeping::MayUse(const unsigned char* name, size_t length) const {
    if (length < 2) return true;
    const unsigned char* bare = name + 1;
    size_t n = length - 1;
    std::string_view key(reinterpret_cast<const char*>(bare), n);
    for (size_t i = NameHash(bare, n) & Mask; Slots[i].data() != nullptr; i = (i + 1) & Mask)
        if (Slots[i] == key) return true;
    // A name holding a slash may be chosen by a part of the list.
    return std::memchr(bare, '/', n) != nullptr;
}
