// Heap allocations that never return null: on failure the run ends with a
// message. Plain allocations (fAlloc, fStrDup) live to the end of the run;
// tracked ones (fAllocNamed) belong to one subset font and are released
// together by fAllFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Diagnostics;

constexpr int TrackBlockSlots = 128;

struct TrackBlock {
    TrackBlock* Next;   // the next older block
    void* Slots[TrackBlockSlots];
};

// The allocations of a run: the plain blocks and the chain of tracked ones.
// A failed allocation ends the run through diag; fAllFree reports the
// blocks it frees while verbose is nonzero.
class Arena {
  public:
    Arena(Diagnostics& diag, const int16_t& verbose) : Diag(diag), Verbose(verbose) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();   // gives back every block, quietly

    void* fAlloc(size_t size);
    char* fStrDup(const char* s);
    void* fAllocNamed(size_t size, const char* name);
    void fAllFree();
    // Gives a plain block back early (one that nothing will use again).
    void fFreePlain(void* p);
    // The same for a tracked block.
    void fFreeNamed(void* p);
    // Releases every allocation, plain ones included, and puts the arena
    // back to its start state.
    void ResetMemory();

    TrackBlock* TrackChain = nullptr;           // newest block, or null
    int16_t TrackSlotsUsed = TrackBlockSlots;   // filled slots of the newest block
    // Test seam: when nonzero, the allocation that would make more than this
    // many allocations in all fails as if the heap were exhausted. 0
    // disables it.
    long AllocationsAllowed = 0;

  private:
    void* HeapAllocate(size_t size);
    void FreeTracked(bool report);

    Diagnostics& Diag;
    const int16_t& Verbose;

    long AllocationsMade = 0;
    // Plain allocations live to the end of the run; they are remembered only
    // so that a process running several runs can give them back between
    // runs.
    std::vector<void*> PlainBlocks;
};
