// The exported special members of the player interface. The interface holds
// no data: copying copies nothing. The destructor is defined here, so this
// file carries the exported virtual table and type information.
#include "orvel.h"

IOrvelPlayer::IOrvelPlayer() {}

IOrvelPlayer::IOrvelPlayer(const IOrvelPlayer&) {}

IOrvelPlayer& IOrvelPlayer::operator=(const IOrvelPlayer&)
{
    return *this;
}

IOrvelPlayer::~IOrvelPlayer() {}
