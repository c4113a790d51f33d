// The players alive, so that AssignState can tell one of ours from any other
// object a host hands in (even one built without type information).
#pragma once

class IOrvelPlayer;

void addLivePlayer(const IOrvelPlayer* player);
void removeLivePlayer(const IOrvelPlayer* player);
bool isLivePlayer(const IOrvelPlayer* player);
