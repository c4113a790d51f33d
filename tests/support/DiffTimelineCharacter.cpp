/*
 * Builds the diff-timeline character in an ArchiveBuilder and writes it as an image. The steps run
 * in order: base motion and metadata, transition controls, repeated clamp entries, the optional
 * main timelines "a" and "b", then the timeline "tl" with its repeated tracks.
 */
#include "support/DiffTimelineCharacter.h"

#include <string>

#include "kvd/KVDWriterObject.h"
#include "support/ArchiveBuilder.h"

std::vector<unsigned char> diffTimelineCharacter(const DiffTimelineSpec& spec, KVDFilter* filter, int flags)
{
    ArchiveBuilder archive;
    archive.motion("chara", "idle", 60.0f).finish();
    archive.metadata("chara", "idle");
    transitionControl(archive, "lr");
    transitionControl(archive, "ud");
    for (int i = 0; i < spec.variables; ++i)
        transitionControl(archive, "v" + std::to_string(i));
    if (spec.clamps > 0) {
        // clampControl makes only the first entry. The rest are copies of it appended to the same
        // section, so clamps 3 gives three equal entries.
        const KVDWriterValue clamp = clampControl(archive, 0, "lr", "ud", -1.0f, 1.0f);
        for (int i = 1; i < spec.clamps; ++i)
            archive.section("clampControl").add(clamp);
    }
    if (spec.listedAsMain) {
        timelineControl(archive, "a", -1.0f, -1.0f, 10.0f);
        timelineControl(archive, "b", -1.0f, -1.0f, 10.0f);
    }
    KVDWriterValue timeline = timelineControl(archive, "tl", 0.0f, 1000.0f, 1000.0f, !spec.listedAsMain);
    if (spec.tracks > 0) {
        timelineTrack(timeline, "lr", {{0.0f, false, 0.5f, 0.0f}, {30.0f, true, 0.0f, 0.0f}});
        KVDWriterValue& tracks = timeline["variableList"];
        const KVDWriterValue track = tracks[0u];
        // The first track is copied into the list again, so tracks 3 leaves three equal tracks
        // under variableList.
        for (int i = 1; i < spec.tracks; ++i)
            tracks.add(track);
    }
    KVDWriterObject writer;
    // With sharing on, the repeated entries are stored once, which keeps the image small.
    writer.setShare(true);
    return writer.createImage(archive.root(), filter, flags);
}
