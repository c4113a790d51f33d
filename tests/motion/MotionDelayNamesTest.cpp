// Children restarted by keyframes that delay their play to the next
// Progress, and children whose motion is a motion list: the delayed name,
// the played names and a list entry's name are copied, compared and
// searched once per stored text, not at every restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "foundation/DebugOutput.h"
#include "support/ArchiveBuilder.h"
#include "support/SharedReadsCharacter.h"

namespace {

constexpr int BYTES = 8000;
constexpr int STEPS = 64;
constexpr int CHILDREN = 256;
constexpr int DELAYED = 128;
constexpr std::uint64_t TEXT = BYTES + 1;
constexpr int DELAY = 0x20;
constexpr int DELAY_ONLY = 0x40;

// 128 children restarted at every step by keyframes that delay the play,
// all naming one character and motion of 8,000 bytes. Each restart used to
// copy and compare the motion name and search it (counted as 7 x 8,001
// bytes: 4.6e8 bytes over 64 steps), and each delayed play that a
// child's own Progress starts copied it four times more. Now each child
// copies the character once (3 reads), the delayed name once, and the
// played name into its two slots; the tree searches and tells the texts
// apart once.
TEST(MotionDelayNames, ChildrenRestartedWithDelaysReadTheirNamesOnce)
{
    const struct {
        bool missing;
        int delay;
    } cases[] = {{false, DELAY}, {false, DELAY_ONLY}, {true, DELAY | DELAY_ONLY}};
    for (const auto& each : cases) {
        const bool missing = each.missing;
        const int delay = each.delay;
        SCOPED_TRACE(missing);
        SCOPED_TRACE(delay);
        SharedNamesSpec spec;
        spec.nameBytes = BYTES;
        spec.motions = DELAYED;
        spec.missing = missing;
        spec.flags = 0x01 | delay;
        PlayedMotion played(buildSharedNamesCharacter(spec), "top");
        MMotionPlayer::PlayerList children;
        const auto stepAll = [&]() {
            played.top->Progress(1.0f);
            children.clear();
            played.top->GetChildPlayers(children);
            // The delayed plays start at the children's own Progress.
            for (MMotionPlayer* child : children)
                EXPECT_EQ(child->Progress(1.0f), (delay & DELAY_ONLY) != 0);
        };
        stepAll();
        stepAll();
        const std::uint64_t started = played.reads().NameBytesRead();
        for (int step = 2; step < STEPS; ++step)
            stepAll();
        const std::uint64_t bytes = played.reads().NameBytesRead();
        RecordProperty((missing ? "missing_name_bytes_" : "name_bytes_") + std::to_string(delay), std::to_string(bytes));
        EXPECT_LE(bytes, DELAYED * 6 * TEXT + 4 * TEXT);
        // A failed play leaves the names empty, compared for their end.
        EXPECT_LE(bytes - started, missing ? static_cast<std::uint64_t>(DELAYED) * (STEPS - 2) : 0u);

        const std::string chara = sharedName(BYTES, 'c');
        const std::string motion = sharedName(BYTES, 'a');
        ASSERT_EQ(children.size(), static_cast<std::size_t>(DELAYED));
        for (MMotionPlayer* child : children) {
            EXPECT_EQ(child->GetCharaName(), chara.c_str());
            EXPECT_EQ(child->IsMotionPlaying(), !missing);
            EXPECT_EQ(child->GetMotionName(), missing ? "" : motion.c_str());
            EXPECT_EQ(MotionPlayerProbe::DelayedName(*child), "");
        }
        // Restarted once more and not yet started: the delay waits.
        played.top->Progress(1.0f);
        EXPECT_EQ(MotionPlayerProbe::DelayedName(*children[0]), motion);
        EXPECT_EQ(MotionPlayerProbe::DelayedFlags(*children[0]), 0x01 | delay);
    }
}

// 256 children restarted at every step (restart flag), each playing a
// motion list whose entry names a motion of 8,000 bytes: each restart
// selected the entry again, copying its name and searching it with the
// character (3 x 8,001 bytes per restart, 3.9e8 bytes over 64 steps).
TEST(MotionDelayNames, ListChildrenRestartingEveryStepReadTheEntryOnce)
{
    SharedNamesSpec spec;
    spec.nameBytes = BYTES;
    spec.motions = CHILDREN;
    spec.listed = true;
    PlayedMotion played(buildSharedNamesCharacter(spec), "top");
    played.top->Progress(1.0f);
    played.top->Progress(1.0f);
    const std::uint64_t started = played.reads().NameBytesRead();
    for (int step = 2; step < STEPS; ++step)
        played.top->Progress(1.0f);
    RecordProperty("name_bytes", std::to_string(played.reads().NameBytesRead()));
    EXPECT_LE(played.reads().NameBytesRead(), CHILDREN * 6 * TEXT + 6 * TEXT);
    EXPECT_EQ(played.reads().NameBytesRead() - started, 0u);

    const KVDValue entry = motionOf(*played.archive, sharedName(BYTES, 'c').c_str(), sharedName(BYTES, 'b').c_str());
    MMotionPlayer::PlayerList children;
    played.top->GetChildPlayers(children);
    ASSERT_EQ(children.size(), static_cast<std::size_t>(CHILDREN));
    for (MMotionPlayer* child : children) {
        EXPECT_EQ(child->GetMotionName(), sharedName(BYTES, 'a').c_str());
        EXPECT_EQ(child->GetMotionValue(), entry);
        EXPECT_TRUE(child->IsMotionPlaying());
    }
}

// Random trees whose motion layers restart their children with and without
// delays, under random steps, seeks, children's own Progress calls,
// clones, releases and archives removed and registered again. Every
// frame, each child's names, delayed play, motion and trace lines are what
// the plain play by names gives (kept here as it was: strings copied,
// compared and searched at every call).
struct PlainChild {
    std::string chara;
    std::string mainChara;
    std::string motion;
    std::string mainMotion;
    std::string pending;
    std::string delay;
    int delayFlags = 0;
    bool disarmed = false;
    bool playing = false;
    KVDValue value;
};

struct PlainPlay {
    MMotionResourceManager& resources;
    std::vector<std::string>& trace;

