// Stored values that many players or layers of a tree share: a long draw
// order is read once for the tree (per count of layers), and a long label is
// searched in the key dictionary once, however many players seek the order
// and however many layers name the label at every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/ArchiveBuilder.h"
#include "support/SharedReadsCharacter.h"
#include "support/TraceCapture.h"

namespace {

using LayerInfo = MMotionPlayer::LayerInfo;

using Played = PlayedMotion;

MMotionPlayer::PlayerList playersOf(MMotionPlayer& top)
{
    MMotionPlayer::PlayerList players{&top};
    for (std::size_t i = 0; i < players.size(); ++i)
        players[i]->GetChildPlayers(players);
    return players;
}

// The draw order as each seek read it before: the content from its first
// entry on, until every layer below the root is named.
std::vector<std::int32_t> plainDrawOrder(const KVDValue& content, std::size_t layerCount)
{
    std::vector<std::int32_t> order;
    std::vector<bool> named(layerCount, false);
    const unsigned count = checked::arraySize(content);
    for (unsigned i = 0; i < count && order.size() + 1 < layerCount; ++i) {
        const std::int32_t entry = checked::element(content, i).asInt();
        if (entry < 0 || static_cast<std::size_t>(entry) + 1 >= layerCount || named[entry + 1])
            continue;
        named[entry + 1] = true;
        order.push_back(entry);
    }
    return order;
}

// The label a layer's keyframe slot names for a per-step lookup, or null.
const char* targetOf(const LayerInfo& layer, const MMotionPlayer::FrameInfo& slot)
{
    if (slot.typeKey == nullptr)
        return nullptr;
    switch (layer.type) {
    case LAYER_TYPE_ANCHOR: return static_cast<const MMotionPlayer::AnchorKey*>(slot.typeKey)->target;
    case LAYER_TYPE_CAMERA: return static_cast<const MMotionPlayer::CameraKey*>(slot.typeKey)->target;
    case LAYER_TYPE_MODEL: return static_cast<const MMotionPlayer::ModelKey*>(slot.typeKey)->dtgt;
    case LAYER_TYPE_MOTION: return static_cast<const MMotionPlayer::MotionKey*>(slot.typeKey)->dtgt;
    default: return nullptr;
    }
}

// 200 child players, each looping every frame, so seeking at every step,
// in an order of 20,000 entries that name no layer: read at each seek, the
// order would cost 20,000 reads per child and step.
TEST(MotionTreeReads, AnOrderOfNoLayerIsReadOnceForEveryPlayerThatSeeksIt)
{
    constexpr int CHILDREN = 200;
    constexpr int ENTRIES = 20000;
    constexpr int STEPS = 10;
    Played played(buildChildOrderCharacter({CHILDREN, ENTRIES, 1.0f}), "top");
    for (int step = 0; step < STEPS; ++step)
        played.top->Progress(1.0f);

    EXPECT_EQ(playersOf(*played.top).size(), 1u + CHILDREN);
    RecordProperty("lookups", std::to_string(played.reads().OrderLookups()));
    RecordProperty("entries_read", std::to_string(played.reads().OrderEntriesRead()));
    // Each child at least once a step (a wrap seeks), the top once.
    EXPECT_GE(played.reads().OrderLookups(), static_cast<std::uint64_t>(CHILDREN) * STEPS);
    // The children's one stored order, and the top's order of its 200 layers.
    EXPECT_EQ(played.reads().OrderEntriesRead(), static_cast<std::uint64_t>(ENTRIES + CHILDREN));
    for (MMotionPlayer* player : playersOf(*played.top)) {
        const std::vector<std::int32_t> order(player->GetDrawOrder().begin(), player->GetDrawOrder().end());
        EXPECT_EQ(order, plainDrawOrder(MotionPlayerProbe::PriorityContent(*player), player->GetLayers().size()));
    }
}

// 31 nested players (the tree's every level) playing one motion whose
// order names layer 0 20,000 times before layer 1, stepped backwards across
// their loop at every step; then 128 particles playing such a motion. An
// order is cut short once it names every layer, so each seek would read
// 20,001 entries.
TEST(MotionTreeReads, RepeatsAheadOfTheLastLayerAreReadOncePerLayerCount)
{
    constexpr int REPEATS = 20000;
    constexpr int STEPS = 10;
    const struct {
        int levels;
        int particles;
        std::size_t players;
    } shapes[] = {{0, 0, 32}, {1, 128, 129}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.particles);
        Played played(buildNestedRepeatCharacter({shape.levels, REPEATS, shape.particles, 1.0f}), "top");
        played.top->Progress(1.0f);
        for (int step = 0; step < STEPS; ++step)
            played.top->Progress(-1.0f);
        EXPECT_EQ(playersOf(*played.top).size(), shape.players);
        const std::string shapeName = shape.particles > 0 ? "particles_" : "nested_";
        RecordProperty(shapeName + "lookups", std::to_string(played.reads().OrderLookups()));
        RecordProperty(shapeName + "entries_read", std::to_string(played.reads().OrderEntriesRead()));
        EXPECT_GE(played.reads().OrderLookups(), static_cast<std::uint64_t>(shape.players - 1) * STEPS);
        // The nests' one stored order for players of 3 layers, and the top's
        // order of 1 entry.
        EXPECT_EQ(played.reads().OrderEntriesRead(), static_cast<std::uint64_t>(REPEATS + 1 + 1));
        for (MMotionPlayer* player : playersOf(*played.top)) {
            const std::vector<std::int32_t> order(player->GetDrawOrder().begin(), player->GetDrawOrder().end());
            EXPECT_EQ(order,
                      plainDrawOrder(MotionPlayerProbe::PriorityContent(*player), player->GetLayers().size()));
        }
    }
}

