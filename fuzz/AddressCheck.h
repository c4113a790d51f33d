// What the halves of the addresses_<target> programs share
// (fuzz/AddressCheck.cpp, fuzz/CompareCheck.cpp).
#pragma once

#include <cstddef>

// After the target's set-up: where the process's mappings lie.
void compareCheckStart();
// Whether the compares seen now are checked: while an input runs.
void recordCompares(bool on);
// The places so far whose compares held an address.
std::size_t compareSites();
// Prints each such place and a summary line for the inputs run.
void reportCompares(std::size_t inputs);
