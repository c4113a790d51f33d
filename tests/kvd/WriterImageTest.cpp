// Images from the writer, byte for byte: header, version and flags, key
// dictionary, sharing, tables, stream alignment and enciphering.
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "kvd/TestFilter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Header fields are 32-bit little-endian words read at a byte offset.
kvd_u32 word(const Bytes& image, unsigned offset)
{
    return read_32bit_unsigned(image.data() + offset);
}

// The header starts with 'K', 'V', 'D', 0. The version is the 16-bit field at byte 4 and the flags
// the 16-bit field at byte 6.
unsigned version(const Bytes& image)
{
    return read_16bit_unsigned(image.data() + 4);
}

unsigned flags(const Bytes& image)
{
    return read_16bit_unsigned(image.data() + 6);
}

// A fresh writer on each call, so no setting carries over from an earlier image. A null filter
// with flags 0 gives the plain image.
Bytes write(const KVDWriterValue& root, KVDFilter* filter = nullptr, int flags = 0)
{
    KVDWriterObject writer;
    return writer.createImage(root, filter, flags);
}

// The root value's bytes, up to the string offset array.
Bytes rootImage(const Bytes& image)
{
    // Word 36 holds the root offset and word 16 the string offset array's offset. In the null-root
    // image these are 55 and 56, giving the single byte {1}.
    return Bytes(image.begin() + word(image, 36), image.begin() + word(image, 16));
}

// Sets up the array structure at the offset held in the given header word, with no length, so a
// well-formed structure must sit there. Word 16 gives the string offsets, 24 the stream offsets
// and 28 the stream sizes.
KVDArrayStructure table(const Bytes& image, unsigned headerField)
{
    KVDArrayStructure a;
    setup_array_structure(&a, image.data() + word(image, headerField));
    return a;
}

// Appends the value low byte first, as the header stores it.
void put32(Bytes& bytes, kvd_u32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back((unsigned char)(value >> (8 * i)));
    }
}

} // namespace

// Offsets traced: the header is 8 bytes, then eight offset words and a checksum word, 44 in all.
// The key image's base (4 bytes), check (4) and tail (3) end at 55, where the root's one byte
// sits. String offsets take 56 to 59. The empty string data leaves stream offsets at 59, stream
// sizes at 62, and empty stream data at 65.
TEST(WriterImage, NullRootIsTheSmallestVersion3Image)
{
    Bytes image = write(KVDWriterValue());

    Bytes expected = {'K', 'V', 'D', 0, 3, 0, 0, 0};
    put32(expected, 44); // key image, twice
    put32(expected, 44);
    put32(expected, 56); // string offset array
    put32(expected, 59); // string data
    put32(expected, 59); // stream offset array
    put32(expected, 62); // stream size array
    put32(expected, 65); // stream data
    put32(expected, 55); // root
    // Adler-32 from its initial value over bytes 8 to 39, the eight offset words. Neither the
    // first 8 bytes nor the body is covered.
    put32(expected, (kvd_u32)adler32(adler32(0, nullptr, 0), expected.data() + 8, 32));
    const Bytes body = {13, 1, 13, 0,  // base [0]
                        13, 1, 13, 0,  // check [0]
                        13, 0, 13,     // tail []
                        1,             // the null root
                        13, 0, 13,     // string offsets
                        13, 0, 13,     // stream offsets
                        13, 0, 13};    // stream sizes
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(image, expected);
}

// Flags are kept only with a filter. Any call to setEndian, even with 0, or any bstream raises the
// version to 4. Endian 1 adds flag value 4 to the filter bits, so endian 1 with both filters
// stores 7.
TEST(WriterImage, VersionAndFlagsFollowTheOptionsAndTheTree)
{
    struct Case {
        const char* name;
        int endian; // -1: not set
        bool bstream;
        bool filter;
        int flags;
        unsigned version;
        unsigned storedFlags;
    };
    const Case cases[] = {
        {"plain", -1, false, false, 0, 3, 0},
        {"flags without a filter are dropped", -1, false, false, 3, 3, 0},
        {"header filter", -1, false, true, 1, 3, 1},
        {"body filter", -1, false, true, 2, 3, 2},
        {"endian 0", 0, false, false, 0, 4, 0},
        {"endian 1", 1, false, false, 0, 4, 4},
        {"endian 1 with both filters", 1, false, true, 3, 4, 7},
        {"bstream", -1, true, false, 0, 4, 0},
        {"bstream, endian 0", 0, true, true, 2, 4, 2},
    };
    for (const Case& c : cases) {
        KVDWriterValue root;
        root["a"] = 1;
        if (c.bstream) {
            root["b"].setStream("xyz", 3, 4, 0, 1);
        }
        KVDWriterObject writer;
        if (c.endian >= 0) {
            writer.setEndian(c.endian);
        }
        TestFilter filter;
        Bytes image = writer.createImage(root, c.filter ? &filter : nullptr, c.flags);
        // 56 bytes is the version-4 header, so every image here is at least that long.
        ASSERT_GE(image.size(), 56u) << c.name;
        EXPECT_EQ(version(image), c.version) << c.name;
        EXPECT_EQ(flags(image), c.storedFlags) << c.name;
        // The key image starts right after the header of the version.
        if (!(c.storedFlags & 1)) {
            // Skipped when flag 1 is stored, since the header is then enciphered and word 8 can't
            // be read plainly.
            EXPECT_EQ(word(image, 8), c.version == 4 ? 56u : 44u) << c.name;
        }
    }
}

