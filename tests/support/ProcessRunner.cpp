/*
 * Starts a program with its standard streams redirected, feeds and collects them under a deadline,
 * and reports how it ended; scratch directories and whole-file helpers support the tests around
 * it. RunProgram prepares its data, forks, then serves all pipes from one poll loop so that
 * neither side blocks the other, and reaps the child last. RunGlyphcut is the same call with the
 * built executable. SIGPIPE handling is changed for the whole process while the loop runs.
 */
#include "ProcessRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Sets fd to -1 so that a second call does nothing and the poll loop sees the stream as finished.
void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Close-on-exec drops the child's spare pipe ends at execv. Otherwise it would hold the write end
// of its own input and never see the end of it. The copies dup2 makes as 0, 1 and 2 do not inherit
// the flag.
void MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
}

// Writes a fixed message to fd 2 of the child; only async-signal-safe calls.
void ChildFail(const char* what) {
    ssize_t ignored = write(2, what, std::strlen(what));
    (void)ignored;
    // _exit, not exit: the forked copy must not run the test's exit handlers or flush its copied
    // stdio buffers.
    _exit(127);
}

}   // namespace

std::string RunResult::Describe() const {
    std::ostringstream s;
    // Tested first, because a child killed at the deadline normally has a Signal as well.
    if (TimedOut)
        s << "timed out";
    else if (Signal != 0)
        s << "killed by signal " << Signal << " (" << strsignal(Signal) << ")";
    else
        s << "exit status " << Status;
    s << "; stderr: \"" << Printable(Err) << "\"";
    return s.str();
}

RunResult RunProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> argStore;
    argStore.reserve(args.size() + 1);
    argStore.push_back(path);
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers are taken only once argStore is complete, since growing it could move the
    // strings. execv needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* workingDir = options.WorkingDir.empty() ? nullptr : options.WorkingDir.c_str();

    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inFd = -1;    // what the child gets as fd 0
    int outFd = -1;   // what the child gets as fd 1

    if (options.Stdin) {
        MakePipe(inPipe);
        inFd = inPipe[0];
    } else {
        inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (inFd < 0) throw std::runtime_error("cannot open /dev/null");
    }
    if (options.StdoutPath.empty()) {
        MakePipe(outPipe);
        outFd = outPipe[1];
    } else {
        outFd = open(options.StdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) throw std::runtime_error("cannot open " + options.StdoutPath + ": " + std::strerror(errno));
    }
    MakePipe(errPipe);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The child: wire up fds 0, 1, 2 and start the program.
        if (dup2(errPipe[1], 2) < 0) _exit(127);
        // Descriptor 2 is already in place, so ChildFail's message reaches the parent through Err.
        if (dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0) ChildFail("ProcessRunner: dup2 failed\n");
        if (workingDir != nullptr && chdir(workingDir) != 0) ChildFail("ProcessRunner: chdir failed\n");
        // Closed only after the dup2 calls, which would open these numbers again.
        for (int fd : options.ClosedFds) close(fd);
        // An ignored signal stays ignored across execv, so the default is restored for the
        // program.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        ChildFail("ProcessRunner: execv failed\n");
    }

    // The parent keeps the write end of stdin and the read ends of stdout
    // and stderr.
    int writeIn = inPipe[1];
    int readOut = outPipe[0];
    int readErr = errPipe[0];
    if (options.Stdin) {
        CloseFd(inPipe[0]);
    } else {
        close(inFd);
    }
    if (options.StdoutPath.empty())
        CloseFd(outPipe[1]);
    else
        close(outFd);
    // While the parent held a write end, read would never report the end of the stream and the
    // loop would run until the deadline.
    CloseFd(errPipe[1]);

    // A child that stops reading its input must not kill the test with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);

    RunResult result;
    const std::string empty;
    const std::string& input = options.Stdin ? *options.Stdin : empty;
    size_t written = 0;
    if (writeIn >= 0) {
        // A blocking write larger than the pipe's free space could stall the parent while the
        // child waits for its output to be read. Nonblocking writes take what fits and return to
        // poll.
        fcntl(writeIn, F_SETFL, fcntl(writeIn, F_GETFL) | O_NONBLOCK);
        // With no bytes to send, closing at once gives the child its end of input.
        if (input.empty()) CloseFd(writeIn);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeoutSeconds);
    char buffer[65536];
    while (readOut >= 0 || readErr >= 0 || writeIn >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            kill(pid, options.TimeoutSignal);
            break;
        }
        pollfd fds[3];
        // Only open streams are polled, so the slots shift: with readOut closed, stderr takes slot
        // 0. An index of -1 marks a stream not polled this round.
        int n = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (readOut >= 0) {
            outIndex = n;
            fds[n++] = {readOut, POLLIN, 0};
        }
        if (readErr >= 0) {
            errIndex = n;
            fds[n++] = {readErr, POLLIN, 0};
        }
        if (writeIn >= 0) {
            inIndex = n;
            fds[n++] = {writeIn, POLLOUT, 0};
        }
        // Waits a second at most; when nothing is ready, revents are all 0 and the loop comes
        // round to the deadline test.
        int ready = poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            kill(pid, SIGKILL);
            break;
        }
        // Any event leads to a read, not only POLLIN: a hangup may come alone, and the read of 0
        // bytes then closes the stream. Output still in the pipe is returned before that.
        auto drain = [&](int index, int& fd, std::string& into) {
            if (index < 0 || fds[index].revents == 0) return;
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                CloseFd(fd);
        };
        drain(outIndex, readOut, result.Out);
        drain(errIndex, readErr, result.Err);
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            ssize_t put = write(writeIn, input.data() + written, input.size() - written);
            if (put > 0)
                written += static_cast<size_t>(put);
            else if (put < 0 && errno != EINTR && errno != EAGAIN)
                CloseFd(writeIn);   // the child closed its input: the rest is not wanted
            if (written == input.size()) CloseFd(writeIn);
        }
    }
    CloseFd(writeIn);
    CloseFd(readOut);
    CloseFd(readErr);
    // Restored only after the last write to the child.
    sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    // One field is set and the other keeps its default: exit code 3 gives Status 3 and Signal 0, a
    // SIGKILL gives Status -1 and Signal 9.
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

RunResult RunGlyphcut(const std::vector<std::string>& args, const RunOptions& options) {
    return RunProgram(GLYPHCUT_BINARY, args, options);
}

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/glyphcut-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    path_ = name.data();
}

ScratchDir::~ScratchDir() {
    // The error code overload reports a failed removal without an exception, which must not leave
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    // An empty file sets the fail bit of content here; the result is still the empty string, so
    // that state is not tested.
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is caught by
    // the test below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string Printable(const std::string& bytes, size_t limit) {
    std::string shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The limit applies to the escaped text and is tested between bytes, so no escape is cut:
        // a \x07 begun at 1999 characters ends at 2003. The count in the suffix is of the original
        // bytes.
        if (shown.size() >= limit) {
            shown += "...(" + std::to_string(bytes.size()) + " bytes)";
            break;
        }
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\\':
                shown += "\\\\";
                break;
            case '"':
                shown += "\\\"";
                break;
            default:
                if (c < 32 || c >= 127) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    shown += hex;
                } else {
                    shown += static_cast<char>(c);
                }
        }
    }
    return shown;
}

}   // namespace testsupport
