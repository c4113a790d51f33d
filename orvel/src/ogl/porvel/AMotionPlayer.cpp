/*
 * Gives each motion player its own generator, which Random and SkipRandom draw from; a copy
 * carries its generator over from an AMotionPlayer source.
 */
#include "ogl/porvel/AMotionPlayer.h"

AMotionPlayer::AMotionPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer,
                             const motion::string& name)
    : MMotionPlayer(resource, renderer, name)
{
}

AMotionPlayer::AMotionPlayer(const MMotionPlayer& source)
    : MMotionPlayer(source, nullptr, nullptr), mGenerator(GeneratorFor(source))
{
}

AMotionPlayer::~AMotionPlayer() = default;

XorShift128Random AMotionPlayer::GeneratorFor(const MMotionPlayer& source)
{
    // Returned by value: the copy starts from source's current state, so both then draw the same
    // following numbers, each advancing separately.
    if (const auto* adapter = dynamic_cast<const AMotionPlayer*>(&source)) {
        return adapter->mGenerator;
    }
    return XorShift128Random();
}

float AMotionPlayer::Random()
{
    return mGenerator.NextFloat();
}

void AMotionPlayer::SkipRandom(std::uint32_t draws)
{
    mGenerator.Advance(draws);
}
