/*
 * Tests OrvelFilterTexture, which takes an enciphered archive image and a callback and passes the
 * callback the pixel blocks of its RGBA8 textures. recordBlock takes only a pointer and a size, so
 * a global Recorder holds the buffer under test. Against that buffer, recordBlock turns each
 * pointer into an offset, copies the block and can invert it in place. filterTexture resets the
 * Recorder before each run. Archives are built as KVDWriterValue trees and enciphered with
 * StructCryptFilter. The tests check which blocks arrive and in what order, and that the buffer
 * changes only where a callback wrote.
 */
#include "orvel.h"

#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// What the callback was given: the block's bytes, where they lie in the
// buffer under test, or null.
struct Call {
    // Set when the callback got a null pointer; offset then stays 0 and bytes stays empty.
    bool null;
    std::size_t offset;
    Bytes bytes;

    // The defaulted comparison covers all three fields, so tests that ignore layout zero the
    // offsets first.
    bool operator==(const Call&) const = default;
};

// Found by name by gtest, so failure messages show a Call as "(null)" or as its offset and bytes.
void PrintTo(const Call& call, std::ostream* out)
{
    if (call.null) {
        *out << "(null)";
    } else {
        *out << "at " << call.offset << ": " << testing::PrintToString(call.bytes);
    }
}

struct Recorder {
    const unsigned char* buffer = nullptr;
    std::size_t bufferSize = 0;
    // When set, recordBlock flips every byte it is given, so a test can see where writes through
    // the callback's pointer land.
    bool invert = false;
    std::vector<Call> calls;
};
// Global because the callback's signature carries no context.
Recorder gRecorder;

void recordBlock(unsigned char* pixels, unsigned size)
{
    Call call{pixels == nullptr, 0, Bytes()};
    if (pixels != nullptr) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pixels);
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(gRecorder.buffer);
        // A failing ASSERT returns from recordBlock before push_back, so a block outside the
        // buffer is reported and not recorded.
        ASSERT_GE(at, begin);
        // For a 100-byte buffer, a 16-byte block at offset 90 gives 106 > 100 and fails.
        ASSERT_LE(at - begin + size, gRecorder.bufferSize) << "block outside the caller's buffer";
        call.offset = at - begin;
        call.bytes.assign(pixels, pixels + size);
        if (gRecorder.invert) {
            for (unsigned i = 0; i < size; ++i) {
                pixels[i] ^= 0xFF;
            }
        }
    } else {
        // A null block must come with size 0.
        EXPECT_EQ(size, 0u);
    }
    gRecorder.calls.push_back(call);
}

std::vector<Call> filterTexture(Bytes& buffer, bool invert = false)
{
    // Starts from a fresh Recorder so calls and the invert flag of an earlier run cannot carry
    // over.
    gRecorder = Recorder();
    gRecorder.buffer = buffer.data();
    gRecorder.bufferSize = buffer.size();
    gRecorder.invert = invert;
    OrvelFilterTexture(buffer.data(), static_cast<unsigned>(buffer.size()), recordBlock);
    return gRecorder.calls;
}

// Consecutive values from first, so pixels(0x10, 16) is 0x10..0x1F and each block is recognisable
// by its first byte.
Bytes pixels(unsigned char first, unsigned size)
{
    Bytes bytes(size);
    for (unsigned i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(first + i);
    }
    return bytes;
}

void setPixels(KVDWriterValue& node, const Bytes& bytes, bool bstream)
{
    // The last argument is 1 for bstream nodes and 0 otherwise; the two ordered-blocks tests run
    // both kinds.
    node.setStream(bytes.data(), static_cast<unsigned>(bytes.size()), 4, 0, bstream ? 1 : 0);
}

KVDWriterValue textureNode(const char* type, const Bytes& base, const std::vector<Bytes>& levels = {},
                           bool bstream = false)
{
    KVDWriterValue texture;
    texture["width"] = 2;
    texture["height"] = 2;
    texture["type"] = type;
    setPixels(texture["pixel"], base, bstream);
    if (!levels.empty()) {
        // The count includes the base, so two extra levels give 3.
        texture["mipMapLevel"] = static_cast<int>(levels.size() + 1);
        texture["mipMap"].toArray();
        for (const Bytes& level : levels) {
            KVDWriterValue node;
            node["width"] = 1;
            node["height"] = 1;
            setPixels(node["pixel"], level, bstream);
            texture["mipMap"].add(node);
        }
    }
    return texture;
}

Bytes enciphered(const KVDWriterValue& root, int flags = KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY)
{
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    // Both header and body are enciphered unless a test passes other flags; the damage test
    // enciphers the body only.
    return KVDWriterObject().createImage(root, &filter, flags);
}

