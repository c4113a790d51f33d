// Names that many layers share and enter again at every frame (a child's
// character and motion, a model's name, an object's source and icon) are
// compared, copied and searched once per stored text, not at every restart
// or frame change of every layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MotionPlayerFixture.h"
#include "support/SharedReadsCharacter.h"

namespace {

struct Played {
    Played(const std::vector<unsigned char>& image, const char* motion)
    {
        archive = openArchive(image);
        resources.RegisterArchive(archive.get());
        top = makePlayer(resources);
        top->Show();
        top->Play(motion, 0);
    }
    ~Played()
    {
        top.reset();
        resources.UnregisterArchive(archive.get());
    }
    std::uint64_t nameBytes() const { return MotionPlayerProbe::TreeReads(*top).NameBytesRead(); }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager resources;
    PlayerPtr top;
};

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
        const std::uint64_t started = played.nameBytes();
        for (int step = 2; step < STEPS; ++step)
            played.top->Progress(1.0f);
        RecordProperty(missing ? "missing_name_bytes" : "name_bytes", std::to_string(played.nameBytes()));
        // Per child: the character read, copied and compared (3), then the
        // motion compared and copied into both of its names (3); the tree
        // searches the pair once for each root a child asks under (none,
        // then the archive's).
        EXPECT_LE(played.nameBytes(), CHILDREN * 6 * TEXT + 2 * 2 * TEXT);
        // Then nothing of the names at any restart, but for the empty name a
        // failed play leaves, which is compared for its end only.
        EXPECT_LE(played.nameBytes() - started, missing ? static_cast<std::uint64_t>(CHILDREN) * (STEPS - 2) : 0u);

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
        RecordProperty(missing ? "missing_name_bytes" : "name_bytes", std::to_string(played.nameBytes()));
        RecordProperty(missing ? "missing_icon_bytes" : "icon_bytes",
                       std::to_string(played.resources.GetIconBytesSearched()));
        // The two names told apart once, and the short sources ("dot",
        // "model", the empty text) besides.
        EXPECT_LE(played.nameBytes(), 2 * TEXT + 16);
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

} // namespace