// 1,024 anchors and 1,024 model layers naming one label of 4,000 bytes, 16
// motion layers whose direction follows it and a camera that targets it:
// searched at every lookup, each step would walk 4,001 bytes per layer.
TEST(MotionTreeReads, ALabelManyLayersNameIsSearchedOnce)
{
    constexpr int BYTES = 4000;
    constexpr int LAYERS = 1024;
    constexpr int STEPS = 10;
    Played played(buildLabelTargetCharacter({BYTES, LAYERS, LAYERS, 16, true}), "top");
    for (int step = 0; step < STEPS; ++step)
        played.top->Progress(1.0f);

    RecordProperty("lookups", std::to_string(played.reads().LabelLookups()));
    RecordProperty("bytes_searched", std::to_string(played.reads().LabelBytesSearched()));
    EXPECT_GE(played.reads().LabelLookups(), static_cast<std::uint64_t>(2 * LAYERS + 1) * STEPS);
    EXPECT_EQ(played.reads().LabelBytesSearched(), static_cast<std::uint64_t>(BYTES + 1));
    const LayerInfo& anchor = played.top->GetLayers()[2];
    ASSERT_EQ(anchor.type, LAYER_TYPE_ANCHOR);
    const char* label = targetOf(anchor, anchor.frames[anchor.currentFrame & 1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label), longLabel(BYTES));
    EXPECT_EQ(MotionPlayerProbe::FindByArchiveLabel(*played.top, label), &played.top->GetLayers()[1]);
    EXPECT_EQ(played.top->FindLayerByLabel(label), &played.top->GetLayers()[1]);

    // A host's lookup through the whole tree searches the label once for
    // the 17 players' maps, which are all in the one archive.
    ASSERT_EQ(playersOf(*played.top).size(), 17u);
    const std::uint64_t searched = played.reads().LabelBytesSearched();
    MMotionPlayer::LayerIdList ids;
    played.top->FindLayers(ids, motion::string(longLabel(BYTES).c_str()), true);
    played.top->FindLayers(ids, motion::string("dot"), true);
    const std::vector<std::int32_t> found(ids.begin(), ids.end());
    std::vector<std::int32_t> expected{1};
    const std::int32_t topLayers = static_cast<std::int32_t>(played.top->GetLayerCount());
    for (std::int32_t child = 0; child < 16; ++child)
        expected.push_back(topLayers + 2 * child + 1);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(played.reads().LabelBytesSearched() - searched, static_cast<std::uint64_t>(BYTES + 1 + 4));
}

