// Creating a character player from archives that declare 10,000 to 40,000
// variables whose labels share a long prefix, against reading the same
// "variableList" through the checked access layer alone (every label and
// named frame copied out, nothing else). Both should grow linearly; the
// time per variable is reported as items per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "kvd/KVDObject.h"
#include "motion/RecordingRenderHandler.h"
#include "support/ArchiveBuilder.h"

namespace {

// Each label pads its index to eight digits after a 50-character shared prefix, so the longest is
// 58 characters and fits in the 80-byte buffer. Every label differs only in its last digits, which
// the overview's long shared prefix means. Each variable gets one frame entry, "open" at 1.0f.
std::vector<unsigned char> characterImage(int variables)
{
    ArchiveBuilder builder;
    builder.motion("chara", "idle", 60.0f);
    builder.metadata("chara", "idle");
    for (int i = 0; i < variables; ++i) {
        char label[80];
        std::snprintf(label, sizeof label, "face/expression/parameters/shared/prefix/variable_%08d", i);
        builder.variable(label, {{"open", 1.0f}});
    }
    return builder.image();
}

// Members are built in declaration order, so image exists before archive is constructed from it.
// The archive stays registered with the manager for the fixture's whole life.
struct Character {
    explicit Character(int variables)
        : image(characterImage(variables)), archive(image, nullptr), manager(fakeDevice())
    {
        manager.RegisterArchive(&archive);
    }
    ~Character() { manager.UnregisterArchive(&archive); }

    std::vector<unsigned char> image;
    KVDObject archive;
    RecordingResourceHandler manager;
};

// Caches one fixture per variable count in a function-local static map. CreatePlayer and
// ReadVariableList then share the same archive, and building it stays outside both timed loops.
// Fixtures live until static destruction at program exit.
Character& character(int variables)
{
    static std::map<int, std::unique_ptr<Character>> shared;
    std::unique_ptr<Character>& entry = shared[variables];
    if (!entry)
        entry.reset(new Character(variables));
    return *entry;
}

void CreatePlayer(benchmark::State& state)
{
    const int variables = static_cast<int>(state.range(0));
    Character& c = character(variables);
    for (auto _ : state) {
        // Each iteration both constructs and destroys a player, so the measured time covers the
        // two together.
        MOrvelPlayer player(&c.manager, nullptr, &c.archive, 1);
        if (player.CountVariables() != static_cast<std::uint32_t>(variables))
            state.SkipWithError("variables missing");
        benchmark::DoNotOptimize(player.CountVariables());
    }
    // The count passed to SetComplexityN is what Complexity(benchmark::oN) fits against when it
    // reports the growth per variable.
    state.SetComplexityN(variables);
    state.SetItemsProcessed(state.iterations() * variables);
}

void ReadVariableList(benchmark::State& state)
{
    const int variables = static_cast<int>(state.range(0));
    Character& c = character(variables);
    // The list is located once, outside the loop, so each iteration times only the per-element
    // reads and copies.
    const KVDValue list = checked::member(checked::member(c.archive.root(), "metadata"), "variableList");
    for (auto _ : state) {
        MOrvelPlayer::Vector<MOrvelPlayer::Variable> read;
        const unsigned count = checked::arraySize(list);
        for (unsigned i = 0; i < count; ++i) {
            const KVDValue element = checked::element(list, i);
            MOrvelPlayer::Variable variable;
            variable.label = checked::textOrEmpty(checked::member(element, "label"));
            const KVDValue frames = checked::member(element, "frameList");
            const unsigned frameCount = checked::arraySize(frames);
            for (unsigned j = 0; j < frameCount; ++j) {
                const KVDValue frame = checked::element(frames, j);
                // Copies each named frame out as a label and frame number, mirroring what the
                // player keeps per variable.
                variable.frames.push_back(MOrvelPlayer::VariableFrame{
                    MOrvelPlayer::string(checked::textOrEmpty(checked::member(frame, "label"))),
                    checked::member(frame, "frame").asFloat()});
            }
            read.push_back(variable);
        }
        benchmark::DoNotOptimize(read.data());
    }
    state.SetComplexityN(variables);
    state.SetItemsProcessed(state.iterations() * variables);
}

} // namespace

// With doubling sizes of 10,000, 20,000 and 40,000, a linear cost shows as roughly doubled
// milliseconds and a steady items-per-second figure.
BENCHMARK(CreatePlayer)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadVariableList)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