const Bytes kBaseA = pixels(0x10, 16);
const Bytes kLevelA1 = pixels(0x20, 8);
const Bytes kLevelA2 = pixels(0x30, 4);
const Bytes kBaseB = pixels(0x40, 16);
const Bytes kBaseC = pixels(0x50, 16);
const Bytes kBaseD = pixels(0x60, 12);

// Sources stored as a, b, c, d (names in byte order, whatever order they
// were added in); c is not RGBA8.
KVDWriterValue archiveRoot(bool bstream)
{
    KVDWriterValue root;
    root["id"] = "motion";
    root["spec"] = "common";
    root["source"]["d"]["texture"] = textureNode("RGBA8", kBaseD, {}, bstream);
    root["source"]["c"]["texture"] = textureNode("CI8", kBaseC, {}, bstream);
    root["source"]["b"]["texture"] = textureNode("RGBA8", kBaseB, {}, bstream);
    root["source"]["a"]["texture"] = textureNode("RGBA8", kBaseA, {kLevelA1, kLevelA2}, bstream);
    return root;
}

// Keeps only the bytes, dropping offsets and null flags.
std::vector<Bytes> blocksOf(const std::vector<Call>& calls)
{
    std::vector<Bytes> blocks;
    for (const Call& call : calls) {
        blocks.push_back(call.bytes);
    }
    return blocks;
}

TEST(OrvelFilterTexture, HandsBaseThenLevelsOfEveryRgba8TextureInStoredOrder)
{
    for (bool bstream : {false, true}) {
        SCOPED_TRACE(bstream ? "bstreams" : "streams");
        const Bytes image = enciphered(archiveRoot(bstream));
        Bytes buffer = image;
        const std::vector<Call> calls = filterTexture(buffer);
        // "a" gives its base and then its levels in array order; "c" is absent because it is CI8.
        EXPECT_EQ(blocksOf(calls), (std::vector<Bytes>{kBaseA, kLevelA1, kLevelA2, kBaseB, kBaseD}));
        // A callback that does not write must leave the image byte for byte as it was.
        EXPECT_EQ(buffer, image);
    }
}

TEST(OrvelFilterTexture, WritingCallbackChangesExactlyTheBlocksAndTheArchiveShowsThem)
{
    for (bool bstream : {false, true}) {
        SCOPED_TRACE(bstream ? "bstreams" : "streams");
        const Bytes image = enciphered(archiveRoot(bstream));
        Bytes buffer = image;
        const std::vector<Call> calls = filterTexture(buffer, true);
        // Asserted so the comparison below cannot pass on too few calls.
        ASSERT_EQ(calls.size(), 5u);

        // The expected buffer flips exactly the recorded ranges, for example bytes o..o+15 for a
        // 16-byte block at offset o; a change anywhere else makes the buffers differ.
        Bytes expected = image;
        for (const Call& call : calls) {
            for (std::size_t i = 0; i < call.bytes.size(); ++i) {
                expected[call.offset + i] ^= 0xFF;
            }
        }
        EXPECT_EQ(buffer, expected);

        auto inverted = [](Bytes bytes) {
            for (unsigned char& b : bytes) {
                b ^= 0xFF;
            }
            return bytes;
        };
        auto streamBytes = [](const KVDValue& pixel) {
            const unsigned char* data = pixel.asStream();
            return data != nullptr ? Bytes(data, data + pixel.streamSize()) : Bytes();
        };
        // Opened the way a player opens an archive.
        StructCryptFilter filter(STRUCT_CRYPT_KEY);
        // Deciphering the written buffer with the same key shows the inverted bytes in the
        // archive's own pixel streams.
        KVDObject reopened(buffer.data(), static_cast<unsigned>(buffer.size()), KVD_ALLOC_PURGE_REFER, &filter);
        ASSERT_TRUE(reopened.isOpen());
        const KVDValue source = reopened.root()["source"];
        EXPECT_EQ(streamBytes(source["a"]["texture"]["pixel"]), inverted(kBaseA));
        // Index 1 of the mipMap array is the second level, kLevelA2.
        EXPECT_EQ(streamBytes(source["a"]["texture"]["mipMap"][1]["pixel"]), inverted(kLevelA2));
        EXPECT_EQ(streamBytes(source["b"]["texture"]["pixel"]), inverted(kBaseB));
        // The CI8 texture was never handed out, so its pixels read back unchanged.
        EXPECT_EQ(streamBytes(source["c"]["texture"]["pixel"]), kBaseC);
    }
}

