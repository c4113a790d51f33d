// Seeks and walks over one frame list that many layers share: the archive
// reads they take, counted against the list's length, and their results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/FrameTimeIndex.h"
#include "support/TraceCapture.h"

namespace {

constexpr int LAYERS = 64;
constexpr int FRAMES = 512;

// LAYERS layers of one list of FRAMES frames at times 0, 1, ..., an action
// on every frame whose index is a multiple of actionEvery (none for 0). The
// layers are alike, so that the writer stores one layer that the layer list
// names LAYERS times.
std::vector<unsigned char> sharedListImage(float loopTime, int actionEvery = 0, bool parameterized = false)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", FRAMES - 1.0f, loopTime);
    idle.parameter("p", 0.0f, FRAMES, FRAMES);
    LayerBuilder& first = idle.layer("l", LAYER_TYPE_NODE);
    for (int i = 0; i < FRAMES; ++i) {
        KeyframeBuilder& frame = first.keyframe(static_cast<float>(i), 2).origin(static_cast<float>(i), 0.0f);
        if (actionEvery != 0 && i % actionEvery == 0)
            frame.action("a");
    }
    if (parameterized)
        first.parameterize(0);
    for (int i = 1; i < LAYERS; ++i) {
        LayerBuilder& layer = idle.layer("l", LAYER_TYPE_NODE);
        layer.node()["frameList"] = first.node()["frameList"];
        if (parameterized)
            layer.parameterize(0);
    }
    idle.finish();
    return sharedImage(builder.root());
}

// A variable track's key list: count keys at times 0, 1, ... with values.
KVDWriterValue variableKeys(int count)
{
    KVDWriterValue list;
    list.toArray();
    for (int i = 0; i < count; ++i) {
        KVDWriterValue key;
        key["time"] = static_cast<float>(i);
        key["type"] = i % 3 == 0 ? 2 : 3;
        key["content"]["interval"] = 1;
        key["content"]["value"] = static_cast<float>(i) * 0.5f;
        key["content"]["easing"].clear();
        list.add(key);
    }
    return list;
}

// A track named label on list, in the motion's "variable" list.
void addTrack(MotionBuilder& motion, const std::string& label, const KVDWriterValue& list)
{
    KVDWriterValue track;
    track["label"] = label;
    track["scope"] = "";
    track["frameList"] = list;
    motion.node()["variable"].add(track);
}

struct SharedListPlayer {
    explicit SharedListPlayer(const std::vector<unsigned char>& image) : archive(openArchive(image))
    {
        manager.RegisterArchive(archive.get());
        player = makePlayer(manager);
        player->AddListener(&events);
        player->Play("idle", 0);
    }
    ~SharedListPlayer() { player->RemoveListener(&events); }
    std::uint64_t reads() const { return MotionPlayerProbe::FrameReads(*player); }
    // Every layer's current keyframe index.
    std::vector<int> currents()
    {
        std::vector<int> out;
        for (const MMotionPlayer::LayerInfo& layer : player->GetLayers())
            out.push_back(layer.frames[layer.currentFrame & 1].index);
        out.erase(out.begin());
        return out;
    }

    StubResourceManager manager;
    std::unique_ptr<KVDObject> archive;
    PlayerPtr player;
    EventLog events;
};

} // namespace

// A loop of half a frame at the list's end: every step seeks every layer to
// the loop time, next to the last frame. A scan from the start reads the
// list for each layer at each seek: 64 layers x (511 + 7 x 512) frame times,
// 262,080. The index reads each time once (512); each seek loads the two
// headers of each layer (8 x 64 x 2).
TEST(MotionFrameSearch, SeeksOfASharedListReadItOnce)
{
    SharedListPlayer shared(sharedListImage(FRAMES - 1.5f));
    shared.player->SetTime(FRAMES - 2.0f);
    for (int step = 0; step < 8; ++step)
        shared.player->Progress(1.0f);
    EXPECT_EQ(shared.currents(), std::vector<int>(LAYERS, FRAMES - 2));
    EXPECT_EQ(shared.reads(), static_cast<std::uint64_t>(FRAMES + 8 * LAYERS * 2));
}

