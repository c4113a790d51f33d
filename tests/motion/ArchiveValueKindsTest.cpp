// Archive values of another kind than their readers expect: each read site
// answers what the release library answers (an empty text, no element, no
// member) and never hands the value handle a value of the wrong kind, which
// the debug libraries stop on.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

// One value of each kind but text, as a slot of an archive may hold it.
struct OtherKind {
    const char* name;
    std::function<void(KVDWriterValue&)> set;
};

const std::vector<OtherKind>& otherKinds()
{
    static const char bytes[] = "spark";
    static const std::vector<OtherKind> kinds = {
        {"integer", [](KVDWriterValue& v) { v = 42; }},
        {"long integer", [](KVDWriterValue& v) { v = 1LL << 40; }},
        {"real", [](KVDWriterValue& v) { v = 7.5f; }},
        {"bool", [](KVDWriterValue& v) { v = true; }},
        {"null", [](KVDWriterValue& v) { v = KVDWriterValue(); }},
        {"array", [](KVDWriterValue& v) { v[0] = "spark"; }},
        {"object", [](KVDWriterValue& v) { v["spark"] = "spark"; }},
        {"stream", [](KVDWriterValue& v) { v.setStream(bytes, sizeof bytes - 1, 16, 0, 0); }},
        {"bstream", [](KVDWriterValue& v) { v.setStream(bytes, sizeof bytes - 1, 8, 0, 1); }},
    };
    return kinds;
}

// A particle layer ("emit") whose motion list the test writes, bursting one
// particle on its first step. The character "" and the character "chara"
// both have the motion "spark", so an empty text in a name slot shows in
// what the particle plays.
class ParticleEntryKinds : public testing::Test {
protected:
    void Build(const KVDWriterValue& motionList)
    {
        ArchiveBuilder builder;
        for (const char* chara : {"", "chara"})
            builder.motion(chara, "spark", 60.0f).layer("dot", LAYER_TYPE_NODE).keyframe(0.0f, 2);
        MotionBuilder& emit = builder.motion("chara", "emit", 30.0f);
        LayerBuilder& layer = emit.layer("spark", LAYER_TYPE_PARTICLE);
        layer.node()["particleMaxNum"] = 100;
        layer.node()["particleMotionList"] = motionList;
        layer.keyframe(0.0f, 2).particles(1, 1.0f, 1.0f);
        emit.priority(0.0f, {0});
        player.reset();
        manager = std::make_unique<StubResourceManager>();
        archive = openArchive(builder.image());
        manager->RegisterArchive(archive.get());
        player = makePlayer(*manager);
        player->Show();
        player->Play("emit", 0);
    }

    // The character and motion each live particle plays.
    std::vector<std::string> Particles()
    {
        std::vector<std::string> out;
        for (MMotionPlayer* q :
             static_cast<MMotionPlayer::ParticleSettings*>(MotionPlayerProbe::Layer(*player, 1).typeData)->particles)
            out.push_back(std::string(q->GetCharaName().c_str()) + "/" + q->GetMotionName().c_str());
        return out;
    }

    std::unique_ptr<KVDObject> archive;
    std::unique_ptr<StubResourceManager> manager;
    PlayerPtr player;
};

KVDWriterValue listOf(const KVDWriterValue& entry)
{
    KVDWriterValue list;
    list.add(entry);
    return list;
}

KVDWriterValue pair(const KVDWriterValue& chara, const KVDWriterValue& motion)
{
    KVDWriterValue entry;
    entry[0] = chara;
    entry[1] = motion;
    return entry;
}

KVDWriterValue text(const char* value)
{
    KVDWriterValue v;
    v = value;
    return v;
}

TEST_F(ParticleEntryKinds, ANameSlotOfAnotherKindReadsAsTheEmptyText)
{
    TraceCapture quiet;
    for (const OtherKind& kind : otherKinds()) {
        SCOPED_TRACE(kind.name);
        KVDWriterValue other;
        kind.set(other);
        // The character slot reads "": the particle plays "spark" of the
        // character "".
        Build(listOf(pair(other, text("spark"))));
        player->Progress(1.0f);
        EXPECT_EQ(Particles(), std::vector<std::string>{"/spark"});
        // The motion slot reads "", which names no motion: the particle
        // goes at once.
        Build(listOf(pair(text("chara"), other)));
        player->Progress(1.0f);
        EXPECT_TRUE(Particles().empty());
        // An entry that is not a pair at all reads both slots as "".
        KVDWriterValue notAPair;
        kind.set(notAPair);
        if (notAPair.type() != TYPE_ARRAY) {
            Build(listOf(notAPair));
            player->Progress(1.0f);
            EXPECT_TRUE(Particles().empty());
        }
    }
    // A pair of texts plays what it names, and a short pair reads its
    // missing slot as "".
    Build(listOf(pair(text("chara"), text("spark"))));
    player->Progress(1.0f);
    EXPECT_EQ(Particles(), std::vector<std::string>{"chara/spark"});
    KVDWriterValue shortPair;
    shortPair[0] = "chara";
    Build(listOf(shortPair));
    player->Progress(1.0f);
    EXPECT_TRUE(Particles().empty());
    EXPECT_EQ(quiet.stops(), std::vector<std::string>{});
}

