#pragma once

#include <boost/container/vector.hpp>

#include "Zantrel/EntityMap.h"
#include "Zantrel/SplineKnots.h"
#include "foundation/MemoryHooks.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

// An easing curve of the archive: natural cubic spline segments, x ascending
// within and across segments.
class MEasingEntity : public HookAllocated {
public:
    // Reads one segment per element of the array curve. Segments with fewer
    // than 2 knots are left out.
    explicit MEasingEntity(const KVDValue& curve);

    // The eased value at x. segment and knot are the walking hints: where the
    // last evaluation ended; they are walked to x and kept.
    float evaluate(float x, int& segment, int& knot) const;

    KVDValue key;
    int refCount = 1;
    boost::container::vector<SplineKnots, VectorAllocator<SplineKnots>> splines;
};

inline const KVDValue& entityKey(const MEasingEntity& entity)
{
    return entity.key;
}

// The easing stored as element index.asInt() of the archive root's "easing"
// array; null when index is null or names no usable curve.
MEasingEntity* acquireEasingByIndex(const KVDValue& index, EasingEntityMap* map);
// The easing built from curve (an array of segments), shared through map
// (null: the library-wide map); null when it has no segment of 2 knots.
MEasingEntity* acquireEasing(const KVDValue& curve, EasingEntityMap* map);
void release(MEasingEntity* entity, EasingEntityMap* map);