    void playNow(PlainChild& c, const std::string& name, int flags)
    {
        const std::string& slot = (flags & 0x10) != 0 ? c.motion : c.mainMotion;
        if ((flags & 0x05) == 0 && slot == name && !c.disarmed)
            return;
        if ((flags & 0x01) == 0 && c.playing && (flags & 0x04) != 0)
            return;
        KVDValue found;
        if (!resources.FindMotion(c.chara.c_str(), name.c_str(), &found, KVDValue())) {
            trace.push_back("MMotionPlayer: motion not found '" + c.chara + "/" + name + "'.\n");
            c.playing = false;
            c.disarmed = true;
            return;
        }
        c.disarmed = false;
        c.motion = name;
        if ((flags & 0x10) == 0)
            c.mainMotion = name;
        c.value = found;
        c.playing = true;
    }
    void play(PlainChild& c, const std::string& name, int flags)
    {
        if ((flags & (DELAY | DELAY_ONLY)) != 0) {
            c.delay = name;
            c.delayFlags = flags;
            return;
        }
        if ((flags & 0x10) != 0 && c.chara.empty()) {
            c.pending = name;
            return;
        }
        playNow(c, name, flags);
        if (!c.pending.empty()) {
            const std::string pending = c.pending;
            playNow(c, pending, 0x10);
            c.pending.clear();
        }
    }
    void setChara(PlainChild& c, const std::string& chara)
    {
        if (chara == c.mainChara)
            return;
        c.chara = c.mainChara = chara;
        c.motion.clear();
        c.mainMotion.clear();
        c.playing = false;
    }
    // A keyframe entered: SetChara, then Play; or no motion named.
    void enter(PlainChild& c, const MMotionPlayer::FrameInfo& cur, int flags)
    {
        if (cur.empty || cur.src == nullptr || cur.src[0] == '\0') {
            c.playing = false;
            c.value = KVDValue();
            c.motion.clear();
            c.mainMotion.clear();
            c.pending.clear();
            return;
        }
        setChara(c, cur.src);
        play(c, cur.icon != nullptr ? cur.icon : "", flags);
    }
    // The child's own Progress: the delayed play starts.
    bool resolve(PlainChild& c)
    {
        if (c.delay.empty())
            return false;
        trace.push_back("play delay\n");
        const std::string name = c.delay;
        const int flags = c.delayFlags;
        play(c, name, flags & ~(DELAY | DELAY_ONLY));
        c.delay.clear();
        return (flags & DELAY_ONLY) != 0;
    }
};

struct PlainTree {
    std::map<std::size_t, PlainChild> children; // by layer index
    std::vector<float> times;
};

std::vector<unsigned char> randomDelayCharacter(std::mt19937& random, const std::vector<std::string>& charas,
                                                const std::vector<std::string>& motions, int layers)
{
    const auto pick = [&random](const std::vector<std::string>& pool) -> const std::string& {
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    };
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    data.source("dot", solidTextureNode(2, 2, 0xFF0000FFu));
    data.icon("dot", "dot", 0, 0, 2, 2, 0.0f, 0.0f);
    std::vector<MotionBuilder*> built;
    // The last character and motion of each pool name nothing.
    for (std::size_t c = 0; c + 1 < charas.size(); ++c) {
        for (std::size_t m = c; m + 1 < motions.size(); ++m) {
            if (motions[m].empty())
                continue;
            MotionBuilder& child = data.motion(charas[c], motions[m], 2.0f, 0.0f);
            child.layer("dot", 0).keyframe(0.0f, 2).source("dot", "dot");
            built.push_back(&child);
        }
    }
    constexpr int FRAMES = 6;
    const int flagChoices[] = {0x01, 0x11, 0x21, 0x41, 0x61, 0x31, 0x51, 0x29, 0x23};
    MotionBuilder& top = data.motion("chara", "top", static_cast<float>(FRAMES), 0.0f);
    for (int i = 0; i < layers; ++i) {
        LayerBuilder& layer = top.layer("p", LAYER_TYPE_MOTION);
        for (int frame = 0; frame <= FRAMES; ++frame) {
            KeyframeBuilder& key = layer.keyframe(static_cast<float>(frame), random() % 8 == 0 ? 0 : 1);
            key.source(random() % 8 == 0 ? std::string() : pick(charas), pick(motions));
            key.mask(0x80000);
            key.content()["motion"]["mask"] = 0x1;
            key.content()["motion"]["flags"] = flagChoices[random() % 9];
        }
    }
    built.push_back(&top);
    for (MotionBuilder* motion : built)
        motion->finish();
    return sharedImage(data.root());
}

std::vector<std::string>* gTraceLines = nullptr;

void keepTrace(void*, const char* line)
{
    const std::string text = line;
    for (const char* wanted : {"play delay\n", "MMotionPlayer: motion not found '"}) {
        const std::size_t at = text.find(wanted);
        if (at != std::string::npos && gTraceLines != nullptr)
            gTraceLines->push_back(text.substr(at));
    }
}

// The plain tree follows the keyframes each child entered in the step, and
// the child's state must read as the plain one's.
void checkTree(MMotionPlayer& top, PlainTree& plain, PlainPlay& play, bool seeked)
{
    const auto& layers = top.GetLayers();
    plain.times.resize(layers.size(), -1.0f);
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const MMotionPlayer::LayerInfo& layer = layers[i];
        if (layer.type != LAYER_TYPE_MOTION || layer.typeData == nullptr)
            continue;
        const MMotionPlayer::FrameInfo& cur = layer.frames[layer.currentFrame & 1];
        const bool entered = seeked || plain.times[i] != cur.time;
        plain.times[i] = cur.time;
        PlainChild& c = plain.children[i];
        if (entered) {
            const auto* key = static_cast<const MMotionPlayer::MotionKey*>(cur.typeKey);
            play.enter(c, cur, key != nullptr ? key->flags : 0);
        }
    }
}

