// Names that many layers share and enter again at every frame (a child's
// character and motion, a model's name, an object's source and icon) are
// compared, copied and searched once per stored text, not at every restart
// or frame change of every layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/ArchiveBuilder.h"
#include "support/SharedReadsCharacter.h"

namespace {

using Played = PlayedMotion;

constexpr int BYTES = 8000;
constexpr int STEPS = 64;
constexpr std::uint64_t TEXT = BYTES + 1;

// 256 children restarted with the restart flag at every step, all playing
// one stored character and motion name of 8,000 bytes: each restart would
// copy, compare and search them again (about 8 x 8,001 bytes, 1.05e9 bytes
// over 64 steps). Each child copies its names once, as it keeps them.
TEST(MotionNameReads, ChildrenRestartingEveryStepReadTheirNamesOnce)
{
    constexpr int CHILDREN = 256;
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        SharedNamesSpec spec;
        spec.nameBytes = BYTES;
        spec.motions = CHILDREN;
        spec.missing = missing;
        Played played(buildSharedNamesCharacter(spec), "top");
        played.top->Progress(1.0f);
        played.top->Progress(1.0f);
        const std::uint64_t started = played.reads().NameBytesRead();
        for (int step = 2; step < STEPS; ++step)
            played.top->Progress(1.0f);
        RecordProperty(missing ? "missing_name_bytes" : "name_bytes", std::to_string(played.reads().NameBytesRead()));
        // Per child: the character read, copied and compared (3), then the
        // motion compared and copied into both of its names (3); the tree
        // searches the pair once for each root a child asks under (none,
        // then the archive's).
        EXPECT_LE(played.reads().NameBytesRead(), CHILDREN * 6 * TEXT + 2 * 2 * TEXT);
        // Then nothing of the names at any restart, but for the empty name a
        // failed play leaves, which is compared for its end only.
        EXPECT_LE(played.reads().NameBytesRead() - started, missing ? static_cast<std::uint64_t>(CHILDREN) * (STEPS - 2) : 0u);

        const std::string chara = sharedName(BYTES, 'c');
        const std::string motion = sharedName(BYTES, 'a');
        MMotionPlayer::PlayerList children;
        played.top->GetChildPlayers(children);
        ASSERT_EQ(children.size(), static_cast<std::size_t>(CHILDREN));
        for (MMotionPlayer* child : children) {
            EXPECT_EQ(child->GetMainCharaName(), chara.c_str());
            EXPECT_EQ(child->GetCharaName(), chara.c_str());
            EXPECT_EQ(child->IsMotionPlaying(), !missing);
            EXPECT_EQ(child->GetMotionName(), missing ? "" : motion.c_str());
        }
    }
}

// 1,024 model layers and 1,024 object layers whose names alternate at every
// frame between two stored texts of 8,000 bytes that differ in their last
// byte: each change would compare both and copy one (models) or compare
// them and search the icon (objects), 1,024 x 64 x 16,000 bytes each.
TEST(MotionNameReads, NamesAlternatingAtEveryFrameAreReadOncePerText)
{
    constexpr int LAYERS = 1024;
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        SharedNamesSpec spec;
        spec.nameBytes = BYTES;
        spec.models = LAYERS;
        spec.objects = LAYERS;
        spec.missing = missing;
        Played played(buildSharedNamesCharacter(spec), "top");
        for (int step = 0; step < STEPS; ++step)
            played.top->Progress(1.0f);
        RecordProperty(missing ? "missing_name_bytes" : "name_bytes", std::to_string(played.reads().NameBytesRead()));
        RecordProperty(missing ? "missing_icon_bytes" : "icon_bytes",
                       std::to_string(played.resources.GetIconBytesSearched()));
        // The two names told apart once, and the short sources ("dot",
        // "model", the empty text) besides.
        EXPECT_LE(played.reads().NameBytesRead(), 2 * TEXT + 16);
        // Each pair of source and icon searched once.
        EXPECT_LE(played.resources.GetIconBytesSearched(), 2 * (TEXT + 6) + 2 * (TEXT + 8));

        const auto& layers = played.top->GetLayers();
        const std::string a = sharedName(BYTES, 'a');
        const std::string b = sharedName(BYTES, 'b');
        for (std::size_t i = 1; i < layers.size(); ++i) {
            const MMotionPlayer::LayerInfo& layer = layers[i];
            if (layer.type != LAYER_TYPE_OBJECT)
                continue;
            const std::string icon = layer.source.icon;
            ASSERT_TRUE(icon == a || icon == b);
            EXPECT_EQ(layer.source.valid, !missing);
            if (!missing)
                EXPECT_EQ(layer.source.info.width, icon == a ? 2 : 1);
        }
    }
}

// Random names, stored once and shared by many layers' keyframes at every
// frame: long texts that differ at the end, short ones, the empty text,
// blank icons and names of nothing. Each frame's state is what the plain
// lookups give (the whole name compared, the registry searched by text),
// under random steps, clones, and archives removed and registered again.
struct RandomNames {
    std::vector<std::string> charas;
    std::vector<std::string> motions;
    std::vector<std::string> sources;
    std::vector<std::string> icons;
};

