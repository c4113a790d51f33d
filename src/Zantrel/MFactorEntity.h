#pragma once

#include <boost/container/vector.hpp>

#include "Zantrel/EntityMap.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"

// The cubic Bernstein weights at t = i / n for i = 0..n, shared by every mesh
// layer that subdivides into n steps.
class MFactorEntity : public HookAllocated {
public:
    explicit MFactorEntity(unsigned division);

    unsigned n;
    int refCount = 1;
    boost::container::vector<Vec4f, VectorAllocator<Vec4f>> weights;
};

inline unsigned entityKey(const MFactorEntity& entity)
{
    return entity.n;
}

// The entity for n in map (null: the library-wide map), with one more
// reference, made when it is not there yet. Null for n above
// MAX_GRID_DIVISION.
MFactorEntity* acquireFactor(unsigned n, FactorEntityMap* map);
void release(MFactorEntity* entity, FactorEntityMap* map);
