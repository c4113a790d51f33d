// Parameters that share an id and variable tracks that name one variable:
// registering, unregistering and driving them costs work linear in the
// parameters and tracks, and leaves every parameter as the plain
// track-by-track walk does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/TraceCapture.h"

namespace {

using Parameter = MMotionPlayer::Parameter;

// A variable key holding value from time on (type 2), or moving to the next
// key (type 3).
KVDWriterValue variableKey(float time, float value, bool interpolating = false)
{
    KVDWriterValue key;
    key["time"] = time;
    key["type"] = interpolating ? 3 : 2;
    key["content"]["interval"] = 0;
    key["content"]["value"] = value;
    return key;
}

// A motion layer that plays chara's motion from time 0.
void playsMotion(LayerBuilder& layer, const char* motion)
{
    layer.keyframe(0.0f, 2).source("chara", motion);
}

// A player of "idle" on its own registered archive.
struct Played {
    explicit Played(ArchiveBuilder& builder)
    {
        archive = openArchive(sharedImage(builder.root()));
        resources.RegisterArchive(archive.get());
        top = makePlayer(resources);
        top->Show();
        top->Play("idle", 0);
    }
    ~Played()
    {
        top.reset();
        resources.UnregisterArchive(archive.get());
    }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager resources;
    PlayerPtr top;
};

// Loading, reloading and releasing a child motion of P parameters that all
// have the id "v", below a top player with one "v" of its own. Each
// parameter is entered in two maps (its own player's and the top's), so a
// load enters 2P entries and an unload erases 2P. Walking the id's range to
// find each entry, the reload alone walked P(P+1)/2 entries at the child and
// P(P+1)/2 + P at the top: 400,040,000 for P = 20,000 (the release of the
// child alone as many).
TEST(MotionParameterWork, UnloadErasesEachEntryOnce)
{
    const std::uint64_t P = 20000;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 10.0f);
    idle.parameter("v", 0.0f, 1.0f, 10.0f);
    idle.layer("m", LAYER_TYPE_MOTION);
    MotionBuilder& inner = builder.motion("chara", "inner", 10.0f);
    for (std::uint64_t i = 0; i < P; ++i)
        inner.parameter("v", 0.0f, static_cast<float>(i % 7 + 1), 4.0f);
    builder.motion("chara", "other", 10.0f);
    auto archive = openArchive(sharedImage(builder.root()));
    StubResourceManager manager;
    PlayerPtr top = makePlayer(manager);
    top->LoadMotionTree(motionOf(*archive, "chara", "idle"));
    MMotionPlayer* child = top->GetMotion(1);
    ASSERT_NE(child, nullptr);

    std::uint64_t before = MotionPlayerProbe::ParameterEntryWork(*top);
    child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    EXPECT_EQ(MotionPlayerProbe::ParameterEntryWork(*top) - before, 2 * P);
    EXPECT_EQ(top->GetParameterTargets().count("v"), P + 1);

    before = MotionPlayerProbe::ParameterEntryWork(*top);
    child->LoadMotionTree(motionOf(*archive, "chara", "inner"));
    EXPECT_EQ(MotionPlayerProbe::ParameterEntryWork(*top) - before, 4 * P);
    EXPECT_EQ(top->GetParameterTargets().count("v"), P + 1);
    EXPECT_EQ(child->GetParameterTargets().count("v"), P);

    // A clone enters its tree's parameters once per level, and its release
    // erases them once.
    {
        before = MotionPlayerProbe::ParameterEntryWork(*top);
        PlayerPtr clone(new MMotionPlayer(*top, nullptr, nullptr));
        EXPECT_EQ(MotionPlayerProbe::ParameterEntryWork(*clone),
                  MotionPlayerProbe::ParameterEntryWork(*top) + 1 + 2 * P);
        EXPECT_EQ(clone->GetParameterTargets().count("v"), P + 1);
        EXPECT_EQ(MotionPlayerProbe::ParameterEntryWork(*top), before);
    }

    // The child goes with its layer: its 2P entries, once each.
    before = MotionPlayerProbe::ParameterEntryWork(*top);
    top->LoadMotionTree(motionOf(*archive, "chara", "other"));
    EXPECT_EQ(MotionPlayerProbe::ParameterEntryWork(*top) - before, 1 + 2 * P);
    EXPECT_TRUE(top->GetParameterTargets().empty());
}