std::vector<unsigned char> randomNamesCharacter(std::mt19937& random, const RandomNames& names, int layers)
{
    const auto pick = [&random](const std::vector<std::string>& pool) -> const std::string& {
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    };
    ArchiveBuilder data;
    data.root()["spec"] = "win";
    data.source("dot", solidTextureNode(2, 2, 0xFF0000FFu));
    for (std::size_t i = 0; i + 1 < names.icons.size(); ++i)
        data.icon("dot", names.icons[i], 0, 0, static_cast<int>(i) + 1, 2, 0.5f * static_cast<float>(i), 0.0f);
    std::vector<MotionBuilder*> motions;
    for (std::size_t c = 0; c + 1 < names.charas.size(); ++c) {
        for (std::size_t m = c; m + 1 < names.motions.size(); ++m) {
            MotionBuilder& child = data.motion(names.charas[c], names.motions[m], 2.0f, 0.0f);
            child.layer("dot", 0).keyframe(0.0f, 2).source("dot", "dot");
            motions.push_back(&child);
        }
    }
    constexpr int FRAMES = 6;
    const int flagChoices[] = {0x01, 0x01 | 0x10, 0x01 | 0x08};
    MotionBuilder& top = data.motion("chara", "top", static_cast<float>(FRAMES), 0.0f);
    for (int i = 0; i < layers; ++i) {
        const int type = i % 3;
        LayerBuilder& layer = top.layer("l", type == 0 ? 0 : type == 1 ? LAYER_TYPE_MODEL : LAYER_TYPE_MOTION);
        for (int frame = 0; frame <= FRAMES; ++frame) {
            KeyframeBuilder& key = layer.keyframe(static_cast<float>(frame), 1);
            if (type == 0) {
                key.source(pick(names.sources), pick(names.icons));
            } else if (type == 1) {
                key.source(random() % 4 == 0 ? "" : "model", pick(names.icons));
                key.content()["model"]["timeOffset"] = 0.0f;
                key.mask(0x1000000);
            } else {
                key.source(pick(names.charas), pick(names.motions));
                key.mask(0x80000);
                key.content()["motion"]["mask"] = 0x1;
                key.content()["motion"]["flags"] = flagChoices[random() % 3];
            }
        }
    }
    motions.push_back(&top);
    for (MotionBuilder* motion : motions)
        motion->finish();
    return sharedImage(data.root());
}

// What the model layers' names were, kept the old way.
struct PlainModel {
    bool seen = false; // the player's state when first seen, taken as it is
    bool active = false;
    std::string name;
};

struct PlainIcon {
    std::string src = "\x01"; // no text: resolved when first seen
    std::string icon;
    bool valid = false;
    MMotionResourceManager::IconInfo info{};
};

struct PlainTop {
    std::vector<PlainModel> models;
    std::vector<PlainIcon> icons;
    std::vector<float> times;
};

