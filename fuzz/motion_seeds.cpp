// motion_seeds OUTDIR: writes plain (unenciphered) motion archives for the
// motion fuzz targets: sources with icons and a rename map, characters with
// motions whose keyframes name easing curves and bezier paths, a root easing
// list, a screen size, and variants that fail the kind, platform and version
// checks.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kvd/KVDWriterValue.h"
#include "support/ArchiveBuilder.h"

namespace {

using Bytes = std::vector<unsigned char>;

KVDWriterValue curve(std::initializer_list<KVDWriterValue> segments)
{
    KVDWriterValue c;
    c.toArray();
    for (const KVDWriterValue& s : segments)
        c.add(s);
    return c;
}

KVDWriterValue path()
{
    KVDWriterValue cp;
    cp["x"] = floatArray({0, 1, 3, 4, 5, 7, 8});
    cp["y"] = floatArray({0, 2, 2, 0, -2, -2, 0});
    cp["t"] = floatArray({0, 10, 20});
    cp["s"].toArray();
    cp["s"].add(easingSegment({0, 1}, {0, 1}, {0, 0}));
    cp["s"].add(easingSegment({0.5f, 1}, {0.25f, 1}, {0, 0}));
    return cp;
}

void fillMotionArchive(ArchiveBuilder& archive)
{
    archive.root()["label"] = "seed";
    archive.source("face", textureNode(2, 2, "RGBA8", Bytes(16, 0x40)));
    archive.source("face2", textureNode(1, 1, "RGBA8", Bytes(4, 0x80)));
    archive.icon("face", "eye", 0, 0, 2, 2, 1.0f, 1.0f);
    KVDWriterValue& eyeB = archive.icon("face2", "eye_b", 0, 0, 1, 1, 0.5f, 0.5f);
    eyeB["attr"] = 3;
    eyeB["resolution"] = 2.0f;
    KVDWriterValue& renames = archive.root()["sourceIconRenameMap"];
    renames["face/eye"] = textArray({"face2", "eye_b"});
    renames["face/nose"] = textArray({"face2"});

    KVDWriterValue& easings = archive.root()["easing"];
    easings.add(curve({easingSegment({0, 1}, {0, 1}, {0, 0})}));
    easings.add(curve({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0}), easingSegment({2, 4}, {0, 1}, {0, 0})}));

    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    LayerBuilder& body = idle.layer("body", 0);
    KeyframeBuilder& first = body.keyframe(0.0f, 3).source("face", "eye").coord(0.0f, 0.0f, 0.0f);
    first.content()["ccc"] = 1;
    first.content()["acc"] = 0;
    first.content()["cp"] = path();
    first.mask(0x800 | 0x1000 | 0x10000);
    body.keyframe(30.0f, 1).source("face2", "eye_b").coord(10.0f, 5.0f, 0.0f);
    idle.finish();
    idle.node()["referenceModelFileList"] = textArray({"one.kvd", "two.kvd"});
    archive.motion("chara", "walk", 30.0f, 0.0f).layer("arm", 2).keyframe(0.0f, 1);
    archive.motion("other", "idle", 10.0f);

    KVDWriterValue& screen = archive.root()["screenSize"];
    screen["width"] = 12.0f;
    screen["height"] = 3.0f;
    screen["originX"] = 1.0f;
    screen["originY"] = 0.0f;
}

bool writeSeed(const std::string& dir, const std::string& name, const Bytes& image)
{
    const std::string path = dir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "motion_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: motion_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ArchiveBuilder motion;
    fillMotionArchive(motion);
    ok = writeSeed(dir, "motion", motion.image()) && ok;

    ArchiveBuilder character;
    fillMotionArchive(character);
    character.metadata("chara", "idle");
    ok = writeSeed(dir, "character", character.image()) && ok;

    ArchiveBuilder tooNew;
    fillMotionArchive(tooNew);
    tooNew.root()["version"] = 3.0301f;
    tooNew.root()["spec"] = "common";
    ok = writeSeed(dir, "too-new", tooNew.image()) && ok;

    ArchiveBuilder otherSpec;
    fillMotionArchive(otherSpec);
    otherSpec.root()["spec"] = "mac";
    ok = writeSeed(dir, "other-spec", otherSpec.image()) && ok;

    ArchiveBuilder notMotion;
    notMotion.root()["id"] = "character";
    notMotion.source("face", textureNode(1, 1, "RGBA8", Bytes(4, 0)));
    ok = writeSeed(dir, "not-motion", notMotion.image()) && ok;

    return ok ? 0 : 1;
}
