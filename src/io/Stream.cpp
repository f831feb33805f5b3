#include "io/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

#include "io/Diagnostics.h"

namespace {

constexpr size_t InBufferSize = 1 << 14;

// The outputs open in the process, for the signal handler that removes
// their temporary files (a handler cannot be given a context).
std::vector<OutStream*> OpenedOutStreams;

}   // namespace

void RunStreams::PrepareBuffer(InStream* s) {
    if (!SpareBuffers.empty()) {
        s->Buffer.GiveStorage(std::move(SpareBuffers.back()));
        SpareBuffers.pop_back();
    }
    s->Buffer.resize(InBufferSize);
    s->Pos = s->Len = 0;
}

void RunStreams::KeepBuffer(InStream* s) {
    // Borrowed bytes are the caller's: there is no storage to keep.
    if (SpareBuffers.size() < 4 && !s->Buffer.Borrowed()) SpareBuffers.push_back(s->Buffer.TakeStorage());
}

InStream* RunStreams::OpenInStream(const char* path, bool textMode) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens on this host but holds no bytes to read.
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    // Our own buffer serves every read; the stream needs none of its own.
    std::setvbuf(f, nullptr, _IONBF, 0);
    InStream* s = new InStream;
    s->File = f;
    s->Name = path;
    s->TextMode = textMode;
    s->Diag = &Diag;
    PrepareBuffer(s);
    OpenedInStreams.push_back(s);
    return s;
}

InStream* RunStreams::StdinStream() {
    if (StdinInStream == nullptr) {
        StdinInStream = std::make_unique<InStream>();
        StdinInStream->File = stdin;
        StdinInStream->Name.assign(1, '-');
        StdinInStream->IsStdin = true;
        StdinInStream->Diag = &Diag;
        // An end or an error that an earlier run met is not this run's.
        clearerr(stdin);
        PrepareBuffer(StdinInStream.get());
    }
    return StdinInStream.get();
}

void RunStreams::CloseInStream(InStream* s) {
    if (s == nullptr || s->IsStdin) return;
    for (size_t i = 0; i < OpenedInStreams.size(); ++i) {
        if (OpenedInStreams[i] == s) {
            OpenedInStreams[i] = OpenedInStreams.back();
            OpenedInStreams.pop_back();
            break;
        }
    }
    // A stream over bytes in memory has no file behind it.
    if (s->File != nullptr) std::fclose(s->File);
    KeepBuffer(s);
    delete s;
}

void RunStreams::CloseAllInStreams() {
    for (InStream* s : OpenedInStreams) {
        if (s->File != nullptr) std::fclose(s->File);
        delete s;
    }
    OpenedInStreams.clear();
}

RunStreams::~RunStreams() { CloseAllInStreams(); }

bool RefillInStream(InStream* s) {
    if (s->SawEof) return false;
    size_t keep = s->Len - s->Pos;
    unsigned char* buffer = s->Buffer.Writable();
    if (keep > 0 && s->Pos > 0) std::memmove(buffer, buffer + s->Pos, keep);
    s->Pos = 0;
    s->Len = keep;
    size_t n = std::fread(buffer + keep, 1, s->Buffer.size() - keep, s->File);
    s->Len += n;
    s->BytesRead += n;
    if (n == 0) {
        s->SawEof = true;
        // A file that fails to read is not a file that ended.
        if (std::ferror(s->File)) {
            clearerr(s->File);
            s->Diag->Fatal("? Glyphcut: Can't read file '%s'\n", s->Name.c_str());
        }
        return s->Len > s->Pos;
    }
    return true;
}

int TextGetSlow(InStream* s, int c) {
    if (c == 0x1A) {
        // Nothing after the end-of-file byte is ever delivered.
        s->TextEnd = true;
        s->SawEof = true;
        s->Len = s->Pos;
        return -1;
    }
    // c is CR: a CR LF pair reads as one LF.
    if (s->Pos == s->Len) RefillInStream(s);
    if (s->Pos < s->Len && s->Buffer[s->Pos] == 0x0A) {
        ++s->Pos;
        return 0x0A;
    }
    return c;
}

