/*
 * Builds small archive images and checks which ones OrvelCheckValidObject accepts. Each image is
 * written by KVDWriterObject from a KVDWriterValue root, usually enciphered by a StructCryptFilter
 * over both header and body. The root-content cases show that only a string id "motion" and an
 * object metadata whose format is the string "orvel" decide the answer. The other cases refuse
 * wrong keys, flipped header bytes, short or mislabelled images and offsets that point outside the
 * image. Every check goes through checkLeavesBytes, so each case also requires the caller's buffer
 * to come back unchanged.
 */
#include "orvel.h"

#include "kvd/KVDImage.h"
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/KVDWriterValue.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "support/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The smallest root the check accepts; version, spec and metadata.version are filled in so that a
// case can show they are not looked at.
KVDWriterValue characterRoot()
{
    KVDWriterValue root;
    root["id"] = "motion";
    root["spec"] = "common";
    root["version"] = 1;
    root["metadata"]["format"] = "orvel";
    root["metadata"]["version"] = 1.0;
    return root;
}

// With version4, the writer's endian is set to 0, and the header-flip test then takes the header
// to be HEADER_SIZE_V4 bytes long instead of HEADER_SIZE_V3.
Bytes enciphered(const KVDWriterValue& root, std::uint32_t key = STRUCT_CRYPT_KEY, bool version4 = false)
{
    KVDWriterObject writer;
    if (version4) {
        writer.setEndian(0);
    }
    StructCryptFilter filter(key);
    return writer.createImage(root, &filter, KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY);
}

// Hands a copy to the check and records a failure if any byte of it changed, then returns the
// check's verdict unchanged.
bool checkLeavesBytes(const Bytes& image)
{
    Bytes buffer = image;
    const bool valid = OrvelCheckValidObject(buffer.data(), static_cast<unsigned>(buffer.size()));
    EXPECT_EQ(buffer, image) << "the caller's bytes changed";
    return valid;
}

TEST(OrvelCheckValidObject, AnswersByIdAndMetadataFormat)
{
    struct Case {
        const char* what;
        std::function<void(KVDWriterValue&)> change;
        bool valid;
    };
    // Each case starts from a fresh characterRoot and applies one change; the expected verdict
    // follows only from id and metadata.format.
    const Case cases[] = {
        {"character archive", [](KVDWriterValue&) {}, true},
        {"version and spec are not looked at",
         [](KVDWriterValue& r) {
             r["version"] = "any";
             r["metadata"]["version"] = 99;
             r["spec"].clear();
         },
         true},
        {"metadata format of another text", [](KVDWriterValue& r) { r["metadata"]["format"] = "orvel2"; }, false},
        {"metadata as an array",
         [](KVDWriterValue& r) {
             // Wraps the metadata object as the only element of an array, so metadata is no longer
             // an object with a format member.
             KVDWriterValue list;
             list.add(KVDWriterValue(r["metadata"]));
             r["metadata"] = list;
         },
         false},
        {"metadata format not a string", [](KVDWriterValue& r) { r["metadata"]["format"] = 1; }, false},
        {"id of another text", [](KVDWriterValue& r) { r["id"] = "motions"; }, false},
        {"id not a string", [](KVDWriterValue& r) { r["id"] = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVDWriterValue root = characterRoot();
        c.change(root);
        EXPECT_EQ(checkLeavesBytes(enciphered(root)), c.valid);
    }

    // Roots lacking id, lacking metadata, or that are an array at the top are all refused.
    KVDWriterValue noId;
    noId["metadata"]["format"] = "orvel";
    EXPECT_FALSE(checkLeavesBytes(enciphered(noId)));
    KVDWriterValue noMetadata;
    noMetadata["id"] = "motion";
    EXPECT_FALSE(checkLeavesBytes(enciphered(noMetadata)));
    KVDWriterValue arrayRoot;
    arrayRoot.add(characterRoot());
    EXPECT_FALSE(checkLeavesBytes(enciphered(arrayRoot)));
}

TEST(OrvelCheckValidObject, AcceptsVersionFourAndPlainImagesRefusesOtherKeys)
{
    EXPECT_TRUE(checkLeavesBytes(enciphered(characterRoot(), STRUCT_CRYPT_KEY, true)));
    // An image written with no filter and flags 0 passes, while the same root enciphered under a
    // key one above STRUCT_CRYPT_KEY is refused.
    EXPECT_TRUE(checkLeavesBytes(KVDWriterObject().createImage(characterRoot(), nullptr, 0)));
    EXPECT_FALSE(checkLeavesBytes(enciphered(characterRoot(), STRUCT_CRYPT_KEY + 1)));
}

TEST(OrvelCheckValidObject, BuilderArchiveIsValidOnceItHasCharacterData)
{
    ArchiveBuilder archive;
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x7F)));
    archive.motion("chara", "idle", 60.0f);
    StructCryptFilter motionFilter(STRUCT_CRYPT_KEY);
    // Source and motion alone are not enough; the same builder passes once metadata is added.
    EXPECT_FALSE(checkLeavesBytes(archive.image(&motionFilter, KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY)));
    archive.metadata("chara", "idle");
    StructCryptFilter characterFilter(STRUCT_CRYPT_KEY);
    EXPECT_TRUE(checkLeavesBytes(archive.image(&characterFilter, KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY)));
}

