#include "support/RedSquareCharacter.h"

#include "support/ArchiveBuilder.h"

#include <vector>

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;

}

void buildRedSquareCharacter(ArchiveBuilder& data)
{
    data.root()["spec"] = "win";
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels.insert(pixels.end(), {0x00, 0x00, 0xFF, 0xFF});
    data.source("face", textureNode(16, 16, "RGBA8", pixels));
    data.icon("face", "body", 0, 0, 16, 16, 0.0f, 0.0f);
    MotionBuilder& idle = data.motion("chara", "idle", 10.0f, -1.0f);
    idle.layer("body", LAYER_TYPE_OBJECT).keyframe(0.0f, 3).source("face", "body").coord(0.0f, 0.0f, 0.0f);
    idle.priority(0.0f, {0});
    data.metadata("chara", "idle");
}
