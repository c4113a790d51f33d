// The command queue and timing every eased control runs the same way: a
// command is taken from the queue, its progress runs from 0 to 1 at 1 /
// duration per frame, and the next one starts when it is done. Command is
// OPCommand or OPCommand2; what a started command moves stays with the
// control.
#pragma once

#include <deque>

#include "controls/EasedProgress.h"
#include "foundation/MotionAllocator.h"

namespace orvel {

template <class Command>
struct EasedQueue {
    using CommandQueue = std::deque<Command, motion::allocator<Command>>;

    CommandQueue commands;
    int state = 0; // 1 while a command runs
    float time = 0.0f;
    float rate = 0.0f;

    bool IsAnimating() const { return state != 0 || !commands.empty(); }

    // Starts the next queued command: false when none waits.
    bool Next(Command& started)
    {
        if (commands.empty())
            return false;
        started = commands.front();
        commands.pop_front();
        rate = 1.0f / started.duration;
        time = 0.0f;
        state = 1;
        return true;
    }

    // Advances the running command by frames; true when it is done.
    bool Advance(float frames)
    {
        if (!advanceProgress(&time, frames, rate))
            return false;
        state = 0;
        return true;
    }

    // Drops the running and every queued command.
    void Clear()
    {
        commands.clear();
        state = 0;
    }

    // Queues command, or replaces every command by it. sameTarget: the
    // running command goes where this one does; it then stays when it gets
    // there sooner.
    void Push(const Command& command, bool queue, bool sameTarget)
    {
        if (queue) {
            commands.push_back(command);
            return;
        }
        if (state == 1 && sameTarget && command.duration > (1.0f - time) / rate)
            return;
        Clear();
        commands.push_back(command);
    }

    // Ends every command at once: toLast(the last queued command) when one
    // is queued, else toRunning() when one runs.
    template <class ToLast, class ToRunning>
    void Skip(ToLast toLast, ToRunning toRunning)
    {
        if (!commands.empty()) {
            state = 0;
            toLast(commands.back());
            commands.clear();
        } else if (state != 0) {
            state = 0;
            toRunning();
        }
    }
};

} // namespace orvel
