// Heap allocations that never return null: on failure the run ends with a
// message. Plain allocations (fAlloc, fStrDup) live to the end of the run;
// tracked ones (fAllocNamed) belong to one subset font and are released
// together by fAllFree.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TrackBlockSlots = 128;

struct TrackBlock {
    TrackBlock* Next;   // the next older block
    void* Slots[TrackBlockSlots];
};

extern TrackBlock* TrackChain;   // newest block, or null
extern int16_t TrackSlotsUsed;   // filled slots of the newest block

void* fAlloc(size_t size);
char* fStrDup(const char* s);
void* fAllocNamed(size_t size, const char* name);
void fAllFree();

// Releases every allocation, plain ones included, and puts the allocator back
// to its start state. Used between runs in one process (tests, fuzzing).
void ResetMemory();

// Test seam: when nonzero, the allocation that would make more than this many
// allocations in all fails as if the heap were exhausted. 0 disables it.
extern long AllocationsAllowed;

// Gives a plain block back early (one that nothing will use again).
void fFreePlain(void* p);
// The same for a tracked block.
void fFreeNamed(void* p);
