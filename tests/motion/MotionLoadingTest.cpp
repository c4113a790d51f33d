#include <gtest/gtest.h>

#include "MotionPlayerFixture.h"
#include "kvd/KVDWriterValue.h"
#include "support/CountingPair.h"
#include "support/TraceCapture.h"

namespace {

KVDWriterValue bytes(unsigned count)
{
    static const unsigned char data[64] = {};
    KVDWriterValue stream;
    stream.setStream(data, count, 16, 0, 0);
    return stream;
}

TEST(MotionLoading, LoadReadsTimesBoundsTracksAndTheTimeFlag)
{
    ArchiveBuilder builder;
    MotionBuilder& walk = builder.motion("chara", "walk", 40.0f, 8.0f);
    KVDWriterValue& bounds = walk.node()["bounds"];
    bounds["left"] = -1.0f;
    bounds["top"] = -2.0f;
    bounds["right"] = 3.0f;
    bounds["bottom"] = 4.0f;
    walk.variable("eye");
    walk.variable("angle", "head/face");
    walk.layer("body", LAYER_TYPE_OBJECT);
    walk.tag(5, "a").tag(40, "end");
    builder.motion("chara", "bad", 0.0f).node()["lastTime"] = std::nanf("");
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);

    player->Play("walk", 0);
    EXPECT_TRUE(player->IsMotionPlaying());
    EXPECT_EQ(player->GetLastTime(), 40.0f);
    EXPECT_EQ(player->GetLoopTime(), 8.0f);
    const Rect b = player->GetBounds();
    EXPECT_EQ(std::vector<float>({b.left, b.top, b.right, b.bottom}), (std::vector<float>{-1, -2, 3, 4}));
    ASSERT_EQ(player->GetVariableTracks().size(), 2u);
    EXPECT_EQ(player->GetVariableTracks()[0].name, "eye");
    EXPECT_EQ(player->GetVariableTracks()[1].name, "head/face::angle");
    EXPECT_TRUE(player->GetVariableTracks()[1].keys[0].empty);
    EXPECT_EQ(player->GetLayerCount(), 2u);
    EXPECT_EQ(player->GetTime(), 0.0f);
    EXPECT_TRUE(MotionPlayerProbe::SeekPending(*player));
    EXPECT_EQ(player->GetStream(), nullptr);

    // Flag 2 keeps the time and asks for a seek at it.
    player->SetTime(12.0f);
    MotionPlayerProbe::ClearSeek(*player);
    player->Play("walk", PLAY_FLAG_RESTART | PLAY_FLAG_KEEP_TIME);
    EXPECT_EQ(player->GetTime(), 12.0f);
    EXPECT_TRUE(MotionPlayerProbe::SeekPending(*player));
    EXPECT_EQ(player->GetLabelTime("end"), 40.0f);

    // A last time that is not a number ends the motion at 0.
    player->Play("bad", 0);
    EXPECT_EQ(player->GetLastTime(), 0.0f);
    EXPECT_EQ(player->GetLoopTime(), -1.0f);
}

