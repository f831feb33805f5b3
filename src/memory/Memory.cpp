#include "memory/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/Diagnostics.h"

void* Arena::HeapAllocate(size_t size) {
    if (AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed) return nullptr;
    // No heap block can be larger than half the address space.
    if (size > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++AllocationsMade;
    return p;
}

void* Arena::fAlloc(size_t size) {
    void* p = HeapAllocate(size);
    if (p == nullptr) Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", size);
    PlainBlocks.push_back(p);
    return p;
}

char* Arena::fStrDup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(fAlloc(n));
    std::memcpy(p, s, n);
    return p;
}

// Every tracked allocation the fast path of fAllocNamed does not make: the
// first of a chunk, large blocks, tables, and all of them while the test
// seam is set. The data block is counted first, then, for every 128th
// tracked block, the registration block; each may be refused.
void* Arena::AllocNamedSlow(size_t size, const char* name, bool table, size_t* room) {
    if ((AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed) || size > static_cast<size_t>(PTRDIFF_MAX))
        Diag.Fatal("? Glyphcut: Not enought memory for %s(needed %zu bytes)\n", name, size);
    size_t rounded = size == 0 ? Alignment : (size + (Alignment - 1)) & ~(Alignment - 1);
    bool ownBlock = table || size > LargeBlock;
    void* p;
    if (ownBlock) {
        p = nullptr;
        if (room != nullptr && *room > size) {
            p = std::malloc(*room);
            if (p == nullptr) *room = size;
        }
        if (p == nullptr) p = std::malloc(size == 0 ? 1 : size);
        if (p == nullptr) Diag.Fatal("? Glyphcut: Not enought memory for %s(needed %zu bytes)\n", name, size);
    } else {
        if (rounded > static_cast<size_t>(ChunkEnd - ChunkNext)) {
            // The next kept chunk, or a new one.
            size_t next = ChunkNext == nullptr ? 0 : ChunkIndex + 1;
            if (next >= Chunks.size()) {
                auto* data = static_cast<unsigned char*>(std::malloc(ChunkSize));
                if (data == nullptr)
                    Diag.Fatal("? Glyphcut: Not enought memory for %s(needed %zu bytes)\n", name, size);
                Chunks.push_back({data, ChunkSize});
            }
            ChunkIndex = next;
            ChunkNext = Chunks[next].Data;
            ChunkEnd = ChunkNext + Chunks[next].Size;
        }
        p = ChunkNext;
        ChunkNext += rounded;
    }
    ++AllocationsMade;
    if (TrackSlotsUsed >= TrackBlockSlots) {
        if (AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed) {
            if (ownBlock) {
                std::free(p);
            } else {
                ChunkNext -= rounded;
            }
            Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", TrackBlockBytes);
        }
        ++AllocationsMade;
        TrackSlotsUsed = 0;
    }
    ++TrackSlotsUsed;
    ++TrackedLive;
    if (ownBlock) (table ? Tables : OwnBlocks).push_back(p);
    return p;
}

// The counting and the refusals of AllocNamedSlow, without the memory.
void Arena::CountNamedSlow(size_t size, const char* name) {
    if ((AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed) || size > static_cast<size_t>(PTRDIFF_MAX))
        Diag.Fatal("? Glyphcut: Not enought memory for %s(needed %zu bytes)\n", name, size);
    ++AllocationsMade;
    if (TrackSlotsUsed >= TrackBlockSlots) {
        if (AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed)
            Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", TrackBlockBytes);
        ++AllocationsMade;
        TrackSlotsUsed = 0;
    }
    ++TrackSlotsUsed;
    ++TrackedLive;
}

void* Arena::fAllocTable(size_t size, const char* name) { return AllocNamedSlow(size, name, true); }

void* Arena::fAllocTable(size_t size, size_t& room, const char* name) {
    if (room < size) room = size;
    return AllocNamedSlow(size, name, true, &room);
}

void Arena::ReleaseTracked() {
    for (void* p : Tables) std::free(p);
    Tables.clear();
    for (void* p : OwnBlocks) std::free(p);
    OwnBlocks.clear();
    // The chunks stay for the next font.
    ChunkIndex = 0;
    ChunkNext = Chunks.empty() ? nullptr : Chunks[0].Data;
    ChunkEnd = Chunks.empty() ? nullptr : ChunkNext + Chunks[0].Size;
    TrackSlotsUsed = TrackBlockSlots;
    TrackedLive = 0;
}