void StreamUngetByte(InStream* s, int c) {
    if (c < 0) return;
    // The byte just read goes back without a write (borrowed bytes stay
    // untouched).
    if (s->Pos > 0 && s->Buffer[s->Pos - 1] == c) {
        --s->Pos;
        return;
    }
    if (s->Pos > 0) {
        s->Buffer.Writable()[--s->Pos] = static_cast<unsigned char>(c);
        return;
    }
    if (s->Len == s->Buffer.size()) s->Buffer.resize(s->Buffer.size() + 1);
    unsigned char* buffer = s->Buffer.Writable();
    std::memmove(buffer + 1, buffer, s->Len);
    buffer[0] = static_cast<unsigned char>(c);
    ++s->Len;
}

size_t PeekRaw(InStream* s, unsigned char* out, size_t n) {
    if (s->Len - s->Pos < n) RefillInStream(s);
    size_t have = s->Len - s->Pos;
    if (have > n) have = n;
    // An empty stream over memory may have no buffer at all.
    if (have > 0) std::memcpy(out, s->Buffer.data() + s->Pos, have);
    return have;
}

bool StreamReadLine(InStream* s, std::string& line) {
    line.clear();
    for (;;) {
        int c = StreamGetByte(s);
        if (c < 0) return !line.empty();
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool Holds(const std::vector<FileIdentity>& files, const FileIdentity& id) {
    for (const FileIdentity& f : files) {
        if (f.Device == id.Device && f.Inode == id.Inode) return true;
    }
    return false;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The names of open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
// write into whatever the descriptor holds, in place.
bool NamesDescriptor(const std::string& path) { return StartsWith(path, "/proc/") || StartsWith(path, "/dev/fd/"); }

// Follows the symbolic links at the end of path, so that a link stays a
// link and the file it names is replaced. False when the chain reaches the
// name of an open descriptor.
bool FollowLinks(std::string& path) {
    if (NamesDescriptor(path)) return false;
    std::vector<char> link(4096);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        ssize_t n;
        while ((n = readlink(path.c_str(), link.data(), link.size())) == static_cast<ssize_t>(link.size())) {
            link.resize(link.size() * 2);
        }
        if (n <= 0) return true;
        std::string next(link.data(), static_cast<size_t>(n));
        if (NamesDescriptor(next)) return false;
        if (next[0] != '/') {
            size_t slash = path.rfind('/');
            if (slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        }
        path = next;
    }
    return true;   // a loop of links: the open reports it
}

// The list of open outputs is read by RemoveTemporaryOutputs from a signal
// handler: it changes only while the signals are blocked.
class SignalBlock {
  public:
    SignalBlock() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t saved_;
};

// Opens a temporary file in the folder of target, with the permission bits
// of the file it replaces (or those a new file gets). Null when none can be
// made there.
FILE* OpenTemporary(const std::string& target, const struct stat* old, const char* mode, std::string& tempPath) {
    size_t slash = target.rfind('/');
    std::string pattern = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    pattern += ".glyphcut-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    mode_t bits;
    if (old != nullptr) {
        bits = old->st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        bits = 0666 & ~mask;
    }
    FILE* f = fchmod(fd, bits) == 0 ? fdopen(fd, mode) : nullptr;
    if (f == nullptr) {
        int saved = errno;
        close(fd);
        unlink(name.data());
        errno = saved;
        return nullptr;
    }
    tempPath = name.data();
    return f;
}

}   // namespace

// Puts a replaced file in place: the temporary file becomes the target,
// unless the target is a file the run read. False when the rename failed.
bool RunStreams::PutInPlace(OutStream* s) {
    if (s->TempPath.empty()) return true;
    bool isInput = s->HasTarget && Holds(RunInputs, {s->TargetDevice, s->TargetInode});
    struct stat st;
    if (!isInput && stat(s->TargetPath.c_str(), &st) == 0 && Holds(RunInputs, IdentityOf(st))) isInput = true;
    bool ok = true;
    if (isInput || std::rename(s->TempPath.c_str(), s->TargetPath.c_str()) != 0) {
        ok = isInput;
        unlink(s->TempPath.c_str());
    }
    SignalBlock block;
    s->TempPath.clear();
    return ok;
}

OutStream* RunStreams::OpenOutStream(const char* path, const char* mode) {
    std::string target = path;
    bool replace = mode[0] == 'w' && FollowLinks(target);
    struct stat old;
    bool exists = false;
    if (replace) {
        if (stat(target.c_str(), &old) == 0) {
            exists = true;
            replace = S_ISREG(old.st_mode);
            // A file this user may not write is not replaced either.
            if (replace && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
        } else {
            replace = errno == ENOENT;
        }
    }
    std::string tempPath;
    FILE* f = nullptr;
    if (replace) f = OpenTemporary(target, exists ? &old : nullptr, mode, tempPath);
    // Where no temporary file can be made (a folder this user may not
    // write), the file is written in place.
    if (f == nullptr) f = std::fopen(path, mode);
    if (f == nullptr) return nullptr;
    // The stream's own buffer serves the writes: each drain is then one
    // write call, where a buffer of the file's own would split a drain that
    // does not end on its block size into two. Formatted text goes to the
    // file after the buffer's bytes.
    std::setvbuf(f, nullptr, _IONBF, 0);
    OutStream* s = new OutStream;
    s->File = f;
    s->Name = path;
    s->Ptr = s->Buffer;
    s->End = s->Buffer + OutBufferSize;
    struct stat st;
    if (!tempPath.empty()) {
        s->TargetPath = target;
        if (exists) {
            s->HasTarget = true;
            s->TargetDevice = IdentityOf(old).Device;
            s->TargetInode = IdentityOf(old).Inode;
        }
    } else if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        s->HasTarget = true;
        s->TargetDevice = IdentityOf(st).Device;
        s->TargetInode = IdentityOf(st).Inode;
    }
    if (s->HasTarget) RunOutputs.push_back({s->TargetDevice, s->TargetInode});
    SignalBlock block;
    s->TempPath = tempPath;
    OpenedOutStreams.push_back(s);
    return s;
}

OutStream* RunStreams::StdoutStream() {
    if (StdoutOutStream == nullptr) {
        // Default-initialised: the buffer is not cleared first.
        StdoutOutStream.reset(new OutStream);
        StdoutOutStream->File = stdout;
        StdoutOutStream->Name.assign(1, '-');
        StdoutOutStream->IsStdout = true;
        StdoutOutStream->Ptr = StdoutOutStream->Buffer;
        StdoutOutStream->End = StdoutOutStream->Buffer + OutBufferSize;
    }
    return StdoutOutStream.get();
}

void DrainOutStream(OutStream* s) {
    // A memory output holds its bytes where they were written.
    if (s->InMemory) {
        GrowMemoryOutput(s, OutBufferSize);
        return;
    }
    size_t n = static_cast<size_t>(s->Ptr - s->Start);
    if (n > 0) fwrite_unlocked(s->Start, 1, n, s->File);
    s->Drained += n;
    s->Ptr = s->Start;
}

void OutMakeRoom(OutStream* s, size_t n) {
    if (s->InMemory) {
        GrowMemoryOutput(s, n);
    } else {
        DrainOutStream(s);
    }
}

void OutWrite(OutStream* s, const void* p, size_t n) {
    if (static_cast<size_t>(s->End - s->Ptr) >= n) {
        std::memcpy(s->Ptr, p, n);
        s->Ptr += n;
        return;
    }
    if (s->InMemory) {
        GrowMemoryOutput(s, n);
        std::memcpy(s->Ptr, p, n);
        s->Ptr += n;
        return;
    }
    DrainOutStream(s);
    fwrite_unlocked(p, 1, n, s->File);
    s->Drained += n;
}

void OutPrintf(OutStream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n;
    if (s->InMemory) {
        va_list again;
        va_copy(again, args);
        n = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        if (n > 0) {
            // Formatted in place, its NUL in the room after it.
            GrowMemoryOutput(s, static_cast<size_t>(n) + 1);
            std::vsnprintf(reinterpret_cast<char*>(s->Ptr), static_cast<size_t>(n) + 1, format, args);
            s->Ptr += n;
        }
    } else {
        DrainOutStream(s);
        n = std::vfprintf(s->File, format, args);
        if (n > 0) s->Drained += static_cast<unsigned long long>(n);
    }
    va_end(args);
}

bool IsSameFile(InStream* in, OutStream* out) {
    struct stat a;
    struct stat b;
    if (in == nullptr || out == nullptr || in->File == nullptr || out->File == nullptr) return false;
    if (fstat(fileno(in->File), &a) != 0 || !S_ISREG(a.st_mode)) return false;
    if (!out->TempPath.empty()) {
        return out->HasTarget && IdentityOf(a).Device == out->TargetDevice && IdentityOf(a).Inode == out->TargetInode;
    }
    if (fstat(fileno(out->File), &b) != 0) return false;
    return S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CheckOutStream(OutStream* s, Diagnostics& diag) {
    if (s == nullptr || s->Closed || s->InMemory) return;
    DrainOutStream(s);
    if (std::fflush(s->File) != 0 || std::ferror(s->File)) {
        diag.Fatal("? Glyphcut: Can't write file '%s'\n", s->Name.c_str());
    }
}

void RunStreams::CloseAllOutStreams() {
    const char* failed = nullptr;
    std::string failedName;
    for (OutStream* s : OpenedOutStreams) {
        DrainOutStream(s);
        bool bad = std::fflush(s->File) != 0 || std::ferror(s->File);
        if (std::fclose(s->File) != 0) bad = true;
        // What was written is put in place even when a write failed, as a
        // file written in place would hold it.
        if (!PutInPlace(s)) bad = true;
        if (bad && failed == nullptr) {
            failedName = s->Name;
            failed = failedName.c_str();
        }
    }
    {
        SignalBlock block;
        for (OutStream* s : OpenedOutStreams) delete s;
        OpenedOutStreams.clear();
    }
    if (StdoutOutStream != nullptr) {
        DrainOutStream(StdoutOutStream.get());
        bool bad = std::fflush(stdout) != 0 || std::ferror(stdout);
        if (bad && failed == nullptr) failed = "-";
        clearerr(stdout);
    }
    if (failed != nullptr) Diag.Fatal("? Glyphcut: Can't write file '%s'\n", failed);
}

void RunStreams::AbandonOutStreams() {
    for (OutStream* s : OpenedOutStreams) {
        DrainOutStream(s);
        std::fclose(s->File);
        PutInPlace(s);
    }
    {
        SignalBlock block;
        for (OutStream* s : OpenedOutStreams) delete s;
        OpenedOutStreams.clear();
    }
    if (StdoutOutStream != nullptr) {
        DrainOutStream(StdoutOutStream.get());
        std::fflush(stdout);
        clearerr(stdout);
    }
}

void RemoveTemporaryOutputs() {
    for (OutStream* s : OpenedOutStreams) {
        if (!s->TempPath.empty()) unlink(s->TempPath.c_str());
    }
}

bool RunStreams::NoteRunInput(InStream* in) {
    struct stat st;
    if (in == nullptr || in->File == nullptr || fstat(fileno(in->File), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    FileIdentity id = IdentityOf(st);
    if (!Holds(RunInputs, id)) RunInputs.push_back(id);
    return Holds(RunOutputs, id);
}

bool RunStreams::PathIsRunInput(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && Holds(RunInputs, IdentityOf(st));
}

bool RunStreams::DescriptorIsRunInput(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Holds(RunInputs, IdentityOf(st));
}

bool InStreamIsPath(InStream* in, const char* path) {
    struct stat a;
    struct stat b;
    if (in == nullptr || in->File == nullptr || fstat(fileno(in->File), &a) != 0 || !S_ISREG(a.st_mode)) return false;
    return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
