// The parameters of a motion: reading them, their registration in the
// player and its ancestors, and the index a variable's value gives them.
#include <algorithm>
#include <cmath>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"

void MMotionPlayer::LoadParameters(KVDValue parameters)
{
    ReadParameters(parameters);
    RegisterParameters();
}

void MMotionPlayer::ReadParameters(KVDValue parameters)
{
    const unsigned count = checked::arraySize(parameters);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(parameters, i);
        Parameter parameter;
        parameter.id = checked::textOrEmpty(checked::member(element, "id"));
        parameter.discretization = checked::member(element, "discretization").asBool();
        parameter.rangeBegin = checked::member(element, "rangeBegin").asFloat();
        parameter.rangeEnd = checked::member(element, "rangeEnd").asFloat();
        parameter.division = checked::member(element, "division").asFloat();
        parameter.flag = 0;
        UpdateParameter(parameter, InitialVariableValue(parameter.id), 0);
        mParameters.push_back(parameter);
    }
}

float MMotionPlayer::InitialVariableValue(const motion::string& name) const
{
    for (const MMotionPlayer* player = this; player != nullptr; player = player->mParent) {
        auto found = player->mVariables.find(name);
        if (found != player->mVariables.end())
            return found->second;
        const MMotionPlayer* parent = player->mParent;
        if (parent == nullptr)
            continue;
        for (const auto& entry : parent->mVariableScopes) {
            // Keys are path "::" variable, the variable after the last "::"
            // (as SetVariable reads them): it must be the whole name. A name
            // that holds "::" itself is the variable of no key.
            const motion::string& key = entry.first;
            const std::size_t scope = key.rfind("::");
            if (scope == motion::string::npos || key.compare(scope + 2, motion::string::npos, name) != 0)
                continue;
            for (const LayerInfo* layer : entry.second.layers) {
                if (layer->type == LAYER_TYPE_MOTION && layer->typeData != nullptr &&
                    static_cast<const MotionPayload*>(layer->typeData)->child == player)
                    return entry.second.value;
                if (layer->type == LAYER_TYPE_PARTICLE && layer->typeData != nullptr) {
                    const auto& particles = static_cast<const ParticleSettings*>(layer->typeData)->particles;
                    if (std::find(particles.begin(), particles.end(), player) != particles.end())
                        return entry.second.value;
                }
            }
        }
    }
    return 0.0f;
}

void MMotionPlayer::RegisterParameters()
{
    for (Parameter& parameter : mParameters) {
        for (MMotionPlayer* player = this; player != nullptr; player = player->mParent)
            player->mParameterTargets.emplace(parameter.id, &parameter);
    }
}

void MMotionPlayer::UnregisterParameters()
{
    for (Parameter& parameter : mParameters) {
        for (MMotionPlayer* player = this; player != nullptr; player = player->mParent) {
            auto range = player->mParameterTargets.equal_range(parameter.id);
            for (auto it = range.first; it != range.second;) {
                if (it->second == &parameter)
                    it = player->mParameterTargets.erase(it);
                else
                    ++it;
            }
        }
    }
}

void MMotionPlayer::ReleaseParameters()
{
    UnregisterParameters();
    mParameters.clear();
}

void MMotionPlayer::UpdateParameter(Parameter& parameter, float value, int flags)
{
    parameter.flag = flags;
    const float begin = parameter.rangeBegin;
    const float end = parameter.rangeEnd;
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
    const unsigned index = static_cast<unsigned>(id.asInt());
    if (index >= mParameters.size()) {
        DEBUG_PRINTF("parameter id out of range.");
        // The layer or motion stays driven by the time.
        return nullptr;
    }
    return &mParameters[index];
}
