// The names of a glyph list ("/A/Aacute/a/"): each name stands between two
// slashes; text before the first slash and after the last one is no name.
#pragma once

#include <cstring>
#include <string_view>

// Calls visit with each name that stands between two slashes in the glyph
// list, in the order they come.
template <typename Visit>
void ForEachListedName(const char* list, Visit visit) {
    const char* p = std::strchr(list, '/');
    while (p != nullptr) {
        const char* next = std::strchr(p + 1, '/');
        if (next == nullptr) break;
        visit(std::string_view(p + 1, static_cast<size_t>(next - p - 1)));
        p = next;
    }
}
