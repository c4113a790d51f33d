// The shuffled allocator of the addresses_<target> programs
// (fuzz/ShuffledHeap.cpp).
#pragma once

#include <cstdint>

// From here on, blocks of one size are handed out in an order that seed
// chooses.
void shuffledHeapBegin(std::uint64_t seed);
// Back to the sanitizer's order; the blocks held back are given back.
void shuffledHeapEnd();