TEST(MotionLoading, MotionListSelectsByAngleAndReloadsOnlyOnAChange)
{
    ArchiveBuilder builder;
    builder.motion("chara", "m0", 11.0f);
    builder.motion("chara", "m1", 12.0f);
    builder.motion("chara", "m2", 13.0f);
    builder.motion("chara", "q0", 20.0f);
    builder.motion("chara", "q1", 21.0f);
    builder.motion("chara", "q2", 22.0f);
    builder.motion("chara", "q3", 23.0f);
    builder.motionList("chara", "turn", {90, 180, 270}, {"m0", "m1", "m2"});
    builder.motionList("chara", "quad", {45, 135, 225, 315}, {"q0", "q1", "q2", "q3"});
    builder.motionList("chara", "lost", {0, 180}, {"m0", "gone"});
    builder.motionList("chara", "none", {}, {});
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);

    player->SetAngle(135.0f);
    player->Play("turn", 0);
    EXPECT_TRUE(player->IsMotionListMode());
    EXPECT_EQ(player->GetAngle(), 135.0f);
    EXPECT_EQ(player->GetLayers()[0].adjust.angle, 0.0f);
    EXPECT_EQ(player->GetLastTime(), 12.0f);

    struct Case {
        const char* list;
        float angle;
        int index;
        float lastTime;
    };
    const Case cases[] = {
        {"turn", 300, 0, 11}, {"turn", 90, 0, 11},  {"turn", 0, 0, 11},   {"turn", 270, 2, 13},
        {"turn", 135, 1, 12}, {"turn", -90, 2, 13}, {"turn", 720.5f, 0, 11},
        {"quad", 90, 1, 21},  {"quad", 0, 0, 20},   {"quad", 45, 0, 20},  {"quad", 350, 0, 20},
        {"quad", 46, 1, 21},  {"quad", 225, 2, 22}, {"quad", 316, 0, 20},
    };
    for (const Case& c : cases) {
        player->Play(c.list, 0);
        player->SetAngle(c.angle);
        EXPECT_EQ(player->GetMotionListIndex(), c.index) << c.list << " at " << c.angle;
        EXPECT_EQ(player->GetLastTime(), c.lastTime) << c.list << " at " << c.angle;
    }

    // Within the range of the current entry nothing loads; across it the
    // member reloads with its time kept.
    player->Play("turn", PLAY_FLAG_RESTART);
    player->SetAngle(100.0f);
    player->SetTime(5.0f);
    MotionPlayerProbe::ClearSeek(*player);
    player->SetAngle(170.0f);
    EXPECT_FALSE(MotionPlayerProbe::SeekPending(*player));
    player->SetAngle(200.0f);
    EXPECT_TRUE(MotionPlayerProbe::SeekPending(*player));
    EXPECT_EQ(player->GetTime(), 5.0f);
    EXPECT_EQ(player->GetLastTime(), 13.0f);
    // The registry's offset counts on the next selection.
    manager.SetMotionListAngleOffset(90.0f);
    player->SetAngle(10.0f);
    EXPECT_EQ(player->GetMotionListIndex(), 1);

    // A timeline ends list mode and gives the angle back to the root layer.
    player->Play("m0", 0);
    EXPECT_FALSE(player->IsMotionListMode());
    EXPECT_EQ(player->GetLayers()[0].adjust.angle, 10.0f);
    manager.SetMotionListAngleOffset(0.0f);

    // A member that is not found stops the player; an empty division
    // selects nothing.
    {
        TraceCapture trace;
        player->SetAngle(90.0f);
        player->Play("lost", 0);
        EXPECT_FALSE(player->IsMotionPlaying());
        EXPECT_TRUE(trace.has("MMotionPlayer: motion not found 'chara/gone'.\n"));
    }
    player->Play("none", 0);
    EXPECT_EQ(player->GetMotionListIndex(), -1);
}

