// Variables: plain names that drive the parameters of a player and all its
// descendants, and scoped names (a path of layer labels, "::", a name) that
// reach only the child players below the addressed layers.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/DebugOutput.h"

bool MMotionPlayer::ParseVariablePath(const motion::string& id, motion::string& variableName,
                                      motion::string& pathName)
{
    const std::size_t scope = id.rfind("::");
    if (scope != motion::string::npos) {
        pathName = id.substr(0, scope);
        variableName = id.substr(scope + 2);
        return true;
    }
    const std::size_t slash = id.rfind('/');
    if (slash == motion::string::npos)
        return false;
    pathName = id.substr(0, slash);
    variableName = id.substr(slash + 1);
    DEBUG_PRINTF("variable scope notation '%s' is oboslete. use '%s::%s' instead.\n", id.c_str(), pathName.c_str(),
                 variableName.c_str());
    return true;
}

void MMotionPlayer::SetVariable(const motion::string& name, float value, int flags)
{
    if (mVariableBatches != 0) {
        StoreVariable(name, value, flags, mPendingVariables);
        return;
    }
    MotionVector<VariableWrite> writes;
    StoreVariable(name, value, flags, writes);
    ApplyVariableWrites(writes);
}

void MMotionPlayer::BeginVariables()
{
    ++mVariableBatches;
}

void MMotionPlayer::EndVariables()
{
    if (mVariableBatches == 0 || --mVariableBatches != 0)
        return;
    MotionVector<VariableWrite> writes;
    writes.swap(mPendingVariables);
    ApplyVariableWrites(writes);
}

void MMotionPlayer::StoreVariable(const motion::string& name, float value, int flags,
                                  MotionVector<VariableWrite>& writes)
{
    // A value that is not finite is ignored: it would reach parameter
    // indices, which are used as times.
    if (!std::isfinite(value))
        return;
    motion::string variableName;
    motion::string pathName;
    if (!ParseVariablePath(name, variableName, pathName)) {
        float& stored = mVariables[name];
        stored = value;
        writes.push_back(VariableWrite{&stored, nullptr, name, value, flags});
        return;
    }
    const motion::string key = pathName + "::" + variableName;
    auto found = mVariableScopes.find(key);
    if (found == mVariableScopes.end()) {
        VariableScope scope;
        scope.path = splitString(pathName, "/");
        scope.value = value;
        scope.resolveMarker = 1.0f;
        found = mVariableScopes.emplace(key, scope).first;
        // Indexed by what the key names, which for the "/" notation of a
        // variable that starts with ":" is not variableName.
        mScopesByVariable[key.substr(key.rfind("::") + 2)][key] = &found->second;
    }
    VariableScope& scope = found->second;
    scope.value = value;
    ResolveVariableScope(scope);
    writes.push_back(VariableWrite{&scope, &scope, variableName, value, flags});
}

