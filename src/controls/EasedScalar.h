// One value eased toward commanded targets with a queue of further commands:
// the run-time state of the single-value eased controls. A control passes
// how a started command picks its target (aim) and how a reached value is
// written (settle); both are the identity for a plain value.
#pragma once

#include "controls/EasedProgress.h"
#include "controls/EasedQueue.h"
#include "controls/OPCommand.h"

namespace orvel {

struct EasedScalar {
    EasedQueue<OPCommand> queue;
    float value = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    float power = 0.0f;

    bool IsAnimating() const { return queue.IsAnimating(); }

    // aim(start, commanded target) := the target to ease to; settle(v) :=
    // the value written for v.
    template <class Aim, class Settle>
    void Update(float frames, Aim aim, Settle settle)
    {
        for (;;) {
            if (queue.state == 0) {
                OPCommand command;
                if (!queue.Next(command))
                    break;
                start = value;
                target = aim(start, command.target);
                power = command.power;
                continue;
            }
            if (queue.Advance(frames)) {
                value = settle(target);
                continue;
            }
            value = settle(easedValue(start, target, queue.time, power));
            break;
        }
    }

    // Drops every command and sets the value at once.
    void Set(float to)
    {
        queue.Clear();
        value = to;
    }

    // Ends every command at once: the value becomes the last queued target,
    // or else the running command's target as settle writes it.
    template <class Settle>
    void Skip(Settle settle)
    {
        queue.Skip([this](const OPCommand& last) { value = last.target; },
                   [this, &settle] { value = settle(target); });
    }
};

} // namespace orvel