TEST(MotionLoading, StreamIsBoundInactiveAndSizedWithinItsLayerTable)
{
    ArchiveBuilder builder;
    builder.source("face", textureNode(1, 1, "RGBA8", std::vector<unsigned char>(4, 0)));
    builder.icon("face", "eye", 1, 2, 3, 4, 0.0f, 0.0f);
    struct Case {
        const char* name;
        int maxLayerCount;
        unsigned layerBytes;
        std::size_t records;
    };
    const Case cases[] = {{"baked", 3, 8, 3}, {"negative", -5, 8, 0}, {"huge", 0x7FFFFFFF, 12, 12}};
    for (const Case& c : cases) {
        KVDWriterValue& stream = builder.motion("chara", c.name, 10.0f).node()["stream"];
        stream["maxLayerCount"] = c.maxLayerCount;
        for (const char* key : {"vtx", "mesh", "color", "z", "frameIdx", "frame"})
            stream[key] = bytes(4);
        stream["layer"] = bytes(c.layerBytes);
        stream["src"] = textArray({"face", "eye", "face", "nose", "odd"});
    }
    builder.motion("chara", "plain", 10.0f);
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);

    for (const Case& c : cases) {
        TraceCapture trace;
        player->Play(c.name, 0);
        const MMotionPlayer::StreamRecord* stream = player->GetStream();
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(stream->active);
        EXPECT_EQ(stream->records.size(), c.records) << c.name;
        EXPECT_EQ(stream->words.size(), c.records) << c.name;
        EXPECT_EQ(stream->maxLayerCount, static_cast<int>(c.records)) << c.name;
        EXPECT_EQ(trace.lines().empty(), c.records == static_cast<std::size_t>(c.maxLayerCount)) << c.name;
        for (const unsigned char* data : stream->data)
            EXPECT_NE(data, nullptr);
        ASSERT_EQ(stream->icons.size(), 2u);
        EXPECT_EQ(stream->icons[0].width, 3);
        EXPECT_EQ(stream->icons[1].width, 0);
    }
    const MMotionPlayer::StreamRecord* before = player->GetStream();
    player->Play("plain", 0);
    EXPECT_EQ(player->GetStream(), before);
    EXPECT_FALSE(before->active);
}

// inner has a parameter p; idle has p too and a motion layer a that plays
// inner in its child player.
std::vector<unsigned char> parameterArchive()
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("p", 0.0f, 1.0f, 10.0f);
    idle.layer("a", LAYER_TYPE_MOTION);
    builder.motion("chara", "inner", 10.0f).parameter("p", 0.0f, 1.0f, 10.0f);
    return builder.image();
}

TEST(MotionLoading, VariablesSetBeforePlayGiveTheFirstIndices)
{
    auto archive = openArchive(parameterArchive());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);
    player->SetVariable("p", 0.5f, 0);
    player->SetVariable("a::p", 0.2f, 0);
    player->Play("idle", 0);
    ASSERT_EQ(player->GetParameters().size(), 1u);
    EXPECT_EQ(player->GetParameters()[0].index, 5.0f);

    // The child under layer a starts from the scoped value, not the plain one.
    MMotionPlayer* child = player->GetMotion(1);
    ASSERT_NE(child, nullptr);
    child->SetChara("chara", 0);
    child->Play("inner", 0);
    ASSERT_EQ(child->GetParameters().size(), 1u);
    EXPECT_FLOAT_EQ(child->GetParameters()[0].index, 2.0f);
    // Both are bound under p in the top player.
    EXPECT_EQ(player->GetParameterTargets().count("p"), 2u);
}

// Two join-target motion layers with the same label path, a join-target
// particle layer, and a layer that is no join target.
std::vector<unsigned char> joinArchive()
{
    ArchiveBuilder builder;
    MotionBuilder& a = builder.motion("chara", "a", 10.0f);
    a.layer("dup", LAYER_TYPE_MOTION).node()["joinTarget"] = true;
    a.layer("dup", LAYER_TYPE_MOTION).node()["joinTarget"] = true;
    a.layer("spark", LAYER_TYPE_PARTICLE).node()["joinTarget"] = true;
    a.layer("plain", LAYER_TYPE_OBJECT);
    MotionBuilder& b = builder.motion("chara", "b", 10.0f);
    b.layer("dup", LAYER_TYPE_MOTION).node()["joinTarget"] = true;
    return builder.image();
}