// Particles of a motion with P parameters "v", each living two frames: a
// birth enters 2P entries and a death erases 2P. Walking the range, a death
// beside a live particle walked P(P+1)/2 entries at the particle and
// 2P^2 - P(P-1)/2 at the top: 50,005,000 at P = 5,000.
TEST(MotionParameterWork, ParticleDeathsEraseEachEntryOnce)
{
    const std::uint64_t P = 5000;
    ArchiveBuilder builder;
    MotionBuilder& spark = builder.motion("chara", "spark", 2.0f);
    for (std::uint64_t i = 0; i < P; ++i)
        spark.parameter("v", 0.0f, 1.0f, 4.0f);
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    LayerBuilder& emitter = idle.layer("e", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = 2;
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 600.0f})
        emitter.keyframe(time, 2).particles(0, 60.0f, 60.0f);
    builder.metadata("chara", "idle");
    Played played(builder);

    std::uint64_t births = 0;
    std::uint64_t deaths = 0;
    std::set<const MMotionPlayer*> alive;
    const std::uint64_t before = MotionPlayerProbe::ParameterEntryWork(*played.top);
    for (int step = 0; step < 20; ++step) {
        played.top->Progress(1.0f);
        MMotionPlayer::PlayerList now;
        played.top->GetChildPlayers(now);
        std::set<const MMotionPlayer*> next(now.begin(), now.end());
        for (const MMotionPlayer* p : next)
            births += alive.count(p) == 0 ? 1 : 0;
        for (const MMotionPlayer* p : alive)
            deaths += next.count(p) == 0 ? 1 : 0;
        alive = next;
    }
    EXPECT_GE(deaths, 5u);
    // Births and deaths seen between steps; a particle born and dead within
    // one step is counted by neither, hence at most.
    const std::uint64_t work = MotionPlayerProbe::ParameterEntryWork(*played.top) - before;
    EXPECT_GE(work, 2 * P * (births + deaths));
    EXPECT_LE(work, 2 * P * (births + deaths) + 4 * P * 20);
    EXPECT_EQ(played.top->GetParameterTargets().count("v"), P * alive.size());
}

// T tracks of one variable over P parameters of it: each step updated every
// parameter once per track, T x P (9,003,000 for T = P = 3,000); now each
// parameter once, or twice when a plain and a scoped write reach it.
TEST(MotionParameterWork, TracksOfOneVariableUpdateEachParameterOnce)
{
    const std::uint64_t T = 3000;
    const std::uint64_t P = 3000;
    struct Case {
        const char* name;
        bool scopedEvery2nd; // odd tracks are "m::v"
        bool lastPlain;
        std::uint64_t updates;
    };
    const Case cases[] = {
        {"plain", false, true, P + 1},
        {"scoped last", true, false, P + 1 + P},
        {"plain last", true, true, P + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder builder;
        MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
        idle.parameter("v", -1.0f, 1.0f, 8.0f);
        for (std::uint64_t i = 0; i < T; ++i) {
            const bool scoped = c.scopedEvery2nd && (i % 2 == (c.lastPlain ? 0u : 1u));
            KVDWriterValue keys = idle.variable("v", scoped ? "m" : "");
            keys.add(variableKey(0.0f, static_cast<float>(i) / static_cast<float>(T)));
        }
        playsMotion(idle.layer("m", LAYER_TYPE_MOTION), "inner");
        MotionBuilder& inner = builder.motion("chara", "inner", 600.0f, 0.0f);
        for (std::uint64_t i = 0; i < P; ++i)
            inner.parameter("v", 0.0f, static_cast<float>(i % 5 + 1), 10.0f);
        builder.metadata("chara", "idle");
        Played played(builder);
        played.top->Progress(1.0f);
        MMotionPlayer* child = played.top->GetMotion(1);
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->GetParameters().size(), P);

        const std::uint64_t before = MotionPlayerProbe::ParameterUpdateWork(*played.top);
        played.top->Progress(1.0f);
        EXPECT_EQ(MotionPlayerProbe::ParameterUpdateWork(*played.top) - before, c.updates);

        // The last track wins, at the top as at the child.
        const float last = static_cast<float>(T - 1) / static_cast<float>(T);
        for (const Parameter& parameter : child->GetParameters()) {
            Parameter expected = parameter;
            MMotionPlayer::UpdateParameter(expected, last, 0);
            ASSERT_EQ(parameter.index, expected.index);
        }
        EXPECT_EQ(played.top->GetVariable("v"),
                  c.scopedEvery2nd ? static_cast<float>(T - (c.lastPlain ? 1 : 2)) / static_cast<float>(T) : last);
    }
}

