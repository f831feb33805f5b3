// Running the built glyphcut executable from a test, and the scratch files
// around it. The child is started with fork and execv, never through a shell,
// so every argument reaches it byte for byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunOptions {
    std::optional<std::string> Stdin;   // bytes fed to standard input; none: /dev/null
    std::string WorkingDir;             // empty: the test's own working directory
    std::string StdoutPath;             // nonempty: standard output goes to this file (e.g. /dev/full)
    int TimeoutSeconds = 60;            // the child is killed after this long
    int TimeoutSignal = 9;              // the signal it is killed with (SIGKILL)
    std::vector<int> ClosedFds;         // descriptors among 0, 1, 2 the child starts with closed
};

struct RunResult {
    std::string Out;   // standard output (empty when StdoutPath was given)
    std::string Err;   // standard error
    int Status = -1;   // exit status when the child exited normally
    int Signal = 0;    // the signal that killed it, or 0
    bool TimedOut = false;

    bool Exited() const { return Signal == 0 && !TimedOut && Status >= 0; }
    // One line for failure messages: how the child ended, and its stderr.
    std::string Describe() const;
};

// Runs the program at path with args (argument 0 is added: the path itself).
RunResult RunProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});
// Runs the glyphcut executable of this build.
RunResult RunGlyphcut(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh directory under $TMPDIR (or /tmp), removed with its content when
// the object goes away.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A file a test expects after a run (or makes before it).
struct FileCheck {
    std::string Name;
    std::optional<std::string> Content;   // none: the file must not exist
};

// Whole-file helpers; both throw std::runtime_error on failure.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// Bytes shown with C escapes, for readable failure messages.
std::string Printable(const std::string& bytes, size_t limit = 2000);

}   // namespace testsupport
