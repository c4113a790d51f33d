/*
 * Round-trips a fixed tree of values through the writer and reader for every pairing of a holding
 * mode with a flag value, stopping at the first mismatch. Each round builds the tree with
 * build_tree, writes an image through a TestFilter, runs predecode_image on it, opens it as a
 * KVDObject with key hashing on, and compares each value read back with the same constants the
 * tree was built from. Stream values are compared only when the mode does not purge streams. On
 * failure, fail dumps the image bytes and prints which element differed.
 */
#include "kvd/KVDSelfTest.h"

#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDValue.h"
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "kvd/TestFilter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One way of holding and opening the image.
struct StreamConfig {
    // The mode passed to the KVDObject constructor; run_round also purges the streams after
    // opening when it is a purge mode.
    int allocType;
    // Whether the tree gets stream_test and whether check_values compares it; bstreams adds
    // bstream_test and makes the writer use the host's byte order.
    bool streams;
    bool bstreams;
};

const StreamConfig STREAM_CONFIGS[] = {
    {KVD_ALLOC_COPY, false, false},
    {KVD_ALLOC_COPY, true, false},
    {KVD_ALLOC_PURGE_REFER, true, false},
    {KVD_ALLOC_COPY, true, true},
    {KVD_ALLOC_PURGE_REFER, true, true},
};
// Each config runs with flags 0 to 3, which go to createImage unchanged, so five configs give
// twenty rounds.
const int FLAG_VALUES = 4;

const unsigned WORD_COUNT = 10;
// The words are both the object_test member names and their values, and both the stream and
// bstream payloads; "" checks an empty member name and an empty stream.
const char* const TEST_WORDS[WORD_COUNT] = {
    "", "a word", "a word long", "bririant", "basterd", "0", "0123456789", "0123653022", "01233029192", "01234567890123",
};

const bool BOOL_VALUES[] = {true, false};
// Nine values from the grown list plus four for each of six widths: 9 + 6 * 4 = 33.
const unsigned LONG_COUNT = 33;
const float FLOAT_VALUES[] = {0.0f, 3.141592f, 2.1312311e20f, -5060.3213f};
const double DOUBLE_VALUES[] = {0.0, 3.141592653589793, 2.1312311e20, -5060.3213213};
const char* const STRING_VALUES[] = {"", "test string", "an long string test.\nwhich includes meta character."};
// 255 and 256 elements put the array on either side of the largest count one byte can hold.
const unsigned ARRAY1_COUNT = 255;
const unsigned ARRAY2_COUNT = 256;

// Nine values of growing width, then the values on both sides of the
// limits of each signed width of 1, 2, 3, 4, 6 and 7 bytes.
void long_values(kvd_s64 out[LONG_COUNT])
{
    // Each entry adds one byte, so the values need from 0 up to 8 bytes.
    const kvd_s64 grown[] = {0, 0x12, 0x1234, 0x123456, 0x12345678, 0x123456789A, 0x123456789ABC,
                             0x123456789ABCDE, 0x123456789ABCDEF0};
    unsigned n = 0;
    for (kvd_s64 value : grown) {
        out[n++] = value;
    }
    for (unsigned width : {1u, 2u, 3u, 4u, 6u, 7u}) {
        // For width 1, top is 1 << 7 = 128, giving 128, 127, -129 and -128: the two extremes that
        // fit the width and the neighbours just outside it.
        kvd_s64 top = (kvd_s64)1 << (8 * width - 1);
        out[n++] = top;
        out[n++] = top - 1;
        out[n++] = -top - 1;
        out[n++] = -top;
    }
}

KVDWriterValue build_tree(const StreamConfig& config)
{
    KVDWriterValue root;
    for (unsigned i = 0; i < 2; ++i) {
        // Indexing past the end of an array, or naming a missing member, adds it to the tree.
        root["bool_test"][i] = BOOL_VALUES[i];
    }
    kvd_s64 longs[LONG_COUNT];
    long_values(longs);
    for (unsigned i = 0; i < LONG_COUNT; ++i) {
        root["longint_test"][i].setLongInt(longs[i]);
    }
    for (unsigned i = 0; i < 4; ++i) {
        root["float_test"][i].setFloat(FLOAT_VALUES[i]);
        root["double_test"][i].setDouble(DOUBLE_VALUES[i]);
    }
    for (unsigned i = 0; i < ARRAY1_COUNT; ++i) {
        root["array_test1"][i].setInt((kvd_s32)(i % 20));
    }
    for (unsigned i = 0; i < ARRAY2_COUNT; ++i) {
        root["array_test2"][i].setInt((kvd_s32)i);
    }
    for (unsigned i = 0; i < 3; ++i) {
        root["string_test"][i] = STRING_VALUES[i];
    }
    for (const char* word : TEST_WORDS) {
        root["object_test"][word] = word;
    }
    for (unsigned i = 0; i < WORD_COUNT; ++i) {
        const char* word = TEST_WORDS[i];
        // Alignments double from 8 for word 0 up to 4 << 10 = 4096 for word 9.
        unsigned alignment = 4u << (i + 1);
        if (config.streams) {
            root["stream_test"][i].setStream(word, (unsigned)std::strlen(word), alignment, 1, 0);
        }
        if (config.bstreams) {
            root["bstream_test"][i].setStream(word, (unsigned)std::strlen(word), alignment, 1, 1);
        }
    }
    return root;
}