// Steps of 509.5 frames over a loop of the whole list: each layer crosses
// 508 or 509 frames a step, 130,000 header loads in all. The frames of a
// crossing whose headers are known are passed in one move; frames with an
// action are met one by one, and raise their events as before. Reads: each
// time once for the index, each header once as the first layer crosses it,
// then for each layer at each step a few loads (the ends of the moves and
// the seek of the wrap: 8 at most) and three for each action frame met (the
// frame, and the two ends of the move after it).
TEST(MotionFrameSearch, WalksAcrossASharedListReadEachHeaderOnce)
{
    for (const int actionEvery : {0, 128}) {
        SCOPED_TRACE(actionEvery);
        SharedListPlayer shared(sharedListImage(0.0f, actionEvery));
        shared.player->Progress(1.0f);
        shared.events.take();
        const std::uint64_t start = shared.reads();
        // Times after each step: 509.5, 508 (1019 wrapped), 506.5, 505.
        const int currents[] = {509, 508, 506, 505};
        // Action frames (0, 128, 256, 384) met per layer in each step: the
        // first step starts on frame 0; a wrap seeks to frame 0 again.
        const int actions[] = {3, 4, 4, 4};
        std::uint64_t actionReads = 0;
        for (int step = 0; step < 4; ++step) {
            shared.player->Progress(FRAMES - 2.5f);
            EXPECT_EQ(shared.currents(), std::vector<int>(LAYERS, currents[step])) << step;
            const std::size_t raised = actionEvery != 0 ? static_cast<std::size_t>(LAYERS * actions[step]) : 0;
            EXPECT_EQ(shared.events.take().size(), raised) << step;
            actionReads += raised;
        }
        EXPECT_LE(shared.reads() - start, static_cast<std::uint64_t>(2 * FRAMES + 4 * LAYERS * 8 + 3 * actionReads));
    }
}

// The mirror image: steps of -509.5 frames.
TEST(MotionFrameSearch, BackwardWalksAcrossASharedListReadEachHeaderOnce)
{
    SharedListPlayer shared(sharedListImage(0.0f));
    shared.player->SetSpeed(-1.0f);
    shared.player->Progress(1.0f);
    const std::uint64_t start = shared.reads();
    for (int step = 0; step < 4; ++step)
        shared.player->Progress(FRAMES - 2.5f);
    EXPECT_LE(shared.reads() - start, static_cast<std::uint64_t>(2 * FRAMES + 4 * LAYERS * 8));
}

// LAYERS variable tracks of one key list, stepped as the layers above: a
// track crosses its keys one by one (4 x 64 x 509 key headers), or passes
// them in one move.
TEST(MotionFrameSearch, TracksOfASharedListPassItsKeysInOneMove)
{
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", FRAMES - 1.0f, 0.0f);
    idle.node()["variable"].toArray();
    const KVDWriterValue keys = variableKeys(FRAMES);
    // Alike, so that the writer stores one track that the list names.
    for (int i = 0; i < LAYERS; ++i)
        addTrack(idle, "v", keys);
    idle.finish();
    SharedListPlayer shared(sharedImage(builder.root()));
    shared.player->Progress(1.0f);
    const std::uint64_t start = shared.reads();
    const int currents[] = {509, 508, 506, 505};
    for (int step = 0; step < 4; ++step) {
        shared.player->Progress(FRAMES - 2.5f);
        for (int i = 0; i < LAYERS; ++i) {
            const MMotionPlayer::VariableTrack& track = MotionPlayerProbe::Track(*shared.player, i);
            EXPECT_EQ(track.keys[track.currentKey & 1].index, currents[step]) << step;
        }
    }
    // The index's times once, and per track and step the seek of the wrap
    // (2), the move to the end (1 and 2) and the move after the wrap (1 and
    // 2): at most 8.
    EXPECT_LE(shared.reads() - start, static_cast<std::uint64_t>(FRAMES + 4 * LAYERS * 8));
}

