/*
 * Reads an archive easing curve as natural cubic spline segments and evaluates it at x using
 * hints. Shared entities come from an entity map keyed by the curve value, and
 * acquireEasingByIndex first resolves an index into the root's "easing" array.
 */
#include "Zantrel/MEasingEntity.h"

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/SplineMath.h"

MEasingEntity::MEasingEntity(const KVDValue& curve) : key(curve)
{
    const unsigned count = checked::arraySize(curve);
    SplineKnots knots;
    for (unsigned i = 0; i < count; ++i) {
        // Unlike a bezier path's speed curves, an unreadable segment is skipped and the following
        // ones are still read.
        if (readSplineKnots(checked::element(curve, i), knots))
            splines.push_back(knots);
    }
}

float MEasingEntity::evaluate(float x, int& segment, int& knot) const
{
    const int last = static_cast<int>(splines.size()) - 1;
    if (segment > last)
        segment = last;
    if (segment < 0)
        segment = 0;
    // The hints are walked segment by segment toward x. Moving forward resets the knot hint to the
    // first knot; moving back sets it to the last interval, size - 2.
    while (segment < last && x > splines[segment].back().x) {
        ++segment;
        knot = 0;
    }
    while (segment > 0 && x < splines[segment].front().x) {
        --segment;
        knot = static_cast<int>(splines[segment].size()) - 2;
    }
    const SplineKnots& knots = splines[segment];
    return splineAt(knots.data(), static_cast<int>(knots.size()), x, knot);
}

MEasingEntity* acquireEasingByIndex(const KVDValue& index, EasingEntityMap* map)
{
    if (index.type() == KVDValue::VALUE_NULL)
        return nullptr;
    const KVDValue curves = checked::member(index.root(), "easing");
    const int i = index.asInt();
    // A negative index is rejected before the unsigned cast, which would otherwise turn it into a
    // huge element index.
    if (i < 0)
        return nullptr;
    const KVDValue curve = checked::element(curves, static_cast<unsigned>(i));
    if (curve.type() == KVDValue::VALUE_NULL)
        return nullptr;
    return acquireEasing(curve, map);
}

MEasingEntity* acquireEasing(const KVDValue& curve, EasingEntityMap* map)
{
    EasingEntityMap& entities = resolveMap(map);
    if (MEasingEntity* found = findEntity(entities, curve))
        return found;
    MEasingEntity* entity = new MEasingEntity(curve);
    if (entity == nullptr)
        return nullptr;
    // A curve with no usable segment is discarded, so evaluate always has splines[0].
    if (entity->splines.empty()) {
        delete entity;
        return nullptr;
    }
    entities.entries.emplace(curve, entity);
    return entity;
}

void release(MEasingEntity* entity, EasingEntityMap* map)
{
    releaseEntity(entity, resolveMap(map));
}
