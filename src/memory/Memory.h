// Allocations that never return null: on failure the run ends with a
// message. Plain allocations (fAlloc, fStrDup) live to the end of the run;
// tracked ones (fAllocNamed, fAllocTable) belong to one subset font and are
// released together by fAllFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Diagnostics;

// Tracked allocations are counted as if each 128 of them took a
// registration block of this size from the heap: the count of allocations
// (and so the test seam below) and the message of a refused registration
// keep that figure.
constexpr int TrackBlockSlots = 128;
constexpr size_t TrackBlockBytes = sizeof(void*) * (TrackBlockSlots + 1);

// The allocations of a run. Tracked blocks of a font come from chunks that
// are kept from font to font and handed out again after fAllFree; the
// tables that may be given back early (fAllocTable) and large blocks have
// heap blocks of their own. A failed allocation ends the run through diag;
// fAllFree reports the blocks it frees while verbose is nonzero.
class Arena {
  public:
    Arena(Diagnostics& diag, const int16_t& verbose) : Diag(diag), Verbose(verbose) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();   // gives back every block, quietly

    void* fAlloc(size_t size);
    char* fStrDup(const char* s);
    // A tracked block for the current font, aligned for any pointer or
    // integer.
    void* fAllocNamed(size_t size, const char* name) {
        size_t rounded = (size + (Alignment - 1)) & ~(Alignment - 1);
        if (size - 1 < LargeBlock && rounded <= static_cast<size_t>(ChunkEnd - ChunkNext) && CountTracked()) {
            void* p = ChunkNext;
            ChunkNext += rounded;
            return p;
        }
        return AllocNamedSlow(size, name);
    }
    // Counts a tracked block of size bytes as fAllocNamed would, refused as
    // it would be, without handing out memory: for data that is dropped.
    void fCountNamed(size_t size, const char* name) {
        if (size - 1 < LargeBlock && CountTracked()) return;
        CountNamedSlow(size, name);
    }
    // A tracked block that fFreeNamed can give back before fAllFree (the
    // table of a Subrs array or of the CharStrings).
    void* fAllocTable(size_t size, const char* name);
    // The same, counted, refused and reported as a table of size bytes, with
    // room for room bytes (at least size) where the heap has them: room is
    // set to the bytes the block has.
    void* fAllocTable(size_t size, size_t& room, const char* name);
    // Counts a table of size bytes that takes the place of one given back,
    // as fAllocTable and fFreeNamed of the old table would, refused as
    // fAllocTable would be: for a table that grows within its own room.
    void fRecountTable(size_t size, const char* name) {
        CountNamedSlow(size, name);
        --TrackedLive;
    }
    void fAllFree();
    // Gives a plain block back early (one that nothing will use again).
    void fFreePlain(void* p);
    // A copy of the line s that lives to the end of the run, counted and
    // refused as the block of fStrDup is; the copies are packed one after
    // another into chunks of their own.
    char* fLineDup(const char* s);
    // Gives back lines[0] to lines[count - 1], the newest copies fLineDup
    // made, oldest first: their room is handed out again.
    void fFreeNewestLines(char* const* lines, size_t count);
    // The same for a block from fAllocTable.
    void fFreeNamed(void* p);
    // Releases every allocation, plain ones included, and the kept chunks,
    // and puts the arena back to its start state.
    void ResetMemory();

    // Test seam: when nonzero, the allocation that would make more than this
    // many allocations in all fails as if the heap were exhausted. 0
    // disables it.
    long AllocationsAllowed = 0;

  private:
    static constexpr size_t Alignment = 8;
    static constexpr size_t ChunkSize = 8 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every tracked block is a heap block of its
    // own, so that it sees the bounds of each.
    static constexpr size_t LargeBlock = 0;
#else
    static constexpr size_t LargeBlock = 4 * 1024;   // from here on, a heap block of its own
#endif

    struct Chunk {
        unsigned char* Data;
        size_t Size;
    };

    // Line copies come from chunks of this size (a longer line has a chunk
    // of its own size): the encoding vectors of a long list of fonts fill a
    // first chunk that is made early and only touched as far as it is
    // filled. Under the address sanitizer each copy is a heap block of its
    // own, as a block of fStrDup is.
    static constexpr size_t LineChunkSize = 32 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool LineCopiesInChunks = false;
#else
    static constexpr bool LineCopiesInChunks = true;
#endif

    void* HeapAllocate(size_t size);
    void NextLineChunk(size_t size);
    // Counts one tracked allocation (and its share of a registration block);
    // false, counting nothing, where the seam refuses the data block.
    bool CountTracked() {
        if (AllocationsAllowed != 0) return false;   // the slow path checks each step
        ++AllocationsMade;
        if (TrackSlotsUsed >= TrackBlockSlots) {
            ++AllocationsMade;
            TrackSlotsUsed = 0;
        }
        ++TrackSlotsUsed;
        ++TrackedLive;
        return true;
    }
    void* AllocNamedSlow(size_t size, const char* name, bool table = false, size_t* room = nullptr);
    void CountNamedSlow(size_t size, const char* name);
    void ReleaseTracked();

    Diagnostics& Diag;
    const int16_t& Verbose;

    long AllocationsMade = 0;
    int TrackSlotsUsed = TrackBlockSlots;   // filled slots of the newest registration block
    long TrackedLive = 0;                   // tracked blocks not given back
    // The chunk handed out from, its next free byte and end.
    size_t ChunkIndex = 0;
    unsigned char* ChunkNext = nullptr;
    unsigned char* ChunkEnd = nullptr;
    std::vector<Chunk> Chunks;
    // Tracked blocks with heap blocks of their own: tables (which fFreeNamed
    // may give back) and large blocks.
    std::vector<void*> Tables;
    std::vector<void*> OwnBlocks;
    // Plain allocations live to the end of the run; they are remembered only
    // so that a process running several runs can give them back between
    // runs.
    std::vector<void*> PlainBlocks;
    // The chunks of line copies, in the order they are filled: the copies
    // are in chunks 0 to LineChunk, the last of them ending at LineUsed;
    // the chunks after it are empty and handed out next.
    std::vector<Chunk> LineChunks;
    size_t LineChunk = 0;
    size_t LineUsed = 0;
};
