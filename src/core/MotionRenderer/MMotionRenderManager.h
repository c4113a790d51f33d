#pragma once

#include "Zantrel/EntityRefs.h"

// Collects the draw records of a frame and hands them, sorted, to its render
// operation. It names the references to the shared easing, path and factor
// entities that keyframes and mesh layers hold.
class MMotionRenderManager {
public:
    using FactorRef = ::FactorRef;
    using EasingRef = ::EasingRef;
    using BeziersPathRef = ::BeziersPathRef;
};
