/*
 * Writes one character player's state: a "character" line with placement, colour, flags and
 * scales, a "value" line for each variable, a "timeline" line for each playing timeline, then the
 * tree of each non-null motion player as "screen k". Without a main motion player, only the
 * "no-motion-player" marker is written.
 */
#include "CharacterStateDump.h"

#include <string>

#include "MotionTreeDump.h"

namespace framestates {

void dumpCharacter(StateWriter& out, const MOrvelPlayer& player)
{
    MMotionPlayer* main = player.GetMotionPlayer();
    if (main == nullptr) {
        out.Put(Line("character").raw("no-motion-player"));
        return;
    }
    const Vec2f coord = player.GetCoord();
    out.Put(Line("character").b("hidden", player.IsHidden()).f("x", coord.x).f("y", coord.y)
                .f("scale", player.GetScale()).f("rot", player.GetRot()).x("color", player.GetColor())
                .f("gray", player.GetGrayscale()).b("mirrored", player.IsMirrored())
                .b("animating", player.IsAnimating()).f("charaScale", player.GetCharaScale())
                .f("invScale", player.GetInvScale()).u("players", player.GetMotionPlayers().size()));
    for (const auto& value : player.GetVariableValues())
        out.Put(Line("value").s("label", value.first.c_str()).f("v", value.second));
    for (std::uint32_t i = 0; i < player.CountPlayingTimelines(); ++i) {
        const MOrvelPlayer::string label(player.GetPlayingTimelineLabel(i));
        Line line("timeline");
        line.s("label", label.c_str()).i("flags", player.GetPlayingTimelineFlags(i));
        line.f("blend", player.GetTimelineBlendRatio(label));
        // Time, last time and looped are added only when a timeline is found for the label.
        if (const MOrvelPlayer::Timeline* timeline = player.FindTimeline(label))
            line.f("time", timeline->time).f("last", timeline->lastTime).b("looped", timeline->looped);
        out.Put(line);
    }
    const auto& players = player.GetMotionPlayers();
    // k stays the index in the list even when earlier entries are null, so each screen number
    // matches its position.
    for (std::size_t k = 0; k < players.size(); ++k) {
        if (players[k] != nullptr)
            dumpMotionTree(out, ("screen " + std::to_string(k)).c_str(), *players[k]);
    }
}

} // namespace framestates
