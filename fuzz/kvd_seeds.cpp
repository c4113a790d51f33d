// kvd_seeds OUTDIR: writes the seed corpus of the KVD fuzz targets: written
// images of every value kind in versions 3 and 4, plain and enciphered, a
// small archive, and images of versions 1 and 2 made from them or by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "kvd/KVDFormat.h"
#include "kvd/KVDWriterObject.h"
#include "kvd/TestFilter.h"
#include "SeedFile.h"
#include "support/ArchiveBuilder.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& image, unsigned at, kvd_u32 v) {
    for (unsigned i = 0; i < 4; ++i)
        image[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

kvd_u32 get32(const Bytes& image, unsigned at) {
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (kvd_u32(image[at + 3]) << 24);
}

// Version 2 keeps the dictionary and object layout of version 3 but has a
// 40-byte header without flags and checksum: drop the checksum word and move
// every offset back by its 4 bytes.
Bytes asVersion2(const Bytes& version3) {
    Bytes image(version3.begin(), version3.begin() + HEADER_SIZE_V1);
    image.insert(image.end(), version3.begin() + HEADER_SIZE_V3, version3.end());
    image[HEADER_OFST_VERSION] = 2;
    image[HEADER_OFST_FLAGS] = 0;
    for (unsigned field = HEADER_OFST_KEY_OFFSET_ARRAY; field <= HEADER_OFST_ROOT; field += 4)
        put32(image, field, get32(image, field) - (HEADER_SIZE_V3 - HEADER_SIZE_V1));
    return image;
}

// Version 1: the keys "alpha" and "beta" as a sorted list, and the root
// object {alpha: 10, beta: "x"} of key entries.
Bytes version1() {
    const Bytes keyOffsets = {13, 2, 13, 0, 6};
    const Bytes keyNames = {'a', 'l', 'p', 'h', 'a', 0, 'b', 'e', 't', 'a', 0};
    const Bytes root = {33, 13, 2, 13, 0, 4, 17, 0, 5, 10, 17, 1, 21, 0};
    const Bytes stringOffsets = {13, 1, 13, 0};
    const Bytes stringData = {'x', 0};
    const Bytes emptyTable = {13, 0, 13};
    Bytes image(HEADER_SIZE_V1, 0);
    image[0] = 'K';
    image[1] = 'V';
    image[2] = 'D';
    image[HEADER_OFST_VERSION] = 1;
    const struct {
        unsigned field;
        const Bytes& bytes;
    } sections[] = {
        {HEADER_OFST_KEY_OFFSET_ARRAY, keyOffsets}, {HEADER_OFST_KEY_IMAGE, keyNames},
        {HEADER_OFST_ROOT, root},                   {HEADER_OFST_STRING_OFFSET_ARRAY, stringOffsets},
        {HEADER_OFST_STRING_IMAGE, stringData},     {HEADER_OFST_STREAM_OFFSET_ARRAY, emptyTable},
        {HEADER_OFST_STREAM_SIZE_ARRAY, emptyTable},
    };
    for (const auto& s : sections) {
        put32(image, s.field, static_cast<kvd_u32>(image.size()));
        image.insert(image.end(), s.bytes.begin(), s.bytes.end());
    }
    put32(image, HEADER_OFST_STREAM_IMAGE, static_cast<kvd_u32>(image.size()));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // The sample tree holds a bstream, so its images are of version 4.
    const KVDWriterValue tree = sampleValueTree();
    for (int endian = 0; endian < 2; ++endian) {
        for (int flags = 0; flags < 4; ++flags) {
            KVDWriterObject writer;
            writer.setEndian(endian);
            TestFilter filter;
            const Bytes image = writer.createImage(tree, &filter, flags);
            ok &= writeSeedFile(dir, "sample-endian" + std::to_string(endian) + "-flags" + std::to_string(flags), image);
        }
    }

    KVDWriterValue small;
    small["a"] = 1;
    small["ab"][0] = "text";
    small["ab"][1] = 2.5;
    KVDWriterObject writer;
    const Bytes version3 = writer.createImage(small, nullptr, 0);
    ok &= writeSeedFile(dir, "small-v3", version3);
    ok &= writeSeedFile(dir, "small-v2", asVersion2(version3));
    KVDWriterValue texts;
    texts["list"][0] = "x";
    texts["list"][1]["key"] = -5;
    texts["stream"].setStream("bytes", 5, 8, 0, 0);
    ok &= writeSeedFile(dir, "texts-v2", asVersion2(writer.createImage(texts, nullptr, 0)));
    ok &= writeSeedFile(dir, "small-v1", version1());

    ArchiveBuilder archive;
    archive.motion("chara", "idle", 30.0f).layer("body", 0).keyframe(0.0f, 1).origin(1.0f, 2.0f);
    archive.metadata("chara", "idle");
    TestFilter filter;
    ok &= writeSeedFile(dir, "archive-flags3", archive.image(&filter, 3));

    if (!ok) {
        std::fprintf(stderr, "kvd_seeds: can't write the corpus to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
