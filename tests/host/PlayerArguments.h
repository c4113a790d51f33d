// Every player operation that hands arguments to the character player,
// called with each argument away from its default and unlike the others,
// and what the character player shows of what it got: the operation log's
// line for the operations it records, a reading for the others, and for
// the wind, which no log records, the swing of the character's hair. An
// adapter or face that drops, swaps or changes one argument fails the case
// named after the operation. Shared by the hosts' session (through each
// face of the library) and the exported player's test; needs orvel.h
// alone, no runtime, so that the MSVC-ABI host can use it too.
#pragma once

#include "orvel.h"

#include "host/HairInTheWind.h"

// A call and the operation log's line for it (its text, without the line
// end), read on a player that records its log.
struct LoggedArgumentCase {
    const char* name;
    void (*call)(IOrvelPlayer* player);
    const char* line;
};

// Floats that print exactly; the colour's top bit makes the signed word
// the log writes negative.
constexpr LoggedArgumentCase kLoggedArgumentCases[] = {
    {"CalcLayerFrameInfo's argument reaches the character player",
     [](IOrvelPlayer* p) { p->CalcLayerFrameInfo(2.5f); }, "CalcLayerFrameInfo 2.500000"},
    {"SetVariable's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetVariable("x", 1.5f, 2.25f, -0.5f); }, "SetVariable x 1.500000 2.250000 -0.500000"},
    {"SetVariableDiff's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetVariableDiff("look", "x", 0.75f, 3.5f, 0.125f); },
     "SetVariableDiff look x 0.750000 3.500000 0.125000"},
    {"SetCoord's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetCoord(1.25f, -2.5f, 3.0f, 0.75f); }, "SetCoord 1.250000 -2.500000 3.000000 0.750000"},
    {"SetScale's arguments reach the character player", [](IOrvelPlayer* p) { p->SetScale(1.5f, 2.0f, 0.25f); },
     "SetScale 1.500000 2.000000 0.250000"},
    {"SetRot's arguments reach the character player", [](IOrvelPlayer* p) { p->SetRot(0.5f, 3.0f, -0.75f); },
     "SetRot 0.500000 3.000000 -0.750000"},
    {"SetColor's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetColor(0x80402010u, 4.0f, 0.5f); }, "SetColor -2143281136 4.000000 0.500000"},
    {"SetGrayscale's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetGrayscale(0.25f, 5.0f, -0.25f); }, "SetGrayscale 0.250000 5.000000 -0.250000"},
    {"SetOuterForce's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetOuterForce("hair", 0.5f, -0.75f, 2.0f, 0.25f); },
     "SetOuterForce hair 0.500000 -0.750000 2.000000 0.250000"},
    {"SetOuterRot's arguments reach the character player", [](IOrvelPlayer* p) { p->SetOuterRot(0.25f, 6.0f, 0.5f); },
     "SetOuterRot 0.250000 6.000000 0.500000"},
    {"PlayTimeline's arguments reach the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 3); },
     "PlayTimeline sway 3"},
    {"SetTimelineBlendRatio's arguments reach the character player",
     [](IOrvelPlayer* p) { p->SetTimelineBlendRatio("sway", 0.5f, 3.0f, 0.25f, true); },
     "SetTimelineBlendRatio sway 0.500000 3.000000 0.250000 1"},
    {"StopTimeline's argument reaches the character player", [](IOrvelPlayer* p) { p->StopTimeline("sway"); },
     "StopTimeline sway"},
    {"FadeInTimeline's arguments reach the character player",
     [](IOrvelPlayer* p) { p->FadeInTimeline("sway", 4.5f, 0.25f); }, "FadeInTimeline sway 4.500000 0.250000"},
    {"FadeOutTimeline's arguments reach the character player",
     [](IOrvelPlayer* p) { p->FadeOutTimeline("sway", 1.5f, -0.5f); }, "FadeOutTimeline sway 1.500000 -0.500000"},
};

// A reading that shows the arguments of the call it makes, taken after the
// set-up, on the red-square character (tests/support/RedSquareCharacter.h:
// the variable "x" with the frames "left" 0 and "right" 16, the looping
// main timeline "sway", the difference timeline "nod" of 6 frames, the
// marker "mouth"). Indices point past the last
// entry, where the reading is empty, so that an index dropped to 0 shows.
// Floats are read in thousandths.
struct ReadArgumentCase {
    const char* name;
    void (*setUp)(IOrvelPlayer* player);
    int (*read)(IOrvelPlayer* player);
    int expected;
};

namespace player_arguments {

constexpr int Milli(float value)
{
    return static_cast<int>(value * 1000.0f + (value < 0 ? -0.5f : 0.5f));
}

constexpr int Length(const char* text)
{
    int length = 0;
    while (text != nullptr && text[length] != '\0') {
        ++length;
    }
    return length;
}

// The log holds exactly the line, with its line end.
inline bool IsLoggedLine(const char* log, const char* line)
{
    if (log == nullptr) {
        return false;
    }
    int i = 0;
    for (; line[i] != '\0'; ++i) {
        if (log[i] != line[i]) {
            return false;
        }
    }
    return log[i] == '\r' && log[i + 1] == '\n' && log[i + 2] == '\0';
}

inline void Nothing(IOrvelPlayer*) {}

inline float OuterForceY(IOrvelPlayer* player)
{
    float x = 0, y = 0;
    player->GetOuterForce("hair", &x, &y);
    return y;
}

} // namespace player_arguments

constexpr ReadArgumentCase kReadArgumentCases[] = {
    // The flags as played, with the bit that keeps the others: the
    // additive one shows.
    {"PlayTimeline's flags reach the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 2); },
     [](IOrvelPlayer* p) { return p->GetPlayingTimelineFlags(0); }, 3},
    {"GetPlayingTimelineFlags's index reaches the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 2); },
     [](IOrvelPlayer* p) { return p->GetPlayingTimelineFlags(1); }, 0},
    {"GetPlayingTimelineLabel's index reaches the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 0); },
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetPlayingTimelineLabel(1)); }, 0},
    {"GetMainTimelineLabel's index reaches the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetMainTimelineLabel(1)); }, 0},
    {"GetDiffTimelineLabel's index reaches the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetDiffTimelineLabel(1)); }, 0},
    // A timeline's length is known once it has played; a looping one, or
    // none, reads 0.
    {"GetTimelineTotalFrameCount's label reaches the character player",
     [](IOrvelPlayer* p) { p->PlayTimeline("nod", 0); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetTimelineTotalFrameCount("nod")); }, 6000},
    {"CountVariableFrames's index reaches the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return int(p->CountVariableFrames(1)); }, 0},
    {"GetVariableFrameLabel's indices reach the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetVariableFrameLabel(0, 1)); }, 5},
    {"GetVariableFrameValue's indices reach the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetVariableFrameValue(0, 1)); }, 16000},
    // A variable the host adds eases to what it is set to: a quarter of the
    // way after one of four frames (a variable of no one's is set at once).
    {"AddVariable's label reaches the character player",
     [](IOrvelPlayer* p) { p->AddVariable("gaze"); p->SetVariable("gaze", 8.0f, 4.0f, 0.0f); p->CalcLayerFrameInfo(1.0f); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetVariable("gaze")); }, 2000},
    {"GetVariable's label reaches the character player",
     [](IOrvelPlayer* p) { p->SetVariable("x", 7.5f, 0.0f, 0.0f); p->CalcLayerFrameInfo(1.0f); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetVariable("x")); }, 7500},
    {"GetVariableDiff's labels reach the character player",
     [](IOrvelPlayer* p) { p->SetVariableDiff("look", "x", 0.75f, 0.0f, 0.0f); p->CalcLayerFrameInfo(1.0f); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetVariableDiff("look", "x")); }, 750},
    {"GetOuterForce's target and pointers reach the character player",
     [](IOrvelPlayer* p) { p->SetOuterForce("hair", 0.5f, -0.75f, 0.0f, 0.0f); p->CalcLayerFrameInfo(1.0f); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(player_arguments::OuterForceY(p)); }, -750},
    {"IsLoopTimeline's label reaches the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 0); },
     [](IOrvelPlayer* p) { return int(p->IsLoopTimeline("sway")) * 2 + int(p->IsLoopTimeline("calm")); }, 2},
    {"IsTimelinePlaying's label reaches the character player", [](IOrvelPlayer* p) { p->PlayTimeline("sway", 0); },
     [](IOrvelPlayer* p) { return int(p->IsTimelinePlaying("sway")) * 2 + int(p->IsTimelinePlaying("calm")); }, 2},
    {"GetTimelineBlendRatio's label reaches the character player",
     [](IOrvelPlayer* p) { p->PlayTimeline("sway", 2); p->SetTimelineBlendRatio("sway", 0.25f, 0.0f, 0.0f, false); p->CalcLayerFrameInfo(1.0f); },
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetTimelineBlendRatio("sway")); }, 250},
    {"GetPixelMarker's name reaches the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Milli(p->GetPixelMarker("mouth")); }, 8000},
    {"GetPixelMarkerName's index reaches the character player", player_arguments::Nothing,
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetPixelMarkerName(1)); }, 0},
    {"SetAPILog's text reaches the character player", [](IOrvelPlayer* p) { p->SetAPILog("Step \r\n"); },
     [](IOrvelPlayer* p) { return player_arguments::Length(p->GetAPILog()); }, 7},
};

