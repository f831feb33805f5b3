/*
 * Gives the fuzz targets a private scratch folder, quiet streams, file helpers and a way to run
 * the command line inside the process. The folder is made on first use and removed at normal exit.
 * Failures of the set-up, of a write or of a check end in abort, which the fuzzer sees as a crash;
 * abort skips the exit handler, so the folder then stays behind.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driver/CommandLine.h"

namespace fuzzsupport {

namespace {

std::string Folder;

void RemoveFolder() {
    std::error_code ignored;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
}

}   // namespace

const std::string& ScratchDir() {
    if (Folder.empty()) {
        struct stat st;
        const char* given = std::getenv("GLYPHCUT_FUZZ_SCRATCH");
        std::string base = given != nullptr && *given != '\0'                  ? given
                           : stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                                                                               : "/tmp";
        std::string pattern = base + "/glyphcut-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkdtemp writes the final name over the X's, so it needs a writable buffer with a
        // terminating zero.
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = name.data();
        // Registered after Folder was constructed, so at exit it runs before Folder's destructor
        // and can still read the name.
        std::atexit(RemoveFolder);
    }
    return Folder;
}

std::string ScratchFile(const std::string& name) { return ScratchDir() + "/" + name; }

void SilenceStandardStreams() {
    FILE* null = std::fopen("/dev/null", "w");
    if (null == nullptr || std::freopen("/dev/null", "rb", stdin) == nullptr) {
        std::perror("/dev/null");
        std::abort();
    }
    // Only the stream pointers change. Descriptor 2 stays open, so the dprintf calls below still
    // get their messages out.
    stderr = null;
    stdout = null;
}

void KeepPathArgumentsAbsolute(int* argc, char*** argv) {
    static const char* const pathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=",     "-merge_control_file=",
        "-features_dir=",    "-mutation_graph_file=", "-stop_file="};
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    kept.clear();
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = std::filesystem::absolute(a).string();
        } else {
            for (const char* flag : pathFlags) {
                size_t n = std::strlen(flag);
                // An empty value is left as it is. In /work, "-dict=words" becomes
                // "-dict=/work/words".
                if (a.compare(0, n, flag) == 0 && a.size() > n && a[n] != '/') {
                    a = flag + std::filesystem::absolute(a.substr(n)).string();
                }
            }
        }
        kept.push_back(a);
    }
    args.clear();
    // Pointers are taken only once kept is complete, since a growing vector may move its strings.
    // Both vectors are static because argv points into them after the return.
    for (std::string& a : kept) args.push_back(a.data());
    args.push_back(nullptr);
    *argv = args.data();
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, text.data(), text.size()); }

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[1 << 14];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

int Run(const std::vector<std::string>& args) {
    // Each argument in a block of its own exact size, so that a read past
    // its terminating zero is caught.
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> argv;
    auto add = [&](const std::string& s) {
        storage.emplace_back(new char[s.size() + 1]);
        std::memcpy(storage.back().get(), s.c_str(), s.size() + 1);
        argv.push_back(storage.back().get());
    };
    add("glyphcut");
    for (const std::string& a : args) add(a);
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer.
    int status = GlyphcutRun(static_cast<int>(argv.size() - 1), argv.data());
    if (status != 0 && status != 1) {
        ::dprintf(2, "glyphcut ended with status %d\n", status);
        std::abort();
    }
    return status;
}

void CheckPfbStructure(const std::string& bytes, const char* what) {
    size_t pos = 0;
    for (;;) {
        // pos never passes the size, so the subtraction cannot wrap.
        if (bytes.size() - pos < 2 || static_cast<unsigned char>(bytes[pos]) != 0x80) break;
        int type = static_cast<unsigned char>(bytes[pos + 1]);
        if (type == 3) {
            // The end marker must be the last two bytes; anything after it counts as broken.
            if (pos + 2 == bytes.size()) return;
            break;
        }
        if ((type != 1 && type != 2) || bytes.size() - pos < 6) break;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + 2 + i])) << (8 * i);
        pos += 6;
        if (bytes.size() - pos < length) break;
        pos += length;
    }
    ::dprintf(2, "%s: the PFB written is broken at byte %zu of %zu\n", what, pos, bytes.size());
    std::abort();
}

const char* const GlyphListOption = "-n/A/a/Aacute/aacute/acute/B/O/o/e/space/comma/Adieresis/dieresis/";

}   // namespace fuzzsupport
