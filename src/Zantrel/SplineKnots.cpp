/*
 * Reads the knot arrays of a spline segment from an archive value into the list SplineMath
 * evaluates.
 */
#include "Zantrel/SplineKnots.h"

#include <algorithm>

#include "Zantrel/ArchiveAccess.h"

bool readSplineKnots(const KVDValue& segment, SplineKnots& knots)
{
    // Cleared first, so a reused list never keeps knots from an earlier segment.
    knots.clear();
    const KVDValue xs = checked::member(segment, "x");
    const KVDValue ys = checked::member(segment, "y");
    const KVDValue ps = checked::member(segment, "p");
    // Example: x of length 3, y of 4 and p of 3 give 3 knots.
    const unsigned count = std::min({checked::arraySize(xs), checked::arraySize(ys), checked::arraySize(ps)});
    if (count < 2)
        return false;
    knots.reserve(count);
    for (unsigned k = 0; k < count; ++k)
        knots.push_back(Vec3f(checked::element(xs, k).asFloat(), checked::element(ys, k).asFloat(),
                              checked::element(ps, k).asFloat()));
    return true;
}
