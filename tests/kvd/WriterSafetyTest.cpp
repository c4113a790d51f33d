// The writer refuses what it cannot write and reports a stream that fails;
// node assignment survives aliasing; misuse is caught by its assertion.
#include "foundation/DebugOutput.h"
#include "kvd/KVDReadStream.h"
#include "kvd/KVDWriteStream.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Serialized image bytes; the tests compare two trees by comparing their images.
typedef std::vector<unsigned char> Bytes;

// Builds an image with a fresh writer; the tests treat an empty result as a refusal.
Bytes write(const KVDWriterValue& root)
{
    KVDWriterObject writer;
    return writer.createImage(root, nullptr, 0);
}

// A source that claims a size and delivers `deliver` bytes of 'x'.
class FakeSource : public KVDReadStream {
public:
    // size is what Size() claims and deliver is how many bytes Read() will ever hand out, so the
    // two can disagree on purpose.
    FakeSource(unsigned size, unsigned deliver) : mSize(size), mDeliver(deliver) {}
    unsigned Size() override { return mSize; }
    unsigned Read(void* destination, unsigned size) override
    {
        // Never hands out more than deliver bytes in all, so a source that claims more than it
        // delivers runs dry with short reads.
        unsigned n = std::min(size, mDeliver - mPosition);
        std::memset(destination, 'x', n);
        mPosition += n;
        return n;
    }
    int Seek(int offset, int origin) override
    {
        // Only origin 0 moves the position; any other origin leaves it as it is and just reports
        // it.
        mPosition = origin == 0 ? (unsigned)offset : mPosition;
        return (int)mPosition;
    }

private:
    unsigned mSize;
    unsigned mDeliver;
    unsigned mPosition = 0;
};

// A sink that stops taking bytes after a limit.
class FullDisk : public KVDWriteStream {
public:
    explicit FullDisk(unsigned limit) : mLimit(limit) {}
    using KVDWriteStream::Write;
    unsigned Position() override { return mWritten; }
    // Counts only the bytes that fit under the limit, so once the limit is reached Position()
    // falls behind what the writer sent, and that gap is how the writer can see the failure.
    void Write(const void*, unsigned size) override { mWritten += std::min(size, mLimit - mWritten); }

private:
    unsigned mLimit;
    unsigned mWritten = 0;
};

} // namespace

TEST(WriterSafety, AssigningAValueFromInsideItselfKeepsTheValue)
{
    KVDWriterValue v;
    v[0][0] = "inner";
    v[0][1] = 2;
    // v[0] is a node inside v itself; the test asserts that v then holds that inner array,
    // ["inner", 2].
    v = v[0];
    KVDWriterValue expected;
    expected[0] = "inner";
    expected[1] = 2;
    EXPECT_EQ(write(v), write(expected));

    KVDWriterValue o;
    o["a"]["b"] = 1.5f;
    // The same with a member two levels down: o becomes the float itself.
    o = o["a"]["b"];
    EXPECT_EQ(o.type(), TYPE_SINGLE);

    // Appending to an array keeps references to its earlier elements.
    KVDWriterValue a;
    // The reference is taken before a[1000] grows the array and must still name element 0
    // afterwards.
    KVDWriterValue& first = a[0];
    a[1000] = 1;
    first = "kept";
    // Appends element 0 as element 1001, reading it from the very array that add() grows.
    a.add(a[0]);
    KVDWriterValue b;
    b[0] = "kept";
    b[1000] = 1;
    b[1001] = "kept";
    EXPECT_EQ(write(a), write(b));
}

TEST(WriterSafety, CopiesShareTheirNode)
{
    KVDWriterValue root;
    root["list"].toArray();
    // list shares root's node, so adding through list changes root; copy shares it too, so copy[1]
    // lands in root["list"].
    KVDWriterValue list = root["list"];
    list.add(KVDWriterValue());
    KVDWriterValue copy(list);
    copy[1] = true;
    KVDWriterValue expected;
    // Indexing alone creates element 0 without assigning it, and it must write like the element
    // that add() appended.
    expected["list"][0];
    expected["list"][1] = true;
    EXPECT_EQ(write(root), write(expected));
}

TEST(WriterSafety, LongAssignmentIsALongInteger)
{
    KVDWriterValue v;
    v = 5L;
    EXPECT_EQ(v.type(), TYPE_LONG_INTEGER);
    // A long that fits in 32 bits writes the same bytes as an int of that value, even though its
    // type() is long integer.
    v = (long)-0x7FFFFFFF;
    KVDWriterValue same;
    same = -0x7FFFFFFF;
    EXPECT_EQ(write(v), write(same));
    // 0x80000000 is one past the int range, so it stays a long integer.
    v = 0x80000000LL;
    EXPECT_EQ(v.type(), TYPE_LONG_INTEGER);
}

TEST(WriterSafety, MemberNameWithAZeroByteIsRefused)
{
    KVDWriterValue root;
    root["fine"] = 1;
    // The length 8 keeps the zero byte inside the key.
    root[std::string("bad\0name", 8)] = 2;
    std::vector<unsigned char> out;
    KVDBinaryWriteStream stream(&out);
    KVDWriterObject writer;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writer.write(root, &stream, nullptr, 0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("zero byte"), std::string::npos);
    // Nothing reaches the stream, not even the valid "fine" member, so the name check runs before
    // any writing starts.
    EXPECT_TRUE(out.empty());
}

