/*
 * Holds the allocation table and a relaxed atomic count of the blocks taken through it. hookAlloc
 * and hookFree call whichever pair is current and adjust the count, and SetMemoryHooks replaces
 * the pair only while that count is zero.
 */
#include "foundation/MemoryHooks.h"

#include <atomic>
#include <cstdlib>

#include "foundation/DebugOutput.h"

void* crtAllocFunc(unsigned size) {
    return std::malloc(size);
}

void crtFreeFunc(void* block) {
    std::free(block);
}

// Constant initialisation: in force before any dynamic initialiser runs.
constinit MemoryHooks gMemoryHooks = {crtAllocFunc, crtFreeFunc};

namespace {

constinit std::atomic<std::size_t> gLiveBlocks{0};

// The table's byte count is an unsigned 32-bit value.
constexpr unsigned long long kMaxTableBytes = 0xFFFFFFFFull;

} // namespace

std::size_t liveHookBlocks() {
    return gLiveBlocks.load(std::memory_order_relaxed);
}

void* hookAlloc(std::size_t bytes) noexcept {
    // Refused before the cast, which would otherwise truncate: 2^32 bytes would become 0.
    if (static_cast<unsigned long long>(bytes) > kMaxTableBytes)
        return nullptr;
    void* block = gMemoryHooks.allocFunc(static_cast<unsigned>(bytes));
    // A failed allocation is not counted.
    if (block)
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void hookFree(void* block) noexcept {
    if (!block)
        return;
    std::size_t live = gLiveBlocks.load(std::memory_order_relaxed);
    ORVEL_ASSERT(live > 0);
    // compare_exchange_weak reloads live whenever it fails, and the loop stops at zero, so the
    // count never wraps below zero.
    while (live > 0 && !gLiveBlocks.compare_exchange_weak(live, live - 1, std::memory_order_relaxed)) {
    }
    gMemoryHooks.freeFunc(block);
}

bool SetMemoryHooks(const MemoryHooks& hooks) {
    MemoryHooks wanted = {crtAllocFunc, crtFreeFunc};
    // A pair with either function null falls back to the C runtime's pair.
    if (hooks.allocFunc && hooks.freeFunc)
        wanted = hooks;
    // Asking for the pair already in force succeeds even while blocks are alive.
    if (wanted.allocFunc == gMemoryHooks.allocFunc && wanted.freeFunc == gMemoryHooks.freeFunc)
        return true;
    std::size_t live = liveHookBlocks();
    if (live != 0) {
        DEBUG_PRINTF("allocation functions not changed: %u blocks taken through the current ones are still alive\n",
                     static_cast<unsigned>(live));
        return false;
    }
    gMemoryHooks.allocFunc = wanted.allocFunc;
    gMemoryHooks.freeFunc = wanted.freeFunc;
    return true;
}
