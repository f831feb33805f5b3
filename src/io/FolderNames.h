// The names of the files in a folder that equal a name ignoring ASCII case,
// for the lookup of font files whose exact path does not exist. A run reads
// each folder once instead of at every such lookup: it keeps, per folder, a
// hash of the lowercase spelling of every name, so that a lookup whose hash
// is absent has no match and reads nothing; one whose hash is present reads
// the folder again for the names themselves.
//
// A folder that may have changed since it was read is read again: its
// device, inode, modification or change time differ, or it had been
// modified less than two seconds before it was read (a change in the same
// tick of the file system's clock would leave the times as they were).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FolderNames {
  public:
    // The names in folder ("." or a path ending in '/') equal to base
    // ignoring ASCII case, in byte order; none when the folder cannot be
    // read.
    std::vector<std::string> Matches(const std::string& folder, std::string_view base);

    // How many times a folder was read (for the tests).
    long Reads() const { return ReadCount; }

  private:
    struct Listing {
        dev_t Device = 0;
        ino_t Inode = 0;
        timespec Modified{};
        timespec Changed{};
        bool Current = false;           // the times may be trusted (see above)
        std::vector<uint32_t> Hashes;   // sorted
    };
    std::unordered_map<std::string, Listing> Listings;
    long ReadCount = 0;
};
