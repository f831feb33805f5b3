/*
 * Buffered byte input and output over stdio, with lists that own each opened file stream so that
 * all can be closed together. Input bytes between Pos and Len are waiting to be read;
 * RefillInStream moves them to the front of the buffer and reads more behind them. Output gathers
 * between Buffer and Ptr, and DrainOutStream hands it to stdio before anything is written around
 * the buffer. Write errors surface only when CheckOutStream or CloseAllOutStreams looks for them.
 * Standard input and output are static objects, set up on first use and kept out of the lists.
 */
#include "input/Stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "driver/Diagnostics.h"

namespace {

constexpr size_t InBufferSize = 1 << 14;

InStream StdinInStream;
OutStream StdoutOutStream;
// While false, StdoutOutStream has no File or Ptr, so the closing functions must not drain it.
bool StdoutReady = false;
std::vector<OutStream*> OpenedOutStreams;
std::vector<InStream*> OpenedInStreams;

// Buffers of closed streams, kept for the next stream: a list run opens
// two streams for every font.
std::vector<std::vector<unsigned char>> SpareBuffers;

void PrepareBuffer(InStream* s) {
    if (!SpareBuffers.empty()) {
        s->Buffer.swap(SpareBuffers.back());
        SpareBuffers.pop_back();
    }
    // A spare buffer may have been grown by StreamUngetByte; this brings it back to 16384 bytes.
    s->Buffer.resize(InBufferSize);
    s->Pos = s->Len = 0;
}

void KeepBuffer(InStream* s) {
    // With four spares already held, the buffer stays in the stream and is freed with it.
    if (SpareBuffers.size() < 4) SpareBuffers.push_back(std::move(s->Buffer));
}

}  // namespace

InStream* OpenInStream(const char* path, bool textMode) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens on this host but holds no bytes to read.
        std::fclose(f);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    // Our own buffer serves every read; the stream needs none of its own.
    std::setvbuf(f, nullptr, _IONBF, 0);
    InStream* s = new InStream;
    s->File = f;
    s->Name = path;
    s->TextMode = textMode;
    PrepareBuffer(s);
    OpenedInStreams.push_back(s);
    return s;
}

InStream* StdinStream() {
    if (StdinInStream.File == nullptr) {
        StdinInStream.File = stdin;
        StdinInStream.Name.assign(1, '-');
        StdinInStream.IsStdin = true;
        PrepareBuffer(&StdinInStream);
    }
    return &StdinInStream;
}

// Makes standard input readable afresh: buffered bytes are dropped, and clearerr lifts stdio's own
// end-of-file mark, but the buffer stays allocated.
void ResetStdinStream() {
    StdinInStream.TextMode = false;
    StdinInStream.TextEnd = false;
    StdinInStream.SawEof = false;
    StdinInStream.Pos = StdinInStream.Len = 0;
    StdinInStream.BytesRead = 0;
    if (StdinInStream.File != nullptr) clearerr(StdinInStream.File);
}

void CloseInStream(InStream* s) {
    if (s == nullptr || s->IsStdin) return;
    for (size_t i = 0; i < OpenedInStreams.size(); ++i) {
        if (OpenedInStreams[i] == s) {
            // The last entry fills the gap, so the list keeps no order.
            OpenedInStreams[i] = OpenedInStreams.back();
            OpenedInStreams.pop_back();
            break;
        }
    }
    std::fclose(s->File);
    KeepBuffer(s);
    delete s;
}

void CloseAllInStreams() {
    for (InStream* s : OpenedInStreams) {
        std::fclose(s->File);
        delete s;
    }
    OpenedInStreams.clear();
}