// S tracks of distinct scoped names "m::v0".."m::v(S-1)" over L motion
// layers labelled "m", whose children each hold one parameter "v0". Each
// scope read every layer and its label at each resolution, 2L per scope
// (2 S L = 1,280,000 for S = L = 800 at a load), and each scoped write
// reached all L children, S L = 640,000 a step. Now the path "m" is
// resolved once (2L), the children's names are read once while the tree's
// parameters stand (L), and only the write of "v0" looks at its L holders.
TEST(MotionParameterWork, ScopedNamesReadTheLayersOncePerPath)
{
    const std::uint64_t S = 800;
    const std::uint64_t L = 800;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (std::uint64_t i = 0; i < S; ++i) {
        KVDWriterValue keys = idle.variable("v" + std::to_string(i), "m");
        keys.add(variableKey(0.0f, 0.5f));
    }
    for (std::uint64_t i = 0; i < L; ++i)
        playsMotion(idle.layer("m", LAYER_TYPE_MOTION), "inner");
    MotionBuilder& inner = builder.motion("chara", "inner", 600.0f, 0.0f);
    inner.parameter("v0", 0.0f, 1.0f, 10.0f);
    builder.metadata("chara", "idle");
    Played played(builder);
    MMotionPlayer& top = *played.top;

    const auto expectDriven = [&top, L]() {
        MMotionPlayer::PlayerList children;
        top.GetChildPlayers(children);
        ASSERT_EQ(children.size(), L);
        for (const MMotionPlayer* child : children) {
            ASSERT_EQ(child->GetParameters().size(), 1u);
            EXPECT_EQ(child->GetParameters()[0].index, 5.0f);
        }
    };
    // The first step's tracks create the scopes and resolve "m" before the
    // children load; the second reads the loaded children's names.
    std::uint64_t before = MotionPlayerProbe::ScopeWork(top);
    top.Progress(1.0f);
    EXPECT_EQ(MotionPlayerProbe::ScopeWork(top) - before, 2 * L);
    expectDriven();

    before = MotionPlayerProbe::ScopeWork(top);
    top.Progress(1.0f);
    EXPECT_EQ(MotionPlayerProbe::ScopeWork(top) - before, L + L);
    expectDriven();

    before = MotionPlayerProbe::ScopeWork(top);
    top.Progress(1.0f);
    EXPECT_EQ(MotionPlayerProbe::ScopeWork(top) - before, L);
    expectDriven();

    // A restart resolves the path again, once; as at the first step, the
    // writes come before the new children load.
    before = MotionPlayerProbe::ScopeWork(top);
    top.Play("idle", PLAY_FLAG_RESTART);
    top.Progress(1.0f);
    EXPECT_EQ(MotionPlayerProbe::ScopeWork(top) - before, 2 * L);
    expectDriven();
    EXPECT_EQ(MotionPlayerProbe::Scopes(top).size(), S);
}

// ---------------------------------------------------------------------------
// Random trees of these shapes under random calls, each frame against the
// plain walk: every track, in order, updates every parameter of its
// variable below the players it addresses, found by walking the tree.

const char* const kIds[] = {"v", "w", "u", "v1"};
// Variables that tracks and the host set: many keys share each path, and
// some name no parameter anywhere.
const char* const kNames[] = {"v", "w", "u", "v1", "v2", "v3", "z", "zz"};
const char* const kScopeNames[] = {"", "", "m", "n", "e", "n/k", "x", "k", "m", "e"};

using PlayerList = MMotionPlayer::PlayerList;

// The players of a tree in the order its steps drive their tracks: a
// player before its children.
PlayerList treeOf(MMotionPlayer& top)
{
    PlayerList players{&top};
    for (std::size_t i = 0; i < players.size(); ++i)
        players[i]->GetChildPlayers(players);
    return players;
}

PlayerList subtreeOf(MMotionPlayer* player)
{
    return treeOf(*player);
}

struct ParameterState {
    float index;
    std::int32_t flag;
};
using States = std::map<const Parameter*, ParameterState>;

States statesOf(MMotionPlayer& top)
{
    States states;
    for (MMotionPlayer* player : treeOf(top)) {
        for (const Parameter& parameter : player->GetParameters())
            states[&parameter] = ParameterState{parameter.index, parameter.flag};
    }
    return states;
}

// The old SetVariable on a copy of the states: every parameter of the
// variable below the reached players, found by walking the tree.
void plainSet(MMotionPlayer& player, const std::string& name, float value, States& states, int flags = 0)
{
    if (!std::isfinite(value))
        return;
    motion::string variable;
    motion::string path;
    PlayerList reached;
    if (!MMotionPlayer::ParseVariablePath(name.c_str(), variable, path)) {
        variable = name.c_str();
        reached.push_back(&player);
    } else {
        const auto* layers = MotionPlayerProbe::ScopeLayers(player, path + "::" + variable);
        ASSERT_NE(layers, nullptr);
        for (const MMotionPlayer::LayerInfo* layer : *layers) {
            if (layer->typeData == nullptr)
                continue;
            if (layer->type == LAYER_TYPE_MOTION) {
                MMotionPlayer* child = static_cast<MMotionPlayer::MotionPayload*>(layer->typeData)->child;
                if (child != nullptr)
                    reached.push_back(child);
            } else if (layer->type == LAYER_TYPE_PARTICLE) {
                for (MMotionPlayer* p : static_cast<MMotionPlayer::ParticleSettings*>(layer->typeData)->particles)
                    reached.push_back(p);
            }
        }
    }
    for (MMotionPlayer* root : reached) {
        for (MMotionPlayer* p : subtreeOf(root)) {
            for (const Parameter& parameter : p->GetParameters()) {
                if (parameter.id != variable)
                    continue;
                Parameter updated = parameter;
                MMotionPlayer::UpdateParameter(updated, value, flags);
                states[&parameter] = ParameterState{updated.index, updated.flag};
            }
        }
    }
}