void checkFrame(MMotionPlayer& top, MMotionResourceManager& resources, PlainTop& plainTop)
{
    const auto& layers = top.GetLayers();
    plainTop.models.resize(layers.size());
    plainTop.icons.resize(layers.size());
    plainTop.times.resize(layers.size(), -1.0f);
    std::vector<PlainModel>& models = plainTop.models;
    std::vector<PlainIcon>& icons = plainTop.icons;
    std::vector<float>& times = plainTop.times;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const MMotionPlayer::LayerInfo& layer = layers[i];
        const MMotionPlayer::FrameInfo& cur = layer.frames[layer.currentFrame & 1];
        const std::string src = cur.src != nullptr ? cur.src : "";
        const std::string icon = cur.icon != nullptr ? cur.icon : "";
        // Every frame has its keyframe, and a step crosses one at most.
        const bool entered = times[i] != cur.time;
        times[i] = cur.time;
        if (layer.type == LAYER_TYPE_OBJECT && !cur.empty) {
            PlainIcon& plain = icons[i];
            if (plain.src != src || plain.icon != icon) {
                plain.src = src;
                plain.icon = icon;
                plain.info = MMotionResourceManager::IconInfo{};
                plain.valid = resources.FindIcon(src.c_str(), icon.c_str(), &plain.info, top.GetMotionValue().root());
                if (!plain.valid)
                    plain.info = layer.source.info;
            }
            ASSERT_STREQ(layer.source.src, plain.src.c_str()) << i;
            ASSERT_STREQ(layer.source.icon, plain.icon.c_str()) << i;
            if (src == "blank") {
                // "width:height:originX:originY", each read as atoi reads it.
                int pieces[4] = {0, 0, 0, 0};
                std::size_t at = 0;
                for (int k = 0; k < 4 && at <= icon.size(); ++k) {
                    pieces[k] = std::atoi(icon.c_str() + at);
                    const std::size_t colon = icon.find(':', at);
                    at = colon == std::string::npos ? icon.size() + 1 : colon + 1;
                }
                ASSERT_TRUE(layer.source.valid && layer.source.blank) << i;
                ASSERT_EQ(layer.source.info.width, pieces[0]) << i;
                ASSERT_EQ(layer.source.info.height, pieces[1]) << i;
                ASSERT_EQ(layer.source.info.originX, static_cast<float>(pieces[2])) << i;
                ASSERT_EQ(layer.source.info.originY, static_cast<float>(pieces[3])) << i;
            } else {
                ASSERT_EQ(layer.source.valid, plain.valid) << i;
                if (plain.valid) {
                    ASSERT_EQ(std::memcmp(&layer.source.info, &plain.info, sizeof plain.info), 0) << i;
                }
            }
        } else if (layer.type == LAYER_TYPE_MODEL && layer.typeData != nullptr) {
            // Entering a keyframe, the model keeps its name when it reads the
            // same and takes the new one otherwise: either way the name
            // reads the keyframe's.
            const auto& model = *static_cast<const MMotionPlayer::ModelPayload*>(layer.typeData);
            PlainModel& plain = models[i];
            if (!layer.state.drawn || cur.empty || src.empty()) {
                plain.active = false;
                plain.name.clear();
            } else if (entered) {
                plain.active = true;
                plain.name = icon;
            }
            if (plain.seen) {
                ASSERT_EQ(model.active, plain.active) << i;
                if (plain.active)
                    ASSERT_STREQ(model.name, plain.name.c_str()) << i;
            }
            plain.seen = true;
            plain.active = model.active;
            plain.name = model.active && model.name != nullptr ? model.name : "";
        } else if (layer.type == LAYER_TYPE_MOTION && entered && !cur.empty && !src.empty()) {
            MMotionPlayer* child = static_cast<MMotionPlayer::MotionPayload*>(layer.typeData)->child;
            ASSERT_NE(child, nullptr);
            ASSERT_EQ(child->GetCharaName(), src.c_str()) << i;
            ASSERT_EQ(child->GetMainCharaName(), src.c_str()) << i;
            KVDValue found;
            const bool exists = resources.FindMotion(src.c_str(), icon.c_str(), &found, KVDValue());
            ASSERT_EQ(child->IsMotionPlaying(), exists) << i;
            if (exists) {
                ASSERT_EQ(child->GetMotionName(), icon.c_str()) << i;
                ASSERT_EQ(child->GetMotionValue(), found) << i;
            }
        }
    }
}

TEST(MotionNameReads, RandomSharedNamesPlayAsThePlainLookupsSay)
{
    std::mt19937 random(20261215u);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int bytes = 1 + static_cast<int>(random() % 300);
        RandomNames names;
        names.charas = {sharedName(bytes, 'c'), "k", sharedName(bytes, 'x')};
        names.motions = {sharedName(bytes, 'a'), sharedName(bytes, 'b'), "s", "", sharedName(bytes, 'm')};
        names.sources = {"dot", "blank", "", sharedName(bytes, 'z')};
        names.icons = {sharedName(bytes, 'a'), sharedName(bytes, 'b'), "s", "3:4:1:2", "", sharedName(bytes, 'm')};
        const int layers = 6 + static_cast<int>(random() % 40);
        auto archive = openArchive(randomNamesCharacter(random, names, layers));
        ArchiveBuilder otherData;
        otherData.motion("other", "o", 2.0f, 0.0f).finish();
        auto other = openArchive(otherData.image());

        StubResourceManager resources;
        resources.RegisterArchive(archive.get());
        bool registered = true;
        bool otherRegistered = false;
        std::vector<PlayerPtr> tops;
        tops.push_back(makePlayer(resources));
        tops[0]->Show();
        tops[0]->Play("top", 0);
        std::vector<PlainTop> plain(1);
        for (int step = 0; step < 40; ++step) {
            const unsigned action = random() % 16;
            if (action == 0) {
                if (registered)
                    resources.UnregisterArchive(archive.get());
                else
                    resources.RegisterArchive(archive.get());
                registered = !registered;
                for (PlainTop& each : plain)
                    for (PlainIcon& icon : each.icons)
                        icon.src = "\x01";
            } else if (action == 1) {
                if (otherRegistered)
                    resources.UnregisterArchive(other.get());
                else
                    resources.RegisterArchive(other.get());
                otherRegistered = !otherRegistered;
            } else if (action == 2 && tops.size() < 3) {
                tops.push_back(PlayerPtr(new MMotionPlayer(*tops[random() % tops.size()], nullptr, nullptr)));
                plain.emplace_back();
            }
            const float delta = action < 12 ? 1.0f : action < 14 ? 0.5f : -1.0f;
            for (std::size_t t = 0; t < tops.size(); ++t) {
                tops[t]->Progress(delta);
                checkFrame(*tops[t], resources, plain[t]);
                if (HasFatalFailure())
                    return;
            }
        }
        tops.clear();
        if (registered)
            resources.UnregisterArchive(archive.get());
        if (otherRegistered)
            resources.UnregisterArchive(other.get());
    }
}

} // namespace
