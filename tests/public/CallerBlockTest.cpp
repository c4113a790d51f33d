#include "ogl/porvel/CallerBlock.h"

#include <gtest/gtest.h>

namespace {

TEST(CallerBlock, OnlyBlocksWhollyInsideTheBufferOrItsCopyAreHandedOn)
{
    // One allocation, so that blocks before and after the buffer are valid
    // pointers: the buffer is [64, 128), the copy of its first 32 bytes is
    // [160, 192).
    static unsigned char storage[256];
    unsigned char* const buffer = storage + 64;
    const unsigned char* const copy = storage + 160;

    struct Case {
        const char* what;
        const unsigned char* block;
        unsigned size;
        unsigned char* expected;
    };
    const Case cases[] = {
        {"whole buffer", buffer, 64, buffer},
        {"last bytes", buffer + 60, 4, buffer + 60},
        {"empty block at the end", buffer + 64, 0, buffer + 64},
        {"one byte past the end", buffer + 60, 5, nullptr},
        {"starts past the end", buffer + 65, 0, nullptr},
        {"starts before the buffer", storage + 60, 8, nullptr},
        {"size that wraps", buffer + 1, 0xFFFFFFFFu, nullptr},
        {"inside the copy", copy + 8, 8, buffer + 8},
        {"end of the copy", copy + 28, 4, buffer + 28},
        {"past the copy", copy + 28, 5, nullptr},
        {"null block", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(locateCallerBlock(buffer, 64, copy, 32, c.block, c.size), c.expected);
    }
    // A copy said to be longer than the buffer maps nothing; without a
    // buffer nothing is inside.
    EXPECT_EQ(locateCallerBlock(buffer, 16, copy, 32, copy + 8, 4), nullptr);
    EXPECT_EQ(locateCallerBlock(nullptr, 64, copy, 32, copy, 4), nullptr);
}

}
