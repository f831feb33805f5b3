/*
 * Finds the names in a folder that match ignoring ASCII case. Matches compares the folder's
 * identity and times with the listing it kept; if they agree and the hash is absent, it answers
 * without reading. Otherwise it reads the folder, compares the real names and replaces the
 * listing.
 */
#include "io/FolderNames.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstring>

namespace {

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(std::string_view a, const char* b) {
    size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// FNV-1a of the lowercase spelling.
uint32_t LowerHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ Lower(static_cast<unsigned char>(c))) * 16777619u;
    return h;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether t is at least two seconds before now.
bool Settled(const timespec& t, const timespec& now) {
    // With now at 10.5 s, a time of 8.5 s is settled and 8.6 s is not.
    return t.tv_sec < now.tv_sec - 2 || (t.tv_sec == now.tv_sec - 2 && t.tv_nsec <= now.tv_nsec);
}

}   // namespace

std::vector<std::string> FolderNames::Matches(const std::string& folder, std::string_view base) {
    std::vector<std::string> found;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return found;
    uint32_t hash = LowerHash(base);
    auto it = Listings.find(folder);
    if (it != Listings.end()) {
        const Listing& l = it->second;
        // A hash that is present proves nothing, since two names may share one: the read below
        // then decides by the spelling.
        if (l.Current && l.Device == st.st_dev && l.Inode == st.st_ino && SameTime(l.Modified, st.st_mtim) &&
            SameTime(l.Changed, st.st_ctim) && !std::binary_search(l.Hashes.begin(), l.Hashes.end(), hash))
            return found;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    ++ReadCount;
    Listing listing;
    // These times were taken before the read, so a change made during it shows as a difference at
    // the next lookup.
    listing.Device = st.st_dev;
    listing.Inode = st.st_ino;
    listing.Modified = st.st_mtim;
    listing.Changed = st.st_ctim;
    listing.Current = Settled(st.st_mtim, now) && Settled(st.st_ctim, now);
    while (dirent* e = readdir(dir)) {
        listing.Hashes.push_back(LowerHash(e->d_name));
        if (SameIgnoringAsciiCase(base, e->d_name)) found.emplace_back(e->d_name);
    }
    closedir(dir);
    // The binary search above needs this order, and unique drops only neighbouring duplicates.
    std::sort(listing.Hashes.begin(), listing.Hashes.end());
    listing.Hashes.erase(std::unique(listing.Hashes.begin(), listing.Hashes.end()), listing.Hashes.end());
    listing.Hashes.shrink_to_fit();
    Listings[folder] = std::move(listing);
    std::sort(found.begin(), found.end());
    return found;
}
