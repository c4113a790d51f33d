/*
 * Checks that one global table of an alloc and free function, gMemoryHooks, carries every
 * allocation made by HookAllocated objects, motion::allocator, VectorAllocator and hookAlloc.
 * SetMemoryHooks installs a full pair; two nulls put back the C runtime's pair. Two host pairs
 * record each block they hand out, so a block freed through the other pair is counted rather than
 * freed. The fixture requires no live hook blocks at start and end and resets the table in
 * TearDown. A change is refused while blocks live, so each test frees everything first.
 */
#include "foundation/MemoryHooks.h"

#include <gtest/gtest.h>

#include <boost/container/vector.hpp>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "support/CapturedLines.h"
#include "foundation/MotionAllocator.h"
#include "foundation/VectorAllocator.h"

namespace {

// Read by a dynamic initialiser: the table must already hold the C runtime's
// pair, whatever the order of initialisation across files.
const MemoryHooks gTableAtLoad = gMemoryHooks;

// A host allocation pair that remembers every block it gave out, so that a
// block released through the wrong pair is caught. Its bookkeeping uses the
// standard allocator, never the table.
template <int Tag>
struct HostPair {
    // A function-local set is built on first use, so it exists whenever alloc runs, whatever the
    // order of static initialisation.
    static std::set<void*>& blocks() {
        static std::set<void*> live;
        return live;
    }
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline int foreignFrees = 0;
    // When set, alloc counts the attempt and returns null without touching the set.
    static inline bool fail = false;

    static void* alloc(unsigned size) {
        ++allocs;
        if (fail)
            return nullptr;
        void* block = std::malloc(size);
        blocks().insert(block);
        return block;
    }
    static void release(void* block) {
        ++frees;
        // erase returns 0 for a block this pair never gave out. Such a block is counted as foreign
        // and not passed to std::free.
        if (blocks().erase(block) == 0) {
            ++foreignFrees;
            return;
        }
        std::free(block);
    }
    static void reset() {
        allocs = frees = foreignFrees = 0;
        fail = false;
    }
    static MemoryHooks pair() { return MemoryHooks{alloc, release}; }
};

using HostA = HostPair<1>;
using HostB = HostPair<2>;

// The base routes new and delete through the table. The constructor count shows whether a null
// allocation skipped construction.
struct Tracked : HookAllocated {
    static inline int constructed = 0;
    Tracked() { ++constructed; }
    int payload[6] = {};
};

bool isCrtPair() {
    return gMemoryHooks.allocFunc == crtAllocFunc && gMemoryHooks.freeFunc == crtFreeFunc;
}

class MemoryHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp, so a block left by an earlier test stops this one instead of skewing
        // its counts.
        ASSERT_EQ(liveHookBlocks(), 0u);
        HostA::reset();
        HostB::reset();
        Tracked::constructed = 0;
    }
    void TearDown() override {
        EXPECT_EQ(liveHookBlocks(), 0u);
        // The reset must come after the blocks are freed, since a change is refused while any are
        // alive.
        EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
        EXPECT_EQ(HostA::foreignFrees, 0);
        EXPECT_EQ(HostB::foreignFrees, 0);
        EXPECT_TRUE(HostA::blocks().empty());
        EXPECT_TRUE(HostB::blocks().empty());
    }
};

TEST_F(MemoryHooksTest, TableHoldsTheCRuntimePairFromLoad) {
    EXPECT_EQ(gTableAtLoad.allocFunc, crtAllocFunc);
    EXPECT_EQ(gTableAtLoad.freeFunc, crtFreeFunc);
    EXPECT_TRUE(isCrtPair());
}

