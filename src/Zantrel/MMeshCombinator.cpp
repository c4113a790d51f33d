#include "Zantrel/MMeshCombinator.h"

#include <algorithm>

void MMeshCombinator::RegisterLayer(MMotionPlayer::LayerInfo* layer)
{
    if (layer != nullptr && !IsRegistered(layer))
        mLayers.push_back(layer);
}

void MMeshCombinator::UnregisterLayer(MMotionPlayer::LayerInfo* layer)
{
    auto found = std::find(mLayers.begin(), mLayers.end(), layer);
    if (found != mLayers.end())
        mLayers.erase(found);
}

bool MMeshCombinator::IsRegistered(const MMotionPlayer::LayerInfo* layer) const
{
    return std::find(mLayers.begin(), mLayers.end(), layer) != mLayers.end();
}

void MMeshCombinator::GetVariableRange(const motion::string&, float*, float*) const
{
    // No combinator entries yet: no variable has a range here.
}