// The old InitialVariableValue, walking every scope of every ancestor.
float plainInitialValue(const MMotionPlayer& start, const motion::string& name)
{
    for (const MMotionPlayer* player = &start; player != nullptr; player = player->GetParent()) {
        auto found = player->GetVariableValues().find(name);
        if (found != player->GetVariableValues().end())
            return found->second;
        const MMotionPlayer* parent = player->GetParent();
        if (parent == nullptr)
            continue;
        for (const auto& entry : MotionPlayerProbe::Scopes(*parent)) {
            const std::size_t scope = entry.first.rfind("::");
            if (scope == motion::string::npos || entry.first.compare(scope + 2, motion::string::npos, name) != 0)
                continue;
            if (entry.second.reach == nullptr)
                continue;
            for (const MMotionPlayer::LayerInfo* layer : entry.second.reach->layers) {
                if (layer->typeData == nullptr)
                    continue;
                if (layer->type == LAYER_TYPE_MOTION &&
                    static_cast<const MMotionPlayer::MotionPayload*>(layer->typeData)->child == player)
                    return entry.second.value;
                if (layer->type == LAYER_TYPE_PARTICLE) {
                    for (const MMotionPlayer* p :
                         static_cast<const MMotionPlayer::ParticleSettings*>(layer->typeData)->particles) {
                        if (p == player)
                            return entry.second.value;
                    }
                }
            }
        }
    }
    return 0.0f;
}

void expectSameBits(float a, float b, const char* what)
{
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    EXPECT_EQ(x, y) << what << ": " << a << " against " << b;
}

// Every map holds exactly the parameters of its player's tree, by id.
void checkMaps(MMotionPlayer& top)
{
    for (MMotionPlayer* player : treeOf(top)) {
        std::multiset<std::pair<std::string, const Parameter*>> expected;
        for (MMotionPlayer* p : subtreeOf(player)) {
            for (const Parameter& parameter : p->GetParameters())
                expected.emplace(parameter.id.c_str(), &parameter);
        }
        std::multiset<std::pair<std::string, const Parameter*>> held;
        for (const auto& entry : player->GetParameterTargets())
            held.emplace(entry.first.c_str(), entry.second);
        ASSERT_EQ(held, expected);
    }
}

void expectStates(MMotionPlayer& top, const States& expected)
{
    const States actual = statesOf(top);
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& entry : actual) {
        const ParameterState& want = expected.at(entry.first);
        expectSameBits(entry.second.index, want.index, entry.first->id.c_str());
        EXPECT_EQ(entry.second.flag, want.flag);
    }
}

// Drives every player's tracks once and compares with the plain walk.
void checkTracks(MMotionPlayer& top)
{
    const PlayerList players = treeOf(top);
    States expected = statesOf(top);
    std::map<std::pair<MMotionPlayer*, std::string>, float> stored;
    for (MMotionPlayer* player : players) {
        player->StepVariableTracks();
        for (const MMotionPlayer::VariableTrack& track : player->GetVariableTracks()) {
            if (track.keys[track.currentKey & 1].empty)
                continue;
            plainSet(*player, track.name.c_str(), track.value, expected);
            motion::string variable;
            motion::string path;
            const motion::string key = MMotionPlayer::ParseVariablePath(track.name, variable, path)
                                           ? path + "::" + variable
                                           : track.name;
            if (std::isfinite(track.value))
                stored[{player, key.c_str()}] = track.value;
        }
    }
    expectStates(top, expected);
    for (const auto& entry : stored)
        expectSameBits(entry.first.first->GetVariable(entry.first.second.c_str()), entry.second, "stored value");
    for (MMotionPlayer* player : players) {
        for (const char* id : kIds)
            expectSameBits(MotionPlayerProbe::InitialValue(*player, id), plainInitialValue(*player, id), id);
    }
}

// Parameters of random ids, many sharing one; tracks of random names with
// random keys, some not finite.
void randomParametersAndTracks(MotionBuilder& motion, std::mt19937& random, int most)
{
    const int parameters = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < parameters; ++i) {
        const float begin = static_cast<float>(random() % 5) - 2.0f;
        const float end = static_cast<float>(random() % 5) - 2.0f;
        motion.parameter(kIds[random() % 4], begin, end, static_cast<float>(random() % 9), random() % 4 == 0);
    }
    const int tracks = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < tracks; ++i) {
        const char* scope = kScopeNames[random() % 10];
        std::string label = kNames[random() % 8];
        // The obsolete notation for some scoped names.
        if (scope[0] != '\0' && random() % 4 == 0) {
            label = std::string(scope) + "/" + label;
            scope = "";
        }
        KVDWriterValue keys = motion.variable(label, scope);
        const int count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < count; ++k) {
            float value = static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 400.0f;
            if (random() % 16 == 0)
                value = random() % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                          : std::numeric_limits<float>::infinity();
            keys.add(variableKey(static_cast<float>(k * 4 + static_cast<int>(random() % 4)), value,
                                 random() % 2 == 0));
        }
    }
}

