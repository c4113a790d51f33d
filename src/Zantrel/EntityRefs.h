#pragma once

#include "Zantrel/EntityMap.h"
#include "foundation/Vector.h"
#include "kvd/KVDValue.h"

// References to the shared entities: each holds one counted reference to an
// entity (or none) and the holder it came from (null: the library-wide one).
// The render manager names them MMotionRenderManager::FactorRef, EasingRef and
// BeziersPathRef.

class FactorRef {
public:
    explicit FactorRef(FactorEntityMap* map = nullptr) : mMap(map) {}
    // other's entity acquired again in map (by its division).
    FactorRef(const FactorRef& other, FactorEntityMap* map);
    FactorRef(const FactorRef& other);
    FactorRef& operator=(const FactorRef& other);
    ~FactorRef();

    void clear();
    bool empty() const { return mEntity == nullptr; }
    // Acquires the weights for n in this reference's map, then releases the
    // previous ones.
    void reset(unsigned n);

    // The weights of sample i. An empty reference or a sample outside the
    // table breaks the mesh code's invariant: assertion, and zero weights.
    const Vec4f& factorAt(int i) const;
    // The weight table when it holds samples 0..last; otherwise null, after
    // the same assertion as factorAt.
    const Vec4f* weightsThrough(int last) const;

    MFactorEntity* entity() const { return mEntity; }
    FactorEntityMap* map() const { return mMap; }

private:
    MFactorEntity* mEntity = nullptr;
    FactorEntityMap* mMap = nullptr;
};

class EasingRef {
public:
    explicit EasingRef(EasingEntityMap* map = nullptr) : mMap(map) {}
    // The easing named by index (an element number of the root's "easing").
    EasingRef(const KVDValue& index, EasingEntityMap* map);
    // other's entity acquired again in map (by its key).
    EasingRef(const EasingRef& other, EasingEntityMap* map);
    EasingRef(const EasingRef& other);
    EasingRef& operator=(const EasingRef& other);
    ~EasingRef();

    void clear();
    bool empty() const { return mEntity == nullptr; }
    // The eased value of t; t itself when empty.
    float progressAt(float t) const;

    MEasingEntity* entity() const { return mEntity; }
    EasingEntityMap* map() const { return mMap; }

private:
    MEasingEntity* mEntity = nullptr;
    mutable int mSegmentHint = 0;
    mutable int mKnotHint = 0;
    EasingEntityMap* mMap = nullptr;
};

class BeziersPathRef {
public:
    explicit BeziersPathRef(BeziersPathEntityMap* map = nullptr) : mMap(map) {}
    // The path of a keyframe's "cp" value.
    BeziersPathRef(const KVDValue& cp, BeziersPathEntityMap* map);
    BeziersPathRef(const BeziersPathRef& other, BeziersPathEntityMap* map);
    BeziersPathRef(const BeziersPathRef& other);
    BeziersPathRef& operator=(const BeziersPathRef& other);
    ~BeziersPathRef();

    void clear();
    bool empty() const { return mEntity == nullptr; }
    // The point of the path at t; (0, 0) when empty.
    Vec2f pointAt(float t) const;

    MBeziersPathEntity* entity() const { return mEntity; }
    BeziersPathEntityMap* map() const { return mMap; }

private:
    MBeziersPathEntity* mEntity = nullptr;
    mutable int mSegmentHint = 0;
    mutable int mKnotHint = 0;
    BeziersPathEntityMap* mMap = nullptr;
};
