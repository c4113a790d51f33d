// Character archives through the character player as a host plays them, the
// replay target's logs on its fixed character, and the label target's
// labels.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CharacterStateDump.h"
#include "OrvelDriver/LabelFolding.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "Plays.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/PlainResources.h"

namespace framestates {

namespace {

// These caps bound how many main timelines, how many diff timelines and how many variables a
// session touches, so large archives keep the dump bounded.
constexpr unsigned kTimelineBudget = 8;
constexpr unsigned kVariableBudget = 32;
constexpr unsigned kFrames = 60;
constexpr unsigned kCopyFrames = 5;
// Replay inputs longer than this are refused before anything is played.
constexpr std::size_t kMaxReplayInput = 4096;

// A log, a line of the dump per line of the log.
void putLog(StateWriter& out, const std::string& text)
{
    // end is text.size() when no newline remains, because min clamps npos, and start = end + 1
    // steps past the newline. For example, "a\n\nb" gives "a", "" and "b"; a trailing newline adds
    // no empty line, and an empty log writes nothing.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.Put(Line("log").s("line", text.substr(start, end - start)));
        start = end + 1;
    }
}

// The player is stepped before the frame opens, so each frame shows the state after its step.
void frame(StateWriter& out, MOrvelPlayer& player, const std::string& name, float frames)
{
    player.CalcLayerFrameInfo(frames);
    out.BeginFrame(name);
    dumpCharacter(out, player);
}

// The host's session: shown, every timeline played (main and diff), the
// variables eased, sixty frames; then a copy steps on its own and the first
// takes its state.
void hostSession(StateWriter& out, MOrvelPlayer& player)
{
    // The state before Show is written as frame "opened".
    out.BeginFrame("opened");
    dumpCharacter(out, player);
    player.Show();
    const std::uint32_t mains = player.CountMainTimelines();
    const std::uint32_t diffs = player.CountDiffTimelines();
    // The second argument cycles through 0 to 7 by i & 0x7.
    for (std::uint32_t i = 0; i < mains && i < kTimelineBudget; ++i)
        player.PlayTimeline(MOrvelPlayer::string(player.GetMainTimelineLabel(i)), static_cast<std::int32_t>(i & 0x7));
    for (std::uint32_t i = 0; i < diffs && i < kTimelineBudget; ++i)
        player.PlayTimeline(MOrvelPlayer::string(player.GetDiffTimelineLabel(i)), static_cast<std::int32_t>(i & 0x7));
    // Values start at -1.5 and rise by 0.5, so the 32nd variable gets 14.0. Each call passes the
    // value, 2.0 and the value again.
    float value = -1.5f;
    for (std::uint32_t i = 0; i < player.CountVariables() && i < kVariableBudget; ++i) {
        player.SetVariable(player.GetVariableLabel(i), value, 2.0f, value);
        value += 0.5f;
    }
    for (unsigned f = 0; f < kFrames; ++f)
        frame(out, player, "frame " + std::to_string(f), 1.0f);
    // The copy steps five frames on its own, unless it has no motion player. The original then
    // takes the copy's state, so "assigned" shows that state one frame further on.
    MOrvelPlayer copy(player);
    if (copy.GetMotionPlayer() == nullptr)
        return;
    for (unsigned f = 0; f < kCopyFrames; ++f)
        frame(out, copy, "copy frame " + std::to_string(f), 1.0f);
    player.AssignState(&copy);
    frame(out, player, "assigned", 1.0f);
}

const Bytes& replayFixture()
{
    // The lambda runs once, on the first call, and the image is then reused for every input. The
    // image holds one character "chara" with an "idle" motion, its controls, a looping timeline
    // "loop" and a timeline "once".
    static const Bytes image = [] {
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

bool playCharacterArchive(StateWriter& out, const Bytes& input)
{
    Bytes image = archiveImage(input);
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen()) {
        out.Put(Line("not-opened"));
        return false;
    }
    {
        // The nested scopes end the player before the archive is unregistered, and end the manager
        // before DisposeRandom runs.
        PlainResources manager;
        manager.RegisterArchive(&archive);
        {
            MOrvelPlayer player(&manager, nullptr, &archive, 1);
            if (player.GetMotionPlayer() != nullptr)
                hostSession(out, player);
        }
        manager.UnregisterArchive(&archive);
    }
    // Disposing the random state here keeps it from being carried from one input into the next.
    MOrvelPlayer::DisposeRandom();
    return true;
}

// The replay target, call for call.
bool playReplayLog(StateWriter& out, const Bytes& input)
{
    if (input.size() > kMaxReplayInput) {
        out.Put(Line("too-long"));
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
    // The fixture image is copied, so the static image is never handed to the archive.
    Bytes image = replayFixture();
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    {
        PlainResources manager;
        manager.RegisterArchive(&archive);
        {
            MOrvelPlayer player(&manager, nullptr, &archive, 1);
            player.SetAPILog(text.c_str());
            player.StartReplayAPILog();
            // Frames go on while the player reports replaying, capped at input.size() + 2 frames,
            // so a log that never ends still stops.
            for (std::size_t calls = 0; player.IsReplayingAPILog() && calls <= input.size() + 1; ++calls)
                frame(out, player, "replay " + std::to_string(calls), 1.0f);
            out.Put(Line("animating").b("v", player.IsAnimating()));
            const std::string replayed = player.GetAPILog();
            putLog(out, replayed);
            // The raw input also serves as a label, built with its size so that embedded zero
            // bytes stay in it.
            const MOrvelPlayer::string label(reinterpret_cast<const char*>(input.data()), input.size());
            player.ClearAPILog();
            // The five calls on that label and one frame are recorded, then the recording is
            // replayed over two frames, then the first log is replayed again with a zero-frame
            // step.
            player.StartRecordAPILog();
            player.SetVariable(label, 1.0f, 2.0f, 0.0f);
            player.SetVariableDiff(label, label, 1.0f, 2.0f, 0.0f);
            player.SetOuterForce(label, 1.0f, 0.0f, 0.0f, 0.0f);
            player.PlayTimeline(label, 1);
            player.FadeOutTimeline(label, 2.0f, 0.0f);
            frame(out, player, "recorded", 1.0f);
            player.StopRecordAPILog();
            const std::string recorded = player.GetAPILog();
            putLog(out, recorded);
            player.SetAPILog(recorded.c_str());
            player.StartReplayAPILog();
            frame(out, player, "recorded replay 0", 1.0f);
            frame(out, player, "recorded replay 1", 1.0f);
            player.SetAPILog(replayed.c_str());
            player.StartReplayAPILog();
            frame(out, player, "replayed again", 0.0f);
        }
        manager.UnregisterArchive(&archive);
    }
    MOrvelPlayer::DisposeRandom();
    return true;
}

bool playLabel(StateWriter& out, const Bytes& input)
{
    // Folding twice shows whether folding an already folded label changes it again.
    std::string label(reinterpret_cast<const char*>(input.data()), input.size());
    out.BeginFrame("fold");
    labels::Zen2Han(label);
    out.Put(Line("folded").s("label", label).u("size", label.size()));
    labels::Zen2Han(label);
    out.Put(Line("again").s("label", label).u("size", label.size()));
    return true;
}

} // namespace framestates