// 2,048 sibling join targets labelled with one text of 4,000 bytes, played
// again with the join flag: the capture and the restore each compare the
// label's bytes once, where each layer's lookup would compare them again.
TEST(MotionTreeReads, JoinTargetsSharingALabelCompareItOncePerWalk)
{
    constexpr int LAYERS = 2048;
    const std::string label = longLabel(4000);
    ArchiveBuilder builder;
    MotionBuilder& chain = builder.motion("chara", "chain", 10.0f, 0.0f);
    for (int i = 0; i < LAYERS; ++i) {
        LayerBuilder& layer = chain.layer(label, LAYER_TYPE_NODE);
        layer.node()["joinTarget"] = true;
        layer.keyframe(0.0f, 2).coord(static_cast<float>(i), 0.0f, 0.0f);
    }
    Played played(builder.image(), "chain");
    played.top->Progress(1.0f);
    const std::uint64_t searched = played.top->GetJoinFrames().LabelSearches();
    played.top->Play("chain", PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
    EXPECT_EQ(played.top->GetJoinFrames().size(), 1u);
    played.top->Progress(1.0f);
    EXPECT_TRUE(played.top->GetJoinFrames().empty());
    EXPECT_EQ(played.top->GetJoinFrames().LabelSearches() - searched, 2u);
    // The one record (the last layer's) went to the first layer.
    EXPECT_EQ(played.top->GetLayerState(1)->coord[0], static_cast<float>(LAYERS - 1));
    EXPECT_EQ(played.top->GetLayerState(2)->coord[0], 1.0f);
}

// A random character: motions "m0" to "m3" and "top" of random layers, the
// kinds that look a label up at every step (anchors, models, cameras, motion
// layers turned towards a layer) among objects and nodes, some nested. Their
// labels come from a pool with long ones; targets also name "nobody", which
// no layer is. Motion layers switch between the later motions, so the
// layers a child has come and go; "top" also bursts particles that play "m2"
// or "m3" and push out older ones. Priority orders repeat layers, name none
// or name layers past the end, and are often one stored value shared by
// frames and motions of different layer counts.
std::vector<unsigned char> randomCharacter(std::mt19937& random)
{
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> labels = {"a", "b", longLabel(200), longLabel(201), "c"};
    const auto target = [&]() { return below(6) == 0 ? std::string("nobody") : labels[below(5)]; };
    const auto randomOrder = [&]() {
        KVDWriterValue order;
        order.toArray();
        const int length = below(24);
        for (int i = 0; i < length; ++i) {
            KVDWriterValue v;
            v = below(5) == 0 ? below(3) - 3 : below(10);
            if (i > 0 && below(3) == 0)
                v = below(2);
            order.add(v);
        }
        return order;
    };
    const std::vector<KVDWriterValue> sharedOrders = {randomOrder(), randomOrder(), randomOrder()};

    ArchiveBuilder data;
    data.root()["spec"] = "win";
    data.source("dot", solidTextureNode(2, 2, 0xFF0000FFu));
    data.icon("dot", "dot", 0, 0, 2, 2, 0.0f, 0.0f);
    std::vector<MotionBuilder*> motions;
    for (int m = 4; m >= 0; --m) {
        const bool isTop = m == 4;
        const float last = static_cast<float>(2 + below(4));
        const float loop = below(3) == 0 ? -1.0f : static_cast<float>(below(2));
        MotionBuilder& motion = data.motion("chara", isTop ? "top" : "m" + std::to_string(m), last, loop);
        motions.push_back(&motion);
        const int layers = below(7) + (isTop ? 2 : 0);
        LayerBuilder* previous = nullptr;
        for (int i = 0; i < layers; ++i) {
            static const int kinds[] = {LAYER_TYPE_OBJECT, LAYER_TYPE_NODE, LAYER_TYPE_ANCHOR, LAYER_TYPE_MODEL,
                                        LAYER_TYPE_CAMERA, LAYER_TYPE_MOTION};
            int type = kinds[below(6)];
            if (type == LAYER_TYPE_MOTION && m >= 3)
                type = LAYER_TYPE_NODE;
            const std::string& label = labels[below(5)];
            LayerBuilder& layer = previous != nullptr && below(3) == 0 ? previous->child(label, type)
                                                                     : motion.layer(label, type);
            previous = &layer;
            if (type == LAYER_TYPE_ANCHOR)
                layer.node()["anchor"] = below(9);
            layer.node()["joinTarget"] = below(2) == 0;
            for (float time : {0.0f, last / 2.0f, last}) {
                KeyframeBuilder& key = layer.keyframe(time, below(4) == 0 ? 2 : 3).coord(
                    static_cast<float>(below(9)), static_cast<float>(below(9)), 0.0f);
                switch (type) {
                case LAYER_TYPE_OBJECT: key.source("dot", "dot"); break;
                case LAYER_TYPE_ANCHOR:
                    key.content()["anchor"]["target"] = target();
                    key.mask(0x800000);
                    break;
                case LAYER_TYPE_MODEL: {
                    key.source("model", "model");
                    KVDWriterValue& model = key.content()["model"];
                    model["timeOffset"] = 0.0f;
                    model["loop"] = true;
                    model["dt"] = 4;
                    model["dtgt"] = target();
                    key.mask(0x1000000);
                    break;
                }
                case LAYER_TYPE_CAMERA:
                    key.content()["camera"]["fov"] = 20.0f;
                    key.content()["camera"]["target"] = target();
                    key.mask(0x200000);
                    break;
                case LAYER_TYPE_MOTION: {
                    key.source("chara", "m" + std::to_string(isTop ? below(4) : m + 1 + below(3 - m)));
                    KVDWriterValue& content = key.content()["motion"];
                    content["mask"] = 0x13;
                    content["flags"] = below(2);
                    content["dt"] = 4;
                    content["dtgt"] = target();
                    content["timeOffset"] = 0.0f;
                    key.mask(0x80000);
                    break;
                }
                default: break;
                }
            }
        }
        if (isTop) {
            LayerBuilder& emitter = motion.layer("sparks", LAYER_TYPE_PARTICLE);
            emitter.particleMotion("chara", "m2");
            emitter.particleMotion("chara", "m3");
            emitter.node()["particleMaxNum"] = 3;
            for (float time : {0.0f, last / 2.0f, last})
                emitter.keyframe(time, 2).particles(1, 2.0f, 2.0f);
        }
        const int frames = 2 + below(3);
        for (int f = 0; f < frames; ++f) {
            KVDWriterValue frame;
            frame["time"] = f + 1 == frames ? last : last * static_cast<float>(f) / static_cast<float>(frames);
            frame["content"] = below(2) == 0 ? sharedOrders[below(3)] : randomOrder();
            motion.node()["priority"].add(frame);
        }
    }
    for (MotionBuilder* motion : motions)
        motion->finish();
    return sharedImage(data.root());
}

// What the random test compared: orders of more than one entry, labels
// that name a layer and labels that name none.
struct Compared {
    long orders = 0;
    long found = 0;
    long missing = 0;
};

// Every player of the tree holds the order the plain read gives, and every
// label its layers' keyframes name finds the layer the plain lookup finds.
void expectPlainReads(MMotionPlayer& top, const std::string& where, Compared& compared)
{
    for (MMotionPlayer* player : playersOf(top)) {
        compared.orders += player->GetDrawOrder().size() > 1 ? 1 : 0;
        const std::vector<std::int32_t> order(player->GetDrawOrder().begin(), player->GetDrawOrder().end());
        ASSERT_EQ(order, plainDrawOrder(MotionPlayerProbe::PriorityContent(*player), player->GetLayers().size()))
            << where;
        const auto& layers = player->GetLayers();
        for (std::size_t i = 1; i < layers.size(); ++i) {
            for (const MMotionPlayer::FrameInfo& slot : layers[i].frames) {
                const char* label = targetOf(layers[i], slot);
                if (label == nullptr || label[0] == '\0')
                    continue;
                const LayerInfo* plain = player->FindLayerByLabel(label);
                ASSERT_EQ(MotionPlayerProbe::FindByArchiveLabel(*player, label), plain)
                    << where << " label " << std::string(label).substr(0, 8);
                ++(plain != nullptr ? compared.found : compared.missing);
            }
        }
    }
}

// Random characters under random steps (backwards, zero, long), seeks,
// plays and restarts, clones (stepped beside their source) and archives
// registered and removed: after every step each player's draw order and
// every label lookup equal the plain reads.
TEST(MotionTreeReads, RandomOrdersAndLabelsReadAsThePlainReadsAtEveryFrame)
{
    TraceCapture quiet;
    const float steps[] = {1.0f, 1.0f, 1.0f, 0.0f, -1.0f, 2.5f, -3.0f, 7.0f, 0.5f};
    const char* plays[] = {"top", "top", "m0", "m1"};
    Compared compared;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const std::vector<unsigned char> image = randomCharacter(random);
        auto archive = openArchive(image);
        StubResourceManager resources;
        resources.RegisterArchive(archive.get());
        std::vector<PlayerPtr> tops;
        tops.push_back(makePlayer(resources));
        tops.back()->Show();
        tops.back()->Play("top", 0);
        std::unique_ptr<KVDObject> other;
        for (int op = 0; op < 160; ++op) {
            const std::string where = "seed " + std::to_string(seed) + " op " + std::to_string(op);
            const unsigned r = random() % 20;
            if (r < 11) {
                const float dt = steps[random() % (sizeof steps / sizeof steps[0])];
                for (PlayerPtr& top : tops) {
                    top->Progress(dt);
                    expectPlainReads(*top, where, compared);
                }
            } else if (r < 13) {
                const float t = static_cast<float>(random() % 12) * 0.5f;
                for (PlayerPtr& top : tops)
                    top->SetTime(t);
            } else if (r < 15) {
                const char* name = plays[random() % 4];
                const int flags = static_cast<int>(random() % 2) | (random() % 2 == 0 ? PLAY_FLAG_JOIN : 0);
                for (PlayerPtr& top : tops)
                    top->Play(name, flags);
            } else if (r < 17) {
                tops.push_back(PlayerPtr(new MMotionPlayer(*tops.back(), nullptr, nullptr)));
                if (tops.size() > 2)
                    tops.erase(tops.begin());
            } else if (other == nullptr) {
                other = openArchive(image);
                resources.RegisterArchive(other.get());
            } else {
                resources.UnregisterArchive(other.get());
                other.reset();
            }
            if (HasFatalFailure())
                return;
        }
        tops.clear();
        if (other != nullptr)
            resources.UnregisterArchive(other.get());
        resources.UnregisterArchive(archive.get());
    }
    RecordProperty("orders", std::to_string(compared.orders));
    RecordProperty("labels_found", std::to_string(compared.found));
    RecordProperty("labels_missing", std::to_string(compared.missing));
    EXPECT_GT(compared.orders, 1000);
    EXPECT_GT(compared.found, 1000);
    EXPECT_GT(compared.missing, 1000);
}

} // namespace