// Dumps the image, prints the failure and answers false.
bool fail(const std::vector<unsigned char>& image, const char* format, ...)
{
    dump_image(image);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    return false;
}

// True when the bytes equal the word without its terminator; an empty word matches a size of 0
// even when data is null.
bool same_bytes(const unsigned char* data, unsigned size, const char* word)
{
    unsigned length = (unsigned)std::strlen(word);
    return size == length && (length == 0 || (data && std::memcmp(data, word, length) == 0));
}

bool check_values(const std::vector<unsigned char>& image, KVDValue root, const StreamConfig& config)
{
    // Static, so the hints start at 0 and carry over from one round to the next, and later rounds
    // look keys up with the hints left by earlier ones.
    static int boolHint, longHint, floatHint, doubleHint, array1Hint, array2Hint, stringHint, objectHint,
        streamHint, bstreamHint;

    KVDValue bools = root.at("bool_test", &boolHint);
    for (unsigned i = 0; i < 2; ++i) {
        bool value = bools[i].asBool();
        if (value != BOOL_VALUES[i]) {
            return fail(image, "kvd_test: bool test failed: %d, %d:%d.\n", (int)i, (int)value, (int)BOOL_VALUES[i]);
        }
    }
    std::printf("bool test ok!\n");

    kvd_s64 longs[LONG_COUNT];
    long_values(longs);
    KVDValue longValues = root.at("longint_test", &longHint);
    for (unsigned i = 0; i < LONG_COUNT; ++i) {
        long long value = longValues[i].asLongInt();
        if (value != longs[i]) {
            return fail(image, "kvd_test: longint test failed: %d, %llx:%llx.\n", (int)i, (unsigned long long)value,
                        (unsigned long long)longs[i]);
        }
    }
    std::printf("longint test ok!\n");

    KVDValue floats = root.at("float_test", &floatHint);
    for (unsigned i = 0; i < 4; ++i) {
        float value = floats[i].asFloat();
        if (value != FLOAT_VALUES[i]) {
            return fail(image, "kvd_test: float test failed: %d, %f:%f.\n", (int)i, (double)value,
                        (double)FLOAT_VALUES[i]);
        }
    }
    std::printf("float test ok!\n");

    KVDValue doubles = root.at("double_test", &doubleHint);
    for (unsigned i = 0; i < 4; ++i) {
        double value = doubles[i].asDouble();
        if (value != DOUBLE_VALUES[i]) {
            return fail(image, "kvd_test: double test failed: %d, %fl:%fl.\n", (int)i, value, DOUBLE_VALUES[i]);
        }
    }
    std::printf("double test ok!\n");

    KVDValue array1 = root.at("array_test1", &array1Hint);
    for (unsigned i = 0; i < ARRAY1_COUNT; ++i) {
        int value = array1[i].asInt();
        if (value != (int)(i % 20)) {
            return fail(image, "kvd_test: array test1 failed: %d, %d:%d.\n", (int)i, value, (int)(i % 20));
        }
    }
    std::printf("array test1 ok!\n");

    KVDValue array2 = root.at("array_test2", &array2Hint);
    for (unsigned i = 0; i < ARRAY2_COUNT; ++i) {
        int value = array2[i].asInt();
        if (value != (int)i) {
            return fail(image, "kvd_test: array test2 failed: %d, %d:%d.\n", (int)i, value, (int)i);
        }
    }
    std::printf("array test2 ok!\n");

    KVDValue strings = root.at("string_test", &stringHint);
    for (unsigned i = 0; i < 3; ++i) {
        const char* value = strings[i].asString();
        if (std::strcmp(value, STRING_VALUES[i]) != 0) {
            return fail(image, "kvd_test: string test failed: %d, %s:%s.\n", (int)i, value, STRING_VALUES[i]);
        }
    }
    std::printf("string test ok!\n");

    // Every member reads back as its own name. A name missing from the
    // listing fails like a member that reads back wrong.
    KVDValue object = root.at("object_test", &objectHint);
    std::vector<std::string> names;
    object.getKeys(names);
    for (unsigned i = 0; i < WORD_COUNT; ++i) {
        // The listing order is not compared with TEST_WORDS; a name beyond the listing reads as ""
        // and fails the check below.
        const char* value = i < names.size() ? object.at(names[i]).asString() : "";
        if (i >= names.size() || names[i] != value) {
            return fail(image, "kvd_test: object test failed: %d, %s:%s.\n", (int)i, value, TEST_WORDS[i]);
        }
    }
    std::printf("object test ok!\n");

    // Stream data are checked only when streams were not purged; bstreams are checked in every
    // mode.
    bool purged = config.allocType == KVD_ALLOC_PURGE || config.allocType == KVD_ALLOC_PURGE_REFER;
    if (config.streams && !purged) {
        KVDValue streams = root.at("stream_test", &streamHint);
        for (unsigned i = 0; i < WORD_COUNT; ++i) {
            std::printf("hoge\n");
            const unsigned char* data = streams[i].asStream();
            std::printf("moge\n");
            unsigned size = streams[i].streamSize();
            std::printf("soge\n");
            if (!same_bytes(data, size, TEST_WORDS[i])) {
                return fail(image, "kvd_test: stream test failed: %d.\n", (int)i);
            }
        }
        std::printf("stream test ok!\n");
    }

    if (config.bstreams) {
        KVDValue bstreams = root.at("bstream_test", &bstreamHint);
        for (unsigned i = 0; i < WORD_COUNT; ++i) {
            if (!same_bytes(bstreams[i].asStream(), bstreams[i].streamSize(), TEST_WORDS[i])) {
                return fail(image, "kvd_test: bstream test failed: %d.\n", (int)i);
            }
        }
        std::printf("bstream test ok!\n");
    }
    return true;
}

