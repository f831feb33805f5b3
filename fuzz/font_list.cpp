// A font list run with a font map. The input is the list text, a zero byte,
// then the map text (no zero byte: no map lines). The fonts it names are
// fixtures in the scratch folder, which is the working folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Fixtures.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::KeepPathArgumentsAbsolute(argc, argv);
    fuzzsupport::SilenceStandardStreams();
    const std::string& folder = fuzzsupport::ScratchDir();
    for (const fuzzfixtures::NamedFile& f : fuzzfixtures::ListFolder()) {
        std::filesystem::path path = std::filesystem::path(folder) / f.Name;
        std::filesystem::create_directories(path.parent_path());
        fuzzsupport::WriteFile(path.string(), f.Bytes);
    }
    if (chdir(folder.c_str()) != 0) {
        std::perror(folder.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    // A name with ".." could lead the search out of the scratch folder, to
    // files that never end (/dev/zero): not the tool's fault.
    if (input.find("..") != std::string::npos) return -1;
    size_t zero = input.find('\0');
    fuzzsupport::WriteFile("list", input.substr(0, zero));
    fuzzsupport::WriteFile("map", zero == std::string::npos ? std::string() : input.substr(zero + 1));
    static const std::vector<std::vector<std::string>> runs = fuzzfixtures::ListRuns();
    for (std::vector<std::string> args : runs) {
        args.insert(args.end(), {"-f", "list"});
        fuzzsupport::Run(args);
    }
    return 0;
}
