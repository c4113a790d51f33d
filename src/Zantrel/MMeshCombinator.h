// Blends stored meshes of mesh layers by variable values, for a whole tree
// of motion players. This holds the layer registrations the layer tree
// makes; the blending itself is built on top of them.
#pragma once

#include <boost/container/vector.hpp>

#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionString.h"
#include "foundation/VectorAllocator.h"

class MMeshCombinator {
public:
    explicit MMeshCombinator(MMotionPlayer* owner) : mOwner(owner) {}
    MMeshCombinator(const MMeshCombinator&) = delete;
    MMeshCombinator& operator=(const MMeshCombinator&) = delete;

    MMotionPlayer* GetOwner() const { return mOwner; }

    // Registering a layer twice keeps one registration.
    void RegisterLayer(MMotionPlayer::LayerInfo* layer);
    void UnregisterLayer(MMotionPlayer::LayerInfo* layer);
    bool IsRegistered(const MMotionPlayer::LayerInfo* layer) const;
    std::size_t GetLayerCount() const { return mLayers.size(); }

    // Widens min and max by the ranges of the variable name.
    void GetVariableRange(const motion::string& name, float* min, float* max) const;

private:
    MMotionPlayer* mOwner;
    boost::container::vector<MMotionPlayer::LayerInfo*, VectorAllocator<MMotionPlayer::LayerInfo*>> mLayers;
};
