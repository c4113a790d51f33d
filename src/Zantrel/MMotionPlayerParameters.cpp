// The parameters of a motion: reading them, their registration in the
// player and its ancestors, and the index a variable's value gives them.
#include <algorithm>
#include <cmath>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"

// Registration runs only after the read has appended every parameter, so the addresses it
// registers are taken once the list is complete.
void MMotionPlayer::LoadParameters(KVDValue parameters)
{
    ReadParameters(parameters);
    RegisterParameters();
}

// Appends one Parameter per archive element and sets its index from the variable's starting value
// through UpdateParameter with flags 0. For example, two elements with id "a" cost one
// InitialVariableValue lookup and both start from the same value.
void MMotionPlayer::ReadParameters(KVDValue parameters)
{
    const unsigned count = checked::arraySize(parameters);
    // Parameters that share an id start from one value, looked up once.
    Map<motion::string, float> initial;
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(parameters, i);
        Parameter parameter;
        parameter.id = checked::textOrEmpty(checked::member(element, "id"));
        parameter.discretization = checked::member(element, "discretization").asBool();
        parameter.rangeBegin = checked::member(element, "rangeBegin").asFloat();
        parameter.rangeEnd = checked::member(element, "rangeEnd").asFloat();
        parameter.division = checked::member(element, "division").asFloat();
        parameter.flag = 0;
        auto known = initial.find(parameter.id);
        if (known == initial.end())
            known = initial.emplace(parameter.id, InitialVariableValue(parameter.id)).first;
        UpdateParameter(parameter, known->second, 0);
        mParameters.push_back(parameter);
    }
}

// Climbs from this player through its parents. At each level the player's own mVariables entry
// wins; otherwise the parent's first scope whose reach holds this player's holding layer applies.
// So the nearest setting wins, and the result is 0 when no level has one.
float MMotionPlayer::InitialVariableValue(const motion::string& name) const
{
    for (const MMotionPlayer* player = this; player != nullptr; player = player->mParent) {
        auto found = player->mVariables.find(name);
        if (found != player->mVariables.end())
            return found->second;
        const MMotionPlayer* parent = player->mParent;
        if (parent == nullptr)
            continue;
        const VariableScope* scope = parent->FirstScopeHolding(name, *player);
        if (scope != nullptr)
            return scope->value;
    }
    return 0.0f;
}

// Returns the index of the layer that holds child, with 0 meaning not held, since layer 0 is the
// root and never holds one. The root's mInitialValueWork counts each layer visit and each search
// step.
std::uint32_t MMotionPlayer::HolderOf(const MMotionPlayer& child) const
{
    const std::uint32_t index = child.mHolderLayer;
    if (index == 0 || index >= mLayers.size())
        return 0;
    ++mRoot->mInitialValueWork;
    const LayerInfo& layer = mLayers[index];
    if (layer.typeData == nullptr)
        return 0;
    if (layer.type == LAYER_TYPE_MOTION)
        return static_cast<const MotionPayload*>(layer.typeData)->child == &child ? index : 0;
    // Any other layer type holds no child player.
    if (layer.type != LAYER_TYPE_PARTICLE)
        return 0;
    // Particles are kept oldest first, so in the order they were made.
    const auto& particles = static_cast<const ParticleSettings*>(layer.typeData)->particles;
    const std::uint64_t order = child.GetCreationOrder();
    // The binary search relies on particles being sorted by creation order. A null entry compares
    // as not before the wanted order.
    const auto at = std::lower_bound(particles.begin(), particles.end(), order,
                                     [this](const MMotionPlayer* particle, std::uint64_t wanted) {
                                         ++mRoot->mInitialValueWork;
                                         return particle != nullptr && particle->GetCreationOrder() < wanted;
                                     });
    return at != particles.end() && *at == &child ? index : 0;
}