// Motion lists of entries of every kind, emitted from and stepped in random
// orders: nothing stops, and every particle plays a pair of the texts the
// list holds or "" in a slot that holds none.
TEST_F(ParticleEntryKinds, RandomListsOfEveryKindNeverStop)
{
    TraceCapture quiet;
    std::mt19937 random(20261214u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* const texts[] = {"", "chara", "spark", "emit", "none"};
    const auto value = [&]() {
        KVDWriterValue v;
        const int k = pick(static_cast<int>(otherKinds().size()) + 2);
        if (k < static_cast<int>(otherKinds().size()))
            otherKinds()[static_cast<std::size_t>(k)].set(v);
        else
            v = texts[pick(5)];
        return v;
    };
    for (int round = 0; round < 40; ++round) {
        KVDWriterValue list;
        list.toArray();
        const int entries = pick(5);
        for (int e = 0; e < entries; ++e) {
            KVDWriterValue entry;
            if (pick(4) == 0) {
                entry = value();
            } else {
                const int slots = pick(4);
                for (int s = 0; s < slots; ++s)
                    entry[s] = value();
            }
            list.add(entry);
        }
        Build(list);
        const float frames[] = {0.0f, 1.0f, 2.5f, 30.0f};
        for (int step = 0; step < 8; ++step) {
            player->Progress(frames[pick(4)]);
            for (const std::string& played : Particles())
                EXPECT_TRUE(played == "/spark" || played == "chara/spark" || played == "chara/emit") << played;
            if (pick(3) == 0)
                player->Play("emit", PLAY_FLAG_RESTART);
        }
    }
    EXPECT_EQ(quiet.stops(), std::vector<std::string>{});
}

// The registry's readers by kind, each slot holding a value of every other
// kind in turn: a rename pair that is not two texts is ignored, a file name
// that is not a text reads as "", sections that are not objects hold
// nothing.
TEST(RegistryValueKinds, ASlotOfAnotherKindGivesTheFailureValue)
{
    TraceCapture quiet;
    for (const OtherKind& kind : otherKinds()) {
        SCOPED_TRACE(kind.name);
        KVDWriterValue other;
        kind.set(other);
        ArchiveBuilder builder;
        builder.source("face", solidTextureNode(2, 2, 0xFF0000FFu));
        builder.source("face2", solidTextureNode(2, 2, 0x00FF00FFu));
        builder.icon("face", "eye", 0, 0, 1, 1, 0.0f, 0.0f);
        builder.icon("face2", "eye", 0, 0, 2, 2, 0.0f, 0.0f);
        KVDWriterValue& renames = builder.root()["sourceIconRenameMap"];
        renames["face/eye"][0] = other;
        renames["face/eye"][1] = "eye";
        KVDWriterValue& files = builder.motion("chara", "idle", 5.0f).node()["referenceModelFileList"];
        files[0] = other;
        files[1] = "two.kvd";
        const std::unique_ptr<KVDObject> archive = openArchive(builder.image());

        ArchiveBuilder sections;
        sections.root()["source"] = other;
        sections.root()["object"] = other;
        const std::unique_ptr<KVDObject> bare = openArchive(sections.image());

        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        manager.RegisterArchive(bare.get());
        MMotionResourceManager::IconInfo info{};
        ASSERT_TRUE(manager.FindIcon("face", "eye", &info, KVDValue()));
        EXPECT_EQ(info.width, 1);
        MMotionResourceManager::StringList names;
        EXPECT_EQ(manager.GetReferenceModelFileList("chara", "idle", names), 2);
        EXPECT_EQ(names, (MMotionResourceManager::StringList{"", "two.kvd"}));
        KVDValue out;
        EXPECT_FALSE(manager.FindMotion("spark", "spark", &out, bare->root()));
    }
    EXPECT_EQ(quiet.stops(), std::vector<std::string>{});
}

} // namespace
