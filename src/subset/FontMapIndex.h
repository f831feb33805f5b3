// The font map's lookup by font name: the file name of the newest entry of
// each name, found in one hash probe instead of a walk of every entry.
#pragma once

#include <string_view>
#include <unordered_map>

class FontMapIndex {
  public:
    // Notes an entry just put at the front of the map: it hides every older
    // entry of its font name. Both strings must outlive the index (the map's
    // copies live to the end of the run).
    void Add(const char* fontName, const char* fileName) { FileNames[fontName] = fileName; }

    // The file name of the newest entry whose font name is fontName (same
    // length, same bytes), or null when the map has none.
    const char* Find(std::string_view fontName) const {
        auto it = FileNames.find(fontName);
        return it == FileNames.end() ? nullptr : it->second;
    }

    void Clear() { FileNames.clear(); }

  private:
    std::unordered_map<std::string_view, const char*> FileNames;
};
