#pragma once

#include <functional>
#include <map>
#include <utility>

#include "foundation/MotionAllocator.h"
#include "kvd/KVDValue.h"

class MFactorEntity;
class MEasingEntity;
class MBeziersPathEntity;

// A reference-counted holder of the shared entities of one kind, by key.
// Holders come from the ordinary heap (new / delete); the map's nodes and the
// entities from the allocation table. The count starts at 1.
template <class Key, class Entity>
class EntityMap {
public:
    using Map = std::map<Key, Entity*, std::less<Key>, motion::allocator<std::pair<const Key, Entity*>>>;

    Map entries;
    int refCount = 1;

    void addRef() { ++refCount; }
};

using FactorEntityMap = EntityMap<unsigned, MFactorEntity>;
using EasingEntityMap = EntityMap<KVDValue, MEasingEntity>;
using BeziersPathEntityMap = EntityMap<KVDValue, MBeziersPathEntity>;

// Drops one reference; the holder is deleted when that was the last. The
// entities it points to are not touched: they must have been released before.
template <class Key, class Entity>
void releaseEntityMap(EntityMap<Key, Entity>* map)
{
    if (map != nullptr && map->refCount-- == 1)
        delete map;
}

// The library-wide holders, used wherever a null holder is given. Built at
// load in this order (factor, easing, bezier path) and destroyed at unload.
FactorEntityMap& defaultFactorMap();
EasingEntityMap& defaultEasingMap();
BeziersPathEntityMap& defaultBeziersPathMap();

inline FactorEntityMap& resolveMap(FactorEntityMap* map)
{
    return map != nullptr ? *map : defaultFactorMap();
}
inline EasingEntityMap& resolveMap(EasingEntityMap* map)
{
    return map != nullptr ? *map : defaultEasingMap();
}
inline BeziersPathEntityMap& resolveMap(BeziersPathEntityMap* map)
{
    return map != nullptr ? *map : defaultBeziersPathMap();
}

// The shared steps of every kind's acquire and release. Entities give their
// key through entityKey() and carry an int refCount that starts at 1.
template <class Key, class Entity>
Entity* findEntity(EntityMap<Key, Entity>& map, const Key& key)
{
    auto found = map.entries.find(key);
    if (found == map.entries.end())
        return nullptr;
    ++found->second->refCount;
    return found->second;
}

// Erases the entity from the map and deletes it when this was its last
// reference. Only the map's entry for this very entity is erased, so a
// reference released through the wrong holder cannot drop another entity.
template <class Key, class Entity>
void releaseEntity(Entity* entity, EntityMap<Key, Entity>& map)
{
    if (entity == nullptr || entity->refCount-- > 1)
        return;
    auto found = map.entries.find(entityKey(*entity));
    if (found != map.entries.end() && found->second == entity)
        map.entries.erase(found);
    delete entity;
}
