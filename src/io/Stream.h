// Buffered byte streams. Input streams do their own text mode (a CR LF pair
// reads as LF, a byte 0x1A ends the file) so that a font can switch to raw
// reading in the middle of a file; output streams remember failed writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "io/InBuffer.h"

class Diagnostics;

struct InStream {
    FILE* File = nullptr;
    std::string Name;   // the path it was opened by; "-" for standard input
    bool IsStdin = false;
    bool TextMode = false;
    bool SawEof = false;    // the file has no more bytes to give
    bool TextEnd = false;   // text mode met a byte 0x1A
    InBuffer Buffer;
    size_t Pos = 0;
    size_t Len = 0;
    unsigned long long BytesRead = 0;   // every byte taken from the file so far
    Diagnostics* Diag = nullptr;        // where a failed read is reported
};

bool RefillInStream(InStream* s);   // false at the end of the file

// The next raw byte, no text-mode conversion; -1 at the end of the file.
inline int RawGetByte(InStream* s) {
    if (s->Pos == s->Len && !RefillInStream(s)) return -1;
    return s->Buffer[s->Pos++];
}

int TextGetSlow(InStream* s, int c);

// The next byte as the stream's mode delivers it; -1 at the end.
inline int StreamGetByte(InStream* s) {
    if (!s->TextMode) return RawGetByte(s);
    if (s->TextEnd) return -1;
    int c = RawGetByte(s);
    if (c == 0x0D || c == 0x1A) return TextGetSlow(s, c);
    return c;
}

// Puts back the byte just read (one byte of push-back).
void StreamUngetByte(InStream* s, int c);

// Looks at the next n raw bytes without consuming them; returns how many exist.
size_t PeekRaw(InStream* s, unsigned char* out, size_t n);

// Reads one whole line in the stream's mode, line end included. Returns false
// when the file has ended before any byte.
bool StreamReadLine(InStream* s, std::string& line);

// The buffer of an output stream. 8 KiB takes a write call for every 8 KiB
// of output, which costs nothing measurable beside making the bytes, and
// touches an eighth of the pages of a 64 KiB buffer.
constexpr size_t OutBufferSize = 1 << 13;

// The modes of OpenOutStream, as arrays of their own rather than string
// literals: the linker may merge a short literal into the tail of any other
// string of the program, and reading it there brings in read-only pages that
// nothing else of a run needs.
inline constexpr char WriteMode[] = "w";
inline constexpr char AppendMode[] = "a";
inline constexpr char WriteBinaryMode[] = "wb";

// An output that replaces a regular file (or makes a new one) writes into a
// temporary file in the target's folder and renames it over the target when
// it is closed: a run that is stopped half-way leaves the old file as it was,
// and two runs writing one file leave one of their files whole.
struct OutStream {
    OutStream() = default;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;
    ~OutStream() { std::free(Memory); }

    FILE* File = nullptr;
    std::string Name;   // as given on the command line; "-" for standard output
    bool IsStdout = false;
    bool Closed = false;
    std::string TempPath;     // nonempty: the file written, renamed over TargetPath at close
    std::string TargetPath;   // the file replaced, symbolic links followed
    bool HasTarget = false;   // the target is a regular file of known identity
    unsigned long long TargetDevice = 0;
    unsigned long long TargetInode = 0;
    unsigned long long Drained = 0;   // bytes handed to the file so far
    unsigned char* Start = Buffer;    // the first byte not yet drained
    unsigned char* Ptr = nullptr;     // next free byte
    unsigned char* End = nullptr;
    // An output into memory has no file and leaves Buffer unused: the bytes
    // are written straight into Memory (malloc'd), which grows as they come
    // and becomes the result (TakeMemoryOutput).
    bool InMemory = false;
    unsigned char* Memory = nullptr;
    size_t MemoryCapacity = 0;
    unsigned char Buffer[OutBufferSize];
};

// An output that collects its bytes in memory, named name in messages; the
// caller owns and deletes it. It never fails to write (std::bad_alloc when
// memory runs out).
OutStream* OpenMemoryOutStream(const char* name);
// Every byte written to a memory output, handed over as one malloc'd block
// (null when nothing was written); the stream is left empty.
unsigned char* TakeMemoryOutput(OutStream* s, size_t& length);
// Room for n more bytes at the end of a memory output.
void GrowMemoryOutput(OutStream* s, size_t n);

// Hands the buffered bytes to the file.
void DrainOutStream(OutStream* s);
// Room for n more bytes (n at most OutBufferSize): the buffer drained, or a
// memory output grown.
void OutMakeRoom(OutStream* s, size_t n);

