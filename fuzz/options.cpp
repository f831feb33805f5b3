// The option walk: the input is the argument list, arguments separated by
// zero bytes. The working folder is the scratch folder with fixture fonts, a
// font list and a font map in it; standard input reads a fixture font.
// Before each run the folder is put back as it was, so that files written
// by one run (any -o, -a, -b, -u or -z name) never reach the next.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Fixtures.h"
#include "FuzzSupport.h"

namespace {

std::vector<fuzzfixtures::NamedFile> Folder;
std::set<std::string> FolderNames;

// A value that could name something outside the scratch folder once the
// tool has read it as a path or a search path: a piece (between ";") that is
// absolute after the drive letter is dropped and "\" read as "/", or that
// holds "..".
bool LeavesFolder(const std::string& value) {
    size_t start = 0;
    for (;;) {
        size_t end = value.find(';', start);
        std::string piece = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece.size() >= 2 && piece[1] == ':') piece.erase(0, 2);
        for (char& c : piece) {
            if (c == '\\') c = '/';
        }
        if ((!piece.empty() && piece[0] == '/') || piece.find("..") != std::string::npos) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

void RestoreFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (FolderNames.count(entry.path().filename().string()) == 0) std::filesystem::remove_all(entry.path());
    }
    for (const fuzzfixtures::NamedFile& f : Folder) fuzzsupport::WriteFile(f.Name, f.Bytes);
    if (std::freopen("stdin", "rb", stdin) == nullptr) {
        std::perror("stdin");
        std::abort();
    }
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::KeepPathArgumentsAbsolute(argc, argv);
    fuzzsupport::SilenceStandardStreams();
    const std::string& folder = fuzzsupport::ScratchDir();
    if (chdir(folder.c_str()) != 0) {
        std::perror(folder.c_str());
        std::abort();
    }
    Folder = fuzzfixtures::OptionFolder();
    for (const fuzzfixtures::NamedFile& f : Folder) FolderNames.insert(f.Name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size() || (start == input.size() && !input.empty() && input.back() == '\0')) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        args.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    if (args.size() > 64) return -1;
    for (const std::string& a : args) {
        bool glyphList = a.size() >= 2 && a[0] == '-' && (a[1] == 'n' || a[1] == 'N');
        if (glyphList) continue;
        if (LeavesFolder(a.size() >= 2 && a[0] == '-' ? a.substr(2) : a)) return -1;
    }
    RestoreFolder();
    fuzzsupport::Run(args);
    return 0;
}
