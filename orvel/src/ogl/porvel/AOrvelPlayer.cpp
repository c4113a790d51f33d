/*
 * Overrides the character player's two motion-player factories, so that every motion player it
 * makes, whether new or copied, is an AMotionPlayer with a generator of its own.
 */
#include "ogl/porvel/AOrvelPlayer.h"

#include "ogl/porvel/AMotionPlayer.h"

AOrvelPlayer::AOrvelPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer,
                           KVDObject* characterArchive, std::int32_t flags)
    : MOrvelPlayer(resource, renderer, characterArchive, flags)
{
}

AOrvelPlayer::AOrvelPlayer(const AOrvelPlayer& source) : MOrvelPlayer(source) {}

AOrvelPlayer::~AOrvelPlayer() = default;

MMotionPlayer* AOrvelPlayer::CreateMotionPlayer(MMotionResourceManager* resource, MMotionRenderManager* renderer,
                                                const string& name)
{
    return new AMotionPlayer(resource, renderer, name);
}

MMotionPlayer* AOrvelPlayer::CloneMotionPlayer(const MMotionPlayer* source) const
{
    // A null source yields null rather than a copy, so a copy that failed earlier stays failed.
    if (source == nullptr) {
        return nullptr;
    }
    return new AMotionPlayer(*source);
}
