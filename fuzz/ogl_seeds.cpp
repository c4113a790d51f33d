// ogl_seeds OUTDIR: writes plain motion archives for the OpenGL back end's
// fuzz targets: one archive for each spec family ("win", "common" and one
// that no platform has), each with a texture node of every pixel format,
// palettes, mip levels, side-by-side alpha and streams of the wrong size.
#include <cstdio>
#include <string>
#include <vector>

#include "kvd/KVDWriterValue.h"
#include "SeedFile.h"
#include "support/ArchiveBuilder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i is (i * 37 + 11) mod 256, so i = 0 gives 11, i = 1 gives 48 and i = 7 gives 270 - 256 =
// 14; the same size always yields the same bytes.
Bytes pattern(std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(i * 37 + 11);
    return out;
}

void fillTextures(ArchiveBuilder& archive)
{
    // One 64-byte palette is shared by every palette node below.
    const Bytes palette = pattern(64);
    archive.source("l8", textureNode(3, 2, "L8", pattern(6)));
    archive.source("a8", textureNode(2, 2, "A8", pattern(4)));
    archive.source("a8l8", textureNode(2, 2, "A8L8", pattern(8)));
    archive.source("rgba8", textureNode(2, 2, "RGBA8", pattern(16)));
    archive.source("rgbx8", textureNode(2, 1, "RGBX8", pattern(8)));
    archive.source("rgba5650", textureNode(2, 2, "RGBA5650", pattern(8)));
    archive.source("rgba5551", textureNode(2, 2, "RGBA5551", pattern(8)));
    archive.source("rgba4444", textureNode(3, 1, "RGBA4444", pattern(6)));
    archive.source("ci4", paletteTextureNode(4, 2, "CI4", pattern(4), palette));
    // CI4 at odd width 3 with a 2-byte stream.
    archive.source("ci4odd", paletteTextureNode(3, 1, "CI4", pattern(2), palette));
    archive.source("ci8", paletteTextureNode(4, 2, "CI8", pattern(8), palette));
    // A CI8 node built without any palette.
    archive.source("ci8nopal", textureNode(2, 1, "CI8", pattern(2)));
    archive.source("dxt1", textureNode(8, 4, "DXT1", pattern(16)));
    archive.source("dxt3", textureNode(6, 5, "DXT3", pattern(64)));
    KVDWriterValue& dxt5 = archive.source("dxt5", textureNode(4, 4, "DXT5", pattern(16)));
    dxt5["texture"]["ast"] = true;
    // One byte short of the 16 that the dxt5 node at the same 4 x 4 size carries.
    archive.source("dxt5short", textureNode(4, 4, "DXT5", pattern(15)));
    archive.source("bc7", textureNode(4, 4, "BC7", pattern(16)));
    archive.source("astc", textureNode(7, 6, "ASTC_4BPP", pattern(32)));
    archive.source("pvrtc", textureNode(4, 4, "PVRTC_2BPP", pattern(32)));
    archive.source("etc1", textureNode(4, 4, "ETC1", pattern(8)));
    archive.source("other", textureNode(3, 3, "RGB9", pattern(27)));
    // Twelve bytes for a single pixel, against 16 for the four pixels of the 2 x 2 rgba8 node.
    archive.source("long", textureNode(1, 1, "RGBA8", pattern(12)));
    KVDWriterValue& mip = archive.source("mip", textureNode(4, 4, "RGBA8", pattern(64)));
    // Declares two levels while only one 2 x 2 level is appended below.
    mip["texture"]["mipMapLevel"] = 2;
    // The member is made an array before the level is added to it.
    mip["texture"]["mipMap"].toArray();
    mip["texture"]["mipMap"].add(textureNode(2, 2, "RGBA8", pattern(16)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ogl_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (const char* spec : {"win", "common", "psp"}) {
        // A fresh builder per spec, so each archive holds only its own root and sources.
        ArchiveBuilder archive;
        archive.root()["spec"] = spec;
        fillTextures(archive);
        // The call comes before && ok, so every spec is still written after a failed write.
        ok = writeSeedFile(dir, std::string("textures-") + spec, archive.image()) && ok;
    }
    // Exits with 1 if any write failed; 2 is kept for wrong usage.
    return ok ? 0 : 1;
}
