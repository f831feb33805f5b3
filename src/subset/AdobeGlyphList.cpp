#include "subset/AdobeGlyphList.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

struct AglEntry {
    std::string_view Name;
    char32_t Values[4];
    uint8_t Count;
};

struct AglValueEntry {
    char32_t Value;
    uint16_t Entry;
};

#include "subset/AdobeGlyphListTable.h"

static_assert(std::is_sorted(std::begin(kAglEntries), std::end(kAglEntries),
                             [](const AglEntry& a, const AglEntry& b) { return a.Name < b.Name; }));
static_assert(std::is_sorted(std::begin(kAglByValue), std::end(kAglByValue),
                             [](const AglValueEntry& a, const AglValueEntry& b) { return a.Value < b.Value; }));

// The table as the program keeps it: the names in one block of characters,
// found by offset, and no pointer anywhere. A table of string_views would
// need a relocation for each of its thousands of names at every start of
// the program, whether or not the run looks at a name.
constexpr size_t kAglCount = std::size(kAglEntries);
constexpr size_t kAglNameBytes = [] {
    size_t n = 0;
    for (const AglEntry& e : kAglEntries) n += e.Name.size();
    return n;
}();

struct PackedAgl {
    char Names[kAglNameBytes];
    uint32_t Offset[kAglCount + 1];   // Offset[i] to Offset[i + 1]: the name of entry i
    char32_t Values[kAglCount][4];
    uint8_t Count[kAglCount];
    AglValueEntry ByValue[std::size(kAglByValue)];   // by value: the entries that name it
    constexpr PackedAgl() : Names(), Offset(), Values(), Count(), ByValue() {
        uint32_t at = 0;
        for (size_t i = 0; i < kAglCount; ++i) {
            Offset[i] = at;
            for (char c : kAglEntries[i].Name) Names[at++] = c;
            for (size_t k = 0; k < 4; ++k) Values[i][k] = kAglEntries[i].Values[k];
            Count[i] = kAglEntries[i].Count;
        }
        Offset[kAglCount] = at;
        for (size_t i = 0; i < std::size(kAglByValue); ++i) ByValue[i] = kAglByValue[i];
    }
    constexpr std::string_view Name(size_t i) const { return {Names + Offset[i], Offset[i + 1] - Offset[i]}; }
};
// The list is about 170 KB and most runs never look at it. In a section of
// its own, which the linker places after all other read-only data, it does
// not share pages with the small tables that every run reads: the kernel
// maps the pages of a file in blocks around each page a process touches,
// and a table in their midst would come in with them.
__attribute__((section(".rodata1"))) constexpr PackedAgl kAgl{};

// The entry of name, or kAglCount.
size_t FindEntry(std::string_view name) {
    size_t low = 0, high = kAglCount;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (kAgl.Name(mid) < name) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < kAglCount && kAgl.Name(low) == name ? low : kAglCount;
}

int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hex digits to a value; -1 when any character is not one.
long ParseUpperHex(std::string_view digits) {
    long value = 0;
    for (char c : digits) {
        int d = UpperHexDigit(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// prefix and value in upper-case hex, at least minDigits digits.
std::string Hex(const char* prefix, char32_t value, int minDigits) {
    char text[24];
    std::snprintf(text, sizeof text, "%s%0*lX", prefix, minDigits, static_cast<unsigned long>(value));
    return text;
}

// One component of a glyph name (no "." and no "_" in it).
void AppendComponent(std::string_view component, std::u32string& out) {
    if (size_t entry = FindEntry(component); entry < kAglCount) {
        out.append(kAgl.Values[entry], kAgl.Count[entry]);
        return;
    }
    if (component.size() >= 7 && component.substr(0, 3) == "uni" && (component.size() - 3) % 4 == 0) {
        std::u32string values;
        for (size_t at = 3; at < component.size(); at += 4) {
            long value = ParseUpperHex(component.substr(at, 4));
            if (value < 0 || !IsUnicodeScalar(static_cast<char32_t>(value))) return;
            values.push_back(static_cast<char32_t>(value));
        }
        out += values;
        return;
    }
    if (component.size() >= 5 && component.size() <= 7 && component[0] == 'u') {
        long value = ParseUpperHex(component.substr(1));
        if (value >= 0 && IsUnicodeScalar(static_cast<char32_t>(value))) out.push_back(static_cast<char32_t>(value));
    }
}

}   // namespace

std::u32string_view AglValues(std::string_view glyphName) {
    size_t entry = FindEntry(glyphName);
    if (entry == kAglCount) return {};
    return std::u32string_view(kAgl.Values[entry], kAgl.Count[entry]);
}

std::vector<std::string_view> AglNames(char32_t value) {
    std::vector<std::string_view> names;
    auto range = std::equal_range(std::begin(kAgl.ByValue), std::end(kAgl.ByValue), AglValueEntry{value, 0},
                                  [](const AglValueEntry& a, const AglValueEntry& b) { return a.Value < b.Value; });
    for (auto it = range.first; it != range.second; ++it) names.push_back(kAgl.Name(it->Entry));
    return names;
}

std::vector<std::string> GlyphNameCandidates(char32_t value) {
    std::vector<std::string> names;
    if (!IsUnicodeScalar(value)) return names;
    for (std::string_view name : AglNames(value)) names.emplace_back(name);
    if (value < 0x10000) names.push_back(Hex("uni", value, 4));
    names.push_back(Hex("u", value, 4));
    return names;
}

std::u32string GlyphNameUnicode(std::string_view glyphName) {
    std::u32string values;
    std::string_view base = glyphName.substr(0, glyphName.find('.'));
    while (true) {
        size_t underscore = base.find('_');
        AppendComponent(base.substr(0, underscore), values);
        if (underscore == std::string_view::npos) break;
        base.remove_prefix(underscore + 1);
    }
    return values;
}

std::string UnicodeLabel(char32_t value) { return Hex("U+", value, 4); }