void randomArchive(ArchiveBuilder& builder, std::mt19937& random)
{
    MotionBuilder& idle = builder.motion("chara", "idle", 24.0f, 0.0f);
    randomParametersAndTracks(idle, random, 24);
    // "m" plays inner and inner2 in turn: every change reloads the child.
    LayerBuilder& m = idle.layer("m", LAYER_TYPE_MOTION);
    for (int k = 0; k < 6; ++k)
        m.keyframe(static_cast<float>(k * 4), 2).source("chara", k % 2 == 0 ? "inner" : "inner2");
    LayerBuilder& n = idle.layer("n", LAYER_TYPE_NODE);
    n.keyframe(0.0f, 2);
    playsMotion(n.child("k", LAYER_TYPE_MOTION), "inner");
    LayerBuilder& e = idle.layer("e", LAYER_TYPE_PARTICLE);
    e.particleMotion("chara", "spark");
    e.node()["particleMaxNum"] = 1 + static_cast<int>(random() % 3);
    e.node()["particle"] = 1;
    for (float time : {0.0f, 24.0f})
        e.keyframe(time, 2).particles(0, 20.0f, 60.0f);
    for (const char* name : {"inner", "inner2"}) {
        MotionBuilder& inner = builder.motion("chara", name, 12.0f, 0.0f);
        randomParametersAndTracks(inner, random, 8);
        playsMotion(inner.layer("n", LAYER_TYPE_MOTION), "leaf");
    }
    MotionBuilder& leaf = builder.motion("chara", "leaf", 12.0f, 0.0f);
    randomParametersAndTracks(leaf, random, 6);
    MotionBuilder& spark = builder.motion("chara", "spark", 1.0f + static_cast<float>(random() % 4));
    randomParametersAndTracks(spark, random, 6);
    builder.metadata("chara", "idle");
}

TEST(MotionParameterWork, RandomTreesMatchThePlainWalk)
{
    TraceCapture trace;
    std::mt19937 random(20261215u);
    for (int archiveIndex = 0; archiveIndex < 12; ++archiveIndex) {
        SCOPED_TRACE("archive " + std::to_string(archiveIndex));
        ArchiveBuilder builder;
        randomArchive(builder, random);
        Played played(builder);
        PlayerPtr& top = played.top;
        for (int op = 0; op < 80; ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                top->Progress(static_cast<float>(1 + random() % 8) / 4.0f);
                break;
            case 3:
                top->SetTime(static_cast<float>(random() % 24));
                top->Progress(1.0f);
                break;
            case 4: {
                // The host sets variables, one by one or as a batch; a
                // restart flag restarts the children it reaches.
                const bool batch = random() % 2 == 0;
                States expected = statesOf(*top);
                if (batch)
                    top->BeginVariables();
                for (unsigned k = 1 + random() % 6; k-- > 0;) {
                    const char* scope = kScopeNames[random() % 10];
                    std::string name = kNames[random() % 8];
                    // The "/" notation of a name that starts with ":" keys
                    // the scoped value of the name without it.
                    if (scope[0] != '\0')
                        name = std::string(scope) + (random() % 4 == 0 ? "/:" : "::") + name;
                    const float value = static_cast<float>(random() % 9) / 4.0f - 1.0f;
                    const int flags = static_cast<int>(random() % 2);
                    top->SetVariable(name.c_str(), value, flags);
                    plainSet(*top, name, value, expected, flags);
                }
                if (batch)
                    top->EndVariables();
                expectStates(*top, expected);
                break;
            }
            case 5:
                top->Play("idle", PLAY_FLAG_RESTART);
                break;
            case 6: {
                // The tree is replaced by its clone: the old one is released.
                PlayerPtr clone(new MMotionPlayer(*top, nullptr, nullptr));
                top = std::move(clone);
                break;
            }
            default: {
                // A child is released with its layers and built again.
                PlayerList players = treeOf(*top);
                MMotionPlayer* player = players[random() % players.size()];
                if (player->GetMotionValue().type() != KVDValue::VALUE_NULL)
                    player->LoadMotionTree(player->GetMotionValue());
                break;
            }
            }
            checkMaps(*top);
            checkTracks(*top);
            if (HasFailure())
                return;
        }
    }
}


// ---------------------------------------------------------------------------
// Starting values: a loading child takes the value of the first scope in key
// order whose reach holds it. Searching each scope's reach for the child, L
// children under one scoped path read L(L+1)/2 reach entries as they load.