void MMotionPlayer::ApplyVariableWrites(const MotionVector<VariableWrite>& writes)
{
    // The players whose parameters a write updates: this one for a plain
    // name (its map holds its descendants' parameters too), else the child
    // players below the scope's layers.
    // A child holding no parameter of the variable would take no update:
    // only the scope's layers whose players hold one are looked at.
    const auto forEachReached = [this](const VariableWrite& write, auto visit) {
        if (write.scope == nullptr) {
            visit(this);
            return;
        }
        if (write.scope->reach == nullptr)
            return;
        const auto holds = [this, &write](const MMotionPlayer* player) {
            ++mRoot->mScopeWork;
            return player->mParameterTargets.find(write.variableName) != player->mParameterTargets.end();
        };
        for (LayerInfo* layer : ScopeHolders(*write.scope->reach, write.variableName)) {
            if (layer->typeData == nullptr)
                continue;
            if (layer->type == LAYER_TYPE_MOTION) {
                MMotionPlayer* child = static_cast<MotionPayload*>(layer->typeData)->child;
                if (child != nullptr && holds(child))
                    visit(child);
            } else if (layer->type == LAYER_TYPE_PARTICLE) {
                for (MMotionPlayer* particle : static_cast<ParticleSettings*>(layer->typeData)->particles) {
                    if (particle != nullptr && holds(particle))
                        visit(particle);
                }
            }
        }
    };
    if (writes.empty())
        return;
    if (writes.size() == 1) {
        const VariableWrite& write = writes[0];
        forEachReached(write, [&write](MMotionPlayer* player) {
            player->SetParameterTargets(write.variableName, write.value, write.flags);
        });
        return;
    }

    // An update leaves a parameter the same whatever it held, so only the
    // last write that reaches a parameter counts. A write reaches nothing
    // new when a later one stored the same entry: only the last write of
    // each entry is kept.
    // Ordered by what the entries are, not where they lie: plain ones by
    // name, scoped ones as they were made.
    MotionVector<std::size_t> byEntry(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
        byEntry[i] = i;
    const auto sameEntry = [&writes](std::size_t a, std::size_t b) { return writes[a].entry == writes[b].entry; };
    std::sort(byEntry.begin(), byEntry.end(), [&writes](std::size_t a, std::size_t b) {
        const VariableWrite& x = writes[a];
        const VariableWrite& y = writes[b];
        if ((x.scope != nullptr) != (y.scope != nullptr))
            return x.scope == nullptr;
        if (x.scope != nullptr) {
            if (x.scope != y.scope)
                return x.scope->order.Value() < y.scope->order.Value();
        } else if (x.entry != y.entry) {
            return x.variableName < y.variableName;
        }
        return a < b;
    });
    MotionVector<unsigned char> last(writes.size(), 0);
    bool scoped = false;
    for (std::size_t k = 0; k < byEntry.size(); ++k) {
        if (k + 1 < byEntry.size() && sameEntry(byEntry[k + 1], byEntry[k]))
            continue;
        last[byEntry[k]] = 1;
        scoped = scoped || writes[byEntry[k]].scope != nullptr;
    }
    // Plain writes of distinct entries name distinct variables: they reach
    // distinct parameters.
    if (!scoped) {
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (last[i] != 0)
                SetParameterTargets(writes[i].variableName, writes[i].value, writes[i].flags);
        }
        return;
    }

    // Walking back, a write also reaches nothing new when a later plain
    // write names its variable (that one reaches this player's whole tree),
    // nor, at a child player, when a later scoped write reached the same
    // child with the same variable. The writes left are then applied in
    // their order: a parameter is updated at most twice, by a plain write
    // and by a scoped one.
    struct Cover {
        bool all = false;
        // By creation order: a tree of addresses would take other paths in
        // a run whose allocator put the players elsewhere.
        std::set<std::uint64_t, std::less<std::uint64_t>, motion::allocator<std::uint64_t>> players;
    };
    struct Reach {
        std::size_t write;
        MMotionPlayer* player;
    };
    Map<motion::string, Cover> covers;
    MotionVector<Reach> reaches;
    for (std::size_t i = writes.size(); i-- > 0;) {
        if (last[i] == 0)
            continue;
        const VariableWrite& write = writes[i];
        Cover& cover = covers[write.variableName];
        if (cover.all)
            continue;
        if (write.scope == nullptr)
            cover.all = true;
        forEachReached(write, [&cover, &reaches, i](MMotionPlayer* player) {
            if (cover.players.insert(player->GetCreationOrder()).second)
                reaches.push_back(Reach{i, player});
        });
    }
    for (std::size_t k = reaches.size(); k-- > 0;) {
        const VariableWrite& write = writes[reaches[k].write];
        reaches[k].player->SetParameterTargets(write.variableName, write.value, write.flags);
    }
}

void MMotionPlayer::IndexVariableScopes()
{
    mScopesByVariable.clear();
    for (const auto& entry : mVariableScopes) {
        const motion::string& key = entry.first;
        const std::size_t scope = key.rfind("::");
        if (scope != motion::string::npos)
            mScopesByVariable[key.substr(scope + 2)][key] = &entry.second;
    }
}

float MMotionPlayer::GetVariable(const motion::string& name) const
{
    motion::string variableName;
    motion::string pathName;
    if (ParseVariablePath(name, variableName, pathName)) {
        auto found = mVariableScopes.find(pathName + "::" + variableName);
        return found != mVariableScopes.end() ? found->second.value : 0.0f;
    }
    auto found = mVariables.find(name);
    return found != mVariables.end() ? found->second : 0.0f;
}

void MMotionPlayer::SetParameterTargets(const motion::string& variableName, float value, int flags)
{
    auto range = mParameterTargets.equal_range(variableName);
    for (auto it = range.first; it != range.second; ++it) {
        UpdateParameter(*it->second, value, flags);
        ++mRoot->mParameterUpdateWork;
    }
}

