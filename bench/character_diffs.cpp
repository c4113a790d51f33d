// One frame step (CalcLayerFrameInfo (1)) of characters whose diff timeline
// and clamps or variables are many, against the same counts apart: the
// archive with the clamps (or variables) alone and the one with the tracks
// alone, each stepped once per iteration, in the same run. A step whose diff
// work is linear takes about what the two apart take together.
//
// ClampsOverTracks/n: n clamps of "lr" and "ud" over n diff tracks of "lr".
// VariablesOverTracks/n: n eased variables over 4 n diff tracks of "lr".
// PlayTimeline/n: the first play of a diff timeline of n tracks, and a
// replay, against reading the same tracks through the checked access layer.
//
//   time      the step of the character with both (manual time)
//   plain_us  the steps of the two characters apart
//   ratio     both / apart over the whole run
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "support/DiffTimelineCharacter.h"

namespace {

// A character player on one archive, its diff timeline playing, stepped
// twice so that the benchmark starts from its steady state.
struct Chara {
    explicit Chara(const DiffTimelineSpec& spec) : image(diffTimelineCharacter(spec)), archive(image, nullptr)
    {
        manager.RegisterArchive(&archive);
        player.reset(new MOrvelPlayer(&manager, nullptr, &archive, 1));
        player->Show();
        player->PlayTimeline(MOrvelPlayer::string("tl"), 2);
        for (int i = 0; i < 2; ++i)
            player->CalcLayerFrameInfo(1.0f);
    }
    ~Chara()
    {
        player.reset();
        manager.UnregisterArchive(&archive);
    }
    std::size_t Tracks() const
    {
        const MOrvelPlayer::Timeline* timeline = player->FindTimeline(MOrvelPlayer::string("tl"));
        return timeline != nullptr && timeline->tracks != nullptr ? timeline->tracks->size() : 0;
    }

    std::vector<unsigned char> image;
    KVDObject archive;
    frame_bench::BenchResourceManager manager;
    std::unique_ptr<MOrvelPlayer> player;
};

void CompareSteps(benchmark::State& state, Chara& both, Chara& first, Chara& second)
{
    if (both.player->GetClampControls().size() !=
            first.player->GetClampControls().size() + second.player->GetClampControls().size() ||
        both.player->GetVariableValues().size() + 2 !=
            first.player->GetVariableValues().size() + second.player->GetVariableValues().size() ||
        both.Tracks() != first.Tracks() + second.Tracks() - 1) {
        state.SkipWithError("the characters apart do not hold what the one with both holds");
        return;
    }
    frame_bench::CompareWithPlain(
        state, 0, [&both] { both.player->CalcLayerFrameInfo(1.0f); },
        [&first, &second] {
            first.player->CalcLayerFrameInfo(1.0f);
            second.player->CalcLayerFrameInfo(1.0f);
        });
    state.counters["clamps"] = static_cast<double>(both.player->GetClampControls().size());
    state.counters["tracks"] = static_cast<double>(both.Tracks());
    state.counters["variables"] = static_cast<double>(both.player->GetVariableValues().size());
}

void ClampsOverTracks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Chara both({n, n, 0});
    Chara clamps({n, 1, 0});
    Chara tracks({0, n, 0});
    CompareSteps(state, both, clamps, tracks);
}

void VariablesOverTracks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Chara both({0, 4 * n, n});
    Chara variables({0, 1, n});
    Chara tracks({0, 4 * n, 0});
    CompareSteps(state, both, variables, tracks);
}

using Tracks = MOrvelPlayer::Vector<MOrvelPlayer::TimelineVariable>;

void deleteControls(Tracks& tracks)
{
    for (MOrvelPlayer::TimelineVariable& track : tracks)
        delete track.diff;
}

// The tracks as the first play reads them, with their diff controls (which
// the caller deletes), nothing else.
Tracks readTracks(const KVDObject& archive)
{
    const KVDValue data = checked::member(archive.root(), "metadata");
    const KVDValue timeline = checked::element(checked::member(data, "timelineControl"), 0);
    const KVDValue list = checked::member(timeline, "variableList");
    Tracks tracks;
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue item = checked::element(list, i);
        MOrvelPlayer::TimelineVariable track;
        track.label = checked::textOrEmpty(checked::member(item, "label"));
        const KVDValue frames = checked::member(item, "frameList");
        const unsigned frameCount = checked::arraySize(frames);
        for (unsigned j = 0; j < frameCount; ++j) {
            const KVDValue node = checked::element(frames, j);
            MOrvelPlayer::TimelineFrame frame;
            frame.time = checked::member(node, "time").asFloat();
            frame.empty = checked::member(node, "type").asInt() == 0;
            if (!frame.empty) {
                const KVDValue content = checked::member(node, "content");
                frame.value = checked::member(content, "value").asFloat();
                frame.easing = checked::member(content, "easing").asFloat();
            }
            track.frames.push_back(frame);
        }
        track.diff = new orvel::OPTransitionControl(1);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// A fresh player's first play loads the timeline and a second one replays
// it; the plain side reads the tracks and makes their diff controls.
void PlayTimeline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<unsigned char> image = diffTimelineCharacter({0, n, 0});
    KVDObject archive(image, nullptr);
    frame_bench::BenchResourceManager manager;
    manager.RegisterArchive(&archive);
    Tracks check = readTracks(archive);
    if (check.size() != static_cast<std::size_t>(n))
        state.SkipWithError("the timeline does not hold its tracks");
    deleteControls(check);
    double library = 0.0;
    double reference = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<MOrvelPlayer> player(new MOrvelPlayer(&manager, nullptr, &archive, 1));
        state.ResumeTiming();
        const double t0 = frame_bench::ThreadSeconds();
        player->PlayTimeline(MOrvelPlayer::string("tl"), 2);
        player->PlayTimeline(MOrvelPlayer::string("tl"), 2);
        const double t1 = frame_bench::ThreadSeconds();
        Tracks read = readTracks(archive);
        const double t2 = frame_bench::ThreadSeconds();
        benchmark::DoNotOptimize(read.data());
        library += t1 - t0;
        reference += t2 - t1;
        state.SetIterationTime(t1 - t0);
        state.PauseTiming();
        deleteControls(read);
        read.clear();
        player.reset();
        state.ResumeTiming();
    }
    const double plays = static_cast<double>(state.iterations());
    state.counters["plain_us"] = plays > 0 ? reference / plays * 1e6 : 0.0;
    state.counters["ratio"] = reference > 0.0 ? library / reference : 0.0;
    state.counters["tracks"] = n;
    manager.UnregisterArchive(&archive);
}

} // namespace

BENCHMARK(ClampsOverTracks)->Arg(2000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(VariablesOverTracks)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayTimeline)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);