TEST(OrvelCheckValidObject, EveryChangedHeaderOffsetOrChecksumByteIsRefused)
{
    for (bool version4 : {false, true}) {
        const Bytes image = enciphered(characterRoot(), STRUCT_CRYPT_KEY, version4);
        ASSERT_TRUE(checkLeavesBytes(image));
        const unsigned headerEnd = version4 ? HEADER_SIZE_V4 : HEADER_SIZE_V3;
        // Each byte from the key offset array to the end of the header is flipped in its low bit
        // on its own copy, and every such copy must be refused.
        for (unsigned at = HEADER_OFST_KEY_OFFSET_ARRAY; at < headerEnd; ++at) {
            SCOPED_TRACE(at);
            Bytes changed = image;
            changed[at] ^= 0x01;
            EXPECT_FALSE(checkLeavesBytes(changed));
        }
    }
}

TEST(OrvelCheckValidObject, RefusesWhatCannotHoldAnArchive)
{
    const Bytes image = enciphered(characterRoot());
    // A null pointer is refused whether or not a size is given.
    EXPECT_FALSE(OrvelCheckValidObject(nullptr, 0));
    EXPECT_FALSE(OrvelCheckValidObject(nullptr, static_cast<unsigned>(image.size())));

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes badMagic = image;
    badMagic[0] = 'k';
    Bytes version2 = image;
    version2[HEADER_OFST_VERSION] = 2;
    const Case cases[] = {
        {"empty", Bytes()},
        {"55 bytes", Bytes(image.begin(), image.begin() + 55)},
        {"one byte short", Bytes(image.begin(), image.end() - 1)},
        {"other magic", badMagic},
        {"version 2", version2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size heap copy, so that a read past its end is caught.
        EXPECT_FALSE(checkLeavesBytes(c.bytes));
    }
}

// Offsets that pass the checksum but point outside the image: the image
// passes the validation and then fails to open.
TEST(OrvelCheckValidObject, RefusesHeaderWhoseCheckedOffsetsPointOutside)
{
    Bytes image = KVDWriterObject().createImage(characterRoot(), nullptr, 0);
    ASSERT_TRUE(checkLeavesBytes(image));
    // The checksum is recomputed after the root offset is moved 100 bytes past the end, so only
    // the out-of-range offset is left to make the check fail.
    write_32bit_unsigned(image.data() + HEADER_OFST_ROOT, static_cast<kvd_u32>(image.size()) + 100);
    write_32bit_unsigned(image.data() + HEADER_OFST_CHECKSUM, kvd_header_checksum(image.data(), 3));
    EXPECT_FALSE(checkLeavesBytes(image));
}

}
