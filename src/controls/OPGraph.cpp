#include "controls/OPGraph.h"

#include <cmath>

namespace orvel {

OPGraph::~OPGraph() = default;

void OPGraph::Assign(const OPGraph& other)
{
    if (&other == this)
        return;
    mEdges = other.mEdges;
    mNodes = other.mNodes;
}

void OPGraph::Clear()
{
    mEdges.clear();
    mNodes.clear();
    mPaths.clear();
}

int OPGraph::FindEdge(float v) const
{
    for (std::size_t i = 0; i < mEdges.size(); ++i) {
        if (mEdges[i].from <= v && v <= mEdges[i].to)
            return static_cast<int>(i);
    }
    return -1;
}

int OPGraph::FindNode(float v) const
{
    for (std::size_t i = 0; i < mNodes.size(); ++i) {
        for (float value : mNodes[i]) {
            if (value == v)
                return static_cast<int>(i);
        }
    }
    return -1;
}

int OPGraph::FindNodeInRange(float lo, float hi) const
{
    for (std::size_t i = 0; i < mNodes.size(); ++i) {
        for (float value : mNodes[i]) {
            if (lo <= value && value <= hi)
                return static_cast<int>(i);
        }
    }
    return -1;
}

bool OPGraph::FirstUnvisited(const Node& node, const Visited& visited, float* out)
{
    for (float value : node) {
        if (visited.count(value) == 0) {
            *out = value;
            return true;
        }
    }
    return false;
}

void OPGraph::AddLine(Path& path, float from, float to)
{
    path.lines.push_back(Line{from, to});
    path.length += std::fabs(to - from);
}

void OPGraph::RemoveLastLine(Path& path)
{
    if (path.lines.empty())
        return;
    const Line& last = path.lines.back();
    path.length -= std::fabs(last.to - last.from);
    path.lines.pop_back();
}

void OPGraph::Fail(Path& path)
{
    path.length = -1.0f;
    mPaths.push_back(path);
}

bool OPGraph::RunPass(float a, float b, Visited& visited)
{
    Path path;
    const int goal = FindEdge(b);
    if (FindEdge(a) < 0 || goal < 0) {
        Fail(path);
        return true;
    }
    // The positions before each join crossed, to come back to.
    boost::container::vector<float, VectorAllocator<float>> stack;
    float pos = a;
    bool forward = true;
    for (;;) {
        const int edge = FindEdge(pos);
        if (edge == goal) {
            // Arrived: the goal edge's ends may be crossed again by later passes.
            RemoveValue(visited, mEdges[edge].from);
            RemoveValue(visited, mEdges[edge].to);
            AddLine(path, pos, b);
            bool known = false;
            for (const Path& candidate : mPaths)
                known = known || candidate.length == path.length;
            if (!known)
                mPaths.push_back(path);
            // Without a join crossed there is no other route.
            return stack.empty();
        }

        // Find a join at an end of the current edge (the far end going
        // forward, the near end going backward) with a value not crossed yet.
        float end = 0.0f;
        float next = 0.0f;
        for (;;) {
            const int at = FindEdge(pos);
            // A join value on no edge leads nowhere.
            if (at >= 0) {
                end = forward ? mEdges[at].to : mEdges[at].from;
                const int node = FindNode(end);
                if (node >= 0) {
                    visited.insert(end);
                    if (FirstUnvisited(mNodes[node], visited, &next))
                        break;
                }
            }
            if (!stack.empty()) {
                pos = stack.back();
                RemoveLastLine(path);
                stack.pop_back();
                continue;
            }
            if (forward) {
                forward = false;
                continue;
            }
            // Back at the start with no way out at either end: a join inside
            // the start's own edge.
            const int node = at >= 0 ? FindNodeInRange(mEdges[at].from, mEdges[at].to) : -1;
            float inside = 0.0f;
            if (node >= 0 && FirstUnvisited(mNodes[node], visited, &inside)) {
                visited.insert(inside);
                if (FirstUnvisited(mNodes[node], visited, &next)) {
                    end = inside;
                    break;
                }
            }
            Fail(path);
            return true;
        }

        // Cross the join: a jump between values of one node adds no length.
        AddLine(path, pos, end);
        visited.insert(next);
        stack.push_back(pos);
        pos = next;
    }
}

void OPGraph::FindPaths(float a, float b)
{
    Visited visited;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        if (RunPass(a, b, visited))
            break;
    }
}

void OPGraph::FindPath(float a, float b, LineList& out)
{
    mPaths.clear();
    out.clear();
    FindPaths(a, b);
    float best = NO_ROUTE_LENGTH;
    const Path* chosen = nullptr;
    for (const Path& candidate : mPaths) {
        if (candidate.length != -1.0f && best > candidate.length) {
            best = candidate.length;
            chosen = &candidate;
        }
    }
    if (chosen != nullptr) {
        mPathLength = best;
        out = chosen->lines;
    } else {
        mPathLength = 0.0f;
        out.push_back(Line{b, b});
    }
}

} // namespace orvel