// Layers driven by a parameter that swings from one end of the list to the
// other at every step: 6 x 64 x 509 header loads frame by frame; each layer
// now loads at most four headers a step.
TEST(MotionFrameSearch, ParameterWalksAcrossASharedListReadEachHeaderOnce)
{
    SharedListPlayer shared(sharedListImage(0.0f, 0, true));
    shared.player->Progress(1.0f);
    const std::uint64_t start = shared.reads();
    for (int step = 0; step < 6; ++step) {
        const float value = step % 2 == 0 ? FRAMES - 1.5f : 0.5f;
        shared.player->SetVariable("p", value, 0);
        shared.player->Progress(1.0f);
        EXPECT_EQ(shared.currents(), std::vector<int>(LAYERS, step % 2 == 0 ? FRAMES - 2 : 0)) << step;
    }
    EXPECT_LE(shared.reads() - start, static_cast<std::uint64_t>(2 * FRAMES + 6 * LAYERS * 4));
}

namespace {

// The search of a seek as a scan from the list's start: the first frame at
// t, else the one before the first frame after t, kept in the last pair.
unsigned scanSearch(const KVDValue& list, float t)
{
    const unsigned n = checked::arraySize(list);
    const unsigned lastPair = n < 2 ? 0 : n - 2;
    unsigned index = lastPair;
    for (unsigned i = 0; i < n; ++i) {
        const float time = checked::member(checked::element(list, i), "time").asFloat();
        if (time == t) {
            index = i;
            break;
        }
        if (time > t) {
            index = i == 0 ? 0 : i - 1;
            break;
        }
    }
    return index < lastPair ? index : lastPair;
}

std::string textOf(const char* text)
{
    return text != nullptr ? std::string("'") + text + "'" : std::string("null");
}

// What a slot holds, as text, so that a difference shows where it is.
std::string describe(const MMotionPlayer::LayerInfo& layer, const MMotionPlayer::FrameInfo& slot)
{
    std::ostringstream out;
    float time = slot.time;
    std::uint32_t bits;
    std::memcpy(&bits, &time, sizeof bits);
    out << "index " << slot.index << " time " << std::hex << bits << std::dec << " mask " << slot.mask << " empty "
        << slot.empty << " interpolating " << slot.interpolating << " decoded " << slot.decoded << " act "
        << textOf(slot.act) << " src " << textOf(slot.src) << " icon " << textOf(slot.icon) << " ox " << slot.ox
        << " oy " << slot.oy << " opacity " << slot.opacity << " blend " << slot.blend << " colors";
    for (std::uint32_t c : slot.colors)
        out << ' ' << c;
    out << " single " << slot.singleColor << " none " << slot.noColor << " angle " << slot.angle << " zoom "
        << slot.zoomX << ',' << slot.zoomY;
    if (layer.type == LAYER_TYPE_ANCHOR && slot.typeKey != nullptr)
        out << " target " << textOf(static_cast<const MMotionPlayer::AnchorKey*>(slot.typeKey)->target);
    return out.str();
}

// Every layer's slots and composed state, every track's keys, the player's
// time, as text.
std::vector<std::string> stateOf(MMotionPlayer& player, int tracks)
{
    std::vector<std::string> lines;
    std::ostringstream head;
    head << "time " << player.GetTime() << " playing " << player.IsMotionPlaying();
    lines.push_back(head.str());
    const auto& layers = player.GetLayers();
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const MMotionPlayer::LayerInfo& layer = layers[i];
        std::ostringstream out;
        out << i << ": current " << layer.currentFrame << " changed " << layer.frameChanged << " coord "
            << layer.state.coord[0] << ',' << layer.state.coord[1] << " opacity " << layer.state.opacity
            << " visible " << layer.state.visible << " fraction " << layer.fraction;
        lines.push_back(out.str());
        lines.push_back(describe(layer, layer.frames[0]));
        lines.push_back(describe(layer, layer.frames[1]));
    }
    for (int i = 0; i < tracks; ++i) {
        const MMotionPlayer::VariableTrack& track = MotionPlayerProbe::Track(player, i);
        std::ostringstream out;
        out << "track " << i << " current " << track.currentKey << " value " << track.value;
        for (const MMotionPlayer::VariableKey& key : track.keys) {
            std::uint32_t bits;
            std::memcpy(&bits, &key.time, sizeof bits);
            out << " [" << key.index << ' ' << std::hex << bits << std::dec << ' ' << key.decoded << ' ' << key.empty
                << ' ' << key.interpolating << ' ' << key.interval << ' ' << key.value << ']';
        }
        lines.push_back(out.str());
    }
    return lines;
}

