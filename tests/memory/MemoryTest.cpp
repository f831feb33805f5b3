// The allocators: tracked blocks that keep their bytes, the count of
// fAllFree, the registration block counted for every 128 tracked blocks,
// tables given back early, and the two out-of-memory messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/Diagnostics.h"
#include "memory/Memory.h"

namespace {

// The arena under test, with the messages and the -v flag of a run, and the
// run's allocation calls over it.
Diagnostics TestDiagnostics;
int16_t Verbose = 0;
Arena RunArena(TestDiagnostics, Verbose);

void* fAlloc(size_t size) { return RunArena.fAlloc(size); }
char* fStrDup(const char* s) { return RunArena.fStrDup(s); }
void* fAllocNamed(size_t size, const char* name) { return RunArena.fAllocNamed(size, name); }
void* fAllocTable(size_t size, const char* name) { return RunArena.fAllocTable(size, name); }
void fFreeNamed(void* p) { RunArena.fFreeNamed(p); }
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

    // What request prints when the seam allows that many allocations in all
    // (none: no seam; the request must then fail), and what fAllFree reports
    // after it under -v.
    static std::string OutcomeText(long allowed, const std::function<void()>& request) {
        std::string text;
        if (allowed > 0) {
            RunArena.AllocationsAllowed = allowed;
            text = FatalText(request);
            RunArena.AllocationsAllowed = 0;
        } else {
            request();
        }
        Verbose = 1;
        text += FreeAllText();
        Verbose = 0;
        return text;
    }
};

TEST_F(Memory, TrackedBlocksKeepTheirBytes) {
    // Sizes around the alignment, large blocks and blocks past a chunk, for
    // two fonts in a row (the second one reuses what the first had).
    for (int font = 0; font < 2; ++font) {
        std::vector<std::pair<unsigned char*, size_t>> blocks;
        for (int i = 0; i < 3000; ++i) {
            size_t size = i % 500 == 7 ? 20000 + static_cast<size_t>(i) : 1 + static_cast<size_t>(i % 41);
            auto* p = static_cast<unsigned char*>(fAllocNamed(size, "test data"));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(void*), 0u);
            std::memset(p, i & 0xFF, size);
            blocks.emplace_back(p, size);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& [p, size] = blocks[i];
            for (size_t k = 0; k < size; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(i & 0xFF)) << i;
        }
        fAllFree();
    }
}

TEST_F(Memory, FreeAllCountsAndResets) {
    Verbose = 1;
    for (int n : {0, 1, 127, 128, 129, 256, 300}) {
        SCOPED_TRACE("tracked allocations: " + std::to_string(n));
        ResetMemory();
        Track(n);
        EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing " + std::to_string(n) + " memory blocks\n");
        // The next tracked allocation counts a fresh registration block.
        RunArena.AllocationsAllowed = n + (n + 127) / 128 + 1;
        EXPECT_EQ(FatalText([] { fAllocNamed(4, "after the sweep"); }),
                  "? Glyphcut: Not enought memory(needed " + std::to_string(TrackBlockBytes) + " bytes)\n");
        RunArena.AllocationsAllowed = 0;
        fAllocNamed(4, "after the sweep");
        EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing 1 memory blocks\n");
    }
}

TEST_F(Memory, FreeAllQuietWithoutVerbose) {
    Track(3);
    EXPECT_EQ(FreeAllText(), "");
}

TEST_F(Memory, TablesGoBackBeforeTheSweep) {
    Verbose = 1;
    Track(5);
    void* a = fAllocTable(6000, "Subr array");
    void* b = fAllocTable(10, "CharString array");
    std::memset(a, 1, 6000);
    std::memset(b, 2, 10);
    fFreeNamed(a);
    fFreeNamed(a);   // given back once only
    void* small = fAllocNamed(8, "glyph name");
    fFreeNamed(small);   // not a table: stays to the sweep
    EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing 7 memory blocks\n");
}

TEST_F(Memory, StrDupCopiesAndIsNotTracked) {
    for (const char* s : {"", "a", "/Aacute/A/"}) {
        char* copy = fStrDup(s);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, s);
        EXPECT_STREQ(copy, s);
    }
    Verbose = 1;
    EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing 0 memory blocks\n");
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
    const std::string blockSize = std::to_string(TrackBlockBytes);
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
        long made = 1 + c.TrackedBefore + (c.TrackedBefore + 127) / 128;   // data and blocks so far
        RunArena.AllocationsAllowed = made + c.Granted;
        EXPECT_EQ(FatalText(c.Request), c.Message);
        RunArena.AllocationsAllowed = 0;
        // A refused tracked request is not counted among the blocks.
        Verbose = 1;
        EXPECT_EQ(FreeAllText(), "fAllFree(): Freeing " + std::to_string(c.TrackedBefore) + " memory blocks\n");
        Verbose = 0;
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

