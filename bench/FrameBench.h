// What the frame benchmarks share: allocation counters around a frame, a
// resource manager that loads nothing, and a same-run comparison of the
// library's frame step with a plain evaluation of the same geometry.
//
// The counters replace the global operator new, so this header is included
// by one source file of each benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "Zantrel/MMotionPlayer.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"
#include "support/PlainResources.h"

namespace frame_bench {

inline std::atomic<long> gHeapNews{0};
inline std::atomic<long> gTableAllocs{0};

inline void* countingAlloc(unsigned size)
{
    gTableAllocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}

inline void countingFree(void* block)
{
    std::free(block);
}

// Counts the library's allocation table too; call before any block lives.
inline void CountTableAllocations()
{
    SetMemoryHooks(MemoryHooks{countingAlloc, countingFree});
}

inline long Allocations()
{
    return gHeapNews.load(std::memory_order_relaxed) + gTableAllocs.load(std::memory_order_relaxed);
}

using BenchResourceManager = PlainResources;

// The calling thread's processor time in seconds: time spent waiting for a
// busy machine's processors does not count.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The motion's priority list: its layers drawn in list order, from 0 to the
// motion's last time.
inline void DrawInListOrder(MotionBuilder& motion, int layers, float lastTime)
{
    KVDWriterValue order;
    for (int i = 0; i < layers; ++i)
        order[i] = i;
    for (float time : {0.0f, lastTime}) {
        KVDWriterValue frame;
        frame["time"] = time;
        frame["content"] = order;
        motion.node()["priority"].add(frame);
    }
}

// A character archive playing one motion of "chara", stepped three frames so
// that the benchmark starts from its steady state.
struct Character {
    Character(std::vector<unsigned char> bytes, const char* motionName)
        : image(std::move(bytes)), archive(image, nullptr)
    {
        manager.RegisterArchive(&archive);
        player = new MMotionPlayer(&manager, nullptr, motion::string("chara"));
        player->Show();
        player->Play(motionName, 0);
        for (int i = 0; i < 3; ++i)
            player->Progress(1.0f);
    }
    ~Character()
    {
        delete player;
        manager.UnregisterArchive(&archive);
    }
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // The vertices of the frame's draw list.
    long Vertices() const
    {
        long n = 0;
        for (const MMotionPlayer::DrawFrameInfo* record : player->GetDrawList())
            n += record->mesh != nullptr ? static_cast<long>(record->mesh->points.size()) : 0;
        return n;
    }

    std::vector<unsigned char> image;
    KVDObject archive;
    BenchResourceManager manager;
    MMotionPlayer* player = nullptr;
};

// The largest distance between the meshes of a plain evaluation (plain[i]
// .points, for the player's layer i + 1) and the library's; infinity when
// their layers or point counts differ.
template <class PlainLayers>
float MeshDifference(const MMotionPlayer& player, const PlainLayers& plain)
{
    const auto& layers = player.GetLayers();
    if (layers.size() != plain.size() + 1)
        return INFINITY;
    float worst = 0.0f;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const MMotionPlayer::MeshChain* chain = layers[i + 1].meshChain;
        if (chain == nullptr || chain->points.size() != plain[i].points.size())
            return INFINITY;
        for (std::size_t k = 0; k < chain->points.size(); ++k) {
            worst = std::fmax(worst, std::fabs(chain->points[k].x - plain[i].points[k].x));
            worst = std::fmax(worst, std::fabs(chain->points[k].y - plain[i].points[k].y));
        }
    }
    return worst;
}

// Times step() (the library's frame) and plain() (the hand-written
// evaluation of the same geometry) in alternation, so that both see the
// same machine state, in thread processor time, and reports:
//   time              the library's frame (manual time)
//   plain_us          the plain evaluation's frame
//   ratio             library / plain over the whole run
//   items_per_second  vertices per second of the library's frame
//   plain_vertices_per_second
//   allocs_per_frame  heap and table allocations inside the library's frames
template <typename Step, typename Plain>
void CompareWithPlain(benchmark::State& state, long vertices, Step&& step, Plain&& plain)
{
    double library = 0.0;
    double reference = 0.0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = Allocations();
        const double t0 = ThreadSeconds();
        step();
        const double t1 = ThreadSeconds();
        allocations += Allocations() - before;
        plain();
        const double t2 = ThreadSeconds();
        library += t1 - t0;
        reference += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["plain_us"] = frames > 0 ? reference / frames * 1e6 : 0.0;
    state.counters["ratio"] = reference > 0.0 ? library / reference : 0.0;
    state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["plain_vertices_per_second"] =
        reference > 0.0 ? static_cast<double>(vertices) * frames / reference : 0.0;
    state.SetItemsProcessed(state.iterations() * vertices);
}

// Times frame(player) on the tree of hostileImage against the tree of
// plainImage, each playing "top" from a Character, once both are checked to
// hold as many players, layers and draw records; adds tree_players, the
// players under the top one.
template <typename Frame>
void CompareTrees(benchmark::State& state, std::vector<unsigned char> hostileImage,
                  std::vector<unsigned char> plainImage, Frame frame)
{
    CountTableAllocations();
    Character hostile(std::move(hostileImage), "top");
    Character plain(std::move(plainImage), "top");
    MMotionPlayer& a = *hostile.player;
    MMotionPlayer& b = *plain.player;
    if (a.GetTreePlayerCount() != b.GetTreePlayerCount() || a.GetTreeLayerCount() != b.GetTreeLayerCount() ||
        a.GetDrawList().size() != b.GetDrawList().size()) {
        state.SkipWithError("the two trees do not hold as many players, layers and records");
        return;
    }
    CompareWithPlain(
        state, 0, [&a, &frame] { frame(a); }, [&b, &frame] { frame(b); });
    state.counters["tree_players"] = static_cast<double>(a.GetTreePlayerCount());
}

} // namespace frame_bench

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    frame_bench::gHeapNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
