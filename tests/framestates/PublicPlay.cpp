// Enciphered archives through the exported interface, as the public player's
// fuzz target drives them and a host goes on: one device on a headless
// context, a player per archive, its character player's state written after
// each frame and its draw.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CharacterStateDump.h"
#include "Plays.h"
#include "PrivateMember.h"
#include "ogl/porvel/AOrvelPlayer.h"
#include "ogl/porvel/POrvelPlayer.h"
#include "orvel.h"
#include "support/gl/HeadlessGl.h"

// In the global namespace, where the instantiation defines the friend.
struct CharacterOfPlayer {
    using type = AOrvelPlayer* POrvelPlayer::*;
    friend type memberOf(CharacterOfPlayer);
};

template struct PrivateMember<CharacterOfPlayer, &POrvelPlayer::mCharaPlayer>;

namespace framestates {

namespace {

constexpr int kScreen = 64;
constexpr unsigned kTimelineBudget = 8;
constexpr unsigned kVariableBudget = 32;
constexpr unsigned kFrames = 60;
constexpr unsigned kCloneFrames = 5;

IOrvelDevice* device()
{
    static IOrvelDevice* made = [] {
        orvel_test::HeadlessGl& gl = orvel_test::HeadlessGl::Get();
        if (!gl.ok()) {
            std::fprintf(stderr, "frame_states: no OpenGL context: %s\n", gl.error());
            std::exit(2);
        }
        static orvel_test::HostFramebuffer host(kScreen, kScreen);
        IOrvelDevice* d = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
        if (d == nullptr) {
            std::fprintf(stderr, "frame_states: no device\n");
            std::exit(2);
        }
        d->SetScreenSize(kScreen, kScreen);
        return d;
    }();
    return made;
}

void frame(StateWriter& out, IOrvelPlayer& player, const std::string& name, float frames)
{
    player.CalcLayerFrameInfo(frames);
    const bool rendered = player.Render();
    out.BeginFrame(name);
    out.Put(Line("render").b("v", rendered));
    dumpCharacter(out, *(static_cast<POrvelPlayer&>(player).*memberOf(CharacterOfPlayer())));
}

} // namespace

void preparePublicDevice()
{
    device();
}

bool playPublicArchive(StateWriter& out, const Bytes& input)
{
    if (input.size() > (1u << 20)) {
        out.Put(Line("too-long"));
        return false;
    }
    const Bytes image = archiveImage(input);
    IOrvelPlayer* player = nullptr;
    device()->CreatePlayerFromObject(image.data(), static_cast<unsigned>(image.size()), &player);
    if (player == nullptr) {
        out.Put(Line("not-opened"));
        MOrvelPlayer::DisposeRandom();
        return false;
    }
    player->Show();
    const unsigned timelines = player->CountMainTimelines();
    for (unsigned i = 0; i < timelines && i < kTimelineBudget; ++i) {
        const char* label = player->GetMainTimelineLabel(i);
        player->PlayTimeline(label, static_cast<int>(i));
        out.Put(Line("timeline").s("label", label).f("frames", player->GetTimelineTotalFrameCount(label)));
    }
    const unsigned diffs = player->CountDiffTimelines();
    for (unsigned i = 0; i < diffs && i < kTimelineBudget; ++i)
        player->PlayTimeline(player->GetDiffTimelineLabel(i), static_cast<int>(i));
    const unsigned variables = player->CountVariables();
    float value = -1.5f;
    for (unsigned i = 0; i < variables && i < kVariableBudget; ++i) {
        player->SetVariable(player->GetVariableLabel(i), value, 2.0f, value);
        value += 0.5f;
    }
    player->SetCoord(3.0f, -2.0f, 4.0f, 0.5f);
    player->StartWind(0.0f, 1.0f, 0.5f, 0.1f, 0.9f);
    unsigned f = 0;
    for (float frames : {0.0f, 1.0f, 2.5f})
        frame(out, *player, "frame " + std::to_string(f++), frames);
    for (; f < kFrames; ++f)
        frame(out, *player, "frame " + std::to_string(f), 1.0f);
    IOrvelPlayer* clone = player->Clone();
    player->Release();
    if (clone != nullptr) {
        clone->ReloadTexturesFromObject(image.data(), static_cast<unsigned>(image.size()));
        for (unsigned c = 0; c < kCloneFrames; ++c)
            frame(out, *clone, "clone frame " + std::to_string(c), 1.0f);
        clone->Release();
    }
    // The shared generator of the eyes and the gusts starts afresh with the
    // next archive, so that each archive's dump is its own.
    MOrvelPlayer::DisposeRandom();
    return true;
}

} // namespace framestates
