// The allocation table: the one replaceable pair of functions through which
// the library takes and gives back nearly all of its memory.
#pragma once

#include <cstddef>

struct MemoryHooks {
    void* (*allocFunc)(unsigned size);
    void (*freeFunc)(void* block);
};

// The table in force. Constant-initialised to the C runtime's pair, so it is
// valid before any initialiser of any file runs. Only SetMemoryHooks writes it.
extern MemoryHooks gMemoryHooks;

// The C runtime's pair as the table holds it ({malloc, free} with the
// table's byte-count type).
void* crtAllocFunc(unsigned size);
void crtFreeFunc(void* block);

// Installs the host's pair when both functions are given, otherwise the C
// runtime's pair. A block must go back through the pair that gave it, so a
// change of pair is refused (with a trace line) while blocks taken through
// the table are still alive. Returns true when the requested pair is in force
// afterwards.
//
// Objects constructed at load (static initialisers) must not take blocks
// through the table: they would live until unload and pin the pair; they use
// the ordinary heap.
bool SetMemoryHooks(const MemoryHooks& hooks);

// Number of blocks taken through the table and not yet given back.
std::size_t liveHookBlocks();

// Every allocation and release through the table goes through these two
// (never a direct call of the table's functions): they read the table at the
// moment of the call and keep the live-block count.
// hookAlloc refuses (null) a byte count that the table's 32-bit count cannot
// carry; hookFree ignores null.
void* hookAlloc(std::size_t bytes) noexcept;
void hookFree(void* block) noexcept;

// The largest element count of T whose byte count the table can carry.
template <class T>
constexpr std::size_t hookMaxCount() noexcept
{
    return 0xFFFFFFFFu / sizeof(T);
}

// n elements of T through the table. A count above hookMaxCount is refused
// before the byte count is formed, so it can never wrap.
template <class T>
T* hookAllocArray(std::size_t n) noexcept
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "the table gives no stronger alignment");
    if (n > hookMaxCount<T>())
        return nullptr;
    return static_cast<T*>(hookAlloc(n * sizeof(T)));
}

// Base class of the classes whose objects are allocated through the table.
// operator new is noexcept: a null block yields a null new-expression and the
// constructor does not run.
class HookAllocated {
public:
    static void* operator new(std::size_t size) noexcept { return hookAlloc(size); }
    static void operator delete(void* block) noexcept { hookFree(block); }

    // Declaring the class operator new hides the global placement form.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};
