// The layout of the frames a motion offers for one feature (the eyes, the
// eyebrows): stretches of frame values (edges) that join where two frames
// show the same pose (nodes), and the shortest route between two values.
#pragma once

#include <deque>
#include <functional>
#include <set>

#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"
#include "foundation/VectorAllocator.h"

#include <boost/container/vector.hpp>

namespace orvel {

class OPGraph : public HookAllocated {
public:
    // Every value v with from <= v <= to lies on the edge.
    struct Edge {
        float from;
        float to;
    };
    // One segment of a route.
    struct Line {
        float from;
        float to;
    };
    using Node = boost::container::vector<float, VectorAllocator<float>>;
    using EdgeList = boost::container::vector<Edge, VectorAllocator<Edge>>;
    using NodeList = boost::container::vector<Node, VectorAllocator<Node>>;
    using LineList = std::deque<Line, motion::allocator<Line>>;
    // A route; length is the sum of |to - from| over its lines, -1 for a
    // failed search.
    struct Path {
        LineList lines;
        float length = 0.0f;
    };
    using PathList = boost::container::vector<Path, VectorAllocator<Path>>;
    // The join values crossed so far. Only membership counts and removal
    // takes every copy, so a set answers as the list of crossed values would.
    using Visited = std::set<float, std::less<float>, motion::allocator<float>>;

    // The search runs at most this many passes.
    enum { MAX_PASSES = 10 };
    // Routes this long or longer are never taken.
    static constexpr float NO_ROUTE_LENGTH = 99999.0f;

    OPGraph() = default;
    OPGraph(const OPGraph& other) : HookAllocated() { Assign(other); }
    OPGraph& operator=(const OPGraph& other)
    {
        Assign(other);
        return *this;
    }
    virtual ~OPGraph();

    void AddEdge(float from, float to) { mEdges.push_back(Edge{from, to}); }
    void AddNode(const Node& values) { mNodes.push_back(values); }

    // Replaces out by the first shortest route from a to b and sets the path
    // length; without one, out is the single line {b, b} (a jump) and the
    // length 0.
    void FindPath(float a, float b, LineList& out);
    // Copies the edges and nodes.
    void Assign(const OPGraph& other);
    // Empties edges, nodes and candidate routes.
    void Clear();
    float GetPathLength() const { return mPathLength; }

    const EdgeList& GetEdges() const { return mEdges; }
    const NodeList& GetNodes() const { return mNodes; }
    // The candidate routes of the last search.
    const PathList& GetPaths() const { return mPaths; }

    // Index of the first edge holding v, or -1.
    int FindEdge(float v) const;
    // Index of the first node holding v exactly, or -1.
    int FindNode(float v) const;
    // Index of the first node (nodes in order, values in order) holding a
    // value in [lo, hi], or -1.
    int FindNodeInRange(float lo, float hi) const;
    // The first value of node that visited does not hold, into *out; false
    // when there is none. (A flag rather than -1, so that a node may hold
    // any value.)
    static bool FirstUnvisited(const Node& node, const Visited& visited, float* out);
    static void AddLine(Path& path, float from, float to);
    static void RemoveLastLine(Path& path);
    static void RemoveValue(Visited& visited, float v) { visited.erase(v); }

private:
    void FindPaths(float a, float b);
    // One pass of the search; true when the search is over.
    bool RunPass(float a, float b, Visited& visited);
    void Fail(Path& path);

    EdgeList mEdges;
    NodeList mNodes;
    float mPathLength = 0.0f;
    PathList mPaths;
};

} // namespace orvel
