#include "support/RedSquareCharacter.h"

#include "support/ArchiveBuilder.h"

namespace {

constexpr int LAYER_TYPE_OBJECT = 0;

}

void buildRedSquareCharacter(ArchiveBuilder& data)
{
    data.root()["spec"] = "win";
    data.source("face", solidTextureNode(16, 16, 0xFF0000FF));
    data.icon("face", "body", 0, 0, 16, 16, 0.0f, 0.0f);
    // "x" drives the motion's time, and the time the square's place.
    MotionBuilder& idle = data.motion("chara", "idle", 16.0f, -1.0f);
    idle.parameter("x", 0.0f, 16.0f, 16.0f);
    idle.node()["parameterize"] = 0;
    LayerBuilder& body = idle.layer("body", LAYER_TYPE_OBJECT);
    body.keyframe(0.0f, 3).source("face", "body").coord(0.0f, 0.0f, 0.0f);
    body.keyframe(16.0f, 3).source("face", "body").coord(16.0f, 0.0f, 0.0f);
    idle.priority(0.0f, {0});
    data.metadata("chara", "idle");

    data.variable("x", {{"left", 0.0f}, {"right", 16.0f}});
    KVDWriterValue sway = timelineControl(data, "sway", 0.0f, 4.0f, 4.0f);
    timelineTrack(sway, "x", {{0.0f, false, 4.0f, 0.0f}, {2.0f, false, 12.0f, 0.0f}, {4.0f, true, 0.0f, 0.0f}});
    // A difference of 0 to "x": played, it moves nothing.
    KVDWriterValue nod = timelineControl(data, "nod", -1.0f, -1.0f, 6.0f, true);
    timelineTrack(nod, "x", {{0.0f, false, 0.0f, 0.0f}, {6.0f, false, 0.0f, 0.0f}});
    KVDWriterValue& profile = data.section("charaProfile");
    profile["height"] = 16.0f;
    profile["pixelMarker"]["mouth"] = 8.0f;

    // Hair that swings in the wind alone and drives nothing the frame shows.
    PendEntryKeys hair;
    hair.varLr = "hair_lr";
    hair.varLrm = "hair_lrm";
    hair.varUd = "hair_ud";
    hair.frictionX = 0.5f;
    hairControl(data, hair);
}