// Returns false once SawEof is set, even if unread bytes remain, so callers compare Pos with Len
// afterwards. Example: with Pos 16380 and Len 16384, four bytes move to the front and up to 16380
// are read behind them.
bool RefillInStream(InStream* s) {
    if (s->SawEof) return false;
    size_t keep = s->Len - s->Pos;
    if (keep > 0 && s->Pos > 0) std::memmove(s->Buffer.data(), s->Buffer.data() + s->Pos, keep);
    s->Pos = 0;
    s->Len = keep;
    size_t n = std::fread(s->Buffer.data() + keep, 1, s->Buffer.size() - keep, s->File);
    s->Len += n;
    s->BytesRead += n;
    // A short read is still data; only a read of nothing marks the end.
    if (n == 0) {
        s->SawEof = true;
        // A file that fails to read is not a file that ended.
        if (std::ferror(s->File)) {
            clearerr(s->File);
            Fatal("? Glyphcut: Can't read file '%s'\n", s->Name.c_str());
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
        // Pos is already past the end-of-file byte, so this discards whatever was buffered after
        // it.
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

// A negative c is ignored, so an end-of-input result can be handed back unchecked. At Pos 0 there
// is no slot in front, so the waiting bytes shift up by one, and a full buffer grows by a byte.
void StreamUngetByte(InStream* s, int c) {
    if (c < 0) return;
    if (s->Pos > 0) {
        s->Buffer[--s->Pos] = static_cast<unsigned char>(c);
        return;
    }
    if (s->Len == s->Buffer.size()) s->Buffer.resize(s->Buffer.size() + 1);
    std::memmove(s->Buffer.data() + 1, s->Buffer.data(), s->Len);
    s->Buffer[0] = static_cast<unsigned char>(c);
    ++s->Len;
}

// Copies up to n bytes without consuming them or applying the text rules; the count is smaller
// than n near the end of the file.
size_t PeekRaw(InStream* s, unsigned char* out, size_t n) {
    if (s->Len - s->Pos < n) RefillInStream(s);
    size_t have = s->Len - s->Pos;
    if (have > n) have = n;
    std::memcpy(out, s->Buffer.data() + s->Pos, have);
    return have;
}

// The newline stays in the line. Input "ab\nc" gives "ab\n", then "c", both true, then false with
// an empty line.
bool StreamReadLine(InStream* s, std::string& line) {
    line.clear();
    for (;;) {
        int c = StreamGetByte(s);
        if (c < 0) return !line.empty();
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
}

OutStream* OpenOutStream(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (f == nullptr) return nullptr;
    OutStream* s = new OutStream;
    s->File = f;
    s->Name = path;
    // Ptr and End point into the object itself, so an OutStream must not be copied or moved.
    s->Ptr = s->Buffer;
    s->End = s->Buffer + OutBufferSize;
    OpenedOutStreams.push_back(s);
    return s;
}

OutStream* StdoutStream() {
    if (!StdoutReady) {
        StdoutOutStream.File = stdout;
        StdoutOutStream.Name.assign(1, '-');
        StdoutOutStream.IsStdout = true;
        StdoutOutStream.Ptr = StdoutOutStream.Buffer;
        StdoutOutStream.End = StdoutOutStream.Buffer + OutBufferSize;
        StdoutReady = true;
    }
    return &StdoutOutStream;
}

void DrainOutStream(OutStream* s) {
    size_t n = static_cast<size_t>(s->Ptr - s->Buffer);
    if (n > 0) fwrite_unlocked(s->Buffer, 1, n, s->File);
    // Drained plus the bytes still between Buffer and Ptr is the total written so far.
    s->Drained += n;
    s->Ptr = s->Buffer;
}

void OutWrite(OutStream* s, const void* p, size_t n) {
    if (static_cast<size_t>(s->End - s->Ptr) >= n) {
        std::memcpy(s->Ptr, p, n);
        s->Ptr += n;
        return;
    }
    // What doesn't fit goes straight to stdio, after the buffered bytes so that order holds.
    DrainOutStream(s);
    fwrite_unlocked(p, 1, n, s->File);
    s->Drained += n;
}

void OutPrintf(OutStream* s, const char* format, ...) {
    // vfprintf bypasses our buffer, so earlier bytes must leave first.
    DrainOutStream(s);
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(s->File, format, args);
    va_end(args);
    if (n > 0) s->Drained += static_cast<unsigned long long>(n);
}

// Compares device and inode, so two paths or hard links to one file match; pipes and terminals
// don't count.
bool IsSameFile(InStream* in, OutStream* out) {
    struct stat a;
    struct stat b;
    if (in == nullptr || out == nullptr || in->File == nullptr || out->File == nullptr) return false;
    if (fstat(fileno(in->File), &a) != 0 || fstat(fileno(out->File), &b) != 0) return false;
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CheckOutStream(OutStream* s) {
    if (s == nullptr || s->Closed) return;
    DrainOutStream(s);
    // Flushing forces out bytes stdio still holds; ferror also catches earlier failed writes.
    if (std::fflush(s->File) != 0 || std::ferror(s->File)) {
        Fatal("? Glyphcut: Can't write file '%s'\n", s->Name.c_str());
    }
}

void CloseAllOutStreams() {
    std::vector<OutStream*> streams;
    // Emptying the list first means nothing reached through Fatal can find the deleted streams
    // there.
    streams.swap(OpenedOutStreams);
    const char* failed = nullptr;
    std::string failedName;
    for (OutStream* s : streams) {
        DrainOutStream(s);
        bool bad = std::fflush(s->File) != 0 || std::ferror(s->File);
        if (std::fclose(s->File) != 0) bad = true;
        if (bad && failed == nullptr) {
            // Copied because the stream is deleted before the message is printed. Only the first
            // failure is named, once every stream is closed.
            failedName = s->Name;
            failed = failedName.c_str();
        }
        delete s;
    }
    if (StdoutReady) {
        DrainOutStream(&StdoutOutStream);
        bool bad = std::fflush(stdout) != 0 || std::ferror(stdout);
        if (bad && failed == nullptr) failed = "-";
        clearerr(stdout);
    }
    if (failed != nullptr) Fatal("? Glyphcut: Can't write file '%s'\n", failed);
}

// Closes like CloseAllOutStreams but ignores write errors and never calls Fatal.
void AbandonOutStreams() {
    for (OutStream* s : OpenedOutStreams) {
        DrainOutStream(s);
        std::fclose(s->File);
        delete s;
    }
    OpenedOutStreams.clear();
    if (StdoutReady) {
        DrainOutStream(&StdoutOutStream);
        std::fflush(stdout);
        clearerr(stdout);
    }
}