bool run_round(const StreamConfig& config, int flags)
{
    KVDWriterValue tree = build_tree(config);
    KVDWriterObject writer;
    if (config.bstreams) {
        // Only the bstream configs set the writer's byte order, to the host's.
        writer.setEndian(is_big_endian());
    }
    TestFilter writeFilter;
    std::vector<unsigned char> image = writer.createImage(tree, &writeFilter, flags);

    TestFilter checkFilter;
    // predecode_image works on image's own buffer, so the same bytes are dumped if a later check
    // fails.
    if (!predecode_image(image.data(), (unsigned)image.size(), &checkFilter)) {
        dump_image(image);
        std::printf("kvd_test: pre decode failed for any reason.\n");
        return false;
    }

    // The image is plain now: this filter finds nothing to decipher.
    TestFilter openFilter;
    // image lives until this function returns, so the object can read it in both modes used here,
    // including KVD_ALLOC_PURGE_REFER where the caller keeps the buffer.
    KVDObject object(image.data(), (unsigned)image.size(), config.allocType, &openFilter);
    // Turned on before any lookup, so every at() in check_values goes through the key hash.
    object.setKeyHash(true);
    if (config.allocType == KVD_ALLOC_PURGE || config.allocType == KVD_ALLOC_PURGE_REFER) {
        object.purgeStreams();
    }
    std::printf("kvd version: %d\n", (int)object.version());
    std::printf("kvd endian: %s\n", object.isBigEndian() ? "big" : "little");
    return check_values(image, object.root(), config);
}

} // namespace

void dump_image(const std::vector<unsigned char>& image)
{
    // Prints sixteen hex bytes per line, each followed by a comma.
    std::printf("image dump: %d\n", (int)image.size());
    for (std::size_t i = 0; i < image.size(); ++i) {
        std::printf("%02x,", image[i]);
        if ((i + 1) % 16 == 0) {
            std::printf("\n");
        }
    }
    std::printf("\n");
}

bool is_big_endian()
{
    kvd_u32 stored;
    // True when the bytes write_32bit_unsigned stores do not read back natively as the same
    // number, that is when the host's byte order differs from the order it writes.
    write_32bit_unsigned(reinterpret_cast<unsigned char*>(&stored), 0x12345678u);
    return stored != 0x12345678u;
}

void kvd_test()
{
    for (unsigned c = 0; c < sizeof STREAM_CONFIGS / sizeof STREAM_CONFIGS[0]; ++c) {
        std::printf("test stream: %d\n", (int)c);
        for (int flags = 0; flags < FLAG_VALUES; ++flags) {
            std::printf("test flags: %d\n", flags);
            // The first failing round ends the whole run, so "full test complete!" appears only
            // when all twenty rounds pass.
            if (!run_round(STREAM_CONFIGS[c], flags)) {
                return;
            }
        }
    }
    std::printf("full test complete!\n");
}
