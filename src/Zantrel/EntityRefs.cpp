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

const Vec4f ZERO_WEIGHTS(0.0f, 0.0f, 0.0f, 0.0f);

} // namespace

// FactorRef

FactorRef::FactorRef(const FactorRef& other, FactorEntityMap* map) : mMap(map)
{
    if (other.mEntity != nullptr)
        mEntity = acquireFactor(other.mEntity->n, map);
}

FactorRef::FactorRef(const FactorRef& other) : mEntity(addReference(other.mEntity)), mMap(other.mMap) {}

FactorRef& FactorRef::operator=(const FactorRef& other)
{
    MFactorEntity* entity = addReference(other.mEntity);
    release(mEntity, mMap);
    mEntity = entity;
    mMap = other.mMap;
    return *this;
}

FactorRef::~FactorRef()
{
    release(mEntity, mMap);
}

void FactorRef::clear()
{
    release(mEntity, mMap);
    mEntity = nullptr;
    mMap = nullptr;
}

void FactorRef::reset(unsigned n)
{
    MFactorEntity* entity = acquireFactor(n, mMap);
    release(mEntity, mMap);
    mEntity = entity;
}

const Vec4f* FactorRef::weightsThrough(int last) const
{
    if (mEntity == nullptr) {
        ORVEL_ASSERT(mEntity != NULL);
        return nullptr;
    }
    if (last < 0 || static_cast<unsigned>(last) > mEntity->n) {
        ORVEL_ASSERT(last >= 0 && static_cast<unsigned>(last) <= mEntity->n);
        return nullptr;
    }
    return mEntity->weights.data();
}

const Vec4f& FactorRef::factorAt(int i) const
{
    const Vec4f* weights = weightsThrough(i);
    return weights != nullptr ? weights[i] : ZERO_WEIGHTS;
}

// EasingRef

EasingRef::EasingRef(const KVDValue& index, EasingEntityMap* map) : mEntity(acquireEasingByIndex(index, map)), mMap(map)
{
}

EasingRef::EasingRef(const EasingRef& other, EasingEntityMap* map) : mMap(map)
{
    if (other.mEntity != nullptr)
        mEntity = acquireEasing(other.mEntity->key, map);
}

EasingRef::EasingRef(const EasingRef& other)
    : mEntity(addReference(other.mEntity)), mSegmentHint(other.mSegmentHint), mKnotHint(other.mKnotHint),
      mMap(other.mMap)
{
}

EasingRef& EasingRef::operator=(const EasingRef& other)
{
    MEasingEntity* entity = addReference(other.mEntity);
    release(mEntity, mMap);
    mEntity = entity;
    mMap = other.mMap;
    mSegmentHint = other.mSegmentHint;
    mKnotHint = other.mKnotHint;
    return *this;
}

EasingRef::~EasingRef()
{
    release(mEntity, mMap);
}

void EasingRef::clear()
{
    release(mEntity, mMap);
    mEntity = nullptr;
    mMap = nullptr;
}

float EasingRef::progressAt(float t) const
{
    if (mEntity == nullptr)
        return t;
    return mEntity->evaluate(t, mSegmentHint, mKnotHint);
}

// BeziersPathRef

BeziersPathRef::BeziersPathRef(const KVDValue& cp, BeziersPathEntityMap* map)
    : mEntity(acquireBeziersPath(cp, map)), mMap(map)
{
}

BeziersPathRef::BeziersPathRef(const BeziersPathRef& other, BeziersPathEntityMap* map) : mMap(map)
{
    if (other.mEntity != nullptr)
        mEntity = acquireBeziersPath(other.mEntity->key, map);
}

BeziersPathRef::BeziersPathRef(const BeziersPathRef& other)
    : mEntity(addReference(other.mEntity)), mSegmentHint(other.mSegmentHint), mKnotHint(other.mKnotHint),
      mMap(other.mMap)
{
}

BeziersPathRef& BeziersPathRef::operator=(const BeziersPathRef& other)
{
    MBeziersPathEntity* entity = addReference(other.mEntity);
    release(mEntity, mMap);
    mEntity = entity;
    mMap = other.mMap;
    mSegmentHint = other.mSegmentHint;
    mKnotHint = other.mKnotHint;
    return *this;
}

BeziersPathRef::~BeziersPathRef()
{
    release(mEntity, mMap);
}

void BeziersPathRef::clear()
{
    release(mEntity, mMap);
    mEntity = nullptr;
    mMap = nullptr;
}

Vec2f BeziersPathRef::pointAt(float t) const
{
    if (mEntity == nullptr)
        return Vec2f(0.0f, 0.0f);
    return mEntity->evaluate(t, mSegmentHint, mKnotHint);
}
