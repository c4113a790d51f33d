// The body of every fuzz target:
//
//   ORVEL_FUZZ_TARGET(data, size) { ... return 0; }
//
// libFuzzer's entry point, which calls it and times it, is FuzzEntry.cpp,
// built without coverage: which input is the slowest so far depends on the
// machine, and must not count as a path through the target.
#pragma once

#include <cstddef>
#include <cstdint>

int orvelFuzzOne(const std::uint8_t* data, std::size_t size);

#define ORVEL_FUZZ_TARGET(data, size) int orvelFuzzOne(const std::uint8_t* data, std::size_t size)
