// Any bytes as a character archive: a character player is opened on it
// (the character data's checks and sections), every label its controls bound
// and every declared variable is set at once and eased, with modules adding
// to them; the controls are stepped, the values applied (mirror and clamp)
// and settled; its timelines are played and stepped; the swinging controls
// are stepped; the character is shown and stepped whole as a host steps it,
// its motion players with it; the player is copied and assigned to the copy.
// Every block taken through the allocation table must be given back and the
// caller's bytes left unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzArchive.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"
#include "support/PlainResources.h"

namespace {

// Bounds the work of one input.
constexpr unsigned kLabelBudget = 64;

void exercise(MOrvelPlayer& player)
{
    std::vector<MOrvelPlayer::string> labels;
    for (const auto& binding : player.GetControlMap()) {
        if (labels.size() < kLabelBudget)
            labels.push_back(binding.first);
    }
    for (std::uint32_t i = 0; i < player.CountVariables() && labels.size() < 2 * kLabelBudget; ++i)
        labels.emplace_back(player.GetVariableLabel(i));
    labels.emplace_back("unbound");
    player.AddVariable("added");
    labels.emplace_back("added");

    float value = -1.5f;
    for (const MOrvelPlayer::string& label : labels) {
        player.SetVariable(label, value, 0.0f, 0.0f);
        player.SetVariable(label, value * 3.0f, 4.0f, value);
        player.SetVariableDiff("module", label.c_str(), value, 2.0f, -value);
        value += 0.5f;
    }
    player.SetMirror(true);
    for (float frames : {0.0f, 1.1f, 0.3f, 2.5f}) {
        player.ProcessVariableDiff(frames);
        player.ProcessEyeControl(frames);
        player.ProcessEyebrowControl(frames);
        player.ProcessMouthControl(frames);
        player.ProcessSelectorControl(frames);
        player.ProcessTransitionControl(frames);
        player.ApplyVariables();
    }
    for (float frames : {-1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        player.ProcessOrbitControl(frames);
        player.ProcessEyeControl(frames);
        player.ProcessEyebrowControl(frames);
    }
    for (const MOrvelPlayer::string& label : labels)
        (void)player.GetVariable(label);
    player.Skip();
    player.ApplyVariables();
}

// Every timeline is played (absolute, additive, kept, ignoring instant
// tracks), faded, and stepped by 0, negative, huge and NaN frame counts and
// by counts taken from the input's last bytes; then passed, stepped and
// skipped. Timelines that loop still play when the player is copied.
void exerciseTimelines(MOrvelPlayer& player, const std::uint8_t* data, std::size_t size)
{
    std::vector<float> steps = {0.0f, -2.5f, 1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 3.3f};
    for (std::size_t at = size >= 16 ? size - 16 : size; at + sizeof(float) <= size; at += sizeof(float)) {
        float frames = 0.0f;
        std::memcpy(&frames, data + at, sizeof frames);
        steps.push_back(frames);
    }
    const std::uint32_t mainCount = player.CountMainTimelines();
    const std::uint32_t count = mainCount + player.CountDiffTimelines();
    for (std::uint32_t i = 0; i < count && i < kLabelBudget; ++i) {
        const MOrvelPlayer::string label(i < mainCount ? player.GetMainTimelineLabel(i)
                                                       : player.GetDiffTimelineLabel(i - mainCount));
        player.PlayTimeline(label, static_cast<std::int32_t>(i & 0x7));
        player.FadeInTimeline(label, 3.0f, 1.0f);
        for (float frames : steps) {
            player.ProcessTimeline(frames);
            player.ApplyVariables();
        }
        if ((i & 1) != 0)
            player.FadeOutTimeline(label, 2.0f, 0.0f);
        (void)player.GetPlayingTimelineFlags(0);
    }
    player.PassTimelines();
    player.ProcessTimeline(25.0f);
    player.StepTimelines();
    player.SkipTimeline();
    player.ApplyVariables();
}

// Wind, outer forces, busts and pendulums stepped by fixed hostile frame
// counts and one taken from the input.
void swing(MOrvelPlayer& player, float dataFrames)
{
    player.StartWind(-50.0f, 50.0f, 2.0f, 0.5f, 3.0f);
    player.SetOuterForce("hair", 0.5f, -0.5f, 3.0f, 1.0f);
    player.SetOuterRot(0.7f, 2.0f, 0.0f);
    for (float frames : {0.0f, 1.0f, -3.0f, 2.5f, dataFrames, 1e30f, std::nanf(""), 1.1f}) {
        player.ProcessWindControl(frames);
        player.ProcessOuterControl(frames);
        player.ProcessBustControl(frames);
        player.ProcessHairControl(frames);
        player.ProcessPartsControl(frames);
    }
    player.Skip();
}

// A few frames of the whole character, shown: a hidden player draws no
// layer, and only the whole step steps the motion players.
void stepShown(MOrvelPlayer& player)
{
    player.Show();
    for (float frames : {1.0f, 0.0f, 2.5f})
        player.CalcLayerFrameInfo(frames);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzarchive::silenceAndTrapCallerFaults();
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > fuzzarchive::kMaxInput)
        return 0;
    std::vector<unsigned char> image = fuzzarchive::archiveImage(data, size);
    const std::vector<unsigned char> opened = image;
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen())
        return 0;
    const std::size_t blocks = liveHookBlocks();
    {
        PlainResources manager;
        manager.RegisterArchive(&archive);
        {
            MOrvelPlayer player(&manager, nullptr, &archive, 1);
            exercise(player);
            exerciseTimelines(player, data, size);
            float dataFrames = 0.0f;
            std::memcpy(&dataFrames, data + size - (size < 4 ? size : 4), size < 4 ? size : 4);
            swing(player, dataFrames);
            stepShown(player);
            MOrvelPlayer copy(player);
            exercise(copy);
            player.AssignState(&copy);
        }
        manager.UnregisterArchive(&archive);
    }
    // The shared generator of the eyes and the gusts lives until the device
    // goes, as here.
    MOrvelPlayer::DisposeRandom();
    if (liveHookBlocks() != blocks)
        __builtin_trap(); // a block of the allocation table leaked
    if (image != opened)
        __builtin_trap(); // refer mode must never write the caller's bytes
    return 0;
}
