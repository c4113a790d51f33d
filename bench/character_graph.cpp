// The route search of the eye and eyebrow controls, which runs once when a
// command starts, on graphs as large as the character data may make them
// (256 edges, 256 joins, 256 join values), against the two-stretch graph
// of an ordinary eye. At the cap: 256 stretches, the first 129 chained by
// 128 two-value joins, and 128 empty joins listed before them so that every
// join lookup walks them; one route reaches the last chained stretch, the
// other aims at a stretch no join leads to and fails after every pass.
#include <benchmark/benchmark.h>

#include "OrvelDriver/MOrvelPlayer.h"
#include "controls/OPGraph.h"

namespace {

using orvel::OPGraph;

OPGraph cappedGraph()
{
    OPGraph graph;
    for (int i = 0; i < MOrvelPlayer::MAX_GRAPH_EDGES; ++i)
        graph.AddEdge(10.0f * static_cast<float>(i), 10.0f * static_cast<float>(i) + 5.0f);
    const int chained = MOrvelPlayer::MAX_GRAPH_NODE_VALUES / 2;
    for (int i = 0; i < MOrvelPlayer::MAX_GRAPH_NODES - chained; ++i)
        graph.AddNode(OPGraph::Node());
    for (int i = 0; i < chained; ++i) {
        OPGraph::Node join;
        join.push_back(10.0f * static_cast<float>(i) + 5.0f);
        join.push_back(10.0f * static_cast<float>(i + 1));
        graph.AddNode(join);
    }
    return graph;
}

void Search(benchmark::State& state, const OPGraph& source, float from, float to, bool reached)
{
    OPGraph graph(source);
    OPGraph::LineList route;
    for (auto _ : state) {
        graph.FindPath(from, to, route);
        benchmark::DoNotOptimize(route.size());
    }
    if ((graph.GetPathLength() > 0.0f) != reached)
        state.SkipWithError("unexpected route");
    state.counters["lines"] = static_cast<double>(route.size());
}

void RouteAtCap(benchmark::State& state)
{
    Search(state, cappedGraph(), 0.0f, 10.0f * MOrvelPlayer::MAX_GRAPH_NODE_VALUES / 2 + 2.0f, true);
}

void NoRouteAtCap(benchmark::State& state)
{
    Search(state, cappedGraph(), 0.0f, 10.0f * (MOrvelPlayer::MAX_GRAPH_EDGES - 1) + 2.0f, false);
}

// Baseline: stretches [0, 10] and [20, 30] joined at {10, 20}, from 5 to 25.
void RouteOfTwoStretches(benchmark::State& state)
{
    OPGraph graph;
    graph.AddEdge(0.0f, 10.0f);
    graph.AddEdge(20.0f, 30.0f);
    OPGraph::Node join;
    join.push_back(10.0f);
    join.push_back(20.0f);
    graph.AddNode(join);
    Search(state, graph, 5.0f, 25.0f, true);
}

} // namespace

BENCHMARK(RouteOfTwoStretches)->Unit(benchmark::kMicrosecond);
BENCHMARK(RouteAtCap)->Unit(benchmark::kMicrosecond);
BENCHMARK(NoRouteAtCap)->Unit(benchmark::kMicrosecond);
