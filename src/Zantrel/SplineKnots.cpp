#include "Zantrel/SplineKnots.h"

#include <algorithm>

#include "Zantrel/ArchiveAccess.h"

bool readSplineKnots(const KVDValue& segment, SplineKnots& knots)
{
    knots.clear();
    const KVDValue xs = archive::member(segment, "x");
    const KVDValue ys = archive::member(segment, "y");
    const KVDValue ps = archive::member(segment, "p");
    const unsigned count = std::min({archive::arraySize(xs), archive::arraySize(ys), archive::arraySize(ps)});
    if (count < 2)
        return false;
    knots.reserve(count);
    for (unsigned k = 0; k < count; ++k)
        knots.push_back(Vec3f(xs.at(k).asFloat(), ys.at(k).asFloat(), ps.at(k).asFloat()));
    return true;
}
