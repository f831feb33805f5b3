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

void* Arena::fAllocNamed(size_t size, const char* name) {
    void* p = HeapAllocate(size);
    if (p == nullptr) Diag.Fatal("? Glyphcut: Not enought memory for %s(needed %zu bytes)\n", name, size);
    if (TrackSlotsUsed >= TrackBlockSlots) {
        // Registration blocks are released by fAllFree, so they are not kept
        // among the plain blocks.
        void* block = HeapAllocate(sizeof(TrackBlock));
        if (block == nullptr) {
            std::free(p);
            Diag.Fatal("? Glyphcut: Not enought memory(needed %zu bytes)\n", sizeof(TrackBlock));
        }
        TrackBlock* b = static_cast<TrackBlock*>(block);
        b->Next = TrackChain;
        TrackChain = b;
        TrackSlotsUsed = 0;
    }
    TrackChain->Slots[TrackSlotsUsed++] = p;
    return p;
}

void Arena::fAllFree() { FreeTracked(Verbose != 0); }

void Arena::FreeTracked(bool report) {
    int32_t freed = 0;
    while (TrackChain != nullptr) {
        TrackBlock* next = TrackChain->Next;
        for (int i = 0; i < TrackSlotsUsed; ++i) {
            if (TrackChain->Slots[i] == nullptr) continue;   // given back by fFreeNamed
            std::free(TrackChain->Slots[i]);
            ++freed;
        }
        std::free(TrackChain);
        TrackSlotsUsed = TrackBlockSlots;
        TrackChain = next;
    }
    if (report) Diag.Message("fAllFree(): Freeing %d memory blocks\n", static_cast<int>(freed));
}

// Gives back a tracked block before fAllFree (the table of a Subrs array
// that a later one replaced); its slot stays empty. The newest slots are
// looked at first.
void Arena::fFreeNamed(void* p) {
    int used = TrackSlotsUsed;
    for (TrackBlock* b = TrackChain; b != nullptr; b = b->Next, used = TrackBlockSlots) {
        for (int i = used; i-- > 0;) {
            if (b->Slots[i] == p) {
                std::free(p);
                b->Slots[i] = nullptr;
                return;
            }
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

void Arena::ResetMemory() {
    FreeTracked(false);
    for (void* p : PlainBlocks) std::free(p);
    PlainBlocks.clear();
    PlainBlocks.shrink_to_fit();
    AllocationsMade = 0;
}

Arena::~Arena() {
    while (TrackChain != nullptr) {
        TrackBlock* next = TrackChain->Next;
        for (int i = 0; i < TrackSlotsUsed; ++i) std::free(TrackChain->Slots[i]);
        std::free(TrackChain);
        TrackSlotsUsed = TrackBlockSlots;
        TrackChain = next;
    }
    for (void* p : PlainBlocks) std::free(p);
}