TEST(WriterSafety, ImagesPastFourGigabytesAreRefused)
{
    struct Case {
        const char* name;
        unsigned size1;
        unsigned size2;
        unsigned alignment;
        int flags;
    };
    // Each case pushes an offset to 2^32 or beyond: two 0x80000000 streams sum to 0x100000000; the
    // next multiple of 0x80000000 after 0xFFFFFFF0 is 0x100000000; a 0xFFFFFFFF stream leaves no
    // room for the tables after it.
    const Case cases[] = {
        {"stream data past 32 bits", 0x80000000u, 0x80000000u, 0, 0},
        {"bstream data past 32 bits", 0x80000000u, 0x80000000u, 0, 1},
        {"padding past 32 bits", 0xFFFFFFF0u, 1, 0x80000000u, 0},
        {"tables after the streams", 0xFFFFFFFFu, 0, 0, 1},
    };
    for (const Case& c : cases) {
        KVDWriterValue root;
        // The sources deliver no bytes, so the refusal must come from the claimed sizes alone,
        // before any stream data is read.
        root[0].setStream(new FakeSource(c.size1, 0), 0, c.flags);
        root[1].setStream(new FakeSource(c.size2, 0), c.alignment, c.flags);
        testing::internal::CaptureStdout();
        Bytes image = write(root);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(image.empty()) << c.name;
        EXPECT_NE(printed.find("32 bits"), std::string::npos) << c.name;
    }
}

TEST(WriterSafety, FailingStreamsAreReported)
{
    KVDWriterValue root;
    root["text"] = "some text";
    Bytes good = write(root);
    ASSERT_FALSE(good.empty());

    KVDWriterObject writer;
    // One byte short of the good image, so the last Write() cannot complete.
    FullDisk disk((unsigned)good.size() - 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writer.write(root, &disk, nullptr, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kvd: write stream failed.\n");

    // A source that delivers less, or more, than it claimed.
    for (unsigned deliver : {99u, 101u}) {
        KVDWriterValue streams;
        // Claims 100 bytes but delivers 99 or 101; either mismatch must leave the image empty.
        streams["s"].setStream(new FakeSource(100, deliver), 4, 0);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(write(streams).empty()) << deliver;
        // Ends the capture; the text of this report is not checked.
        testing::internal::GetCapturedStdout();
    }
    KVDWriterValue exact;
    exact["s"].setStream(new FakeSource(100, 100), 4, 0);
    Bytes image = write(exact);
    ASSERT_FALSE(image.empty());
    // With a matching source, the stream's 100 bytes are the last bytes of the image.
    EXPECT_EQ(Bytes(image.end() - 100, image.end()), Bytes(100, 'x'));
}

TEST(WriterSafety, WriteStreamsCountAndPad)
{
    // Starts counting at position 5 without storing any bytes.
    KVDDummyWriteStream dummy(5);
    // 5 padded to a multiple of 8 gives 8; padding an aligned position, or padding with alignment
    // 0, changes nothing.
    insert_padding(&dummy, 8);
    EXPECT_EQ(dummy.Position(), 8u);
    insert_padding(&dummy, 8);
    insert_padding(&dummy, 0);
    EXPECT_EQ(dummy.Position(), 8u);
    dummy.Write(nullptr, 0xFFFFFFFFu);
    dummy.Write(Bytes(3));
    // 8 + 0xFFFFFFFF + 3 = 0x10000000A: total() keeps counting past 32 bits.
    EXPECT_EQ(dummy.total(), 0x100000000ULL + 10);

    Bytes out = {9};
    // The position includes the byte already in out, so padding to 3 from position 1 appends two
    // zeros.
    KVDBinaryWriteStream binary(&out);
    insert_padding(&binary, 3);
    binary.Write(Bytes{});
    FakeSource source(20000, 20000);
    binary.Write(&source);
    binary.Write((KVDReadStream*)nullptr);
    // The empty vector and the null source add nothing; only the 2 padding bytes and the 20000
    // source bytes are added to the 1 byte already there.
    EXPECT_EQ(binary.Position(), 3u + 20000u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{9, 0, 0, 'x'}));
}

#if ORVEL_ASSERTIONS
TEST(WriterSafety, NodeOfAnotherTypeIsReportedAndReplaced)
{
    KVDWriterValue v;
    {
        TraceCapture trace;
        v = "text";
        v[1] = 1;
        // Indexing a text value as an array trips this assertion, and the node is then replaced.
        EXPECT_TRUE(trace.has("assert(mType == TYPE_NULL || mType == TYPE_ARRAY)"));
        v["m"] = 2;
        EXPECT_TRUE(trace.has("assert(mType == TYPE_NULL || mType == TYPE_OBJECT)"));
    }

    KVDWriterValue expected;
    expected["m"] = 2;
    // After both replacements, only the object member is left.
    EXPECT_EQ(write(v), write(expected));
}
#endif
