// The allocators: the chain of 128-slot registration blocks, the sweep of
// fAllFree and its release order, and the two out-of-memory messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/Diagnostics.h"
#include "memory/Memory.h"

// On glibc without a sanitizer, free is wrapped so that a test can see the
// order in which fAllFree hands pointers back to the heap.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define GLYPHCUT_FREE_HOOK 1
namespace {
constexpr size_t FreedRoom = 4096;
void* Freed[FreedRoom];
size_t FreedCount = 0;
bool RecordFrees = false;
}   // namespace
extern "C" void __libc_free(void*);
extern "C" void free(void* p) noexcept {
    if (RecordFrees && FreedCount < FreedRoom) Freed[FreedCount++] = p;
    __libc_free(p);
}
#endif

namespace {

// The arena under test, with the messages and the -v flag of a run, and the
// run's allocation calls over it.
Diagnostics TestDiagnostics;
int16_t Verbose = 0;
Arena RunArena(TestDiagnostics, Verbose);

void* fAlloc(size_t size) { return RunArena.fAlloc(size); }
char* fStrDup(const char* s) { return RunArena.fStrDup(s); }
void* fAllocNamed(size_t size, const char* name) { return RunArena.fAllocNamed(size, name); }
void fAllFree() { RunArena.fAllFree(); }
void ResetMemory() { RunArena.ResetMemory(); }

class Memory : public testing::Test {
  protected:
    void SetUp() override {
        ResetMemory();
        RunArena.AllocationsAllowed = 0;
        Verbose = 0;
    }
    void TearDown() override {
        RunArena.AllocationsAllowed = 0;
        Verbose = 0;
        ResetMemory();
    }

    // Makes n tracked allocations of distinct sizes, each filled to its end.
    static std::vector<void*> Track(int n) {
        std::vector<void*> made;
        for (int i = 0; i < n; ++i) {
            size_t size = 1 + static_cast<size_t>(i % 37);
            void* p = fAllocNamed(size, "test data");
            EXPECT_NE(p, nullptr);
            std::memset(p, 0xA5, size);
            made.push_back(p);
        }
        return made;
    }

    // Runs f, which must end in a fatal error; gives what it printed.
    static std::string FatalText(const std::function<void()>& f) {
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            f();
        } catch (const FatalError& e) {
            status = e.Status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << "no fatal error with status 1; stderr: " << err;
        return err;
    }

