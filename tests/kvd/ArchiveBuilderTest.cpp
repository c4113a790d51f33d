// The test archive builder writes what the archive loaders read.
#include "kvd/KVDObject.h"
#include "kvd/KVDValue.h"
#include "kvd/KVDWriterObject.h"
#include "support/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ArchiveBuilder, MotionArchiveHasRootSourcesMotionsLayersAndKeyframes)
{
    ArchiveBuilder archive;
    // Sixty-four bytes, four per pixel of the 4 by 4 texture, all 0x7F so that any byte read back
    // can be checked against it.
    std::vector<unsigned char> pixels(4 * 4 * 4, 0x7F);
    archive.source("face", textureNode(4, 4, "RGBA8", pixels));
    archive.icon("face", "eye", 1, 2, 3, 4, 0.5f, 1.5f);
    // motion() and layer() return references into the builder, so later calls on idle and body add
    // to the archive they came from.
    MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
    LayerBuilder& body = idle.layer("body", 0);
    // Each call in the chain returns a builder for further settings, so one line adds the arm
    // child under body and gives it one keyframe.
    body.child("arm", 3).keyframe(10.0f, 3).source("face", "eye").origin(1.0f, 2.0f).color(0x10203040);
    idle.layer("hand", 1);
    idle.parameter("p", 0.0f, 1.0f, 0.5f);
    // Passing a loop time of 0 here, while idle passes none, lets the test tell an explicit loop
    // time (read back as 0) from the default (read back as -1).
    archive.motion("chara", "walk", 30.0f, 0.0f);

    // No filter is given, so the image opens below with a null filter.
    std::vector<unsigned char> image = archive.image();
    KVDObject object(image, nullptr);
    ASSERT_TRUE(object.isOpen());
    KVDValue root = object.root();
    EXPECT_STREQ(root["id"].asString(), "motion");
    EXPECT_STREQ(root["spec"].asString(), "win");
    EXPECT_EQ(root["version"].asFloat(), 3.03f);

    KVDValue texture = root["source"]["face"]["texture"];
    EXPECT_STREQ(texture["type"].asString(), "RGBA8");
    ASSERT_EQ(texture["pixel"].streamSize(), pixels.size());
    EXPECT_EQ(texture["pixel"].asStream()[0], 0x7F);
    EXPECT_EQ(root["source"]["face"]["icon"]["eye"]["height"].asInt(), 4);

    KVDValue motion = root["object"]["chara"]["motion"]["idle"];
    EXPECT_EQ(motion["type"].asInt(), 0);
    EXPECT_EQ(motion["lastTime"].asFloat(), 60.0f);
    EXPECT_EQ(motion["loopTime"].asFloat(), -1.0f);
    EXPECT_EQ(motion["parameter"].size(), 1u);
    // Depth-first layer indices: body, arm, hand.
    EXPECT_EQ(motion["layerIndexMap"]["body"].asInt(), 0);
    EXPECT_EQ(motion["layerIndexMap"]["arm"].asInt(), 1);
    EXPECT_EQ(motion["layerIndexMap"]["hand"].asInt(), 2);
    // The layer list holds the tree as nested children, while layerIndexMap numbers the same
    // layers flat: arm is child 0 of layer 0 here but index 1 in the map.
    KVDValue arm = motion["layer"][0]["children"][0];
    EXPECT_STREQ(arm["label"].asString(), "arm");
    EXPECT_EQ(arm["type"].asInt(), 3);
    EXPECT_TRUE(arm.isExist("motionIndependentLayerInherit"));
    KVDValue frame = arm["frameList"][0];
    EXPECT_EQ(frame["time"].asFloat(), 10.0f);
    EXPECT_EQ(frame["type"].asInt(), 3);
    EXPECT_EQ(frame["content"]["mask"].asInt(), 0x201);
    EXPECT_STREQ(frame["content"]["icon"].asString(), "eye");
    EXPECT_EQ(frame["content"]["color"].asInt(), 0x10203040);
    EXPECT_EQ(motion["layer"][1]["shape"].asInt(), 0);
    EXPECT_EQ(root["object"]["chara"]["motion"]["walk"]["loopTime"].asFloat(), 0.0f);
}

TEST(ArchiveBuilder, CharacterDataHasEveryRequiredSection)
{
    ArchiveBuilder archive;
    archive.motion("chara", "idle", 10.0f);
    archive.metadata("chara", "idle");
    // Two frames, so frameList[1] is the closed frame at 10.
    archive.variable("eye", {{"open", 0.0f}, {"closed", 10.0f}});
    KVDWriterValue blink;
    blink["label"] = "eye";
    // timeline() returns an entry list whose add() appends blink; it is read back as
    // timelineControl[0].
    archive.timeline("blink", 0.0f, 10.0f, 10.0f).add(blink);
    KVDWriterValue eye;
    eye["enabled"] = true;
    archive.section("eyeControl").add(eye);

    std::vector<unsigned char> image = archive.image();
    KVDObject object(image, nullptr);
    KVDValue data = object.root()["metadata"];
    EXPECT_STREQ(data["format"].asString(), "orvel");
    EXPECT_EQ(data["version"].asFloat(), 1.0f);
    EXPECT_STREQ(data["base"]["motion"].asString(), "idle");
    // None of these sections was added, yet each must be present as an array; mirrorControl
    // likewise appears with an empty variableMatchList.
    for (const char* name : {"bustControl", "hairControl", "partsControl", "mouthControl", "transitionControl",
                             "clampControl"}) {
        EXPECT_EQ(data[name].type(), KVDValue::VALUE_ARRAY) << name;
    }
    EXPECT_EQ(data["mirrorControl"]["variableMatchList"].size(), 0u);
    EXPECT_EQ(data["eyeControl"].size(), 1u);
    EXPECT_EQ(data["variableList"][0]["frameList"][1]["frame"].asFloat(), 10.0f);
    EXPECT_STREQ(data["timelineControl"][0]["variableList"][0]["label"].asString(), "eye");
}

TEST(ArchiveBuilder, SampleTreeHoldsEveryKind)
{
    KVDWriterObject writer;
    // Written with a null filter; the reader then reports the image as version 4.
    std::vector<unsigned char> image = writer.createImage(sampleValueTree(), nullptr, 0);
    KVDObject sample(image, nullptr);
    KVDValue root = sample.root();
    EXPECT_EQ(sample.version(), 4u);
    EXPECT_EQ(root["null"].type(), KVDValue::VALUE_NULL);
    // Index 15 holds a value that needs all eight bytes, so the long-integer path is read back
    // whole.
    EXPECT_EQ(root["integers"][15].asLongInt(), 0x123456789ABCDEF0LL);
    EXPECT_EQ(root["stream"].streamSize(), 12u);
    EXPECT_EQ(root["bstream"].type(), KVDValue::VALUE_STREAM);
    EXPECT_STREQ(root["nested"][0]["a"][1].asString(), "deep");
}
