// Which glyph bodies a subset can use, decided from the glyph list while the
// font is read: the bodies of the others need not be kept.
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

  private:
    void Add(std::string_view name);

    // Open addressing: a power of two slots, at most a quarter of them used;
    // empty slots hold a null view.
    std::vector<std::string_view> Slots;
    size_t Mask = 0;
};