// Only a full pair is installed; either half missing falls back to the C runtime pair, and the
// call still returns true.
TEST_F(MemoryHooksTest, BothGivenInstallsThePairOtherwiseTheCRuntimePair) {
    struct Case {
        const char* name;
        bool alloc;
        bool release;
        bool hostPairAfter;
    };
    const Case cases[] = {
        {"both", true, true, true},
        {"alloc only", true, false, false},
        {"free only", false, true, false},
        {"none", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from an installed host pair, so a reset is visible.
        ASSERT_TRUE(SetMemoryHooks(HostB::pair()));
        MemoryHooks given = {c.alloc ? HostA::alloc : nullptr, c.release ? HostA::release : nullptr};
        EXPECT_TRUE(SetMemoryHooks(given));
        if (c.hostPairAfter) {
            EXPECT_EQ(gMemoryHooks.allocFunc, HostA::alloc);
            EXPECT_EQ(gMemoryHooks.freeFunc, HostA::release);
        } else {
            EXPECT_TRUE(isCrtPair());
        }
    }
}

TEST_F(MemoryHooksTest, EveryAllocatorGoesThroughTheInstalledPair) {
    ASSERT_TRUE(SetMemoryHooks(HostA::pair()));
    {
        Tracked* object = new Tracked;
        ASSERT_NE(object, nullptr);

        // Blocks come from the object, the string buffers, the map nodes and the vector. The exact
        // count depends on the library, so only a lower bound is checked.
        typedef std::basic_string<char, std::char_traits<char>, motion::allocator<char>> String;
        String text(200, 'x');
        std::map<int, String, std::less<int>, motion::allocator<std::pair<const int, String>>> byId;
        byId[1] = text;
        byId[2] = text;
        boost::container::vector<float, VectorAllocator<float>> values(100, 1.0f);
        values.push_back(2.0f);

        EXPECT_GE(HostA::allocs, 6);
        // Every live hook block is one HostA gave out.
        EXPECT_EQ(liveHookBlocks(), HostA::blocks().size());
        delete object;
    }
    // Leaving the scope destroyed every container, so each host allocation has a matching free.
    EXPECT_EQ(HostA::allocs, HostA::frees);
    EXPECT_EQ(liveHookBlocks(), 0u);
}

// Two blocks alive refuse every kind of change, and the table keeps HostA.
TEST_F(MemoryHooksTest, PairChangeIsRefusedWhileBlocksAreAlive) {
    ASSERT_TRUE(SetMemoryHooks(HostA::pair()));
    Tracked* first = new Tracked;
    Tracked* second = new Tracked;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    struct Change {
        const char* name;
        MemoryHooks hooks;
    };
    const Change changes[] = {
        {"another host pair", HostB::pair()},
        {"reset to the C runtime", MemoryHooks{nullptr, nullptr}},
        {"half a pair", MemoryHooks{HostB::alloc, nullptr}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        CapturedLines captured;
        EXPECT_FALSE(SetMemoryHooks(change.hooks));
        EXPECT_EQ(gMemoryHooks.allocFunc, HostA::alloc);
        EXPECT_EQ(gMemoryHooks.freeFunc, HostA::release);
#if ORVEL_TRACE
        ASSERT_EQ(captured.lines().size(), 1u);
        // The trace line depends on the build's ORVEL_TRACE, which this file does not set.
        EXPECT_NE(captured.lines()[0].find("SetMemoryHooks(): allocation functions not changed: 2 blocks"),
                  std::string::npos)
            << captured.lines()[0];
#endif
    }
    // The same pair again is no change.
    EXPECT_TRUE(SetMemoryHooks(HostA::pair()));

    delete first;
    delete second;
    EXPECT_EQ(HostA::frees, 2);
    // With no blocks alive, a change to HostB is accepted, and new blocks then go to HostB only.
    EXPECT_TRUE(SetMemoryHooks(HostB::pair()));
    Tracked* third = new Tracked;
    delete third;
    EXPECT_EQ(HostB::allocs, 1);
    EXPECT_EQ(HostB::frees, 1);
}

// A host that returns null makes new give null with no constructor run, and both allocators return
// null rather than a block.
TEST_F(MemoryHooksTest, NullFromTheHostSkipsTheConstructor) {
    ASSERT_TRUE(SetMemoryHooks(HostA::pair()));
    HostA::fail = true;
    Tracked* object = new Tracked;
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Tracked::constructed, 0);
    EXPECT_EQ(motion::allocator<int>().allocate(4), nullptr);
    EXPECT_EQ(VectorAllocator<int>().allocate(4), nullptr);
    EXPECT_EQ(liveHookBlocks(), 0u);
    // Deleting the null result gives nothing to the host.
    delete object;
    // Deleting the null result never reaches the host's free.
    EXPECT_EQ(HostA::frees, 0);
}

struct Twelve {
    char bytes[12];
};

// 4294967295 / 12 = 357913941.25, rounded down to 357913941; for char the whole count is the
// limit.
TEST_F(MemoryHooksTest, MaxSizeIsThe32BitByteCountInElements) {
    EXPECT_EQ(motion::allocator<Twelve>::max_size(), 357913941u);
    EXPECT_EQ(motion::allocator<char>::max_size(), 4294967295u);
    EXPECT_EQ(VectorAllocator<Twelve>::max_size(), 357913941u);
    EXPECT_EQ(VectorAllocator<char>::max_size(), 4294967295u);
}

TEST_F(MemoryHooksTest, CountAboveMaxSizeNeverReachesTheHost) {
    ASSERT_TRUE(SetMemoryHooks(HostA::pair()));
    // 357913942 * 12 = 2^32 + 8: a wrapped byte count would ask for 8 bytes.
    const std::size_t tooMany = motion::allocator<Twelve>::max_size() + 1;
    EXPECT_EQ(motion::allocator<Twelve>().allocate(tooMany), nullptr);
    EXPECT_EQ(VectorAllocator<Twelve>().allocate(tooMany), nullptr);
    // 2^32 bytes is above the 32-bit limit; the check only applies where size_t is wider than 32
    // bits.
    if (sizeof(std::size_t) > 4) {
        EXPECT_EQ(hookAlloc(static_cast<std::size_t>(0xFFFFFFFFu) + 1u), nullptr);
    }
    // None of the oversized requests reached the host.
    EXPECT_EQ(HostA::allocs, 0);

    // A single 12-byte element does reach the host.
    Twelve* most = motion::allocator<Twelve>().allocate(1);
    ASSERT_NE(most, nullptr);
    motion::allocator<Twelve>().deallocate(most, 1);
    EXPECT_EQ(HostA::allocs, 1);
}

} // namespace
