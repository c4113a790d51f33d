#pragma once

#include "foundation/MemoryHooks.h"

// A texture held in a resource handler's slot list. The back end's textures
// derive from it, so that the handler can delete every texture it still
// holds when it is destroyed, whatever back end made them.
class MMotionTexture : public HookAllocated {
public:
    MMotionTexture() = default;
    virtual ~MMotionTexture() = default;
    MMotionTexture(const MMotionTexture&) = delete;
    MMotionTexture& operator=(const MMotionTexture&) = delete;
};
