/*
 * Out-of-line parts of the counted references, compiled once for each of the three entity kinds. A
 * plain copy adds a reference to the same entity through its count. The constructors that take a
 * map acquire the entity again by its division or key in that map, so the reference belongs to the
 * holder it will later be released to.
 */
#include "Zantrel/EntityRefs.h"

#include "Zantrel/MBeziersPathEntity.h"
#include "Zantrel/MEasingEntity.h"
#include "Zantrel/MFactorEntity.h"
#include "foundation/DebugOutput.h"

namespace {

template <class Entity>
Entity* addReference(Entity* entity)
{
    if (entity != nullptr)
        ++entity->refCount;
    return entity;
}

// Most references on a keyframe's slot hold nothing: those skip the call.
template <class Entity, class Map>
void dropReference(Entity* entity, Map* map)
{
    if (entity != nullptr)
        release(entity, map);
}

const Vec4f ZERO_WEIGHTS(0.0f, 0.0f, 0.0f, 0.0f);

} // namespace

template <class Entity, class Map>
EntityRefBase<Entity, Map>::EntityRefBase(const EntityRefBase& other)
    : mEntity(addReference(other.mEntity)), mMap(other.mMap)
{
}

// The new reference is taken before the old one is dropped, so self-assignment with a count of 1
// goes 1, 2, 1 rather than deleting the entity.
template <class Entity, class Map>
EntityRefBase<Entity, Map>& EntityRefBase<Entity, Map>::assign(const EntityRefBase& other)
{
    Entity* entity = addReference(other.mEntity);
    dropReference(mEntity, mMap);
    mEntity = entity;
    mMap = other.mMap;
    return *this;
}

template <class Entity, class Map>
void EntityRefBase<Entity, Map>::drop()
{
    release(mEntity, mMap);
}

// mMap is kept, so the caller must have acquired entity in this same map.
template <class Entity, class Map>
void EntityRefBase<Entity, Map>::replace(Entity* entity)
{
    dropReference(mEntity, mMap);
    mEntity = entity;
}

template class EntityRefBase<MFactorEntity, FactorEntityMap>;
template class EntityRefBase<MEasingEntity, EasingEntityMap>;
template class EntityRefBase<MBeziersPathEntity, BeziersPathEntityMap>;

// FactorRef

FactorRef::FactorRef(const FactorRef& other, FactorEntityMap* map)
    : EntityRefBase(map, other.mEntity != nullptr ? acquireFactor(other.mEntity->n, map) : nullptr)
{
}

// The new weights are acquired before the old ones are released, so reset with the same n never
// lets the shared entity's count reach 0 in between.
void FactorRef::reset(unsigned n)
{
    replace(acquireFactor(n, mMap));
}

const Vec4f* FactorRef::weightsThrough(int last) const
{
    if (mEntity == nullptr) {
        ORVEL_ASSERT(mEntity != NULL);
        return nullptr;
    }
    // last may equal n, so an entity of division n is taken to hold samples 0 through n.
    if (last < 0 || static_cast<unsigned>(last) > mEntity->n) {
        ORVEL_ASSERT(last >= 0 && static_cast<unsigned>(last) <= mEntity->n);
        return nullptr;
    }
    return mEntity->weights.data();
}

const Vec4f& FactorRef::factorAt(int i) const
{
    const Vec4f* weights = weightsThrough(i);
    // ZERO_WEIGHTS has static storage, so the returned reference stays valid after the call.
    return weights != nullptr ? weights[i] : ZERO_WEIGHTS;
}

// EasingRef

EasingRef::EasingRef(const KVDValue& index, EasingEntityMap* map) : EntityRefBase(map, acquireEasingByIndex(index, map))
{
}

EasingRef::EasingRef(const EasingRef& other, EasingEntityMap* map)
    : EntityRefBase(map, other.mEntity != nullptr ? acquireEasing(other.mEntity->key, map) : nullptr)
{
}

float EasingRef::progressAt(float t) const
{
    if (mEntity == nullptr)
        return t;
    return mEntity->evaluate(t, mSegmentHint, mKnotHint);
}

// BeziersPathRef

BeziersPathRef::BeziersPathRef(const KVDValue& cp, BeziersPathEntityMap* map)
    : EntityRefBase(map, acquireBeziersPath(cp, map))
{
}

BeziersPathRef::BeziersPathRef(const BeziersPathRef& other, BeziersPathEntityMap* map)
    : EntityRefBase(map, other.mEntity != nullptr ? acquireBeziersPath(other.mEntity->key, map) : nullptr)
{
}

Vec2f BeziersPathRef::pointAt(float t) const
{
    if (mEntity == nullptr)
        return Vec2f(0.0f, 0.0f);
    return mEntity->evaluate(t, mSegmentHint, mKnotHint);
}
