/*
 * Builds a bezier motion path from an archive object and evaluates points along it. The
 * constructor keeps only segments that the "x", "y", "t" and "s" arrays all describe. evaluate
 * walks the caller's segment and knot hints to the parameter, eases through that segment's speed
 * curve, and weights four control points. acquireBeziersPath and release share one entity per cp
 * value through an entity map.
 */
#include "Zantrel/MBeziersPathEntity.h"

#include <algorithm>

#include "MeshUtils/Bernstein.h"
#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/SplineMath.h"

namespace {

void readFloats(const KVDValue& array, unsigned count, MBeziersPathEntity::Floats& out)
{
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back(checked::element(array, i).asFloat());
}

} // namespace

MBeziersPathEntity::MBeziersPathEntity(const KVDValue& path) : key(path)
{
    const KVDValue xs = checked::member(path, "x");
    const KVDValue ys = checked::member(path, "y");
    const KVDValue ts = checked::member(path, "t");
    const KVDValue speeds = checked::member(path, "s");
    // Each segment needs three new control points after the first, and each needs one more bound
    // than segments. For example, 10 x and y values give (10 - 1) / 3 = 3 segments, 3 t values cap
    // that at 2, and 5 speed curves leave 2.
    const unsigned points = std::min(checked::arraySize(xs), checked::arraySize(ys));
    const unsigned bounds = checked::arraySize(ts);
    unsigned segments = std::min(checked::arraySize(speeds), points == 0 ? 0u : (points - 1) / 3);
    segments = std::min(segments, bounds == 0 ? 0u : bounds - 1);

    SplineKnots knots;
    for (unsigned i = 0; i < segments; ++i) {
        // A speed curve that cannot be read ends the path there; later segments are dropped even
        // if readable.
        if (!readSplineKnots(checked::element(speeds, i), knots))
            break;
        s.push_back(knots);
    }
    // The break above may have kept fewer segments than counted, so the count is taken again from
    // s.
    segments = segmentCount();
    if (segments == 0)
        return;
    // Neighbouring segments share their end control point, hence 3 per segment plus 1.
    readFloats(xs, 3 * segments + 1, x);
    readFloats(ys, 3 * segments + 1, y);
    readFloats(ts, segments + 1, t);
}

Vec2f MBeziersPathEntity::evaluate(float at, int& segment, int& knot) const
{
    const int last = static_cast<int>(s.size()) - 1;
    if (segment > last)
        segment = last;
    if (segment < 0)
        segment = 0;
    // Walking forward enters each next segment at its first knot; walking back below starts at the
    // last knot interval, size - 2.
    while (segment < last && at > t[segment + 1]) {
        ++segment;
        knot = 0;
    }
    while (segment > 0 && at < t[segment]) {
        --segment;
        knot = static_cast<int>(s[segment].size()) - 2;
    }

    // d is the local position within the segment: at = 1.5 with t[s] = 1 and t[s+1] = 2 gives 0.5.
    const float d = (at - t[segment]) / (t[segment + 1] - t[segment]);
    const SplineKnots& speed = s[segment];
    float g;
    // Outside the speed curve's knots the end values hold, so the spline is only evaluated inside
    // its range.
    if (d <= speed.front().x)
        g = speed.front().y;
    else if (d > speed.back().x)
        g = speed.back().y;
    else
        g = splineAt(speed.data(), static_cast<int>(speed.size()), d, knot);

    const Vec4f w = cubicBernstein(g);
    const int p = 3 * segment;
    const float px = ((w.x * x[p] + w.y * x[p + 1]) + w.z * x[p + 2]) + w.w * x[p + 3];
    const float py = ((w.x * y[p] + w.y * y[p + 1]) + w.z * y[p + 2]) + w.w * y[p + 3];
    return Vec2f(px, py);
}

MBeziersPathEntity* acquireBeziersPath(const KVDValue& cp, BeziersPathEntityMap* map)
{
    if (cp.type() == KVDValue::VALUE_NULL)
        return nullptr;
    BeziersPathEntityMap& entities = resolveMap(map);
    if (MBeziersPathEntity* found = findEntity(entities, cp))
        return found;
    MBeziersPathEntity* entity = new MBeziersPathEntity(cp);
    if (entity == nullptr)
        return nullptr;
    // A path with no complete segment is not kept, so evaluate only ever sees at least one
    // segment.
    if (entity->segmentCount() == 0) {
        delete entity;
        return nullptr;
    }
    entities.entries.emplace(cp, entity);
    return entity;
}

void release(MBeziersPathEntity* entity, BeziersPathEntityMap* map)
{
    releaseEntity(entity, resolveMap(map));
}
