#pragma once

#include "Zantrel/EntityMap.h"
#include "foundation/Vector.h"
#include "kvd/KVDValue.h"

// References to the shared entities: each holds one counted reference to an
// entity (or none) and the holder it came from (null: the library-wide one).
// The render manager names them MMotionRenderManager::FactorRef, EasingRef and
// BeziersPathRef.

// The counted reference the three kinds share: copying takes one more
// reference to the same entity, assignment takes the new reference before
// it drops the old, and destruction drops it.
template <class Entity, class Map>
class EntityRefBase {
public:
    // Most references on a keyframe's slot hold nothing: those are handled
    // here, without a call.
    void clear()
    {
        if (mEntity != nullptr)
            drop();
        mEntity = nullptr;
        mMap = nullptr;
    }
    bool empty() const { return mEntity == nullptr; }
    Entity* entity() const { return mEntity; }
    Map* map() const { return mMap; }

protected:
    explicit EntityRefBase(Map* map, Entity* entity = nullptr) : mEntity(entity), mMap(map) {}
    EntityRefBase(const EntityRefBase& other);
    EntityRefBase& operator=(const EntityRefBase& other)
    {
        if (mEntity == nullptr && other.mEntity == nullptr) {
            mMap = other.mMap;
            return *this;
        }
        return assign(other);
    }
    ~EntityRefBase()
    {
        if (mEntity != nullptr)
            drop();
    }
    // Holds entity (already acquired) in place of the current one.
    void replace(Entity* entity);

    Entity* mEntity;
    Map* mMap;

private:
    EntityRefBase& assign(const EntityRefBase& other);
    // Releases the held entity (not null) to its map.
    void drop();
};

class FactorRef : public EntityRefBase<MFactorEntity, FactorEntityMap> {
public:
    explicit FactorRef(FactorEntityMap* map = nullptr) : EntityRefBase(map) {}
    // other's entity acquired again in map (by its division).
    FactorRef(const FactorRef& other, FactorEntityMap* map);
    FactorRef(const FactorRef& other) = default;
    FactorRef& operator=(const FactorRef& other) = default;

    // Acquires the weights for n in this reference's map, then releases the
    // previous ones.
    void reset(unsigned n);

    // The weights of sample i. An empty reference or a sample outside the
    // table breaks the mesh code's invariant: assertion, and zero weights.
    const Vec4f& factorAt(int i) const;
    // The weight table when it holds samples 0..last; otherwise null, after
    // the same assertion as factorAt.
    const Vec4f* weightsThrough(int last) const;
};

class EasingRef : public EntityRefBase<MEasingEntity, EasingEntityMap> {
public:
    explicit EasingRef(EasingEntityMap* map = nullptr) : EntityRefBase(map) {}
    // The easing named by index (an element number of the root's "easing").
    EasingRef(const KVDValue& index, EasingEntityMap* map);
    // other's entity acquired again in map (by its key).
    EasingRef(const EasingRef& other, EasingEntityMap* map);
    EasingRef(const EasingRef& other) = default;
    EasingRef& operator=(const EasingRef& other) = default;

    // The eased value of t; t itself when empty.
    float progressAt(float t) const;

private:
    mutable int mSegmentHint = 0;
    mutable int mKnotHint = 0;
};

class BeziersPathRef : public EntityRefBase<MBeziersPathEntity, BeziersPathEntityMap> {
public:
    explicit BeziersPathRef(BeziersPathEntityMap* map = nullptr) : EntityRefBase(map) {}
    // The path of a keyframe's "cp" value.
    BeziersPathRef(const KVDValue& cp, BeziersPathEntityMap* map);
    BeziersPathRef(const BeziersPathRef& other, BeziersPathEntityMap* map);
    BeziersPathRef(const BeziersPathRef& other) = default;
    BeziersPathRef& operator=(const BeziersPathRef& other) = default;

    // The point of the path at t; (0, 0) when empty.
    Vec2f pointAt(float t) const;

private:
    mutable int mSegmentHint = 0;
    mutable int mKnotHint = 0;
};
