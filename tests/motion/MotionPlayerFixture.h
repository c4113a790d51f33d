// What the motion player tests share: a resource manager with a scripted
// random source, and archives opened from the archive builder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MMotionResourceManager.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/PlainResources.h"

class StubResourceManager : public PlainResources {
public:
    // The scripted values in turn, then 0.5.
    float Random() override
    {
        if (randoms.empty())
            return 0.5f;
        const float r = randoms.front();
        randoms.pop_front();
        return r;
    }
    MMotionRenderManager* GetRenderManager() override { return renderManager; }

    std::deque<float> randoms;
    MMotionRenderManager* renderManager = nullptr;
};

inline std::unique_ptr<KVDObject> openArchive(const std::vector<unsigned char>& image)
{
    auto object = std::make_unique<KVDObject>(image, nullptr);
    EXPECT_TRUE(object->isOpen());
    return object;
}

inline KVDValue motionOf(const KVDObject& archive, const char* chara, const char* motion)
{
    return archive.root()["object"][chara]["motion"][motion];
}

// A top player on a registered archive; deleted through its virtual
// destructor as the character player does.
struct PlayerDeleter {
    void operator()(MMotionPlayer* player) const { delete player; }
};
using PlayerPtr = std::unique_ptr<MMotionPlayer, PlayerDeleter>;

inline PlayerPtr makePlayer(MMotionResourceManager& manager)
{
    return PlayerPtr(new MMotionPlayer(&manager, nullptr, motion::string("chara")));
}

inline std::vector<std::string> labelsOf(const MMotionPlayer& player)
{
    std::vector<std::string> labels;
    for (const MMotionPlayer::LayerInfo& layer : player.GetLayers())
        labels.emplace_back(layer.label);
    return labels;
}

// The join record under a one-level label path; like a map's at, none is an
// exception (which fails the test).
inline const MMotionPlayer::JoinFrameInfo& joinAt(const MMotionPlayer::JoinFrameTree& joins, const char* label)
{
    const MMotionPlayer::JoinFrameInfo* record = joins.Lookup({label});
    if (record == nullptr)
        throw std::out_of_range(label);
    return *record;
}

// Records the events that reach it: "sync", or the action's label and text
// ("label:action", the label empty for the motion's own actions).
class EventLog : public MMotionPlayer::Listener {
public:
    void OnAction(MMotionPlayer*, const char* label, const char* action) override
    {
        events.push_back(std::string(label) + ":" + action);
    }
    void OnSync(MMotionPlayer*) override { events.emplace_back("sync"); }
    // What arrived since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
};