// The wind, whose gusts the character's hair feels: StartWind with
// arguments no two of which swap unnoticed (a swap changes where the gusts
// start or end, how fast they go or how hard they push), 250 frames in
// which some 16 gusts set out, then StopWind and 250 frames in which they
// must push no more. "hair_lrm" is read
// after every frame and set against what the same calls give worked out
// apart (host/HairInTheWind.h). The gusts come from the controls' shared
// generator, seeded with the calendar second of its first use, which is in
// the first frame: every second the clock gave around that frame is tried.
// The value is the number of frames in which the hair was elsewhere (every
// frame, when no gust would have pushed it, so that a wind that never blew
// passes nothing).
namespace player_arguments {

struct WindCall {
    float start, end, speed, powerMin, powerMax;
};
constexpr WindCall kWind = {-5.0f, 300.0f, 2.5f, 0.5f, 2.0f};
constexpr int kWindFrames = 250;
constexpr int kCalmFrames = 250;

inline int HairElsewhere(const float (&observed)[kWindFrames + kCalmFrames], unsigned seed)
{
    hair_in_the_wind::Hair hair(seed);
    hair.StartWind(kWind.start, kWind.end, kWind.speed, kWind.powerMin, kWind.powerMax);
    int elsewhere = 0;
    for (int frame = 0; frame < kWindFrames + kCalmFrames; ++frame) {
        if (frame == kWindFrames) {
            hair.StopWind();
        }
        hair.Step();
        const double expected = hair.Output();
        const double difference = observed[frame] - expected;
        const bool same = (difference <= 0.002 && difference >= -0.002) ||
                          (observed[frame] == 0.0f && hair_in_the_wind::Hair::InDeadZone(expected));
        elsewhere += same ? 0 : 1;
    }
    return hair.Pushed() > 0 ? elsewhere : kWindFrames + kCalmFrames;
}

// The frames in which the hair of player, which has felt no wind yet, was
// elsewhere; seconds is the host's calendar clock.
inline int PlayWind(IOrvelPlayer* player, unsigned (*seconds)())
{
    float observed[kWindFrames + kCalmFrames];
    player->StartWind(kWind.start, kWind.end, kWind.speed, kWind.powerMin, kWind.powerMax);
    const unsigned before = seconds();
    player->CalcLayerFrameInfo(1.0f);
    const unsigned after = seconds();
    observed[0] = player->GetVariable("hair_lrm");
    for (int frame = 1; frame < kWindFrames + kCalmFrames; ++frame) {
        if (frame == kWindFrames) {
            player->StopWind();
        }
        player->CalcLayerFrameInfo(1.0f);
        observed[frame] = player->GetVariable("hair_lrm");
    }
    int fewest = kWindFrames + kCalmFrames;
    // A slow frame on a busy machine spans several seconds; a clock set back
    // in between leaves only the second before.
    const unsigned span = after - before <= 600u ? after - before : 0u;
    for (unsigned seed = before; seed - before <= span; ++seed) {
        const int elsewhere = HairElsewhere(observed, seed);
        fewest = elsewhere < fewest ? elsewhere : fewest;
    }
    return fewest;
}

} // namespace player_arguments

