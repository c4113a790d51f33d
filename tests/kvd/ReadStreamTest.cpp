// The read streams: reads and seeks over memory, and windows onto another
// stream, including a base that delivers less than asked.
#include <gtest/gtest.h>

#include <string>

#include "kvd/KVDReadStream.h"

namespace {

const unsigned char kBytes[] = "0123456789";

std::string read(KVDReadStream& stream, unsigned n) {
    char buffer[32] = {};
    const unsigned got = stream.Read(buffer, n);
    return std::string(buffer, got);
}

struct Step {
    int seekOffset, seekOrigin; // origin -1: no seek
    int position;               // expected result of the seek
    unsigned readCount;
    const char* expected;
};

TEST(ReadStream, MemoryAndWindowSeekAndReadAlike) {
    const Step steps[] = {
        {0, -1, 0, 4, "0123"},
        {0, 1, 4, 3, "456"},
        {-2, 1, 5, 2, "56"},
        {-3, 2, 7, 10, "789"},
        {0, -1, 0, 5, ""},        // at the end
        {3, 0, 3, 1, "3"},
        {20, 0, 20, 1, ""},       // past the end
        {-5, 0, -5, 4, ""},       // before the start: wraps, reads nothing
        {2, 9, -5, 1, ""},        // an unknown origin leaves the position
        {0, 0, 0, 10, "0123456789"},
    };
    KVDMemoryReadStream memory(kBytes, 10);
    // The window shows bytes 2 to 11 of a longer base.
    const unsigned char wide[] = "ab0123456789cd";
    KVDMemoryReadStream base(wide, 14);
    KVDReadStreamWindow window(&base, 2, 10);
    for (KVDReadStream* stream : {static_cast<KVDReadStream*>(&memory), static_cast<KVDReadStream*>(&window)}) {
        EXPECT_EQ(stream->Size(), 10u);
        unsigned i = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "step " << i++);
            if (s.seekOrigin >= 0) {
                EXPECT_EQ(stream->Seek(s.seekOffset, s.seekOrigin), s.position);
            }
            EXPECT_EQ(read(*stream, s.readCount), s.expected);
        }
    }
}

// Delivers at most three bytes per read.
class Trickle : public KVDMemoryReadStream {
public:
    using KVDMemoryReadStream::KVDMemoryReadStream;
    unsigned Read(void* destination, unsigned size) override {
        return KVDMemoryReadStream::Read(destination, size < 3 ? size : 3);
    }
};

TEST(ReadStream, WindowMovesByWhatTheBaseDelivered) {
    Trickle base(kBytes, 10);
    KVDReadStreamWindow window(&base, 1, 8);
    EXPECT_EQ(read(window, 8), "123");
    EXPECT_EQ(read(window, 8), "456");
    EXPECT_EQ(read(window, 8), "78");
    EXPECT_EQ(read(window, 8), "");

    // A base shorter than the window ends the reads early.
    KVDMemoryReadStream shortBase(kBytes, 4);
    KVDReadStreamWindow past(&shortBase, 2, 6);
    EXPECT_EQ(read(past, 6), "23");
    EXPECT_EQ(read(past, 6), "");
}

} // namespace