    static std::string FreeAllText() {
        testing::internal::CaptureStderr();
        fAllFree();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Memory, StartsWithoutChain) {
    EXPECT_EQ(RunArena.TrackChain, nullptr);
    EXPECT_EQ(RunArena.TrackSlotsUsed, 128);
}

TEST_F(Memory, BlocksChainNewestFirst) {
    std::vector<void*> p = Track(128);
    ASSERT_NE(RunArena.TrackChain, nullptr);
    TrackBlock* first = RunArena.TrackChain;
    EXPECT_EQ(first->Next, nullptr);
    EXPECT_EQ(RunArena.TrackSlotsUsed, 128);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(first->Slots[i], p[i]) << "slot " << i;

    // The 129th tracked allocation needs a second block in front of the first.
    void* last = fAllocNamed(10, "one more");
    ASSERT_NE(RunArena.TrackChain, first);
    EXPECT_EQ(RunArena.TrackChain->Next, first);
    EXPECT_EQ(RunArena.TrackChain->Slots[0], last);
    EXPECT_EQ(RunArena.TrackSlotsUsed, 1);
    EXPECT_EQ(first->Next, nullptr);
}

TEST_F(Memory, FreeAllCountsAndResets) {
    Verbose = 1;
    for (int n : {0, 1, 127, 128, 129, 256, 300}) {
        SCOPED_TRACE("tracked allocations: " + std::to_string(n));
        Track(n);
        EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing " + std::to_string(n) + " memory blocks\n");
        EXPECT_EQ(RunArena.TrackChain, nullptr);
        EXPECT_EQ(RunArena.TrackSlotsUsed, 128);
        // The next tracked allocation starts a fresh block.
        void* p = fAllocNamed(4, "after the sweep");
        ASSERT_NE(RunArena.TrackChain, nullptr);
        EXPECT_EQ(RunArena.TrackChain->Next, nullptr);
        EXPECT_EQ(RunArena.TrackChain->Slots[0], p);
        EXPECT_EQ(RunArena.TrackSlotsUsed, 1);
        EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing 1 memory blocks\n");
    }
}

TEST_F(Memory, FreeAllQuietWithoutVerbose) {
    Track(3);
    EXPECT_EQ(FreeAllText(), "");
    EXPECT_EQ(RunArena.TrackChain, nullptr);
    EXPECT_EQ(RunArena.TrackSlotsUsed, 128);
}

TEST_F(Memory, FreeAllReleaseOrder) {
#ifndef GLYPHCUT_FREE_HOOK
    GTEST_SKIP() << "free cannot be observed in this build (sanitizer or not glibc)";
#else
    std::vector<void*> p = Track(129);
    TrackBlock* newer = RunArena.TrackChain;
    TrackBlock* older = newer->Next;
    // The newest block up to its fill level, then the block itself, then the
    // older block in full, slot order, then that block.
    std::vector<void*> expected = {p[128], newer};
    expected.insert(expected.end(), p.begin(), p.begin() + 128);
    expected.push_back(older);

    FreedCount = 0;
    RecordFrees = true;
    fAllFree();
    RecordFrees = false;

    std::vector<void*> released;
    for (size_t i = 0; i < FreedCount; ++i)
        if (std::find(expected.begin(), expected.end(), Freed[i]) != expected.end()) released.push_back(Freed[i]);
    ASSERT_EQ(released.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(released[i], expected[i]) << "release number " << i;
#endif
}

TEST_F(Memory, StrDupCopiesAndIsNotTracked) {
    for (const char* s : {"", "a", "/Aacute/A/"}) {
        char* copy = fStrDup(s);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, s);
        EXPECT_STREQ(copy, s);
    }
    EXPECT_EQ(RunArena.TrackChain, nullptr);
    EXPECT_EQ(RunArena.TrackSlotsUsed, 128);
}

TEST_F(Memory, StrDupAsksForLengthPlusOne) {
    // The size shows in the message of a refused request.
    for (auto [s, size] : {std::pair<const char*, int>{"", 1}, {"abc", 4}, {"/Aacute", 8}}) {
        ResetMemory();
        RunArena.AllocationsAllowed = 1;
        fAlloc(16);
        EXPECT_EQ(FatalText([s = s] { fStrDup(s); }),
                  "? Glyphcut: Not enought memory(needed " + std::to_string(size) + " bytes)\n")
            << "fStrDup(\"" << s << "\")";
    }
}

TEST_F(Memory, OutOfMemoryMessages) {
    struct Case {
        const char* What;
        int TrackedBefore;   // tracked allocations made first
        long Granted;        // allocations of the request granted before the refusal
        std::function<void()> Request;
        std::string Message;
    };
    const std::string blockSize = std::to_string(sizeof(TrackBlock));
    const Case cases[] = {
        {"fAlloc", 0, 0, [] { fAlloc(1000); }, "? Glyphcut: Not enought memory(needed 1000 bytes)\n"},
        {"fAlloc, size past 31 bits", 0, 0, [] { fAlloc(3000000000u); },
         "? Glyphcut: Not enought memory(needed 3000000000 bytes)\n"},
        {"fAllocNamed", 0, 0, [] { fAllocNamed(512, "Subr array"); },
         "? Glyphcut: Not enought memory for Subr array(needed 512 bytes)\n"},
        {"fAllocNamed in a started block", 5, 0, [] { fAllocNamed(70000, "CharString array"); },
         "? Glyphcut: Not enought memory for CharString array(needed 70000 bytes)\n"},
        // The data is had, the registration block is not: the plain message
        // with the block's size.
        {"first registration block", 0, 1, [] { fAllocNamed(8, "glyph name"); },
         "? Glyphcut: Not enought memory(needed " + blockSize + " bytes)\n"},
        {"second registration block", 128, 1, [] { fAllocNamed(8, "glyph name"); },
         "? Glyphcut: Not enought memory(needed " + blockSize + " bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ResetMemory();
        fAlloc(1);   // one plain allocation first
        Track(c.TrackedBefore);
        TrackBlock* chain = RunArena.TrackChain;
        int16_t used = RunArena.TrackSlotsUsed;
        long made = 1 + c.TrackedBefore + (c.TrackedBefore + 127) / 128;   // data and blocks so far
        RunArena.AllocationsAllowed = made + c.Granted;
        EXPECT_EQ(FatalText(c.Request), c.Message);
        if (c.Message.find(" for ") != std::string::npos) {
            // A refused tracked request leaves the chain as it was.
            EXPECT_EQ(RunArena.TrackChain, chain);
            EXPECT_EQ(RunArena.TrackSlotsUsed, used);
        }
        RunArena.AllocationsAllowed = 0;
    }
}

TEST_F(Memory, RealHeapExhaustion) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports an impossible request itself";
#else
    EXPECT_EQ(FatalText([] { fAlloc(SIZE_MAX); }),
              "? Glyphcut: Not enought memory(needed " + std::to_string(SIZE_MAX) + " bytes)\n");
    EXPECT_EQ(
        FatalText([] { fAllocNamed(SIZE_MAX / 2, "output buffer line"); }),
        "? Glyphcut: Not enought memory for output buffer line(needed " + std::to_string(SIZE_MAX / 2) + " bytes)\n");
#endif
}

}   // namespace