// Plays every case on a clone of its own of fresh, a player that has
// played nothing, and hands each result to check (name, value, expected,
// log): a logged case gives 1 when the log holds its line alone, and the
// log as recorded; a reading gives its value and a null log. The wind's
// case needs the controls' shared generator unused since the library was
// loaded or its last device destroyed: no wind may have blown, nor an eye
// blinked, on any player of a device that lives; seconds is the host's
// calendar clock, in seconds since 1970 (the C runtime's time).
template <class Check>
void PlayPlayerArguments(IOrvelPlayer* fresh, unsigned (*seconds)(), Check check)
{
    for (const LoggedArgumentCase& loggedCase : kLoggedArgumentCases) {
        IOrvelPlayer* player = fresh->Clone();
        if (player == nullptr) {
            check(loggedCase.name, 0, 1, static_cast<const char*>(nullptr));
            continue;
        }
        player->StartRecordAPILog();
        loggedCase.call(player);
        player->StopRecordAPILog();
        const char* log = player->GetAPILog();
        check(loggedCase.name, int(player_arguments::IsLoggedLine(log, loggedCase.line)), 1, log);
        player->Release();
    }
    for (const ReadArgumentCase& readCase : kReadArgumentCases) {
        IOrvelPlayer* player = fresh->Clone();
        if (player == nullptr) {
            check(readCase.name, readCase.expected + 1, readCase.expected, static_cast<const char*>(nullptr));
            continue;
        }
        readCase.setUp(player);
        check(readCase.name, readCase.read(player), readCase.expected, static_cast<const char*>(nullptr));
        player->Release();
    }
    const char* const windName = "StartWind's arguments and StopWind reach the character player: frames of "
                                 "its hair elsewhere";
    IOrvelPlayer* player = fresh->Clone();
    if (player == nullptr) {
        check(windName, 1, 0, static_cast<const char*>(nullptr));
        return;
    }
    check(windName, player_arguments::PlayWind(player, seconds), 0, static_cast<const char*>(nullptr));
    player->Release();
}
