// The point a bust's or a pendulum's spring hangs from: it follows a marker
// at the offset it had from the marker at the first step after construction
// or Reset.
#pragma once

#include "foundation/Vector.h"

namespace orvel {

struct MarkerAnchor {
    Vec3f position{0.0f, 0.0f, 0.0f};
    Vec2f offset{0.0f, 0.0f};
    bool first = true;

    // The marker is at (x, y): the first step only fixes the offset.
    void Follow(float x, float y);
    void Reset() { first = true; }
};

} // namespace orvel
