/*
 * Anchors a point to a marker by a fixed offset measured on the first follow.
 */
#include "controls/MarkerAnchor.h"

namespace orvel {

void MarkerAnchor::Follow(float x, float y)
{
    if (first) {
        offset = Vec2f(position.x - x, position.y - y);
        first = false;
    } else {
        position.x = x + offset.x;
        position.y = y + offset.y;
    }
}

} // namespace orvel