void compareTree(MMotionPlayer& top, PlainTree& plain)
{
    const auto& layers = top.GetLayers();
    for (auto& [i, c] : plain.children) {
        const MMotionPlayer* child = static_cast<MMotionPlayer::MotionPayload*>(layers[i].typeData)->child;
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->GetCharaName(), c.chara.c_str()) << i;
        ASSERT_EQ(child->GetMainCharaName(), c.mainChara.c_str()) << i;
        ASSERT_EQ(child->GetMotionName(), c.motion.c_str()) << i;
        ASSERT_EQ(MotionPlayerProbe::MainMotionName(*child), c.mainMotion) << i;
        ASSERT_EQ(MotionPlayerProbe::DelayedName(*child), c.delay) << i;
        if (!c.delay.empty())
            ASSERT_EQ(MotionPlayerProbe::DelayedFlags(*child), c.delayFlags) << i;
        ASSERT_EQ(child->IsMotionPlaying(), c.playing) << i;
        ASSERT_EQ(child->GetMotionValue(), c.value) << i;
    }
}

TEST(MotionDelayNames, RandomDelayedRestartsPlayAsThePlainNamesSay)
{
    std::mt19937 random(20261216u);
    std::vector<std::string> traced;
    std::vector<std::string> expected;
    int started = 0;
    int failed = 0;
    gTraceLines = &traced;
    const DebugSinkBinding previous = setDebugSink(DebugSinkBinding{keepTrace, nullptr});
    for (int round = 0; round < 10 && !HasFatalFailure(); ++round) {
        SCOPED_TRACE(round);
        const int bytes = 1 + static_cast<int>(random() % 300);
        const std::vector<std::string> charas = {sharedName(bytes, 'c'), "k", sharedName(bytes, 'x')};
        const std::vector<std::string> motions = {sharedName(bytes, 'a'), sharedName(bytes, 'b'), "s", "",
                                                  sharedName(bytes, 'm')};
        const int layers = 4 + static_cast<int>(random() % 24);
        auto archive = openArchive(randomDelayCharacter(random, charas, motions, layers));
        StubResourceManager resources;
        resources.RegisterArchive(archive.get());
        bool registered = true;
        PlainPlay play{resources, expected};
        std::vector<PlayerPtr> tops;
        std::vector<PlainTree> plain(1);
        tops.push_back(makePlayer(resources));
        tops[0]->Show();
        tops[0]->Play("top", 0);
        for (int step = 0; step < 48 && !HasFatalFailure(); ++step) {
            const unsigned action = random() % 16;
            std::vector<bool> seeked(tops.size(), false);
            if (action == 0) {
                if (registered)
                    resources.UnregisterArchive(archive.get());
                else
                    resources.RegisterArchive(archive.get());
                registered = !registered;
            } else if (action == 1 && tops.size() < 3) {
                const std::size_t from = random() % tops.size();
                tops.push_back(PlayerPtr(new MMotionPlayer(*tops[from], nullptr, nullptr)));
                plain.push_back(plain[from]);
                seeked.push_back(false);
            } else if (action == 2 && tops.size() > 1) {
                const std::size_t gone = random() % tops.size();
                tops.erase(tops.begin() + static_cast<std::ptrdiff_t>(gone));
                plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(gone));
                seeked.erase(seeked.begin() + static_cast<std::ptrdiff_t>(gone));
            } else if (action == 3) {
                const std::size_t t = random() % tops.size();
                tops[t]->SetTime(static_cast<float>(random() % 13) * 0.5f);
                seeked[t] = true;
            }
            const float delta = action < 11 ? 1.0f : action < 14 ? 0.5f : -1.0f;
            for (std::size_t t = 0; t < tops.size() && !HasFatalFailure(); ++t) {
                tops[t]->Progress(delta);
                checkTree(*tops[t], plain[t], play, seeked[t]);
                // Some children start their delayed plays now.
                const auto& layerList = tops[t]->GetLayers();
                for (auto& [i, c] : plain[t].children) {
                    if (random() % 3 != 0)
                        continue;
                    auto* child = static_cast<MMotionPlayer::MotionPayload*>(layerList[i].typeData)->child;
                    ASSERT_EQ(child->Progress(0.5f), play.resolve(c)) << i;
                }
                compareTree(*tops[t], plain[t]);
                ASSERT_EQ(traced, expected);
            }
        }
        tops.clear();
        if (registered)
            resources.UnregisterArchive(archive.get());
        for (const std::string& line : expected)
            ++(line == "play delay\n" ? started : failed);
        traced.clear();
        expected.clear();
    }
    setDebugSink(previous);
    gTraceLines = nullptr;
    // The rounds started delayed plays and failed to find names.
    EXPECT_GT(started, 100);
    EXPECT_GT(failed, 100);
    RecordProperty("delayed_plays", std::to_string(started));
}

} // namespace
