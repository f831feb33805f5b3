// Which glyph bodies a subset can use, decided from the glyph list while the
// font is read: the bodies of the others need not be kept. The same table
// of names serves the choice of glyphs and seac's look-up of components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class BodyKeeping {
  public:
    explicit BodyKeeping(const char* glyphList);

    // True when the glyph named name[0, length) (its slash included) may be
    // walked or written: a glyph the list names, /.notdef, a glyph that
    // seac can take as a component (a StandardEncoding name), and every name
    // that holds a slash after its first byte.
    bool MayUse(const unsigned char* name, size_t length) const;

    static constexpr size_t NoSlot = static_cast<size_t>(-1);

    // The slot of a name (without its slash) among the listed names,
    // .notdef and the StandardEncoding names; NoSlot for any other name.
    size_t Find(const char* name, size_t length) const;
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
    size_t Add(std::string_view name, bool listed);

    // Open addressing: a power of two slots, at most a quarter of them used;
    // empty slots hold a null name.
    struct Slot {
        const char* Name;
        uint32_t Length;
        uint32_t Listed;
    };
    std::vector<Slot> Slots;
    size_t Mask = 0;
    size_t Listed = 0;
    size_t Notdef = NoSlot;
    bool EmptyListed = false;
    const char* GlyphList;
};