TEST(OrvelFilterTexture, IncompleteTextureNodes)
{
    const Call none{true, 0, Bytes()};
    struct Case {
        const char* what;
        std::function<void(KVDWriterValue& texture)> change;
        std::vector<Call> calls;
    };
    // A missing or non-stream pixel gives one null call, and a missing or non-string type gives
    // none. A bad mipMap still gives the base, and a level without pixel gives the base and then a
    // null.
    const Case cases[] = {
        {"RGBA8 without pixel", [](KVDWriterValue& t) { t["pixel"].clear(); }, {none}},
        {"pixel that is no stream", [](KVDWriterValue& t) { t["pixel"] = 7; }, {none}},
        {"without type", [](KVDWriterValue& t) { t["type"].clear(); }, {}},
        {"type that is no string", [](KVDWriterValue& t) { t["type"] = 8; }, {}},
        {"mipMap that is no array", [](KVDWriterValue& t) { t["mipMap"] = 2; }, {{false, 0, kBaseA}}},
        {"mip level without pixel",
         [](KVDWriterValue& t) {
             KVDWriterValue level;
             level["width"] = 1;
             t["mipMap"].add(level);
         },
         {{false, 0, kBaseA}, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVDWriterValue root;
        root["source"]["a"]["texture"] = textureNode("RGBA8", kBaseA);
        c.change(root["source"]["a"]["texture"]);
        Bytes buffer = enciphered(root);
        std::vector<Call> calls = filterTexture(buffer);
        for (Call& call : calls) {
            // Offsets depend on where the writer put each stream, so only the null flags and bytes
            // are compared.
            call.offset = 0;
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(OrvelFilterTexture, NoCallbackWithoutSourcesOrBuffer)
{
    struct Case {
        const char* what;
        std::function<void(KVDWriterValue& root)> change;
    };
    const Case cases[] = {
        {"no source", [](KVDWriterValue& r) { r["source"].clear(); }},
        {"source that is no object", [](KVDWriterValue& r) { r["source"] = "a"; }},
        {"entry without texture", [](KVDWriterValue& r) { r["source"]["a"]["texture"].clear(); }},
        {"texture that is no object", [](KVDWriterValue& r) { r["source"]["a"]["texture"] = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVDWriterValue root;
        root["source"]["a"]["texture"] = textureNode("RGBA8", kBaseA);
        c.change(root);
        Bytes buffer = enciphered(root);
        EXPECT_TRUE(filterTexture(buffer).empty());
    }

    Bytes image = enciphered(archiveRoot(false));
    gRecorder = Recorder();
    // A null buffer gives no call even with a real size.
    OrvelFilterTexture(nullptr, static_cast<unsigned>(image.size()), recordBlock);
    EXPECT_TRUE(gRecorder.calls.empty());
    const Bytes before = image;
    // A null callback leaves the image untouched.
    OrvelFilterTexture(image.data(), static_cast<unsigned>(image.size()), nullptr);
    EXPECT_EQ(image, before);
    // 200 bytes that are no archive give no call.
    Bytes garbage = pixels(0, 200);
    EXPECT_TRUE(filterTexture(garbage).empty());
}

// The one stream of a texture archive whose header is left plain, so that
// its stream tables can be damaged: each table is an array structure of one
// one-byte element (count code, count, width code, element).
TEST(OrvelFilterTexture, DamagedArchiveWhosePixelStreamLeavesTheBufferGivesNoCallback)
{
    KVDWriterValue root;
    root["source"]["a"]["texture"] = textureNode("RGBA8", kBaseA);
    const Bytes image = enciphered(root, KVD_FLAG_FILTER_BODY);
    {
        Bytes intact = image;
        // Baseline: the undamaged image gives exactly one block, so any empty result below comes
        // from the damage.
        ASSERT_EQ(filterTexture(intact).size(), 1u);
    }
    const unsigned offsets = read_32bit_unsigned(image.data() + HEADER_OFST_STREAM_OFFSET_ARRAY);
    const unsigned sizes = read_32bit_unsigned(image.data() + HEADER_OFST_STREAM_SIZE_ARRAY);
    // Confirms that byte 3 of the size table holds the 16 of kBaseA, so the damage hits the
    // stream's size.
    ASSERT_EQ(image[sizes + 3], kBaseA.size());

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"buffer one byte short", [](Bytes& b) { b.pop_back(); }},
        {"size past the end", [&](Bytes& b) { b[sizes + 3] = 0xFF; }},
        {"offset past the end", [&](Bytes& b) { b[offsets + 3] = 0xF0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer = image;
        c.damage(buffer);
        buffer.shrink_to_fit();
        const Bytes before = buffer;
        // With inversion on, any block handed out would change the buffer, so both checks catch a
        // read or write outside it.
        EXPECT_TRUE(filterTexture(buffer, true).empty());
        EXPECT_EQ(buffer, before);
    }
}

}