// Points each layer at the list of the layer its owner entry names, as an
// archive that stores one list for layers of any type gives it (the
// writer shares only values alike).
void shareLists(MMotionPlayer& player, const std::vector<int>& owners)
{
    for (std::size_t i = 1; i < player.GetLayers().size() && i <= owners.size(); ++i) {
        const MMotionPlayer::LayerInfo& owner = player.GetLayers()[static_cast<std::size_t>(owners[i - 1])];
        MMotionPlayer::LayerInfo& layer = MotionPlayerProbe::Layer(player, static_cast<int>(i));
        layer.frameList = owner.frameList;
        layer.frameCount = owner.frameCount;
    }
    player.SizeKeptHeaders();
}

// The player reads every header and content from the archive, and seeks
// and walks frame by frame, scanning from the list's start.
void withoutKeptHeaders(MMotionPlayer& player, int tracks)
{
    for (std::size_t i = 1; i < player.GetLayers().size(); ++i) {
        MMotionPlayer::LayerInfo& layer = MotionPlayerProbe::Layer(player, static_cast<int>(i));
        layer.headerBase = MMotionPlayer::NO_KEPT_HEADERS;
        layer.timeIndex = MMotionPlayer::NO_TIME_INDEX;
    }
    for (int i = 0; i < tracks; ++i)
        MotionPlayerProbe::Track(player, i).timeIndex = MMotionPlayer::UNINDEXED_TRACK;
}

// A random motion: a few frame lists, each shared by many layers of three
// types (one that reads "src", one with a type record, one with neither),
// some driven by a parameter; times in order, with repeats, or in no order
// (not-a-number among them); frames with actions, and frames whose header
// or content reports.
std::vector<unsigned char> randomImage(std::mt19937& random, float& lastTime, std::vector<int>& owners)
{
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    lastTime = static_cast<float>(uniform(4, 40));
    const float loopTime = uniform(0, 2) == 0 ? -1.0f : static_cast<float>(uniform(0, 3 * static_cast<int>(lastTime))) / 4.0f;
    ArchiveBuilder builder;
    MotionBuilder& idle = builder.motion("chara", "idle", lastTime, loopTime);
    idle.parameter("p", 0.0f, 1.0f, lastTime);
    std::vector<KVDWriterValue> lists(static_cast<std::size_t>(uniform(1, 3)));
    for (KVDWriterValue& list : lists) {
        list.toArray();
        const int frames = uniform(2, 48);
        const int order = uniform(0, 2); // in order, with repeats, in no order
        float time = 0.0f;
        const bool sources = uniform(0, 1) == 0;
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1)
                time = lastTime;
            else if (order == 2)
                time = uniform(0, 30) == 0 ? NAN : static_cast<float>(uniform(-2, 4 * static_cast<int>(lastTime))) / 4.0f;
            else if (i > 0)
                time += order == 1 && uniform(0, 2) == 0 ? 0.0f : lastTime / static_cast<float>(frames);
            KeyframeBuilder frame(time, uniform(0, 3), sources);
            frame.origin(static_cast<float>(i), static_cast<float>(uniform(0, 9)));
            if (uniform(0, 1) == 0)
                frame.opacity(uniform(0, 255)).angle(static_cast<float>(uniform(0, 360)));
            if (uniform(0, 6) == 0)
                frame.action("a" + std::to_string(i));
            if (uniform(0, 4) == 0) {
                frame.content()["anchor"]["target"] = "t" + std::to_string(i);
                frame.mask(0x800000);
            }
            if (uniform(0, 15) == 0)
                frame.content()["mask"] = "none";
            if (uniform(0, 25) == 0)
                frame.node()["time"] = "late";
            list.add(frame.node());
        }
    }
    // The first layers own the lists; each other layer is given one of
    // them (see shareLists).
    const int layerCount = uniform(static_cast<int>(lists.size()), 40);
    const int types[] = {LAYER_TYPE_NODE, LAYER_TYPE_OBJECT, LAYER_TYPE_ANCHOR};
    owners.clear();
    for (int i = 0; i < layerCount; ++i) {
        const int owner = i < static_cast<int>(lists.size()) ? i : uniform(0, static_cast<int>(lists.size()) - 1);
        owners.push_back(owner + 1);
        LayerBuilder& layer = idle.layer("l" + std::to_string(i), types[uniform(0, 2)]);
        layer.node()["frameList"] = lists[static_cast<std::size_t>(owner)];
        if (uniform(0, 5) == 0)
            layer.parameterize(0);
    }
    // Tracks alike in groups, so that the writer stores each group's track,
    // and its list, once.
    idle.node()["variable"].toArray();
    for (int group = uniform(0, 3); group > 0; --group) {
        KVDWriterValue keys;
        keys.toArray();
        const int count = uniform(2, 40);
        for (int i = 0; i < count; ++i) {
            KVDWriterValue key;
            key["time"] = i == count - 1 ? lastTime
                          : uniform(0, 3) == 0 ? static_cast<float>(uniform(-2, 4 * static_cast<int>(lastTime))) / 4.0f
                                               : lastTime * static_cast<float>(i) / static_cast<float>(count);
            key["type"] = uniform(0, 3);
            key["content"]["interval"] = uniform(0, 2);
            key["content"]["value"] = static_cast<float>(uniform(-50, 50));
            key["content"]["easing"].clear();
            keys.add(key);
        }
        const std::string label = "v" + std::to_string(group);
        for (int copies = uniform(1, 6); copies > 0; --copies)
            addTrack(idle, label, keys);
    }
    idle.finish();
    return sharedImage(builder.root());
}

} // namespace