// Finds the first scope, in key order, whose reach contains the layer of this player that holds
// child. It returns null when no scope names the variable or child has no holder here.
const MMotionPlayer::VariableScope* MMotionPlayer::FirstScopeHolding(const motion::string& name,
                                                                     const MMotionPlayer& child) const
{
    // The scoped keys whose variable is the whole name, in key order. A name
    // that holds "::" itself is the variable of no key.
    auto named = mScopesByVariable.find(name);
    if (named == mScopesByVariable.end())
        return nullptr;
    const std::uint32_t holder = HolderOf(child);
    if (holder == 0)
        return nullptr;
    const LayerInfo* held = &mLayers[holder];
    for (const auto& entry : named->second) {
        const ScopeReach* reach = entry.second->reach;
        if (reach == nullptr)
            continue;
        // A reach lists its layers in the order of mLayers.
        const auto at = std::lower_bound(reach->layers.begin(), reach->layers.end(), holder,
                                         [this](const LayerInfo* layer, std::uint32_t index) {
                                             ++mRoot->mInitialValueWork;
                                             // The pointer difference is the layer's index, so a
                                             // reach must point into mLayers.
                                             return static_cast<std::size_t>(layer - mLayers.data()) < index;
                                         });
        if (at != reach->layers.end() && *at == held)
            return entry.second;
    }
    return nullptr;
}

// Adds one target entry per parameter for this player and each ancestor, keeping every returned
// entry in order. For example, 2 parameters at depth 3 give 6 entries: p0 at self, parent and
// grandparent, then p1 likewise.
void MMotionPlayer::RegisterParameters()
{
    for (Parameter& parameter : mParameters) {
        for (MMotionPlayer* player = this; player != nullptr; player = player->mParent) {
            mParameterEntries.push_back(player->mParameterTargets.emplace(parameter.id, &parameter));
            ++mRoot->mParameterEntryWork;
        }
    }
}

// Erases in the same parameter-then-ancestor order, so the parent chain must be the one that
// existed at registration. The next counter stops the walk at the number of stored entries.
void MMotionPlayer::UnregisterParameters()
{
    // The entries in the order RegisterParameters made them.
    std::size_t next = 0;
    for (std::size_t i = 0; i < mParameters.size(); ++i) {
        for (MMotionPlayer* player = this; player != nullptr && next < mParameterEntries.size();
             player = player->mParent) {
            player->mParameterTargets.erase(mParameterEntries[next++]);
            ++mRoot->mParameterEntryWork;
        }
    }
    mParameterEntries.clear();
}

void MMotionPlayer::ReleaseParameters()
{
    UnregisterParameters();
    mParameters.clear();
}

// Maps value linearly onto [0, division] over the range, clamping first so that reversed ranges
// work. For example, range 0..10 with division 5 and value 4 gives 2; range 10..0 with value 4
// gives (4-10)*5/(0-10) = 3. Discretization truncates before clamping, so 3.7 counts as 3.
void MMotionPlayer::UpdateParameter(Parameter& parameter, float value, int flags)
{
    parameter.flag = flags;
    const float begin = parameter.rangeBegin;
    const float end = parameter.rangeEnd;
    // An empty range or a non-positive division pins the index at 0 rather than dividing by zero.
    if (begin == end || parameter.division <= 0.0f) {
        parameter.index = 0.0f;
        return;
    }
    if (parameter.discretization)
        value = std::trunc(value);
    value = std::min(std::max(begin, end), std::max(std::min(begin, end), value));
    const float index = (value - begin) * parameter.division / (end - begin);
    // Ranges from the archive may be infinite or not numbers; the index is
    // used as a time.
    parameter.index = std::isfinite(index) ? index : 0.0f;
}

MMotionPlayer::Parameter* MMotionPlayer::FindParameter(KVDValue id)
{
    if (id.type() == KVDValue::VALUE_NULL)
        return nullptr;
    // A negative id wraps to a large unsigned value, so it fails the range check below like any
    // other id that is too large.
    const unsigned index = static_cast<unsigned>(id.asInt());
    if (index >= mParameters.size()) {
        DEBUG_PRINTF("parameter id out of range.");
        // The layer or motion stays driven by the time.
        return nullptr;
    }
    return &mParameters[index];
}
