// Writes the seed corpora of the fuzz targets:
//   make_fuzz_corpus FOLDER    (normally fuzz/corpus)
// FOLDER/font      fonts, shared by the five font targets
// FOLDER/font_list list text, a zero byte, map text
// FOLDER/options   arguments separated by zero bytes
#include <cstdio>
#include <exception>
#include <filesystem>

#include "Fixtures.h"
#include "FuzzSupport.h"

namespace {

void WriteAll(const std::filesystem::path& folder, const std::vector<fuzzfixtures::NamedFile>& files) {
    std::filesystem::create_directories(folder);
    for (const fuzzfixtures::NamedFile& f : files) fuzzsupport::WriteFile((folder / f.Name).string(), f.Bytes);
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
        return 1;
    }
    try {
        std::filesystem::path root = argv[1];
        WriteAll(root / "font", fuzzfixtures::FontSeeds());
        WriteAll(root / "font_list", fuzzfixtures::ListSeeds());
        WriteAll(root / "options", fuzzfixtures::OptionSeeds());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