inline void OutPutByte(OutStream* s, int c) {
    if (s->Ptr == s->End) OutMakeRoom(s, 1);
    *s->Ptr++ = static_cast<unsigned char>(c);
}
// Two bytes at once (a pair of hexadecimal digits).
inline void OutPutPair(OutStream* s, int a, int b) {
    if (s->End - s->Ptr < 2) OutMakeRoom(s, 2);
    s->Ptr[0] = static_cast<unsigned char>(a);
    s->Ptr[1] = static_cast<unsigned char>(b);
    s->Ptr += 2;
}
void OutWrite(OutStream* s, const void* p, size_t n);
// Room for n more bytes (n at most OutBufferSize) at the stream's position:
// the caller writes them at the pointer returned and moves Ptr past them.
inline unsigned char* OutRoom(OutStream* s, size_t n) {
    if (static_cast<size_t>(s->End - s->Ptr) < n) OutMakeRoom(s, n);
    return s->Ptr;
}
// Every byte written to the stream so far, buffered ones included.
inline unsigned long long OutBytesWritten(const OutStream* s) {
    return s->Drained + static_cast<unsigned long long>(s->Ptr - s->Start);
}
void OutPrintf(OutStream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when the input and the output are one regular file: copying or
// re-encoding a file into itself would read back every byte it writes and
// never end.
bool IsSameFile(InStream* in, OutStream* out);

// Ends the run with "? Glyphcut: Can't write file" when a write to s failed.
void CheckOutStream(OutStream* s, Diagnostics& diag);
// Removes the temporary files of the outputs still open; safe to call from
// a signal handler (the list it walks is changed with signals blocked).
void RemoveTemporaryOutputs();
// True when the input is the regular file that path names.
bool InStreamIsPath(InStream* in, const char* path);

struct FileIdentity {
    unsigned long long Device;
    unsigned long long Inode;
};

// The streams of one run: the inputs still open, the standard streams as
// the run uses them, and the files the run reads and writes.
//
// Every regular file the run reads is noted, and so is every regular file
// an output writes, so that no output ever truncates, replaces or grows a
// file the run reads, whichever of the two comes first; a replacing output
// whose target is a file the run read is discarded at close, never renamed
// over it.
class RunStreams {
  public:
    explicit RunStreams(Diagnostics& diag) : Diag(diag) {}
    RunStreams(const RunStreams&) = delete;
    RunStreams& operator=(const RunStreams&) = delete;
    ~RunStreams();   // closes the inputs still open

    InStream* OpenInStream(const char* path, bool textMode);   // null when it cannot open
    // The stream for standard input, made at its first use (its error and
    // end-of-file flags cleared then).
    InStream* StdinStream();
    void CloseInStream(InStream* s);   // standard input is never closed
    void CloseAllInStreams();          // every stream still open (after a fatal error)

    // Mode "w" or "wb" replaces the file (through a temporary file when the
    // target is a regular file or does not exist; devices, pipes and the
    // names of open descriptors such as /dev/stdout are written in place);
    // "a" appends in place. Null when it cannot open, errno telling why.
    OutStream* OpenOutStream(const char* path, const char* mode);
    OutStream* StdoutStream();
    // Flushes and closes every output stream the run opened, standard
    // output last, putting each replaced file in place; fatal on the first
    // failure.
    void CloseAllOutStreams();
    // Closes them without checking (after a fatal error), puts the replaced
    // files in place as far as they were written, and forgets them.
    void AbandonOutStreams();

    // Notes a file the run reads; true when it is the target of an output
    // opened before (it must then not be read).
    bool NoteRunInput(InStream* in);
    // True when path (symbolic links followed) names a file the run has read.
    bool PathIsRunInput(const char* path);
    // True when the open descriptor fd is a file the run has read.
    bool DescriptorIsRunInput(int fd);

    Diagnostics& Diag;
    std::vector<InStream*> OpenedInStreams;
    std::vector<FileIdentity> RunInputs;
    std::vector<FileIdentity> RunOutputs;
    // Buffers of closed streams, kept for the next stream: a list run opens
    // two streams for every font.
    std::vector<std::vector<unsigned char>> SpareBuffers;
    std::unique_ptr<InStream> StdinInStream;
    std::unique_ptr<OutStream> StdoutOutStream;

  private:
    void PrepareBuffer(InStream* s);
    void KeepBuffer(InStream* s);
    bool PutInPlace(OutStream* s);
};
