// The bytes an input stream reads from.
#pragma once

#include <cstddef>
#include <vector>

// The bytes an input stream reads: storage of the stream's own, which reads
// from the file refill, or bytes of the caller's read in place. Borrowed
// bytes are never written: a change makes the stream a copy of its own
// first.
class InBuffer {
  public:
    InBuffer() = default;
    InBuffer(const InBuffer&) = delete;
    InBuffer& operator=(const InBuffer&) = delete;

    const unsigned char* data() const { return Bytes; }
    unsigned char operator[](size_t i) const { return Bytes[i]; }
    size_t size() const { return Size; }

    // Reads the n bytes at p in place; they outlive the stream.
    void Borrow(const unsigned char* p, size_t n);
    bool Borrowed() const { return IsBorrowed; }
    // The bytes, to write into: borrowed ones are copied first.
    unsigned char* Writable();
    void resize(size_t n);
    // The stream's own storage, kept for another stream or taken from one.
    std::vector<unsigned char> TakeStorage();
    void GiveStorage(std::vector<unsigned char>&& storage);

  private:
    void Sync() {
        Bytes = Own.data();
        Size = Own.size();
    }
    std::vector<unsigned char> Own;
    const unsigned char* Bytes = nullptr;
    size_t Size = 0;
    bool IsBorrowed = false;
};