// L motion layers "m" whose children each load one parameter "v", under the
// scoped value "m::v": the search read L(L+1)/2 = 2,001,000 reach entries
// for L = 2,000 at every load of the tree. Now each child checks the layer
// holding it (1) and searches the reach, in layer order, for that layer (at
// most 11 entries of 2,000): at most 12L = 24,000.
TEST(MotionParameterWork, ScopedStartingValuesSearchTheReachByLayer)
{
    const std::uint64_t L = 2000;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    for (std::uint64_t i = 0; i < L; ++i)
        playsMotion(idle.layer("m", LAYER_TYPE_MOTION), "inner");
    builder.motion("chara", "inner", 600.0f, 0.0f).parameter("v", 0.0f, 1.0f, 10.0f);
    builder.metadata("chara", "idle");
    Played played(builder);
    MMotionPlayer& top = *played.top;
    top.SetVariable("m::v", 0.5f, 0);

    const auto expectStarted = [&top, L](float index) {
        MMotionPlayer::PlayerList children;
        top.GetChildPlayers(children);
        ASSERT_EQ(children.size(), L);
        for (const MMotionPlayer* child : children) {
            ASSERT_EQ(child->GetParameters().size(), 1u);
            EXPECT_EQ(child->GetParameters()[0].index, index);
        }
    };
    const auto expectSearched = [&top, L](std::uint64_t before) {
        const std::uint64_t work = MotionPlayerProbe::InitialValueWork(top) - before;
        EXPECT_GE(work, 2 * L);
        EXPECT_LE(work, 12 * L);
    };
    std::uint64_t before = MotionPlayerProbe::InitialValueWork(top);
    top.Progress(1.0f);
    expectSearched(before);
    expectStarted(5.0f);

    before = MotionPlayerProbe::InitialValueWork(top);
    top.Play("idle", PLAY_FLAG_RESTART);
    top.Progress(1.0f);
    expectSearched(before);
    expectStarted(5.0f);

    // A second scope of "v" on the path: "m/:v" keys "m:::v", which comes
    // before "m::v" and holds every layer, so the search stops there.
    TraceCapture trace;
    top.SetVariable("m/:v", 0.25f, 0);
    before = MotionPlayerProbe::InitialValueWork(top);
    top.Play("idle", PLAY_FLAG_RESTART);
    top.Progress(1.0f);
    expectSearched(before);
    expectStarted(2.5f);
}

// Particles of a layer "m" under "m::v", each of a motion with a parameter
// "v" and a motion layer whose child holds one too. A particle loads before
// its layer holds it, and the search read every particle of the layer for
// it; its child loads once it is held, and the search read the particles up
// to it: about twice the particles alive per birth, 1,595,250 for the 1,300
// births below with at most 1,000 alive. Now a particle's own load reads
// nothing, and its child's reads the particle's holder (1), at most 10
// particles of the layer (a binary search of at most 1,000 by the order
// they were made) and the reach's one entry (1).
TEST(MotionParameterWork, ParticleStartingValuesSearchTheirLayerByBirth)
{
    const std::size_t most = 1000;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", 600.0f, 0.0f);
    LayerBuilder& emitter = idle.layer("m", LAYER_TYPE_PARTICLE);
    emitter.particleMotion("chara", "spark");
    emitter.node()["particleMaxNum"] = static_cast<int>(most);
    emitter.node()["particle"] = 1;
    for (float time : {0.0f, 600.0f})
        emitter.keyframe(time, 2).particles(0, 60.0f * 50.0f, 60.0f * 50.0f);
    MotionBuilder& spark = builder.motion("chara", "spark", 600.0f, 0.0f);
    spark.parameter("v", 0.0f, 1.0f, 10.0f);
    playsMotion(spark.layer("k", LAYER_TYPE_MOTION), "leaf");
    builder.motion("chara", "leaf", 600.0f, 0.0f).parameter("v", 0.0f, 2.0f, 10.0f);
    builder.metadata("chara", "idle");
    Played played(builder);
    MMotionPlayer& top = *played.top;
    top.SetVariable("m::v", 0.5f, 0);

    std::set<std::uint64_t> seen;
    std::uint64_t births = 0;
    const std::uint64_t before = MotionPlayerProbe::InitialValueWork(top);
    for (int step = 0; step < 26; ++step) {
        top.Progress(1.0f);
        MMotionPlayer::PlayerList particles;
        top.GetChildPlayers(particles);
        ASSERT_LE(particles.size(), most);
        for (const MMotionPlayer* particle : particles)
            births += seen.insert(particle->GetCreationOrder()).second ? 1 : 0;
    }
    // 50 a step, none pushed out in the step of its birth.
    EXPECT_EQ(births, 26u * 50u);
    const std::uint64_t work = MotionPlayerProbe::InitialValueWork(top) - before;
    EXPECT_GE(work, 3 * births);
    EXPECT_LE(work, 12 * births);

    // Started from the scoped value where held, from nothing where not.
    MMotionPlayer::PlayerList particles;
    top.GetChildPlayers(particles);
    for (const MMotionPlayer* particle : particles) {
        ASSERT_EQ(particle->GetParameters().size(), 1u);
        EXPECT_EQ(particle->GetParameters()[0].index, 0.0f);
        MMotionPlayer::PlayerList children;
        particle->GetChildPlayers(children);
        ASSERT_EQ(children.size(), 1u);
        ASSERT_EQ(children[0]->GetParameters().size(), 1u);
        EXPECT_EQ(children[0]->GetParameters()[0].index, 2.5f);
    }
}

