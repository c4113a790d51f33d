/*
 * Precomputes the cubic Bernstein weights at the n + 1 evenly spaced samples of [0, 1].
 * acquireFactor shares one entity per division n through an entity map, and release hands it back.
 */
#include "Zantrel/MFactorEntity.h"

#include "MeshUtils/Bernstein.h"
#include "MeshUtils/MeshHelpers.h"
#include "foundation/DebugOutput.h"

MFactorEntity::MFactorEntity(unsigned division) : n(division)
{
    weights.reserve(static_cast<std::size_t>(n) + 1);
    for (unsigned i = 0; i <= n; ++i) {
        // n = 0 has the single sample t = 0 instead of 0 / 0.
        const float t = n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
        weights.push_back(cubicBernstein(t));
    }
}

MFactorEntity* acquireFactor(unsigned n, FactorEntityMap* map)
{
    // The cap bounds the weights vector's size. A larger n gives null and a debug message.
    if (n > MAX_GRID_DIVISION) {
        DEBUG_PRINTF("mesh division %u exceeds %u.\n", n, static_cast<unsigned>(MAX_GRID_DIVISION));
        return nullptr;
    }
    FactorEntityMap& entities = resolveMap(map);
    if (MFactorEntity* found = findEntity(entities, n))
        return found;
    MFactorEntity* entity = new MFactorEntity(n);
    // The new entity is stored under n so that later requests for the same division find it.
    if (entity != nullptr)
        entities.entries.emplace(n, entity);
    return entity;
}

void release(MFactorEntity* entity, FactorEntityMap* map)
{
    releaseEntity(entity, resolveMap(map));
}
