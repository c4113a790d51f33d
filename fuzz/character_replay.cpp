// Any bytes as an operation log: the text is replayed frame by frame on a
// fixed character (transitions, a mouth, a selector, timelines that loop and
// that do not), then recorded back; and the same bytes as the labels of
// recorded calls. Every line must either run or be reported, every replay
// must end, a recorded call must stay one line whatever its labels hold,
// and every block taken through the allocation table must be given back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/PlainResources.h"

namespace {

// Bounds the work of one input: a frame line may ask for the most sub-steps.
constexpr std::size_t kMaxInput = 4096;

std::vector<unsigned char>& fixtureImage()
{
    static std::vector<unsigned char> image = [] {
        ArchiveBuilder archive;
        archive.motion("chara", "idle", 60.0f);
        archive.metadata("chara", "idle");
        transitionControl(archive, "x");
        transitionControl(archive, "hat");
        mouthControl(archive, "mouth", "talk", 1);
        selectorControl(archive, "wear", {{"hat", 0.0f, 1.0f}});
        KVDWriterValue loop = timelineControl(archive, "loop", 0.0f, 10.0f, 10.0f);
        timelineTrack(loop, "x", {{0.0f, false, 0.0f, 0.0f}, {10.0f, false, 10.0f, 1.0f}});
        KVDWriterValue once = timelineControl(archive, "once", -1.0f, 0.0f, 20.0f, true);
        timelineTrack(once, "talk", {{0.0f, false, 1.0f, 0.0f}, {20.0f, true, 0.0f, 0.0f}});
        return archive.image();
    }();
    return image;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
    fixtureImage();
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size); // stops at the first NUL as a host's would
    std::vector<unsigned char>& image = fixtureImage();
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen())
        __builtin_trap();
    const std::size_t blocks = liveHookBlocks();
    {
        PlainResources manager;
        manager.RegisterArchive(&archive);
        {
            MOrvelPlayer player(&manager, nullptr, &archive, 1);
            player.SetAPILog(text.c_str());
            player.StartReplayAPILog();
            // Each call consumes at least one line or ends the replay.
            for (std::size_t calls = 0; player.IsReplayingAPILog(); ++calls) {
                if (calls > size + 1)
                    __builtin_trap(); // the replay did not advance
                player.CalcLayerFrameInfo(1.0f);
            }
            (void)player.IsAnimating();
            const std::string replayed = player.GetAPILog();
            // The bytes, NULs included, as the labels of recorded calls: each
            // call stays one line of the text, and the text replays as one
            // frame.
            const MOrvelPlayer::string label(reinterpret_cast<const char*>(data), size);
            player.ClearAPILog();
            player.StartRecordAPILog();
            player.SetVariable(label, 1.0f, 2.0f, 0.0f);
            player.SetVariableDiff(label, label, 1.0f, 2.0f, 0.0f);
            player.SetOuterForce(label, 1.0f, 0.0f, 0.0f, 0.0f);
            player.PlayTimeline(label, 1);
            player.FadeOutTimeline(label, 2.0f, 0.0f);
            player.CalcLayerFrameInfo(1.0f);
            player.StopRecordAPILog();
            const std::string recorded = player.GetAPILog();
            if (std::count(recorded.begin(), recorded.end(), '\r') != 6 ||
                std::count(recorded.begin(), recorded.end(), '\n') != 6)
                __builtin_trap(); // a label broke its line
            player.SetAPILog(recorded.c_str());
            player.StartReplayAPILog();
            player.CalcLayerFrameInfo(1.0f);
            player.CalcLayerFrameInfo(1.0f);
            if (player.IsReplayingAPILog())
                __builtin_trap(); // a label replayed as a frame of its own
            // The text replayed first, recorded back.
            player.SetAPILog(replayed.c_str());
            player.StartReplayAPILog();
            player.CalcLayerFrameInfo(0.0f);
        }
        manager.UnregisterArchive(&archive);
    }
    MOrvelPlayer::DisposeRandom();
    if (liveHookBlocks() != blocks)
        __builtin_trap(); // a block of the allocation table leaked
    return 0;
}