// Random trees of motion and particle layers under few labels, with scoped
// values set on any player of the tree, under restarts, reloads, clones
// and the deaths of short particles: after every call each player's
// starting value of each id is the plain search's, and the parameters that
// loaded in the call started from the value the plain search gives for the
// state they loaded in.

const char* const kLabels[] = {"a", "b", "c"};
const char* const kPaths[] = {"a", "b", "c", "a/b", "b/c", "a/c", "c/a", "a/b/c", "x", "b/a"};
const char* const kStartIds[] = {"v", "w", "u"};

void randomStartParameters(MotionBuilder& motion, std::mt19937& random, int most)
{
    for (int i = static_cast<int>(random() % static_cast<unsigned>(most + 1)); i-- > 0;) {
        const float begin = static_cast<float>(random() % 5) - 2.0f;
        const float end = static_cast<float>(random() % 5) - 2.0f;
        motion.parameter(kStartIds[random() % 3], begin, end, static_cast<float>(random() % 9), random() % 4 == 0);
    }
}

void randomStartLayer(LayerBuilder& layer, std::mt19937& random, int depth, bool particlesToo)
{
    for (int i = static_cast<int>(random() % 3); depth > 0 && i-- > 0;) {
        const char* label = kLabels[random() % 3];
        switch (random() % (particlesToo ? 4 : 3)) {
        case 0:
        case 1: {
            LayerBuilder& node = layer.child(label, LAYER_TYPE_NODE);
            node.keyframe(0.0f, 2);
            randomStartLayer(node, random, depth - 1, particlesToo);
            break;
        }
        case 2: {
            // Changes of motion reload the child.
            LayerBuilder& m = layer.child(label, LAYER_TYPE_MOTION);
            m.node()["joinTarget"] = random() % 2 == 0;
            for (int k = 0; k < 3; ++k)
                m.keyframe(static_cast<float>(k * 8 + static_cast<int>(random() % 4)), 2)
                    .source("chara", random() % 2 == 0 ? "inner0" : "inner1");
            break;
        }
        default: {
            LayerBuilder& e = layer.child(label, LAYER_TYPE_PARTICLE);
            e.node()["joinTarget"] = random() % 2 == 0;
            e.particleMotion("chara", "spark");
            e.node()["particleMaxNum"] = 1 + static_cast<int>(random() % 4);
            e.node()["particle"] = 1;
            const float rate = static_cast<float>(20 + random() % 100);
            for (float time : {0.0f, 24.0f})
                e.keyframe(time, 2).particles(0, rate, rate);
            break;
        }
        }
    }
}

// The layers of a motion below a root that is no layer: its first-level
// layers are made through the motion.
void randomStartLayers(MotionBuilder& motion, std::mt19937& random, int depth, bool particlesToo)
{
    LayerBuilder& top = motion.layer(kLabels[random() % 3], LAYER_TYPE_NODE);
    top.keyframe(0.0f, 2);
    randomStartLayer(top, random, depth, particlesToo);
    LayerBuilder& other = motion.layer(kLabels[random() % 3], LAYER_TYPE_MOTION);
    other.keyframe(0.0f, 2).source("chara", "inner0");
    if (particlesToo) {
        LayerBuilder& e = motion.layer(kLabels[random() % 3], LAYER_TYPE_PARTICLE);
        e.node()["joinTarget"] = true;
        e.particleMotion("chara", "spark");
        e.node()["particleMaxNum"] = 1 + static_cast<int>(random() % 5);
        e.node()["particle"] = 1;
        const float rate = static_cast<float>(30 + random() % 200);
        for (float time : {0.0f, 24.0f})
            e.keyframe(time, 2).particles(0, rate, rate);
    }
}

void randomStartArchive(ArchiveBuilder& builder, std::mt19937& random)
{
    // Plays with the join flag carry the players of layers that match into
    // the other motion's.
    for (const char* name : {"idle", "idle2"}) {
        MotionBuilder& idle = builder.motion("chara", name, 24.0f, 0.0f);
        randomStartParameters(idle, random, 3);
        randomStartLayers(idle, random, 2, true);
    }
    for (const char* name : {"inner0", "inner1"}) {
        MotionBuilder& inner = builder.motion("chara", name, 12.0f, 0.0f);
        randomStartParameters(inner, random, 4);
        LayerBuilder& layer = inner.layer(kLabels[random() % 3], LAYER_TYPE_NODE);
        layer.keyframe(0.0f, 2);
        randomStartLayer(layer, random, 1, std::string(name) == "inner1");
        playsMotion(inner.layer(kLabels[random() % 3], LAYER_TYPE_MOTION), "leaf");
    }
    randomStartParameters(builder.motion("chara", "leaf", 12.0f, 0.0f), random, 3);
    MotionBuilder& spark = builder.motion("chara", "spark", 1.0f + static_cast<float>(random() % 5));
    randomStartParameters(spark, random, 3);
    if (random() % 2 == 0)
        playsMotion(spark.layer(kLabels[random() % 3], LAYER_TYPE_MOTION), "leaf");
    builder.metadata("chara", "idle");
}

