// Outputs into memory, for the library: the bytes go straight into one
// malloc'd block that becomes the result.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "io/Stream.h"

// A memory output writes into its block from the start, Start at the
// block's first byte, End at its last; Drained stays 0. It has no block
// before its first byte.
OutStream* OpenMemoryOutStream(const char* name) {
    OutStream* s = new OutStream;
    s->Name = name;
    s->InMemory = true;
    s->Start = s->Ptr = s->End = s->Buffer;
    return s;
}

namespace {

constexpr size_t FirstMemorySize = 1 << 15;

}   // namespace

// The block doubles, or grows to what the bytes need.
void GrowMemoryOutput(OutStream* s, size_t n) {
    size_t used = static_cast<size_t>(s->Ptr - s->Start);
    if (static_cast<size_t>(s->End - s->Ptr) >= n) return;
    size_t capacity = std::max({used + n, 2 * s->MemoryCapacity, FirstMemorySize});
    void* block = std::realloc(s->Memory, capacity);
    if (block == nullptr) throw std::bad_alloc();
    s->Memory = static_cast<unsigned char*>(block);
    s->MemoryCapacity = capacity;
    s->Start = s->Memory;
    s->Ptr = s->Memory + used;
    s->End = s->Memory + capacity;
}

unsigned char* TakeMemoryOutput(OutStream* s, size_t& length) {
    length = static_cast<size_t>(s->Ptr - s->Start);
    unsigned char* block = s->Memory;
    if (length == 0) {
        std::free(block);
        block = nullptr;
    } else if (length < s->MemoryCapacity) {
        // Giving back the unused end moves nothing.
        void* trimmed = std::realloc(block, length);
        if (trimmed != nullptr) block = static_cast<unsigned char*>(trimmed);
    }
    s->Memory = nullptr;
    s->MemoryCapacity = 0;
    s->Start = s->Ptr = s->End = s->Buffer;
    return block;
}
