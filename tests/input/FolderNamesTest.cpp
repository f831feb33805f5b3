// The folder listings behind the case-insensitive lookup of font files: a
// folder that has not changed is read once, a lookup that cannot match reads
// nothing, and a folder that changed, or changed just before it was read, is
// read again.
#include "io/FolderNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "ProcessRunner.h"

namespace {

using testsupport::ScratchDir;

void Touch(const ScratchDir& dir, const std::string& name) { std::ofstream(dir.File(name)) << "x"; }

using Names = std::vector<std::string>;

TEST(FolderNames, SettledFolderIsReadOnceAndAgainAfterItChanges) {
    ScratchDir dir;
    Touch(dir, "FOO.PFA");
    Touch(dir, "bar.pfb");
    Touch(dir, "Bar.pfb");
    // Older than the two seconds within which a change might not show in
    // the folder's times.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    FolderNames folders;
    std::string folder = dir.Path() + "/";

    EXPECT_EQ(folders.Matches(folder, "foo.pfa"), Names{"FOO.PFA"});
    EXPECT_EQ(folders.Reads(), 1);
    // No name of the folder matches: nothing is read.
    EXPECT_EQ(folders.Matches(folder, "foo.pfb"), Names{});
    EXPECT_EQ(folders.Matches(folder, "baz"), Names{});
    EXPECT_EQ(folders.Reads(), 1);
    // One may: the folder is read for the names, in byte order.
    EXPECT_EQ(folders.Matches(folder, "BAR.PFB"), (Names{"Bar.pfb", "bar.pfb"}));
    EXPECT_EQ(folders.Reads(), 2);

    // A file comes: the folder's times change, and it is read again.
    Touch(dir, "BAZ");
    EXPECT_EQ(folders.Matches(folder, "baz"), Names{"BAZ"});
    EXPECT_EQ(folders.Reads(), 3);
    // Just changed: the listing is not trusted until the folder has settled.
    EXPECT_EQ(folders.Matches(folder, "qux"), Names{});
    EXPECT_EQ(folders.Reads(), 4);
    // A file goes.
    std::remove(dir.File("FOO.PFA").c_str());
    EXPECT_EQ(folders.Matches(folder, "foo.pfa"), Names{});
}

TEST(FolderNames, NoFolderNoNames) {
    ScratchDir dir;
    Touch(dir, "file");
    FolderNames folders;
    EXPECT_EQ(folders.Matches(dir.Path() + "/missing/", "a"), Names{});
    EXPECT_EQ(folders.Matches(dir.File("file") + "/", "a"), Names{});
    EXPECT_EQ(folders.Reads(), 0);
}

}   // namespace
