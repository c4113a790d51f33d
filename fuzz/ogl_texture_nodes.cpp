// Any bytes as a motion archive whose texture nodes (every source's
// "texture" and the levels of its "mipMap") are read and decoded into the
// CPU image of the texture each would become: on a GPU without any
// compressed format (the software path: S3TC decoding, re-packs, palettes,
// copies) and on one with all of them (the exact-size check of compressed
// streams), and once into an image of the wrong size. The decoding makes no
// GL call, so no context is needed. Images sit in buffers of their exact
// size with guard bytes behind; an image left unfilled must be all zero.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzArchive.h"
#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"
#include "ogl/TextureNode.h"

namespace {

constexpr unsigned kSourceBudget = 32;
constexpr unsigned kLevelBudget = 8;
// Larger images are refused by the state object on real GPUs long before
// memory matters; here they only slow the search down.
constexpr std::uint64_t kMaxImageBytes = 1u << 22;
constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

MOGLCapabilities capabilities(bool compressed)
{
    return {compressed, compressed, compressed, compressed, compressed, compressed, compressed, true, true, 16384};
}

void decodeInto(const TextureNodeData& node, const MOGLCapabilities& caps, std::uint64_t imageBytes)
{
    if (imageBytes > kMaxImageBytes)
        return;
    const std::size_t bytes = static_cast<std::size_t>(imageBytes);
    std::vector<std::uint8_t> image(bytes + kGuardBytes, kGuard);
    const TextureFill result = fillTextureImage(node, node.width, node.height, caps, image.data(), bytes);
    for (std::size_t i = bytes; i < image.size(); ++i) {
        if (image[i] != kGuard)
            __builtin_trap();  // written past the image
    }
    if (result != TextureFill::Filled) {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (image[i] != 0)
                __builtin_trap();  // an unfilled image must be cleared
        }
    }
}

void decodeNode(const KVDValue& value)
{
    const TextureNodeData node = readTextureNode(value);
    for (bool compressed : {false, true}) {
        const MOGLCapabilities caps = capabilities(compressed);
        const TextureLayout layout = textureLayoutFor(node, caps);
        const std::uint64_t bytes =
            layout.compressed ? layout.imageBytes : uncompressedImageBytes(layout, node.width, node.height);
        decodeInto(node, caps, bytes);
        if (bytes > 0)
            decodeInto(node, caps, bytes - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzarchive::silenceAndTrapCallerFaults();
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > fuzzarchive::kMaxInput)
        return 0;
    std::vector<unsigned char> image = fuzzarchive::archiveImage(data, size);
    const std::vector<unsigned char> opened = image;
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen())
        return 0;
    KVDValue sources;
    if (!checked::findMember(archive.root(), "source", sources) || !checked::isObject(sources) ||
        sources.count() > kSourceBudget)
        return 0;
    std::vector<std::string> names;
    sources.getKeys(names);
    for (const std::string& name : names) {
        KVDValue texture;
        if (!checked::findMember(checked::member(sources, name.c_str()), "texture", texture))
            continue;
        decodeNode(texture);
        KVDValue levels;
        if (checked::findMember(texture, "mipMap", levels)) {
            const unsigned n = checked::arraySize(levels);
            for (unsigned i = 0; i < n && i < kLevelBudget; ++i)
                decodeNode(checked::element(levels, i));
        }
    }
    if (image != opened)
        __builtin_trap();  // refer mode must never write the caller's bytes
    return 0;
}