// A block that is counted and not kept takes its share of the count and the
// seam's refusals exactly as one that is handed out.
TEST_F(Memory, CountedBlocksCountAsHandedOut) {
    struct Case {
        int TrackedBefore;
        size_t Size;
    };
    const Case cases[] = {{0, 8}, {5, 70000}, {127, 8}, {128, 8}, {200, 4096}, {300, 5000}};
    auto outcome = [](const Case& c, long granted, bool counted) {
        ResetMemory();
        fAlloc(1);
        Track(c.TrackedBefore);
        long made = 1 + c.TrackedBefore + (c.TrackedBefore + 127) / 128;
        return OutcomeText(granted >= 0 ? made + granted : 0, [&] {
            if (counted) {
                RunArena.fCountNamed(c.Size, "CharString");
            } else {
                fAllocNamed(c.Size, "CharString");
            }
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TrackedBefore);
        for (long granted : {-1L, 0L, 1L}) {
            // Only a new registration block can refuse after the data block.
            if (granted == 1 && c.TrackedBefore % 128 != 0) continue;
            EXPECT_EQ(outcome(c, granted, true), outcome(c, granted, false)) << "granted " << granted;
        }
    }
}

// Line copies are plain allocations: counted, refused and reported as the
// block of fStrDup, never among the tracked blocks.
TEST_F(Memory, LineCopiesCountAsStrDup) {
    const std::string longLine(40000, 'x');
    for (const char* s : {"", "dup 65 /A put\n", longLine.c_str()}) {
        SCOPED_TRACE(std::strlen(s));
        auto outcome = [s](bool line, long granted) {
            ResetMemory();
            fAlloc(1);
            Track(3);
            long made = 1 + 3 + 1;
            return OutcomeText(made + granted, [&] {
                for (int i = 0; i < 3; ++i) {
                    if (line) {
                        RunArena.fLineDup(s);
                    } else {
                        fStrDup(s);
                    }
                }
            });
        };
        for (long granted : {0L, 1L, 2L}) {
            EXPECT_EQ(outcome(true, granted), outcome(false, granted)) << "granted " << granted;
        }
        EXPECT_EQ(outcome(true, 2), "? Glyphcut: Not enought memory(needed " + std::to_string(std::strlen(s) + 1) +
                                        " bytes)\nfAllFree(): Freeing 3 memory blocks\n");
    }
}

// Copies keep their bytes across chunks and long lines; the newest ones given
// back leave the older ones as they were, and their room is used again.
TEST_F(Memory, NewestLineCopiesGoBack) {
    std::vector<std::string> kept;
    std::vector<char*> keptCopies;
    for (int i = 0; i < 3000; ++i) {
        kept.push_back("dup " + std::to_string(i) + " /g" + std::string(static_cast<size_t>(i % 50), 'a') + " put\n");
        if (i == 1234) kept.back() = std::string(50000, 'L');
        keptCopies.push_back(RunArena.fLineDup(kept.back().c_str()));
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<char*> dropped;
        for (int i = 0; i < 500; ++i) {
            std::string s = "/x" + std::to_string(i * round) + (i == 7 ? std::string(20000, 'y') : "") + "\n";
            dropped.push_back(RunArena.fLineDup(s.c_str()));
            EXPECT_STREQ(dropped.back(), s.c_str());
        }
        RunArena.fFreeNewestLines(dropped.data(), dropped.size());
        RunArena.fFreeNewestLines(dropped.data(), 0);   // nothing
    }
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_STREQ(keptCopies[i], kept[i].c_str()) << i;
    char* newest[2] = {RunArena.fLineDup("first\n"), RunArena.fLineDup("second\n")};
    char* first = newest[0];
    RunArena.fFreeNewestLines(newest, 2);
    char* again = RunArena.fLineDup("again\n");
    EXPECT_STREQ(again, "again\n");
    // Rolled back, the chunk hands out the same bytes again; under the
    // address sanitizer each line is a heap block of its own.
#if defined(__SANITIZE_ADDRESS__)
    static_cast<void>(first);
#else
    EXPECT_EQ(again, first);
#endif
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_STREQ(keptCopies[i], kept[i].c_str()) << i;
}

// A table with more room, and a table that grows within its room, count and
// are refused as the tables they stand for.
TEST_F(Memory, TableRoomCountsAsTheTable) {
    struct Case {
        int TrackedBefore;
        size_t Size;
        size_t Room;
    };
    const Case cases[] = {{0, 6144, 24576}, {5, 6144, 6144}, {127, 12288, 786408}, {128, 24, 0}, {300, 6144, 98304}};
    // table: 0 plain, 1 with room, 2 grown in place of an older one
    auto outcome = [](const Case& c, long granted, int kind) {
        ResetMemory();
        fAlloc(1);
        Track(c.TrackedBefore);
        void* old = fAllocTable(64, "CharString array");
        long made = 1 + c.TrackedBefore + (c.TrackedBefore + 127) / 128 + 1 + (c.TrackedBefore % 128 == 0 ? 1 : 0);
        auto request = [&] {
            if (kind == 0) {
                fAllocTable(c.Size, "CharString array");
                fFreeNamed(old);
            } else if (kind == 1) {
                size_t room = c.Room;
                auto* p = static_cast<unsigned char*>(RunArena.fAllocTable(c.Size, room, "CharString array"));
                EXPECT_GE(room, c.Size);
                std::memset(p, 0x5A, room);
                fFreeNamed(old);
            } else {
                RunArena.fRecountTable(c.Size, "CharString array");
            }
        };
        return OutcomeText(granted >= 0 ? made + granted : 0, request);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TrackedBefore);
        for (long granted : {-1L, 0L, 1L}) {
            if (granted == 1 && (c.TrackedBefore + 1) % 128 != 0) continue;
            std::string plain = outcome(c, granted, 0);
            EXPECT_EQ(outcome(c, granted, 1), plain) << "granted " << granted;
            EXPECT_EQ(outcome(c, granted, 2), plain) << "granted " << granted;
        }
    }
}