// Random lists shared by many layers under random steps both ways, seeks,
// loops, restarts, clones and parameter swings: every frame's state and
// events equal those of a player that reads every header and content from
// the archive and seeks by a scan, and every seek lands where the scan does.
TEST(MotionFrameSearch, RandomSharedListsMatchTheFrameByFrameWalk)
{
    TraceCapture trace;
    std::mt19937 random(5821);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        float lastTime = 0.0f;
        std::vector<int> owners;
        auto archive = openArchive(randomImage(random, lastTime, owners));
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        EventLog fastEvents;
        EventLog plainEvents;
        PlayerPtr fast = makePlayer(manager);
        PlayerPtr plain = makePlayer(manager);
        fast->AddListener(&fastEvents);
        plain->AddListener(&plainEvents);
        fast->Play("idle", 0);
        plain->Play("idle", 0);
        shareLists(*fast, owners);
        const int tracks =
            static_cast<int>(checked::arraySize(checked::member(motionOf(*archive, "chara", "idle"), "variable")));
        shareLists(*plain, owners);
        withoutKeptHeaders(*plain, tracks);
        for (int op = 0; op < 60; ++op) {
            SCOPED_TRACE(op);
            float seekTime = -1.0f;
            switch (uniform(0, 9)) {
            case 0: {
                const float t = static_cast<float>(uniform(-4, 4 * static_cast<int>(lastTime) + 8)) / 4.0f;
                fast->SetTime(t);
                plain->SetTime(t);
                seekTime = t;
                break;
            }
            case 1: {
                const float speeds[] = {1.0f, -1.0f, 0.5f, -2.0f, 3.0f};
                const float speed = speeds[uniform(0, 4)];
                fast->SetSpeed(speed);
                plain->SetSpeed(speed);
                break;
            }
            case 2: {
                const int flags = uniform(0, 1) == 0 ? PLAY_FLAG_RESTART : PLAY_FLAG_RESTART | PLAY_FLAG_KEEP_TIME;
                fast->Play("idle", flags);
                plain->Play("idle", flags);
                shareLists(*fast, owners);
                shareLists(*plain, owners);
                withoutKeptHeaders(*plain, tracks);
                break;
            }
            case 3: {
                fast->RemoveListener(&fastEvents);
                plain->RemoveListener(&plainEvents);
                fast = PlayerPtr(new MMotionPlayer(*fast, nullptr, nullptr));
                plain = PlayerPtr(new MMotionPlayer(*plain, nullptr, nullptr));
                fast->AddListener(&fastEvents);
                plain->AddListener(&plainEvents);
                withoutKeptHeaders(*plain, tracks);
                break;
            }
            case 4: {
                const float value = static_cast<float>(uniform(-2, 10)) / 8.0f;
                fast->SetVariable("p", value, 0);
                plain->SetVariable("p", value, 0);
                break;
            }
            default:
                break;
            }
            const float dt = static_cast<float>(uniform(0, 12 * static_cast<int>(lastTime))) / 8.0f;
            fast->Progress(dt);
            plain->Progress(dt);
            ASSERT_EQ(stateOf(*fast, tracks), stateOf(*plain, tracks));
            ASSERT_EQ(fastEvents.take(), plainEvents.take());
            // A seek inside the loop holds its time for the step.
            const float t = seekTime;
            if (t > 0.0f && t < lastTime && t >= fast->GetLoopTime() && fast->GetTime() == t) {
                for (const MMotionPlayer::LayerInfo& layer : fast->GetLayers()) {
                    if (layer.parameterize == nullptr && layer.layerValue.object() != nullptr) {
                        EXPECT_EQ(layer.frames[0].index, static_cast<int>(scanSearch(layer.frameList, t)));
                    }
                }
            }
        }
        fast->RemoveListener(&fastEvents);
        plain->RemoveListener(&plainEvents);
    }
}

