// Kept by address, the only thing a host's pointer tells before it is known
// to be ours. A tree of addresses takes the paths that the allocator's
// placement of the players gives it, which no archive steers: the fuzz tree
// builds this file without coverage
// (fuzz/coverage-ignorelist.txt).
#include "ogl/porvel/LivePlayers.h"

#include <functional>
#include <set>

namespace {

// Local to this file, so that the set's code is this file's alone.
struct AddressLess {
    bool operator()(const IOrvelPlayer* a, const IOrvelPlayer* b) const { return std::less<const IOrvelPlayer*>()(a, b); }
};

std::set<const IOrvelPlayer*, AddressLess>& livePlayers()
{
    static std::set<const IOrvelPlayer*, AddressLess> players;
    return players;
}

} // namespace

void addLivePlayer(const IOrvelPlayer* player)
{
    livePlayers().insert(player);
}

void removeLivePlayer(const IOrvelPlayer* player)
{
    livePlayers().erase(player);
}

bool isLivePlayer(const IOrvelPlayer* player)
{
    return livePlayers().count(player) != 0;
}