// Player state the public calls do not show, for tests of the parts of a
// step.
struct MotionPlayerProbe {
    static bool SeekPending(const MMotionPlayer& player) { return player.mSeekPending; }
    static void ClearSeek(MMotionPlayer& player) { player.mSeekPending = false; }
    static MMotionPlayer::LayerInfo& Layer(MMotionPlayer& player, int index) { return player.mLayers[index]; }
    // The root's velocity, which no public call sets.
    static void SetVelocity(MMotionPlayer& player, Vec3f velocity, float decay)
    {
        player.mVelocity = velocity;
        player.mVelocityDecay = decay;
    }
    static Vec3f Velocity(const MMotionPlayer& player) { return player.mVelocity; }
    static const XorShift128Random& Generator(const MMotionPlayer& player) { return player.mRandom; }
    static std::size_t KeptContents(const MMotionPlayer& player) { return player.mKeptContents.size(); }
    static MMotionPlayer::VariableTrack& Track(MMotionPlayer& player, int index)
    {
        return player.mVariableTracks[index];
    }
    // The archive reads the player's tree keeps, and what they answer.
    static const TreeReadCache& TreeReads(const MMotionPlayer& player) { return player.mRoot->mTreeReads; }
    static KVDValue PriorityContent(const MMotionPlayer& player)
    {
        return checked::member(checked::element(player.mPriorityFrames, player.mPriorityIndex), "content");
    }
    static MMotionPlayer::LayerInfo* FindByArchiveLabel(MMotionPlayer& player, const char* label)
    {
        return player.FindLayerByArchiveLabel(label);
    }
    // The tree's counts of ancestor records read to find transform parents,
    // and of mesh-chain and combined-run links followed.
    static std::uint64_t AncestorReads(const MMotionPlayer& player) { return player.mRoot->mTreeAncestorReads; }
    static std::uint64_t ChainLinks(const MMotionPlayer& player) { return player.mRoot->mTreeChainLinks; }
    // The tree's parameter-map entries entered, erased or walked, and its
    // parameter updates, so far.
    static std::uint64_t ParameterEntryWork(const MMotionPlayer& player)
    {
        return player.GetRoot()->mParameterEntryWork;
    }
    static std::uint64_t ParameterUpdateWork(const MMotionPlayer& player)
    {
        return player.GetRoot()->mParameterUpdateWork;
    }
    // The value a parameter of this id starts from when the player loads.
    static float InitialValue(const MMotionPlayer& player, const motion::string& id)
    {
        return player.InitialVariableValue(id);
    }
    static const MMotionPlayer::Map<motion::string, MMotionPlayer::VariableScope>& Scopes(const MMotionPlayer& player)
    {
        return player.mVariableScopes;
    }
    // The layers a scoped name reaches, as last resolved.
    static const MotionVector<MMotionPlayer::LayerInfo*>* ScopeLayers(const MMotionPlayer& player,
                                                                       const motion::string& key)
    {
        static const MotionVector<MMotionPlayer::LayerInfo*> none;
        auto found = player.mVariableScopes.find(key);
        if (found == player.mVariableScopes.end())
            return nullptr;
        return found->second.reach != nullptr ? &found->second.reach->layers : &none;
    }
    // The layers and labels read by scope resolutions, and the children
    // looked at by scoped writes, in the tree.
    static std::uint64_t ScopeWork(const MMotionPlayer& player) { return player.GetRoot()->mScopeWork; }
    // The reach entries, layers and particles read by the tree's loading
    // parameters for their starting values.
    static std::uint64_t InitialValueWork(const MMotionPlayer& player)
    {
        return player.GetRoot()->mInitialValueWork;
    }
    // Frame times read from the archive by the time step's searches and
    // walks, and keyframe headers loaded.
    static std::uint64_t FrameReads(const MMotionPlayer& player) { return player.mFrameReads; }
    // The tree's indexes of priority and tag lists, and the cursors on them.
    static TreeTimeIndexes& TreeTimeIndexesOf(MMotionPlayer& player) { return player.mRoot->mTreeTimeIndexes; }
    static std::uint32_t PriorityIndex(const MMotionPlayer& player) { return player.mPriorityIndex; }
    static std::uint32_t TagIndex(const MMotionPlayer& player) { return player.mTagIndex; }
    // The delayed play waiting for the player's next Progress: its name, or
    // the empty text when none waits, and its flags.
    static std::string DelayedName(const MMotionPlayer& player)
    {
        return player.mDelayArmed ? std::string(player.mDelayMotionName.c_str()) : std::string();
    }
    static int DelayedFlags(const MMotionPlayer& player) { return player.mDelayFlags; }
    static std::string MainMotionName(const MMotionPlayer& player) { return player.mMainMotionName.c_str(); }
};

// A shown top player of one archive's motion, on a registry of its own.
struct PlayedMotion {
    PlayedMotion(const std::vector<unsigned char>& image, const char* motion)
    {
        archive = openArchive(image);
        resources.RegisterArchive(archive.get());
        top = makePlayer(resources);
        top->Show();
        top->Play(motion, 0);
    }
    ~PlayedMotion()
    {
        top.reset();
        resources.UnregisterArchive(archive.get());
    }
    const TreeReadCache& reads() const { return MotionPlayerProbe::TreeReads(*top); }

    std::unique_ptr<KVDObject> archive;
    StubResourceManager resources;
    PlayerPtr top;
};
