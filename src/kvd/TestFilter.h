// The self test's stand-in for the archive filter: each byte is xor'ed with
// a counter that starts at 0 and goes up by one per byte, carried from call
// to call. A new filter run over the same sequence of calls undoes it.
#pragma once

#include "kvd/KVDFilter.h"

class TestFilter : public KVDFilter {
public:
    TestFilter() {}
    ~TestFilter() override {}
    void Apply(unsigned char* data, unsigned size) override
    {
        for (unsigned i = 0; i < size; ++i) {
            data[i] ^= mCounter++;
        }
    }

private:
    unsigned char mCounter = 0;
};