void MMotionPlayer::ResolveVariableScope(VariableScope& scope)
{
    if (scope.resolveMarker == 0.0f)
        return;
    scope.resolveMarker = 0.0f;
    // Settings of one path share its reach: the layers are read once per
    // path, however many variables it scopes.
    ScopeReach& reach = mScopeReaches[scope.path];
    scope.reach = &reach;
    if (!reach.stale)
        return;
    reach.stale = false;
    reach.holdersBuilt = false;
    reach.holders.clear();
    reach.layers.clear();

    // A motion or particle layer is reached when a chain of consecutive
    // layers at or above it (the root excluded) carries the path's labels
    // from top to bottom. reached[i]: some such chain ends at layer i or at
    // one of its ancestors; parents precede their children, so one pass in
    // index order decides every layer in time linear in the layer count.
    const MotionStringList& path = scope.path;
    const std::size_t pathLength = path.size();
    MotionVector<unsigned char> reached(mLayers.size(), 0);
    for (std::size_t i = 1; i < mLayers.size(); ++i) {
        ++mRoot->mScopeWork;
        bool ends = true;
        std::size_t j = i;
        for (std::size_t k = pathLength; k-- > 0;) {
            ++mRoot->mScopeWork;
            if (j == 0 || std::strcmp(mLayers[j].label, path[k].c_str()) != 0) {
                ends = false;
                break;
            }
            j = static_cast<std::size_t>(mLayers[j].parentIndex);
        }
        const std::size_t parent = static_cast<std::size_t>(mLayers[i].parentIndex);
        reached[i] = ends || (parent != 0 && reached[parent] != 0);
        const std::int32_t type = mLayers[i].type;
        if (reached[i] != 0 && (type == LAYER_TYPE_MOTION || type == LAYER_TYPE_PARTICLE))
            reach.layers.push_back(&mLayers[i]);
    }
}

void MMotionPlayer::MarkScopeReachesStale()
{
    for (auto& entry : mScopeReaches) {
        entry.second.stale = true;
        entry.second.holdersBuilt = false;
        entry.second.holders.clear();
        entry.second.layers.clear();
    }
    for (auto& entry : mVariableScopes)
        entry.second.resolveMarker = 1.0f;
}

const MotionVector<MMotionPlayer::LayerInfo*>& MMotionPlayer::ScopeHolders(ScopeReach& reach,
                                                                           const motion::string& variableName)
{
    // Every registration or removal of a parameter in the tree moves the
    // entry count; while it stands, the players' maps hold the same names.
    const std::uint64_t at = mRoot->mParameterEntryWork;
    if (!reach.holdersBuilt || reach.holdersAt != at) {
        reach.holders.clear();
        const auto addNames = [this, &reach](LayerInfo* layer, const MMotionPlayer* player) {
            const ParameterTargets& targets = player->mParameterTargets;
            for (auto it = targets.begin(); it != targets.end(); it = targets.upper_bound(it->first)) {
                ++mRoot->mScopeWork;
                MotionVector<LayerInfo*>& layers = reach.holders[it->first];
                if (layers.empty() || layers.back() != layer)
                    layers.push_back(layer);
            }
        };
        for (LayerInfo* layer : reach.layers) {
            if (layer->typeData == nullptr)
                continue;
            if (layer->type == LAYER_TYPE_MOTION) {
                const MMotionPlayer* child = static_cast<MotionPayload*>(layer->typeData)->child;
                if (child != nullptr)
                    addNames(layer, child);
            } else if (layer->type == LAYER_TYPE_PARTICLE) {
                for (const MMotionPlayer* particle : static_cast<ParticleSettings*>(layer->typeData)->particles) {
                    if (particle != nullptr)
                        addNames(layer, particle);
                }
            }
        }
        reach.holdersBuilt = true;
        reach.holdersAt = at;
    }
    static const MotionVector<LayerInfo*> none;
    auto found = reach.holders.find(variableName);
    return found != reach.holders.end() ? found->second : none;
}

namespace {

void widenByParameters(const MMotionPlayer& player, const motion::string& name, float* min, float* max)
{
    for (const MMotionPlayer::Parameter& parameter : player.GetParameters()) {
        if (parameter.id != name)
            continue;
        *min = std::fmin(*min, std::fmin(parameter.rangeBegin, parameter.rangeEnd));
        *max = std::fmax(*max, std::fmax(parameter.rangeBegin, parameter.rangeEnd));
    }
    MMotionPlayer::PlayerList children;
    player.GetChildPlayers(children);
    // The player tree is at most MOTION_MAX_PLAYER_DEPTH levels deep.
    for (const MMotionPlayer* child : children)
        widenByParameters(*child, name, min, max);
}

} // namespace

bool MMotionPlayer::GetVariableRange(const motion::string& name, float* min, float* max)
{
    *min = FLT_MAX;
    *max = -FLT_MAX;
    widenByParameters(*this, name, min, max);
    if (mMeshCombinator != nullptr)
        mMeshCombinator->GetVariableRange(name, min, max);
    return *max > *min;
}

void MMotionPlayer::GetVariableNames(MotionStringList& names) const
{
    for (const auto& entry : mParameterTargets)
        names.push_back(entry.first);
}
