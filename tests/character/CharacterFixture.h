// What the character player tests share: a character archive from the
// archive builder (a chara with an empty "idle" motion and the character
// data), registered with a resource manager whose texture hooks do nothing,
// and players opened on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvelDriver/MOrvelPlayer.h"
#include "motion/MotionPlayerFixture.h"

class CharacterTest : public ::testing::Test {
protected:
    CharacterTest()
    {
        archive.motion("chara", "idle", 60.0f);
        archive.metadata("chara", "idle");
    }

    // Writes the archive as built so far and opens a player on it.
    MOrvelPlayer& open()
    {
        // A player looks its motions up in every registered archive: the
        // one of an earlier open goes before its object does.
        player.reset();
        if (object != nullptr)
            resources.UnregisterArchive(object.get());
        image = archive.image();
        object = openArchive(image);
        resources.RegisterArchive(object.get());
        player.reset(new MOrvelPlayer(&resources, nullptr, object.get(), 1));
        return *player;
    }

    // The value the main motion player was given for a variable.
    float applied(const char* label) const { return player->GetMotionPlayer()->GetVariable(motion::string(label)); }

    ArchiveBuilder archive;
    StubResourceManager resources;
    std::vector<unsigned char> image;
    std::unique_ptr<KVDObject> object;
    std::unique_ptr<MOrvelPlayer> player;
};
