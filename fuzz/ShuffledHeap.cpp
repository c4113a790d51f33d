// The allocator of the addresses_<target> programs: the sanitizer's, with the
// order of its blocks shuffled while shuffledHeapBegin is in force.
//
// Within a fuzz run the heap's layout is not a function of the inputs: the
// OpenGL driver keys tables by addresses that move with address-space
// randomisation, and so takes and gives back blocks at other moments. Code
// whose path follows the order of two addresses (a tree or a sort keyed by a
// pointer, a hash of one) then covers other edges in another run, and the
// run goes apart. Here a block is at random held back and handed out for a
// later request of the same size, so that two blocks taken one after the
// other lie in either order; a path that changes with it shows when an input
// runs under two shuffles.
//
// The sanitizer defines malloc and its kin weakly (the program's definitions
// take their place) and reaches its allocator through __interceptor_*.
// operator new and delete go through them too. All are exported, as the
// sanitizer's are, so that the shared libraries' calls reach them and every
// block is given back to the allocator that took it.
#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>

#include "ShuffledHeap.h"

#define ORVEL_EXPORTED __attribute__((visibility("default")))

extern "C" {
void* __interceptor_malloc(std::size_t size);
void __interceptor_free(void* block);
void* __interceptor_calloc(std::size_t count, std::size_t size);
}

namespace {

// Blocks held back for one size; a slot holds blocks of a single size.
struct Slot {
    std::size_t size;
    int count;
    void* blocks[4];
};

constexpr std::size_t kSlots = 1024;
Slot gSlots[kSlots];
bool gShuffling = false;
std::uint64_t gState = 0;
pthread_t gThread{};

std::uint64_t nextRandom()
{
    // xorshift64*
    gState ^= gState >> 12;
    gState ^= gState << 25;
    gState ^= gState >> 27;
    return gState * 0x2545F4914F6CDD1Dull;
}

// Only the thread that runs the inputs: the generator is not shared.
bool shuffling()
{
    return gShuffling && pthread_equal(pthread_self(), gThread) != 0;
}

void* shuffledMalloc(std::size_t size)
{
    if (!shuffling())
        return __interceptor_malloc(size);
    const std::uint64_t random = nextRandom();
    Slot& slot = gSlots[(size * 0x9E3779B97F4A7C15ull >> 54) % kSlots];
    if (slot.count > 0 && slot.size == size && (random & 1) != 0) {
        // A block taken before ones already handed out.
        const int at = static_cast<int>((random >> 8) % static_cast<std::uint64_t>(slot.count));
        void* block = slot.blocks[at];
        slot.blocks[at] = slot.blocks[--slot.count];
        return block;
    }
    void* block = __interceptor_malloc(size);
    if (block != nullptr && (random >> 1 & 3) == 0 && slot.count < 4 && (slot.count == 0 || slot.size == size)) {
        slot.size = size;
        slot.blocks[slot.count++] = block;
        block = __interceptor_malloc(size);
    }
    return block;
}

} // namespace

void shuffledHeapBegin(std::uint64_t seed)
{
    gThread = pthread_self();
    gState = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    gShuffling = true;
}

void shuffledHeapEnd()
{
    gShuffling = false;
    for (Slot& slot : gSlots) {
        while (slot.count > 0)
            __interceptor_free(slot.blocks[--slot.count]);
    }
}

extern "C" {

ORVEL_EXPORTED void* malloc(std::size_t size) noexcept
{
    return shuffledMalloc(size);
}

ORVEL_EXPORTED void* calloc(std::size_t count, std::size_t size) noexcept
{
    if (!shuffling())
        return __interceptor_calloc(count, size);
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* block = shuffledMalloc(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

} // extern "C"

namespace {

void* newBlock(std::size_t size)
{
    void* block = shuffledMalloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* newAligned(std::size_t size, std::align_val_t alignment)
{
    void* block = nullptr;
    if (posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return block;
}

} // namespace

ORVEL_EXPORTED void* operator new(std::size_t size)
{
    return newBlock(size);
}

ORVEL_EXPORTED void* operator new[](std::size_t size)
{
    return newBlock(size);
}

ORVEL_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return shuffledMalloc(size == 0 ? 1 : size);
}

ORVEL_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return shuffledMalloc(size == 0 ? 1 : size);
}

ORVEL_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment)
{
    return newAligned(size, alignment);
}

ORVEL_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return newAligned(size, alignment);
}

ORVEL_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    void* block = nullptr;
    return posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) == 0 ? block : nullptr;
}

ORVEL_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}

ORVEL_EXPORTED void operator delete(void* block) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete(void* block, std::size_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block, std::size_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete(void* block, std::align_val_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block, std::align_val_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    __interceptor_free(block);
}

ORVEL_EXPORTED void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    __interceptor_free(block);
}
