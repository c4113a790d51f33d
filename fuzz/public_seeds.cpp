// public_seeds OUTDIR: writes enciphered character archives for the public
// fuzz targets: RGBA8 textures with and without mip levels, as streams and as
// bstreams, a texture of another format, a plain-header variant, a
// character whose idle motion draws a sprite, one whose particles emit
// particles, and characters whose base motions name layers again (draw
// orders that list a self-nesting motion layer and a particle layer twice, a
// composite list that names its masking motion layer 1,024 times), and a
// character whose clamps and eased variables read diff tracks of one label.
#include "kvd/KVDFormat.h"
#include "kvd/KVDWriterValue.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"
#include "SeedFile.h"
#include "support/ArchiveBuilder.h"
#include "support/DiffTimelineCharacter.h"
#include "support/NestedEmitterCharacter.h"
#include "support/RedSquareCharacter.h"
#include "support/RepeatedEntriesCharacter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes pixels(unsigned char first, unsigned size)
{
    Bytes bytes(size);
    for (unsigned i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(first + i);
    }
    return bytes;
}

void asBStream(KVDWriterValue& node, const Bytes& bytes)
{
    node.setStream(bytes.data(), static_cast<unsigned>(bytes.size()), 4, 0, 1);
}

void fillCharacterArchive(ArchiveBuilder& archive, bool bstreams)
{
    KVDWriterValue face = textureNode(2, 2, "RGBA8", pixels(0x10, 16));
    face["mipMapLevel"] = 2;
    KVDWriterValue level = textureNode(1, 1, "RGBA8", pixels(0x80, 4));
    face["mipMap"].add(level);
    KVDWriterValue body = textureNode(2, 1, "RGBA8", pixels(0x40, 8));
    KVDWriterValue palette = textureNode(2, 2, "CI8", pixels(0x60, 4));
    if (bstreams) {
        asBStream(face["pixel"], pixels(0x10, 16));
        asBStream(level["pixel"], pixels(0x80, 4));
        asBStream(body["pixel"], pixels(0x40, 8));
    }
    archive.source("face", face);
    archive.source("body", body);
    archive.source("palette", palette);
    archive.icon("face", "eye", 0, 0, 2, 2, 1.0f, 1.0f);
    archive.motion("chara", "idle", 60.0f).layer("body", 0).keyframe(0.0f, 1).source("face", "eye");
    archive.metadata("chara", "idle");
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: public_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* name;
        bool bstreams;
        int flags;
    };
    const Seed seeds[] = {
        {"character-streams", false, KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY},
        {"character-bstreams", true, KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY},
        {"character-plain-header", false, KVD_FLAG_FILTER_BODY},
    };
    bool ok = true;
    for (const Seed& seed : seeds) {
        ArchiveBuilder archive;
        fillCharacterArchive(archive, seed.bstreams);
        StructCryptFilter filter(STRUCT_CRYPT_KEY);
        ok = writeSeedFile(dir, seed.name, archive.image(&filter, seed.flags)) && ok;
    }
    // A character that draws: one textured sprite in its idle motion.
    ArchiveBuilder drawing;
    buildRedSquareCharacter(drawing);
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    ok = writeSeedFile(dir, "red-square", drawing.image(&filter)) && ok;
    // A character whose particles emit particles, each emitter asking for
    // far more than it may hold in every step, so that each step builds
    // every particle anew. With four particles an emitter that is twenty
    // players a step; at the default 4,096 the tree reaches its player cap,
    // which costs about a second an input under the sanitizers. The
    // full-size tree is the particle tests' and the particle benchmark's.
    ArchiveBuilder nested;
    NestedEmitterSpec small;
    small.maxNum = 4;
    buildNestedEmitterCharacter(nested, small);
    StructCryptFilter nestedFilter(STRUCT_CRYPT_KEY);
    ok = writeSeedFile(dir, "nested-emitters", nested.image(&nestedFilter)) && ok;
    // Characters whose motions name again what the format names once: a
    // motion that plays itself as deep as the tree nests, its draw order
    // listing each layer twice, played as the base motion and by the
    // particles of a particle layer listed twice; and a composite whose list
    // names its masking motion layer 1,024 times.
    for (bool particles : {false, true}) {
        ArchiveBuilder order;
        buildNestedOrderCharacter(order, {2, 0, particles});
        StructCryptFilter orderFilter(STRUCT_CRYPT_KEY);
        ok = writeSeedFile(dir, particles ? "nested-order-particles" : "nested-order", order.image(&orderFilter)) && ok;
    }
    ArchiveBuilder composite;
    buildCompositeListCharacter(composite, {8, 1024, 1});
    StructCryptFilter compositeFilter(STRUCT_CRYPT_KEY);
    ok = writeSeedFile(dir, "composite-list-repeats", composite.image(&compositeFilter)) && ok;
    // Clamps over tracks of one label in the timeline the host plays
    // additively, each entry listed again and again and stored once.
    StructCryptFilter diffFilter(STRUCT_CRYPT_KEY);
    ok = writeSeedFile(dir, "diff-clamps-tracks", diffTimelineCharacter({100, 400, 20, true}, &diffFilter)) && ok;
    return ok ? 0 : 1;
}
