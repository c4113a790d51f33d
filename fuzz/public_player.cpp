// Any bytes as the one archive of a player, through the exported interface
// as a host drives it: the device (made once, on a headless OpenGL context
// with an offscreen framebuffer as the host's) makes a player; its main
// timelines are played, its variables set and eased, and a few frames are
// stepped and drawn; a clone steps and draws once more and the textures are
// reloaded from the same bytes. The host's bytes must be left unchanged;
// the leak checker sees to every block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzArchive.h"
#include "orvel.h"
#include "support/gl/HeadlessGl.h"

namespace {

constexpr int kScreen = 64;
// Bounds the work of one input.
constexpr unsigned kTimelineBudget = 8;
constexpr unsigned kVariableBudget = 32;

IOrvelDevice* gDevice = nullptr;

void play(IOrvelPlayer& player)
{
    player.Show();
    const unsigned timelines = player.CountMainTimelines();
    for (unsigned i = 0; i < timelines && i < kTimelineBudget; ++i) {
        const char* label = player.GetMainTimelineLabel(i);
        player.PlayTimeline(label, static_cast<int>(i));
        player.GetTimelineTotalFrameCount(label);
    }
    const unsigned variables = player.CountVariables();
    float value = -1.5f;
    for (unsigned i = 0; i < variables && i < kVariableBudget; ++i) {
        player.SetVariable(player.GetVariableLabel(i), value, 2.0f, value);
        value += 0.5f;
    }
    player.SetCoord(3.0f, -2.0f, 4.0f, 0.5f);
    player.StartWind(0.0f, 1.0f, 0.5f, 0.1f, 0.9f);
    for (float frames : {0.0f, 1.0f, 2.5f}) {
        player.CalcLayerFrameInfo(frames);
        player.Render();
    }
}

}  // namespace

extern "C" const char* __asan_default_options()
{
    // The leak checker's tracking of dynamic TLS blocks can read a stale slot
    // of the GL driver's libraries.
    return "intercept_tls_get_addr=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzarchive::silenceAndTrapCallerFaults();
    orvel_test::HeadlessGl& gl = orvel_test::HeadlessGl::Get();
    if (!gl.ok()) {
        std::fprintf(stderr, "fuzz_public_player: no OpenGL context: %s\n", gl.error());
        std::abort();
    }
    static orvel_test::HostFramebuffer host(kScreen, kScreen);
    gDevice = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    if (gDevice == nullptr)
        std::abort();
    gDevice->SetScreenSize(kScreen, kScreen);
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > fuzzarchive::kMaxInput)
        return 0;
    const std::vector<unsigned char> image = fuzzarchive::archiveImage(data, size);
    const std::vector<unsigned char> before = image;

    IOrvelPlayer* player = nullptr;
    gDevice->CreatePlayerFromObject(image.data(), static_cast<unsigned>(image.size()), &player);
    if (player != nullptr) {
        play(*player);
        IOrvelPlayer* clone = player->Clone();
        player->Release();
        if (clone != nullptr) {
            clone->ReloadTexturesFromObject(image.data(), static_cast<unsigned>(image.size()));
            clone->CalcLayerFrameInfo(1.0f);
            clone->Render();
            clone->Release();
        }
    }
    if (image != before)
        std::abort();
    return 0;
}
