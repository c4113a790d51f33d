// A frame value moved along the routes of an OPGraph with eased timing: the
// look of an eye, the pose of an eyebrow. Commands are queued like those of
// the other eased controls; a route is searched when a command starts.
#pragma once

#include <deque>

#include "controls/OPCommand.h"
#include "controls/OPGraph.h"
#include "foundation/MotionAllocator.h"

namespace orvel {

// sign(base) x |base|^power: pow where it is defined (base >= 0, or power 1),
// and no NaN for a negative base, which a line crossed in one update or a
// negative step can give.
float signedPow(float base, float power);

class OPPathMotion {
public:
    using CommandQueue = std::deque<OPCommand, motion::allocator<OPCommand>>;

    // Everything that moves; the graph stays with each control.
    struct State {
        CommandQueue commands;
        int state = 0;
        float value = 0.0f;
        float rate = 0.0f;
        float direction = 0.0f;
        float lineEnd = 0.0f;
        float pathLength = 0.0f;
        float travelled = 0.0f;
        float power = 1.0f;
        OPGraph::LineList path;
    };

    OPPathMotion(const OPGraph& graph, float value) : mGraph(graph), mValue(value) {}

    // Advances by frames and answers the value. A step that is no number
    // moves nothing (a waiting command still starts).
    float Update(float frames);
    // A command whose target, duration or power is not finite is ignored.
    void PushCommand(float target, float duration, float power, bool queue);
    void Skip();
    bool IsAnimating() const { return mState != 0 || !mCommands.empty(); }
    float GetValue() const { return mValue; }
    const OPGraph& GetGraph() const { return mGraph; }

    void SaveState(State& out) const;
    void LoadState(const State& in);

private:
    enum { IDLE = 0, NEXT_LINE = 1, ON_LINE = 2 };

    // The end of the route being followed.
    float RouteEnd() const { return mPath.empty() ? mLineEnd : mPath.back().to; }
    // The eased progress reached so far.
    float Progress() const { return signedPow(mTravelled / mPathLength, 1.0f / mPower); }
    // Moves along the current line; true when the line end is reached, so
    // that the next line takes the same frames.
    bool Advance(float frames);

    OPGraph mGraph;
    CommandQueue mCommands;
    int mState = IDLE;
    float mValue;
    float mRate = 0.0f;
    float mDirection = 0.0f;
    float mLineEnd = 0.0f;
    float mPathLength = 0.0f;
    float mTravelled = 0.0f;
    float mPower = 1.0f;
    OPGraph::LineList mPath;
};

} // namespace orvel
