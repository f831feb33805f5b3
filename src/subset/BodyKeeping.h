// Which glyph bodies a subset can use, decided from the glyph list while the
// font is read: the bodies of the others need not be kept. The same table
// of names serves the choice of glyphs and seac's look-up of components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class BodyKeeping {
  public:
    explicit BodyKeeping(const char* glyphList);

    // True when the glyph named name[0, length) (its slash included) may be
    // walked or written: a glyph the list names, /.notdef, a glyph that
    // seac can take as a component (a StandardEncoding name), and every name
    // that holds a slash after its first byte.
    bool MayUse(const unsigned char* name, size_t length) const {
        if (length < 2) return true;
        const unsigned char* bare = name + 1;
        size_t n = length - 1;
        if (Find(reinterpret_cast<const char*>(bare), n) != NoSlot) return true;
        // A name holding a slash may be chosen by a part of the list.
        return std::memchr(bare, '/', n) != nullptr;
    }

    static constexpr size_t NoSlot = static_cast<size_t>(-1);

    // The slot of a name (without its slash) among the listed names,
    // .notdef and the StandardEncoding names; NoSlot for any other name.
    size_t Find(const char* name, size_t length) const {
        if (length == 0) return NoSlot;
        uint32_t hash = NameHash(reinterpret_cast<const unsigned char*>(name), length);
        unsigned bit = FilterBit(hash);
        if ((Filter[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return NoSlot;
        return FindSlot(hash, name, length);
    }
    size_t SlotCount() const { return Slots.size(); }
    // Whether the slot's name stands in the list.
    bool IsListed(size_t slot) const { return Slots[slot].Listed != 0; }
    // The distinct nonempty names of the list.
    size_t ListedCount() const { return Listed; }
    // Whether the list holds an empty name ("//").
    bool ListsEmptyName() const { return EmptyListed; }
    size_t NotdefSlot() const { return Notdef; }
    // The glyph list the table was made from.
    const char* List() const { return GlyphList; }

  private:
    // A hash of a name's length and three of its bytes: the full names are
    // compared where it matches.
    static uint32_t NameHash(const unsigned char* p, size_t n) {
        return static_cast<uint32_t>(n) * 0x9E3779B1u ^ (p[0] * 0x85EBCA6Bu) ^ (p[n - 1] * 0xC2B2AE35u) ^
               (p[n / 2] * 0x27D4EB2Fu);
    }
    // The filter's bit for a hash: bits the slot index does not take while
    // the table has fewer than a million slots.
    static unsigned FilterBit(uint32_t hash) { return hash >> 20; }

    size_t Add(std::string_view name, bool listed);
    size_t FindSlot(uint32_t hash, const char* name, size_t length) const;

    // Open addressing: a power of two slots, at most a quarter of them used;
    // empty slots hold a null name.
    struct Slot {
        const char* Name;
        uint32_t Length;
        uint32_t Listed;
    };
    std::vector<Slot> Slots;
    size_t Mask = 0;
    // One bit for each value of other bits of the hash, set for every name
    // the table holds: most names a font holds are none of them, and the
    // bit, in a small table, turns them away before the slots are looked at.
    static constexpr unsigned FilterBits = 4096;
    uint64_t Filter[FilterBits / 64] = {};
    size_t Listed = 0;
    size_t Notdef = NoSlot;
    bool EmptyListed = false;
    const char* GlyphList;
};
