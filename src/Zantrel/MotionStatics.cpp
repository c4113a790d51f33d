// The motion player's objects built at load. They share one file so that
// they are built in this order: the three library-wide entity holders, then
// the processor feature record. (The allocation table is constant-initialised
// before any of them.) Destruction at unload runs in the reverse order.

#include "MeshUtils/CpuFeatures.h"
#include "Zantrel/EntityMap.h"

namespace {

FactorEntityMap gDefaultFactorMap;
EasingEntityMap gDefaultEasingMap;
BeziersPathEntityMap gDefaultBeziersPathMap;

} // namespace

const CpuFeatures gCpuFeatures;

FactorEntityMap& defaultFactorMap()
{
    return gDefaultFactorMap;
}

EasingEntityMap& defaultEasingMap()
{
    return gDefaultEasingMap;
}

BeziersPathEntityMap& defaultBeziersPathMap()
{
    return gDefaultBeziersPathMap;
}
