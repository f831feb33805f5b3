/*
 * Derives a repeatable six-letter tag from a font name and its glyph names, and puts tags on names
 * or takes them off. DeriveSubsetTag runs one 64-bit hash through all its fields, so their order
 * counts; Mix and a split in base 26 then give the letters. DeriveSubsetTag and TaggedFontName
 * both strip an old tag first, so tagging a name again neither changes the tag nor stacks a second
 * one.
 */
#include "output/SubsetTag.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void HashBytes(uint64_t& hash, std::string_view bytes) {
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
}

// Length first, so that no two lists of fields hash the same bytes.
void HashField(uint64_t& hash, std::string_view field) {
    HashBytes(hash, std::to_string(field.size()));
    HashBytes(hash, ":");
    HashBytes(hash, field);
}

// The final mix of splitmix64: every bit of the hash reaches the low digits.
uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

}   // namespace

bool IsSubsetTag(std::string_view tag) {
    return tag.size() == 6 && std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string SubsetTagError(std::string_view tag) {
    return "--subset-tag: '" + std::string(tag) + "' is not six upper-case letters A-Z";
}

std::string_view UntaggedFontName(std::string_view fontName) {
    // More than 7, so that a name is left after the plus sign: "ABCDEF+" alone comes back whole.
    if (fontName.size() > 7 && fontName[6] == '+' && IsSubsetTag(fontName.substr(0, 6))) return fontName.substr(7);
    return fontName;
}

std::string DeriveSubsetTag(std::string_view fontName, const std::vector<std::string>& glyphs) {
    std::vector<std::string_view> names(glyphs.begin(), glyphs.end());
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbours that are equal, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());

    uint64_t hash = kFnvOffset;
    HashField(hash, UntaggedFontName(fontName));
    HashBytes(hash, std::to_string(names.size()));
    for (std::string_view name : names) HashField(hash, name);
    hash = Mix(hash);

    std::string tag(6, 'A');
    for (char& letter : tag) {
        // Lowest digit first: a hash of 27 would give "BBAAAA".
        letter = static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

std::string TaggedFontName(std::string_view tag, std::string_view fontName) {
    return std::string(tag) + "+" + std::string(UntaggedFontName(fontName));
}