// The key image is three array structures written back to back: base, check and tail. An empty key
// set gives base [0], check [0] and tail [].
TEST(WriterImage, KeyDictionaryOfTheSmallestKeySets)
{
    struct Case {
        std::vector<std::string> keys;
        std::vector<kvd_u32> base;
        std::vector<kvd_u32> check;
        std::vector<kvd_u32> tail;
    };
    // One key "a" (97): the root reaches slot 1 + 97 by 'a', which reaches
    // its terminal slot 1 by the byte 0.
    std::vector<kvd_u32> base1(99, 0), check1(99, 0);
    // check1[98] stays 0, naming the root as the parent of slot 98. Slot 1's check names 98.
    base1[0] = 1;
    base1[98] = 1;
    check1[1] = 98;
    // "a" and "ab": the terminal of "a" and the branch 'b' share base 1 below
    // slot 98; "ab" ends in slot 2, below slot 99.
    std::vector<kvd_u32> base2(100, 0), check2(100, 0);
    // 'b' (98) from slot 98 goes to 1 + 98 = 99, checked by check2[99] = 98. From 99, byte 0 goes
    // to 2 + 0 = 2, checked by check2[2] = 99.
    base2[0] = 1;
    base2[98] = 1;
    base2[99] = 2;
    base2[2] = 1;
    check2[1] = 98;
    check2[99] = 98;
    check2[2] = 99;
    const Case cases[] = {
        {{}, {0}, {0}, {}},
        {{"a"}, base1, check1, {1}},
        {{"a", "ab"}, base2, check2, {1, 2}},
    };
    for (const Case& c : cases) {
        // Each key is mapped to 0 here, and the image must equal the three expected structures
        // exactly.
        KVDWriterObject::KeyMap keys;
        for (const std::string& key : c.keys) {
            keys.emplace(key, 0);
        }
        Bytes image;
        KVDWriterObject::createKeyImage(keys, image);
        Bytes expected = create_array_structure(c.base);
        Bytes check = create_array_structure(c.check);
        Bytes tail = create_array_structure(c.tail);
        expected.insert(expected.end(), check.begin(), check.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(image, expected) << c.keys.size();
    }
}

// By default the 255 equal elements share one image: the offset structure has one-byte width,
// every offset is 0, and a single {5, 7} follows. Offsets count from the end of the offset
// structure. With sharing off, each element takes its own two bytes at 0, 2, ..., 508, which needs
// two-byte width.
TEST(WriterImage, SharingStoresEqualElementImagesOnce)
{
    KVDWriterValue root;
    for (unsigned i = 0; i < 255; ++i) {
        root[i] = 7;
    }
    Bytes shared = {32, 13, 255, 13};
    shared.insert(shared.end(), 255, 0);
    shared.insert(shared.end(), {5, 7});
    EXPECT_EQ(rootImage(write(root)), shared);

    KVDWriterObject writer;
    writer.setShare(false);
    Bytes plain = {32, 13, 255, 14};
    for (unsigned i = 0; i < 255; ++i) {
        plain.push_back((unsigned char)(2 * i));
        plain.push_back((unsigned char)(2 * i >> 8));
    }
    for (unsigned i = 0; i < 255; ++i) {
        plain.insert(plain.end(), {5, 7});
    }
    EXPECT_EQ(rootImage(writer.createImage(root, nullptr, 0)), plain);
}

// Member offsets index the members after the structures: "x" at 0 (two bytes), 2 at 2, and the
// inner object at 4. The member true is the single byte 2.
TEST(WriterImage, ObjectsListMembersByKeyIndex)
{
    KVDWriterValue root;
    root["b"] = 2;
    root["a"] = "x";
    root["c"]["a"] = true;
    // Keys a, b, c are 0, 1, 2; the inner object shares key a.
    const Bytes expected = {33, 13, 3, 13, 0, 1, 2, 13, 3, 13, 0, 2, 4,
                            21, 0,                              // "x", string 0
                            5, 2,                               // 2
                            33, 13, 1, 13, 0, 13, 1, 13, 0, 2}; // {"a": true}
    EXPECT_EQ(rootImage(write(root)), expected);
}

// Indexing index 3 alone on a null root makes four nulls. All four offsets are 0, sharing the one
// null byte.
TEST(WriterImage, IndexingANullNodeMakesAnArrayOfNulls)
{
    KVDWriterValue root;
    root[3];
    EXPECT_EQ(rootImage(write(root)), (Bytes{32, 13, 4, 13, 0, 0, 0, 0, 1}));
}

// A literal and a std::string with the same text give one string entry. Streams match on bytes and
// alignment, not on pointer, so entries 0 and 1. The root shows the sharing: elements 0 and 1 both
// point at {21, 0}, 2 and 3 at {25, 0}, and 4 is {25, 1}.
TEST(WriterImage, EqualStringsAndStreamsShareOneTableEntry)
{
    static const char bytes[] = "same";
    KVDWriterValue root;
    root[0] = "text";
    root[1] = std::string("text");
    root[2].setStream(bytes, 4, 8, 1, 0);
    root[3].setStream("same", 4, 8, 0, 0); // a copy with the same bytes
    root[4].setStream(bytes, 4, 16, 1, 0); // another alignment: a second entry
    Bytes image = write(root);

    EXPECT_EQ(table(image, 16).valueNum, 1u);
    EXPECT_EQ(table(image, 24).valueNum, 2u);
    EXPECT_EQ(rootImage(image), (Bytes{32, 13, 5, 13, 0, 0, 2, 2, 4, 21, 0, 25, 0, 25, 1}));
}

// Stream data begins at a multiple of 4096, the largest alignment here. "small" sits at 0, "large"
// at 4096, and the gap is zero-filled up to the end of the image. The bstream's area is found
// through word 52, aligned to 64, and the stream offset array begins right after its five bytes.
TEST(WriterImage, StreamsStartAtMultiplesOfTheirAlignment)
{
    static const char small[] = "12345678";
    static const char large[] = "abcde";
    KVDWriterValue root;
    root["small"].setStream(small, 8, 8, 1, 0);
    root["large"].setStream(large, 5, 4096, 1, 0);
    root["b"].setStream(large, 5, 64, 1, 1);
    Bytes image = write(root);

    kvd_u32 streamData = word(image, 32);
    EXPECT_EQ(streamData % 4096, 0u);
    KVDArrayStructure offsets = table(image, 24);
    KVDArrayStructure sizes = table(image, 28);
    ASSERT_EQ(offsets.valueNum, 2u);
    EXPECT_EQ(get_array_value(&offsets, 0), 0u);
    EXPECT_EQ(get_array_value(&offsets, 1), 4096u);
    EXPECT_EQ(get_array_value(&sizes, 1), 5u);
    EXPECT_EQ(Bytes(image.begin() + streamData, image.begin() + streamData + 8), Bytes(small, small + 8));
    EXPECT_EQ(Bytes(image.begin() + streamData + 4096, image.end()), Bytes(large, large + 5));
    for (kvd_u32 i = streamData + 8; i < streamData + 4096; ++i) {
        ASSERT_EQ(image[i], 0) << i;
    }

    kvd_u32 bstreamData = word(image, 52);
    EXPECT_EQ(bstreamData % 64, 0u);
    EXPECT_EQ(Bytes(image.begin() + bstreamData, image.begin() + bstreamData + 5), Bytes(large, large + 5));
    EXPECT_EQ(word(image, 24), bstreamData + 5);
}

// The enciphered image must equal the plain one XORed with a counter from 0 that rises by one per
// byte. Flag 1 covers header bytes from 8 on, and flag 2 covers the body up to the offset in word
// 24 (version 3) or word 44 (version 4). With both flags, the body continues the header's count.
// Byte 6 is set in the expected image by hand, since the flags field is not enciphered. The
// counter is an unsigned char, so it wraps after 255.
TEST(WriterImage, FilterEnciphersHeaderThenBodyInOneCounterSequence)
{
    for (bool version4 : {false, true}) {
        for (int flagValue : {1, 2, 3}) {
            KVDWriterValue root;
            root["text"] = "a string";
            root["list"][2] = 1.5;
            if (version4) {
                root["bytes"].setStream("bstream", 7, 4, 0, 1);
            }
            TestFilter filter;
            Bytes enciphered = write(root, &filter, flagValue);
            Bytes expected = write(root);
            ASSERT_EQ(enciphered.size(), expected.size());

            expected[6] = (unsigned char)flagValue;
            unsigned headerSize = version4 ? 56 : 44;
            kvd_u32 bodyEnd = word(expected, version4 ? 44 : 24);
            unsigned char counter = 0;
            if (flagValue & 1) {
                for (unsigned i = 8; i < headerSize; ++i) {
                    expected[i] ^= counter++;
                }
            }
            if (flagValue & 2) {
                for (kvd_u32 i = headerSize; i < bodyEnd; ++i) {
                    expected[i] ^= counter++;
                }
            }
            EXPECT_EQ(enciphered, expected) << version4 << " " << flagValue;
        }
    }
}
