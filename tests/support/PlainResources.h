// A resource manager for players that run without textures or a renderer:
// every texture loads as 1, a frame is one frame and every draw of its
// random source is 0.5, so that runs repeat exactly.
#pragma once

#include "Zantrel/MMotionResourceManager.h"

class PlainResources : public MMotionResourceManager {
public:
    int OnLoadTex(KVDValue) override { return 1; }
    void OnDeleteTex(int) override {}
    float GetFrameStep() override { return 1.0f; }
    float Random() override { return 0.5f; }
};
