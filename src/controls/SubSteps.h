// The sub-steps in which the bust and pendulum controls cover one frame
// step: at most 1.1 frames each, with the fraction of the step done after
// each, for the interpolated marker.
#pragma once

namespace orvel {

enum : unsigned {
    // About 19 seconds at 60 frames per second; a longer step is cut short
    // (its last sub-step ends at the new marker), so that a stall or a huge
    // host step costs a bounded time.
    MAX_SUB_STEPS = 1024,
};

// Calls step (frames, fraction) for each sub-step of a step of frames. No
// sub-step for 0, negative or non-finite frames.
template <class StepFunction>
void forEachSubStep(float frames, StepFunction&& step)
{
    const float epsilon = 1.1920929e-7f;
    float done = 0.0f;
    for (unsigned count = 1; done < frames - epsilon && count <= MAX_SUB_STEPS; ++count) {
        const float size = frames - done < 1.1f ? frames - done : 1.1f;
        done += size;
        const bool cutShort = count == MAX_SUB_STEPS && done < frames - epsilon;
        const float fraction = cutShort ? 1.0f : done / frames;
        step(size, fraction);
    }
}

} // namespace orvel
