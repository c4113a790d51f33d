/*
 * Moves a value along routes from the graph as a small state machine. IDLE takes the next queued
 * command and searches a route from the current value. NEXT_LINE takes the route's lines one at a
 * time. ON_LINE eases along the current line. Progress is measured over the whole route length, so
 * one easing curve spans every line. When a line end is reached inside an update, the loop tries
 * the next line with the same frames.
 */
#include "controls/OPPathMotion.h"

#include <cmath>

#include "controls/EasedProgress.h"
#include "foundation/ControlMath.h"

namespace orvel {

float signedPow(float base, float power)
{
    const float magnitude = std::pow(std::fabs(base), power);
    return base < 0.0f ? -magnitude : magnitude;
}

float OPPathMotion::Update(float frames)
{
    // A NaN step counts as no time, so a waiting command can still start.
    if (std::isnan(frames))
        frames = 0.0f;
    for (;;) {
        if (mState == IDLE) {
            if (mCommands.empty())
                break;
            const OPCommand command = mCommands.front();
            mCommands.pop_front();
            // The search starts from the current value, so a command queued behind another routes
            // from where the previous route ended.
            mGraph.FindPath(mValue, command.target, mPath);
            mPathLength = mGraph.GetPathLength();
            mTravelled = 0.0f;
            // PushCommand queues only durations above zero, so this rate is positive for commands
            // it queued.
            mRate = 1.0f / command.duration;
            mPower = command.power;
            mState = NEXT_LINE;
            continue;
        }
        if (mState == NEXT_LINE) {
            if (mPath.empty()) {
                mState = IDLE;
                continue;
            }
            const OPGraph::Line line = mPath.front();
            mPath.pop_front();
            // A line with equal ends, such as the jump a failed search gives, sets the value at
            // once and takes no time.
            if (line.from == line.to) {
                mValue = line.to;
                continue;
            }
            mValue = line.from;
            mLineEnd = line.to;
            mDirection = signf(line.to - mValue);
            mState = ON_LINE;
            continue;
        }
        // Progress() turns the distance travelled back into linear time, frames * mRate adds this
        // update's share, and the power eases it. For example, with power 2, route length 10,
        // nothing travelled, rate 0.1 and 5 frames, eased is 0.5^2 = 0.25, the target distance is
        // 2.5 and the step is 2.5.
        const float eased = signedPow(frames * mRate + Progress(), mPower);
        const float step = eased * mPathLength - mTravelled;
        const float value = mValue + mDirection * step;
        // The tolerance lies on the far side of the direction, so a value short of the end by at
        // most PROGRESS_DONE_EPSILON counts as reached.
        const bool reached = mDirection > 0.0f ? value - mLineEnd >= -PROGRESS_DONE_EPSILON
                                               : value - mLineEnd <= PROGRESS_DONE_EPSILON;
        // On reaching, only the distance to the line end counts, not the overshoot, so the next
        // line's progress starts exactly at this end.
        const float travelled = reached ? mTravelled + (mLineEnd - value) * mDirection : mTravelled + step;
        if (!std::isfinite(value) || !std::isfinite(travelled)) {
            // A step too large for a number (or a rate that is none) ends
            // the route at its end, as a step long enough would.
            mValue = RouteEnd();
            mPath.clear();
            mState = IDLE;
            continue;
        }
        mTravelled = travelled;
        if (!reached) {
            mValue = value;
            break;
        }
        mValue = mLineEnd;
        mState = NEXT_LINE;
    }
    return mValue;
}

void OPPathMotion::PushCommand(float target, float duration, float power, bool queue)
{
    if (!isFiniteCommand(target, duration, power))
        return;
    if (duration <= 0.0f) {
        // A zero or negative duration drops every queued command and the running route, and sets
        // the target at once.
        mCommands.clear();
        mPath.clear();
        mState = IDLE;
        mValue = target;
        return;
    }
    const OPCommand command{target, duration, power};
    if (queue) {
        mCommands.push_back(command);
        return;
    }
    // The running route already ends there, sooner than this one would.
    if (mState != IDLE && target == RouteEnd() && duration > (1.0f - Progress()) / mRate)
        return;
    // An unqueued command replaces both the queue and the running route; its route is searched on
    // the next update from wherever the value then is.
    mCommands.clear();
    mPath.clear();
    mState = IDLE;
    mCommands.push_back(command);
}

void OPPathMotion::Skip()
{
    if (!mCommands.empty()) {
        mState = IDLE;
        // Jumps to the last queued target, passing over any route still running.
        mValue = mCommands.back().target;
        mCommands.clear();
        mPath.clear();
    } else if (mState != IDLE) {
        // With nothing queued, a running route jumps to its end.
        mValue = RouteEnd();
        mPath.clear();
        mState = IDLE;
    }
}

void OPPathMotion::SaveState(State& out) const
{
    out.commands = mCommands;
    out.state = mState;
    out.value = mValue;
    out.rate = mRate;
    out.direction = mDirection;
    out.lineEnd = mLineEnd;
    out.pathLength = mPathLength;
    out.travelled = mTravelled;
    out.power = mPower;
    out.path = mPath;
}

void OPPathMotion::LoadState(const State& in)
{
    mCommands = in.commands;
    mState = in.state;
    mValue = in.value;
    mRate = in.rate;
    mDirection = in.direction;
    mLineEnd = in.lineEnd;
    mPathLength = in.pathLength;
    mTravelled = in.travelled;
    mPower = in.power;
    mPath = in.path;
}

} // namespace orvel
