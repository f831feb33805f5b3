// The table of names that decides which glyph bodies a subset keeps while
// the font is read.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "subset/BodyKeeping.h"
#include "subset/CharStringWalker.h"

namespace {

bool MayUse(const BodyKeeping& keep, const std::string& name) {
    return keep.MayUse(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

TEST(BodyKeeping, KeepsListedStandardAndSlashNamesOnly) {
    const BodyKeeping keep("/uni0430/a.sc/A/");
    struct Case {
        const char* name;   // with its slash
        bool kept;
    };
    const Case cases[] = {
        {"/uni0430", true},
        {"/a.sc", true},
        {"/A", true},
        {"/.notdef", true},
        {"/Aacute", false},
        {"/quotedbl", true},
        {"/uni0431", false},
        {"/a.sc2", false},
        {"/a.s", false},
        {"/a/b", true},
        {"/", true},
        {"", true},
        {"/AE", true},
        {"/uni04301", false},
        {"/notdef", false},
        {"/ae", true},
        {"/germandbls", true},
        {"/Aacute.sc", false},
        {"/zero.oldstyle", false},
        {"/zero", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MayUse(keep, c.name), c.kept) << c.name;
}

// Every name the table holds is found, however many names a list holds and
// whatever bytes they hold; names the table does not hold are not.
TEST(BodyKeeping, FindsEveryNameItHolds) {
    std::string list = "/";
    std::vector<std::string> listed;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "g" + std::to_string(i * 7919 % 100000);
        if (i % 3 == 0) name += static_cast<char>(0x80 + i % 128);
        listed.push_back(name);
        list += name + "/";
    }
    const BodyKeeping keep(list.c_str());
    EXPECT_EQ(keep.ListedCount(), listed.size());
    for (const std::string& name : listed) {
        size_t slot = keep.Find(name.data(), name.size());
        ASSERT_NE(slot, BodyKeeping::NoSlot) << name;
        EXPECT_TRUE(keep.IsListed(slot)) << name;
    }
    for (const StandardEncodingPair& pair : StandardEncodingTable) {
        if (pair.Name == nullptr) continue;
        EXPECT_NE(keep.Find(pair.Name, std::strlen(pair.Name)), BodyKeeping::NoSlot) << pair.Name;
    }
    EXPECT_EQ(keep.Find(".notdef", 7), keep.NotdefSlot());
    for (int i = 0; i < 3000; ++i) {
        std::string name = "h" + std::to_string(i);
        EXPECT_EQ(keep.Find(name.data(), name.size()), BodyKeeping::NoSlot) << name;
    }
    EXPECT_EQ(keep.Find("", 0), BodyKeeping::NoSlot);
}

}   // namespace