void Arena::fAllFree() {
    auto freed = static_cast<int32_t>(TrackedLive);
    ReleaseTracked();
    if (Verbose) Diag.Message("fAllFree(): Freeing %d memory blocks\n", static_cast<int>(freed));
}

// Gives back a table before fAllFree (the table of a Subrs array that a
// later one replaced, a CharStrings table that grew); the newest blocks are
// looked at first. Other tracked blocks stay to fAllFree.
void Arena::fFreeNamed(void* p) {
    for (size_t i = Tables.size(); i-- > 0;) {
        if (Tables[i] == p) {
            std::free(p);
            Tables[i] = Tables.back();
            Tables.pop_back();
            --TrackedLive;
            return;
        }
    }
}

// Gives back a plain block before the end of the run (an encoding vector
// that nothing will use again).
void Arena::fFreePlain(void* p) {
    for (size_t i = PlainBlocks.size(); i-- > 0;) {
        if (PlainBlocks[i] == p) {
            PlainBlocks[i] = PlainBlocks.back();
            PlainBlocks.pop_back();
            std::free(p);
            return;
        }
    }
}

char* Arena::fLineDup(const char* s) {
    if (!LineCopiesInChunks) return fStrDup(s);
    size_t n = std::strlen(s) + 1;
    if (AllocationsAllowed != 0 && AllocationsMade >= AllocationsAllowed)
        Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", n);
    if (LineChunks.empty() || n > LineChunks[LineChunk].Size - LineUsed) NextLineChunk(n);
    char* p = reinterpret_cast<char*>(LineChunks[LineChunk].Data) + LineUsed;
    LineUsed += n;
    ++AllocationsMade;
    std::memcpy(p, s, n);
    return p;
}

// Moves to the chunk after the one in use, an empty one with room for size
// bytes, kept or new.
void Arena::NextLineChunk(size_t size) {
    size_t next = LineChunks.empty() ? 0 : LineChunk + 1;
    if (next >= LineChunks.size() || LineChunks[next].Size < size) {
        size_t chunkSize = size > LineChunkSize ? size : LineChunkSize;
        auto* data = static_cast<unsigned char*>(std::malloc(chunkSize));
        if (data == nullptr) Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", size);
        LineChunks.insert(LineChunks.begin() + static_cast<std::ptrdiff_t>(next), Chunk{data, chunkSize});
    }
    LineChunk = next;
    LineUsed = 0;
}

void Arena::fFreeNewestLines(char* const* lines, size_t count) {
    if (count == 0) return;
    if (!LineCopiesInChunks) {
        for (size_t i = 0; i < count; ++i) fFreePlain(lines[i]);
        return;
    }
    // The oldest of them is where the chunks are filled up to from now on.
    auto first = reinterpret_cast<uintptr_t>(lines[0]);
    for (size_t i = LineChunk + 1; i-- > 0;) {
        auto data = reinterpret_cast<uintptr_t>(LineChunks[i].Data);
        if (first >= data && first - data < LineChunks[i].Size) {
            LineChunk = i;
            LineUsed = first - data;
            return;
        }
    }
}

void Arena::ResetMemory() {
    ReleaseTracked();
    for (const Chunk& c : Chunks) std::free(c.Data);
    Chunks.clear();
    Chunks.shrink_to_fit();
    Tables.shrink_to_fit();
    OwnBlocks.shrink_to_fit();
    ChunkNext = ChunkEnd = nullptr;
    for (void* p : PlainBlocks) std::free(p);
    PlainBlocks.clear();
    PlainBlocks.shrink_to_fit();
    for (const Chunk& c : LineChunks) std::free(c.Data);
    LineChunks.clear();
    LineChunks.shrink_to_fit();
    LineChunk = LineUsed = 0;
    AllocationsMade = 0;
}

Arena::~Arena() {
    for (void* p : Tables) std::free(p);
    for (void* p : OwnBlocks) std::free(p);
    for (const Chunk& c : Chunks) std::free(c.Data);
    for (void* p : PlainBlocks) std::free(p);
    for (const Chunk& c : LineChunks) std::free(c.Data);
}
