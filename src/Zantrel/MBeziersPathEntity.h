#pragma once

#include <boost/container/vector.hpp>

#include "Zantrel/EntityMap.h"
#include "Zantrel/SplineKnots.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

// A motion path of the archive: a chain of cubic bezier segments. Segment s
// uses control points 3s .. 3s+3, spans [t[s], t[s+1]] of the path parameter,
// and its speed curve s[s] maps the local position (0..1) to the bezier
// parameter.
class MBeziersPathEntity : public HookAllocated {
public:
    using Floats = boost::container::vector<float, VectorAllocator<float>>;

    // Reads the object with "x", "y", "t" and "s". The path keeps the
    // segments that all four describe, up to the first speed curve with fewer
    // than 2 knots.
    explicit MBeziersPathEntity(const KVDValue& path);

    unsigned segmentCount() const { return static_cast<unsigned>(s.size()); }

    // The point at x; segment and knot are the walking hints.
    Vec2f evaluate(float x, int& segment, int& knot) const;

    KVDValue key;
    int refCount = 1;
    Floats x;
    Floats y;
    Floats t;
    boost::container::vector<SplineKnots, VectorAllocator<SplineKnots>> s;
};

inline const KVDValue& entityKey(const MBeziersPathEntity& entity)
{
    return entity.key;
}

// The path built from cp, shared through map (null: the library-wide map);
// null when cp is null or describes no complete segment.
MBeziersPathEntity* acquireBeziersPath(const KVDValue& cp, BeziersPathEntityMap* map);
void release(MBeziersPathEntity* entity, BeziersPathEntityMap* map);