TEST(MotionLoading, JoinCaptureMovesPlayersAndReleasesADisplacedRecordOnce)
{
    auto archive = openArchive(joinArchive());
    const std::size_t blocks = liveHookBlocks();
    {
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        PlayerPtr player = makePlayer(manager);
        player->Play("a", 0);
        // Right after a play (no step yet) nothing is captured.
        player->Play("b", PLAY_FLAG_JOIN);
        EXPECT_TRUE(player->GetJoinFrames().empty());

        player->Play("a", 0);
        player->Progress(1.0f);
        // Particles without a motion: the next particle pass would remove them.
        MMotionPlayer::LayerInfo& spark = MotionPlayerProbe::Layer(*player, 3);
        auto& settings = *static_cast<MMotionPlayer::ParticleSettings*>(spark.typeData);
        MMotionPlayer* particles[2] = {player->CreateChildPlayer(), player->CreateChildPlayer()};
        settings.particles.assign(particles, particles + 2);
        MMotionPlayer* second = player->GetMotion(2);
        EXPECT_EQ(player->GetTreePlayerCount(), 4u);

        player->Play("b", PLAY_FLAG_JOIN);
        const auto& joins = player->GetJoinFrames();
        ASSERT_EQ(joins.size(), 2u);
        // The later "/dup" took the place of the earlier, whose child went.
        EXPECT_EQ(joinAt(joins, "dup").child, second);
        EXPECT_EQ(joinAt(joins, "dup").type, LAYER_TYPE_MOTION);
        EXPECT_EQ(joinAt(joins, "spark").particles, (MotionVector<MMotionPlayer*>{particles[0], particles[1]}));
        // b's own child, the carried child and the two particles.
        EXPECT_EQ(player->GetTreePlayerCount(), 4u);
        player->ReleaseJoinFrames();
        EXPECT_EQ(player->GetTreePlayerCount(), 1u);

        // Carried records that no seek consumed go with the player.
        player->Play("a", 0);
        player->Progress(1.0f);
        player->Play("b", PLAY_FLAG_JOIN);
        EXPECT_EQ(player->GetJoinFrames().size(), 2u);
    }
    EXPECT_EQ(liveHookBlocks(), blocks);
}

using BytePair = orvel_test::CountingPair<24>;

// Bytes taken through the allocation table by a join play and the step that
// restores it, over a chain of `depth` nested join-target layers whose labels
// are 200 characters long.
unsigned long long joinBytes(int depth)
{
    ArchiveBuilder builder;
    const std::string label(200, 'x');
    LayerBuilder* layer = &builder.motion("chara", "a", 10.0f).layer(label, LAYER_TYPE_NODE);
    for (int level = 0; level < depth; ++level) {
        layer->node()["joinTarget"] = true;
        if (level + 1 < depth)
            layer = &layer->child(label, LAYER_TYPE_NODE);
    }
    auto archive = openArchive(builder.image());
    StubResourceManager manager;
    manager.RegisterArchive(archive.get());
    PlayerPtr player = makePlayer(manager);
    player->Play("a", 0);
    player->Progress(1.0f);
    const unsigned long long before = BytePair::bytes;
    player->Play("a", PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
    EXPECT_EQ(player->GetJoinFrames().size(), static_cast<std::size_t>(depth));
    player->Progress(1.0f);
    // Every record found its layer.
    EXPECT_TRUE(player->GetJoinFrames().empty());
    return BytePair::bytes - before;
}

TEST(MotionLoading, JoinCaptureAndRestoreTakeMemoryLinearInTheLayerChain)
{
    // The pair can change only while no block taken through the table lives.
    ASSERT_EQ(liveHookBlocks(), 0u);
    ASSERT_TRUE(SetMemoryHooks(MemoryHooks{BytePair::Alloc, BytePair::Free}));
    const unsigned long long shallow = joinBytes(64);
    const unsigned long long deep = joinBytes(256);
    EXPECT_TRUE(SetMemoryHooks(MemoryHooks{nullptr, nullptr}));
    // Four times the chain, about four times the bytes, give or take the
    // steps of the lists' growth (each layer's whole path spelt out made it
    // over fifty times).
    EXPECT_GT(shallow, 64u * 200u);
    EXPECT_LT(deep, shallow * 6) << shallow << " " << deep;
}

} // namespace
