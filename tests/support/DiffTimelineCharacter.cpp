#include "support/DiffTimelineCharacter.h"

#include <string>

#include "support/ArchiveBuilder.h"

std::vector<unsigned char> diffTimelineCharacter(const DiffTimelineSpec& spec)
{
    ArchiveBuilder archive;
    archive.motion("chara", "idle", 60.0f).finish();
    archive.metadata("chara", "idle");
    transitionControl(archive, "lr");
    transitionControl(archive, "ud");
    for (int i = 0; i < spec.variables; ++i)
        transitionControl(archive, "v" + std::to_string(i));
    if (spec.clamps > 0) {
        const KVDWriterValue clamp = clampControl(archive, 0, "lr", "ud", -1.0f, 1.0f);
        for (int i = 1; i < spec.clamps; ++i)
            archive.section("clampControl").add(clamp);
    }
    KVDWriterValue timeline = timelineControl(archive, "tl", 0.0f, 1000.0f, 1000.0f, true);
    if (spec.tracks > 0) {
        timelineTrack(timeline, "lr", {{0.0f, false, 0.5f, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
        KVDWriterValue& tracks = timeline["variableList"];
        const KVDWriterValue track = tracks[0u];
        for (int i = 1; i < spec.tracks; ++i)
            tracks.add(track);
    }
    return sharedImage(archive.root());
}