bool heldAsParticle(const MMotionPlayer& player)
{
    const MMotionPlayer* parent = player.GetParent();
    if (parent == nullptr)
        return false;
    for (const MMotionPlayer::LayerInfo& layer : parent->GetLayers()) {
        if (layer.type != LAYER_TYPE_PARTICLE || layer.typeData == nullptr)
            continue;
        for (const MMotionPlayer* p : static_cast<const MMotionPlayer::ParticleSettings*>(layer.typeData)->particles) {
            if (p == &player)
                return true;
        }
    }
    return false;
}

// The player's parameters started from start(id).
template <class Start>
void expectStartedFrom(const MMotionPlayer& player, Start start)
{
    for (const Parameter& parameter : player.GetParameters()) {
        Parameter expected = parameter;
        MMotionPlayer::UpdateParameter(expected, start(parameter.id), 0);
        expectSameBits(parameter.index, expected.index, parameter.id.c_str());
    }
}

TEST(MotionParameterWork, RandomTreesStartFromThePlainSearch)
{
    TraceCapture trace;
    std::mt19937 random(20261216u);
    for (int archiveIndex = 0; archiveIndex < 24; ++archiveIndex) {
        SCOPED_TRACE("archive " + std::to_string(archiveIndex));
        ArchiveBuilder builder;
        randomStartArchive(builder, random);
        Played played(builder);
        PlayerPtr& top = played.top;
        // The players whose motion has loaded, by the order they were made,
        // and the first order a player made after the last clone can have
        // (the clone's copies of carried players join its tree later).
        std::set<std::uint64_t> loaded;
        std::uint64_t copiedBefore = 0;
        for (int op = 0; op < 80; ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            bool stepped = false;
            switch (random() % 9) {
            case 0:
            case 1:
            case 2:
                top->Progress(static_cast<float>(1 + random() % 8) / 4.0f);
                stepped = true;
                break;
            case 3:
            case 4: {
                // Scoped and plain values on any player of the tree, some
                // of them in batches.
                PlayerList players = treeOf(*top);
                MMotionPlayer* player = random() % 2 == 0 ? top.get() : players[random() % players.size()];
                const bool batch = random() % 3 == 0;
                if (batch)
                    player->BeginVariables();
                for (unsigned k = 1 + random() % 6; k-- > 0;) {
                    std::string name = kStartIds[random() % 3];
                    // The "/" notation of a name that starts with ":" keys a
                    // second scope of the name without it on the same path.
                    if (random() % 5 != 0)
                        name = std::string(kPaths[random() % 10]) + (random() % 4 == 0 ? "/:" : "::") + name;
                    player->SetVariable(name.c_str(), static_cast<float>(random() % 9) / 4.0f - 1.0f, 0);
                }
                if (batch)
                    player->EndVariables();
                break;
            }
            case 5:
                top->Play(random() % 2 == 0 ? "idle" : "idle2",
                          PLAY_FLAG_RESTART | (random() % 2 == 0 ? PLAY_FLAG_JOIN : 0));
                expectStartedFrom(*top, [&top](const motion::string& id) { return plainInitialValue(*top, id); });
                break;
            case 6: {
                PlayerPtr clone(new MMotionPlayer(*top, nullptr, nullptr));
                top = std::move(clone);
                copiedBefore = CreationOrder().Value();
                break;
            }
            case 7: {
                // A player loads its motion again; its holder keeps it.
                PlayerList players = treeOf(*top);
                MMotionPlayer* player = players[random() % players.size()];
                if (player->GetMotionValue().type() == KVDValue::VALUE_NULL)
                    break;
                player->LoadMotionTree(player->GetMotionValue());
                expectStartedFrom(*player,
                                  [player](const motion::string& id) { return plainInitialValue(*player, id); });
                break;
            }
            default:
                top->SetTime(static_cast<float>(random() % 24));
                top->Progress(1.0f);
                stepped = true;
                break;
            }
            for (MMotionPlayer* player : treeOf(*top)) {
                for (const char* id : kStartIds)
                    expectSameBits(MotionPlayerProbe::InitialValue(*player, id), plainInitialValue(*player, id), id);
                if (player->GetMotionValue().type() == KVDValue::VALUE_NULL ||
                    !loaded.insert(player->GetCreationOrder()).second || !stepped ||
                    player->GetCreationOrder() < copiedBefore)
                    continue;
                // Loaded in this step, as nothing changed the values the
                // search reads: a particle before its layer held it.
                const MMotionPlayer* from = heldAsParticle(*player) ? player->GetParent() : player;
                expectStartedFrom(*player, [from](const motion::string& id) { return plainInitialValue(*from, id); });
            }
            if (HasFailure())
                return;
        }
    }
}

} // namespace
