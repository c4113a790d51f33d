// character_seeds OUTDIR: writes plain (unenciphered) character archives for
// the character fuzz targets: character data with every section the player
// reads (declared variables, transitions, mouths, selectors over transitions,
// immediate, clamped, mirrored and stereovision variables, timelines, a
// profile, eyes, eyebrows and orbits), and variants with the wrong kind, old
// and new versions, a base and a stereovision list of the wrong kinds, ranges
// and graphs at and past what the player accepts, and no character data;
// characters whose base motions name layers again (draw orders that list a
// self-nesting motion layer and a particle layer twice, a composite list
// that names its masking motion layer 1,024 times); and operation logs for
// the replay target.
#include <cstdio>
#include <string>
#include <vector>

#include "SeedFile.h"
#include "support/ArchiveBuilder.h"
#include "support/DiffTimelineCharacter.h"
#include "support/RepeatedEntriesCharacter.h"

namespace {

using Bytes = std::vector<unsigned char>;

void fillCharacter(ArchiveBuilder& archive)
{
    // Ranges for the stereovision variables: one plain, one whose width overflows.
    archive.motion("chara", "idle", 60.0f)
        .parameter("depth", 0.0f, 10.0f, 10.0f)
        .parameter("huge", -3e38f, 3e38f, 1.0f);
    archive.metadata("chara", "idle");
    archive.variable("eye_lr", {{"left", -1.0f}, {"right", 1.0f}});
    archive.variable("eye_ud", {{"up", 1.0f}});
    archive.variable("wear", {});
    transitionControl(archive, "glasses");
    transitionControl(archive, "hat");
    transitionControl(archive, "eye_lr");
    transitionControl(archive, "off", false);
    mouthControl(archive, "mouth", "talk", 2);
    selectorControl(archive, "wear", {{"glasses", 0.0f, 1.0f}, {"hat", 2.0f, 2.0f}, {"none", 0.0f, 1.0f}});
    selectorControl(archive, "old", {{"hat", 0.0f, 1.0f}}, false);
    immediateControl(archive, "cheek");
    clampControl(archive, 0, "eye_lr", "eye_ud", -1.0f, 1.0f);
    clampControl(archive, 1, "head_lr", "head_ud", -30.0f, 30.0f);
    clampControl(archive, 0, "flat_lr", "flat_ud", 1.0f, 1.0f);
    mirrorMatch(archive, "_lr");
    instantVariable(archive, "cheek");
    const FrameGraphSpec graph{{{0, 10}, {20, 30}, {40, 50}}, {{10, 20}, {30, 40}, {0, 50}}};
    eyeControl(archive, "eye", BlinkSpec{0, 8, 30.0f, 90.0f, 10.0f, true}, graph);
    eyeControl(archive, "eye_flat", BlinkSpec{4, 4, 1.0f, 1.0f, 0.0f, true}, graph);
    eyebrowControl(archive, "brow", 5, graph);
    orbitControl(archive, "head_lr", 40.0f, true, {1.0f, -1.0f, 0.5f});
    orbitControl(archive, "sway", 0.0f, false, {});
    KVDWriterValue walk = timelineControl(archive, "walk", -1.0f, 0.0f, -1.0f);
    timelineTrack(walk, "eye_lr", {{0.0f, false, -1.0f, 0.0f}, {10.0f, false, 1.0f, 1.0f}, {20.0f, true, 0.0f, 0.0f}});
    timelineTrack(walk, "cheek", {{0.0f, false, 1.0f, 0.0f}, {15.0f, false, 0.0f, -1.0f}});
    KVDWriterValue sway = timelineControl(archive, "\xEF\xBD\x93way", 5.0f, 25.0f, 30.0f, true);
    timelineTrack(sway, "glasses", {{0.0f, false, 0.5f, 0.0f}, {12.0f, true, 0.0f, 0.0f}, {20.0f, false, 1.0f, 2.0f}});
    timelineTrack(sway, "head_lr", {{0.0f, false, 3.0f, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
    timelineControl(archive, "stuck", 10.0f, 10.0f, 20.0f);
    for (const char* label : {"depth", "huge", "eye_lr", "missing"})
        stereovisionVariable(archive, label);
    archive.section("mirror") = true;
    archive.section("scale") = 2.0f;
    archive.section("suitableClearColor")["r"] = 10;
    archive.section("suitableClearColor")["g"] = 20;
    archive.section("suitableClearColor")["b"] = 300;
    archive.section("charaProfile")["height"] = 160.0f;
    archive.section("charaProfile")["pixelMarker"]["head"] = 12.0f;
    BustEntryKeys bust;
    bust.gravity = 0.2f;
    bust.spring = 0.5f;
    bust.friction = 0.1f;
    bustControl(archive, bust)["param"]["p"] = vec3Object(3.0f, 2.0f, 0.0f);
    PendEntryKeys hair;
    hair.gravity = 0.3f;
    hair.frictionX = hair.frictionY = 0.05f;
    hair.bRate = 0.4f;
    hair.vBound = 0.5f;
    hair.bendSpeed = 0.3f;
    hair.bendVolume = 2.0f;
    hairControl(archive, hair)["param"]["p"][1u] = vec3Object(4.0f, 15.0f, 0.0f);
    // Hostile: an ud_eft out of range, short arrays, a gravity that overflows.
    PendEntryKeys parts;
    parts.udEft = 7;
    parts.gravity = 3e38f;
    KVDWriterValue wild = partsControl(archive, parts);
    wild["length"] = floatArray({5.0f});
    wild["scale_y"] = 2.0f;
    wild["param"]["pv"] = floatArray({});
}

// Ranges and graphs at and past what the player accepts, a timeline whose
// keys one long step passes, and labels sharing a long prefix.
void fillHostile(ArchiveBuilder& archive)
{
    fillCharacter(archive);
    archive.motion("chara", "idle", 60.0f)
        .parameter("depth", 0.0f, 10.0f, 10.0f)
        .parameter("tiny", 0.0f, 1e-39f, 1.0f);
    stereovisionVariable(archive, "tiny");
    clampControl(archive, 1, "wide_lr", "wide_ud", -3e38f, 3e38f);
    clampControl(archive, 0, "thin_lr", "thin_ud", 0.0f, 1e-39f);
    const FrameGraphSpec atCap{{{0, 10}, {20, 30}}, std::vector<std::vector<int>>(256)};
    eyebrowControl(archive, "brow_cap", 5, atCap);
    const FrameGraphSpec pastCap{{{0, 10}, {20, 30}}, std::vector<std::vector<int>>(257)};
    eyeControl(archive, "eye_hollow", BlinkSpec{0, 8, 30.0f, 90.0f, 10.0f, true}, pastCap);
    KVDWriterValue passed = timelineControl(archive, "passed", -1.0f, 0.0f, 60.0f);
    timelineTrack(passed, "eye_ud",
                  {{0.0f, false, 1.0f, 0.0f}, {0.25f, false, 2.0f, 0.0f}, {10.0f, false, 2.0f, 1.0f},
                   {30.0f, false, 3.0f, 0.0f}, {60.0f, true, 0.0f, 0.0f}});
    for (int i = 0; i < 64; ++i)
        archive.variable("face/expression/shared/prefix/" + std::to_string(i), {{"on", 1.0f}});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: character_seeds OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ArchiveBuilder full;
    fillCharacter(full);
    ok = writeSeedFile(dir, "character", full.image()) && ok;

    ArchiveBuilder wrongKind;
    fillCharacter(wrongKind);
    wrongKind.section("format") = "other";
    ok = writeSeedFile(dir, "wrong-kind", wrongKind.image()) && ok;

    ArchiveBuilder tooNew;
    fillCharacter(tooNew);
    tooNew.section("version") = 1.5f;
    tooNew.section("scale") = 0.0f;
    ok = writeSeedFile(dir, "too-new", tooNew.image()) && ok;

    ArchiveBuilder oddBase;
    fillCharacter(oddBase);
    oddBase.section("base")["chara"] = "nobody";
    oddBase.section("base")["motion"] = 5;
    oddBase.section("stereovisionControl")["variableMatchList"] = 3;
    ok = writeSeedFile(dir, "odd-base", oddBase.image()) && ok;

    ArchiveBuilder hostile;
    fillHostile(hostile);
    ok = writeSeedFile(dir, "hostile-ranges", hostile.image()) && ok;

    ArchiveBuilder noData;
    noData.motion("chara", "idle", 60.0f);
    ok = writeSeedFile(dir, "no-character-data", noData.image()) && ok;

    // Base motions that name again what the format names once: one that
    // plays itself as deep as the tree nests, its draw order listing each
    // layer twice, alone and under a particle layer listed twice; and a
    // composite whose list names its masking motion layer 1,024 times.
    for (bool particles : {false, true}) {
        ArchiveBuilder order;
        buildNestedOrderCharacter(order, {2, 0, particles});
        ok = writeSeedFile(dir, particles ? "nested-order-particles" : "nested-order", order.image()) && ok;
    }
    ArchiveBuilder composite;
    buildCompositeListCharacter(composite, {8, 1024, 1});
    ok = writeSeedFile(dir, "composite-list-repeats", composite.image()) && ok;

    // An operation log with every word, for the replay target.
    const std::string log = "SetVariable x 10.000000 4.000000 1.000000\r\nSetVariableDiff m x 1 2 0\r\n"
                            "SetCoord 1 2 3 0\r\nSetScale 2 1 0\r\nSetRot 0.5 2 0\r\n"
                            "SetColor -16776961 2.000000 0.000000\r\nSetGrayscale 0.5 1 0\r\n"
                            "SetOuterForce hair 1 -1 2 0\r\nSetOuterRot 0.3 2 0\r\nPlayTimeline loop 0\r\n"
                            "CalcLayerFrameInfo 1.000000\r\nFadeInTimeline once 2 0\r\n"
                            "SetTimelineBlendRatio loop 0.5 1 0 1\r\nFadeOutTimeline once 1 0\r\n"
                            "CalcLayerFrameInfo 2.5\r\nStopTimeline \r\nSkip \r\nStep \r\nPass \r\n"
                            "SetVariable wear 1 3 0\r\nCalcLayerFrameInfo 0\r\n";
    ok = writeSeedFile(dir, "replay-log", Bytes(log.begin(), log.end())) && ok;
    // Labels holding blanks, extra and empty fields, and a scale eased
    // through 0.
    const std::string blanks = "SetVariable eye 2 0.500000 10.000000 0.000000\r\nStopTimeline tl 1\r\n"
                               "SetVariable eye  0.250000 0.000000 0.000000\r\nSetVariable x 1 2 3 4\r\n"
                               "SetVariableDiff m eye\t1 1 0 0\r\nSkip now\r\nSetScale -1 2 0\r\n"
                               "CalcLayerFrameInfo 1 2\r\nCalcLayerFrameInfo 1\r\nPlayTimeline passed 0\r\n"
                               "CalcLayerFrameInfo 61\r\n";
    ok = writeSeedFile(dir, "replay-blanks", Bytes(blanks.begin(), blanks.end())) && ok;
    // Numbers of every kind a call takes, and empty labels, as recording
    // writes them.
    const std::string numbers = "CalcLayerFrameInfo nan\r\nSetVariable  -nan inf -inf\r\n"
                                "SetVariableDiff  x 1e-07 340282346638528859811704183484516925440.000000 -0.000000\r\n"
                                "SetOuterForce  0.1234567 1e-45 -1e+30 0\r\nPlayTimeline loop -2147483648\r\n"
                                "SetColor 2147483647 inf 0\r\nCalcLayerFrameInfo -inf\r\nCalcLayerFrameInfo 1e39\r\n";
    ok = writeSeedFile(dir, "replay-numbers", Bytes(numbers.begin(), numbers.end())) && ok;
    // Lines that, as a recorded label, would replay as calls of their own.
    const std::string lines = "x 0.25 0 0\r\nSetCoord 100 200 0 0\r\nPlayTimeline loop 1\r\nCalcLayerFrameInfo 30";
    ok = writeSeedFile(dir, "replay-label-lines", Bytes(lines.begin(), lines.end())) && ok;

    // Clamps and eased variables over diff tracks of one label, each entry
    // listed again and again and stored once.
    const struct {
        const char* name;
        DiffTimelineSpec spec;
    } diffs[] = {{"diff-clamps-tracks", {150, 600, 0, false}}, {"diff-variables-tracks", {0, 400, 80, false}}};
    for (const auto& diff : diffs)
        ok = writeSeedFile(dir, diff.name, diffTimelineCharacter(diff.spec)) && ok;

    return ok ? 0 : 1;
}