// The index's three answers against scans of random times (in order, with
// repeats, in no order, with infinities, signed zeros and not-a-number),
// asked in random order so that the reads run ahead in every pattern; no
// answer reads past twice what its scan reads or the index read before (or
// the first run).
TEST(MotionFrameSearch, TimeIndexAnswersAsTheScans)
{
    std::mt19937 random(77);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int n = uniform(1, 700);
        std::vector<float> times(static_cast<std::size_t>(n));
        const int order = uniform(0, 2);
        float time = 0.0f;
        for (float& t : times) {
            if (uniform(0, 40) == 0)
                t = specials[uniform(0, 4)];
            else if (order == 2)
                t = static_cast<float>(uniform(-8, 64)) / 4.0f;
            else
                t = time += order == 1 && uniform(0, 1) == 0 ? 0.0f : 0.25f;
        }
        FrameTimeIndex index(static_cast<std::uint32_t>(n));
        std::uint32_t furthest = 0;
        const auto timeOf = [&](std::uint32_t i) {
            EXPECT_LT(i, static_cast<std::uint32_t>(n));
            furthest = std::max(furthest, i + 1);
            return times[i];
        };
        for (int query = 0; query < 40; ++query) {
            const float t = uniform(0, 10) == 0 ? specials[uniform(0, 4)] : static_cast<float>(uniform(-8, 72)) / 4.0f;
            const std::uint32_t from = static_cast<std::uint32_t>(uniform(0, n - 1));
            std::uint32_t scan = FrameTimeIndex::NONE;
            const std::uint32_t before = furthest;
            switch (uniform(0, 2)) {
            case 0: {
                for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n) && scan == FrameTimeIndex::NONE; ++i)
                    scan = times[i] == t || times[i] > t ? i : scan;
                const std::uint32_t found = index.FirstAtOrAfter(t, timeOf);
                ASSERT_EQ(found, scan) << t;
                if (found != FrameTimeIndex::NONE) {
                    EXPECT_EQ(index.SameTime(found, t), times[found] == t);
                }
                break;
            }
            case 1:
                for (std::uint32_t i = from; i < static_cast<std::uint32_t>(n) && scan == FrameTimeIndex::NONE; ++i)
                    scan = !(times[i] <= t) ? i : scan;
                ASSERT_EQ(index.FirstAfter(from, t, timeOf), scan) << t << " from " << from;
                break;
            default:
                for (std::uint32_t i = from + 1; i-- > 0 && scan == FrameTimeIndex::NONE;)
                    scan = !(times[i] > t) ? i : scan;
                ASSERT_EQ(index.LastNotAfter(from, t, timeOf), scan) << t << " from " << from;
                break;
            }
            // What the scan read, or the index had read before.
            const std::uint32_t reach = std::max({scan == FrameTimeIndex::NONE ? static_cast<std::uint32_t>(n) : scan + 1,
                                                  from + 1, before});
            EXPECT_LE(furthest, std::max(2 * reach, 64u));
        }
    }
}
