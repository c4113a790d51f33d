// The bust and pendulum controls of the character: their sections, the
// marker they follow, their sub-stepped processing and their reset.
#include <cmath>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "controls/DeadZone.h"
#include "controls/SubSteps.h"
#include "foundation/DebugOutput.h"

namespace {

float floatAt(const KVDValue& value, const char* key)
{
    return checked::member(value, key).asFloat();
}

// Element i of the array under key, neutral 0 when the array is short or
// no array.
float floatAt(const KVDValue& value, const char* key, unsigned i)
{
    return checked::element(checked::member(value, key), i).asFloat();
}

MOrvelPlayer::string stringAt(const KVDValue& value, const char* key)
{
    return MOrvelPlayer::string(checked::textOrEmpty(checked::member(value, key)));
}

bool finite3(float a, float b, float c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// NONE means no update ran, which the callers take as leaving the outputs untouched; BROKEN means
// an update reported a non-finite result.
enum class StepResult { NONE, UPDATED, BROKEN };

// The updates of one entry for one frame step: the 0-frame first update, or
// the sub-steps toward the marker at (x, y) from the last one. update (x, y,
// frames) answers whether the control is still finite; the first failure
// ends the step.
template <class Entry, class Update>
StepResult stepEntry(Entry& entry, float x, float y, float frames, Update&& update)
{
    StepResult result = StepResult::NONE;
    // A fresh or rested entry is updated once with 0 frames at the marker itself, with no
    // interpolation from an old position.
    if (entry.first) {
        entry.first = false;
        result = update(x, y, 0.0f) ? StepResult::UPDATED : StepResult::BROKEN;
    } else {
        const float fromX = entry.prevX;
        const float fromY = entry.prevY;
        orvel::forEachSubStep(frames, [&](float step, float f) {
            // After a failure the remaining sub-steps are skipped, so the result stays BROKEN.
            if (result == StepResult::BROKEN)
                return;
            // The marker moves linearly from the last step's position by the sub-step's fraction
            // f; e.g. from (0, 0) to (10, 4) at f = 0.5 the update sees (5, 2), so a fast move is
            // spread over the sub-steps.
            const bool finite = update((1.0f - f) * fromX + f * x, (1.0f - f) * fromY + f * y, step);
            result = finite ? StepResult::UPDATED : StepResult::BROKEN;
        });
    }
    // Stored on every path, so the next step interpolates from this marker; after restEntry the
    // first flag makes it start over anyway.
    entry.prevX = x;
    entry.prevY = y;
    return result;
}

// Back to the rest state read from the data; the next step starts over
// from it, and the first time is reported.
template <class Entry>
void restEntry(Entry& entry, const char* kind)
{
    // The flag is only ever set, so each entry prints this once however often it breaks.
    if (!entry.reportedNonFinite)
        DEBUG_PRINTF("%s of %s returned to rest: its state is not finite\n", kind, entry.baseLayer.c_str());
    entry.reportedNonFinite = true;
    // The same reload, reset and first flag as the Reset functions, but the output variables are
    // left to the caller, which stores zeros.
    entry.control->LoadState(entry.state);
    entry.control->Reset();
    entry.first = true;
}

} // namespace

Vec3f MOrvelPlayer::ReadVec3(KVDValue object)
{
    return Vec3f(floatAt(object, "x"), floatAt(object, "y"), floatAt(object, "z"));
}

// Fills the rest state that the entry keeps for every later reset and that the control is loaded
// with at start.
void MOrvelPlayer::LoadBustState(KVDValue param, orvel::OPBustControl::State& state)
{
    state.op = ReadVec3(checked::member(param, "op"));
    state.p = ReadVec3(checked::member(param, "p"));
    state.pv = ReadVec3(checked::member(param, "pv"));
    state.ofs = floatAt(param, "ofs");
}

// A pendulum has two links, each with a joint, a mass position and a velocity read from three
// parallel arrays.
void MOrvelPlayer::LoadPendState(KVDValue param, orvel::OPPendControl::State& state)
{
    state.op = ReadVec3(checked::member(param, "op"));
    const KVDValue joints = checked::member(param, "bp");
    const KVDValue masses = checked::member(param, "p");
    const KVDValue velocities = checked::member(param, "pv");
    for (unsigned i = 0; i < 2; ++i) {
        state.bp[i] = ReadVec3(checked::element(joints, i));
        state.p[i] = ReadVec3(checked::element(masses, i));
        state.pv[i] = ReadVec3(checked::element(velocities, i));
    }
    state.ofs = floatAt(param, "ofs");
    state.bendR = floatAt(param, "bendR");
    state.bendS = floatAt(param, "bendS");
}

// The control is allocated here and its pointer is kept by the entry.
orvel::OPBustControl* MOrvelPlayer::LoadBustParam(KVDValue entry)
{
    return new orvel::OPBustControl(floatAt(entry, "gravity"), floatAt(entry, "spring"), floatAt(entry, "friction"),
                                    floatAt(entry, "scale_x"), floatAt(entry, "scale_y"));
}

orvel::OPPendControl* MOrvelPlayer::LoadPendParam(KVDValue entry)
{
    orvel::OPPendControl::Params params;
    params.gravity = floatAt(entry, "gravity");
    params.frictionX = floatAt(entry, "friction_x");
    params.frictionY = floatAt(entry, "friction_y");
    params.bRate = floatAt(entry, "b_rate");
    params.vBound = floatAt(entry, "v_bound");
    params.bendSpeed = floatAt(entry, "bend_spd");
    params.bendVolume = floatAt(entry, "bend_vol");
    params.udEft = checked::member(entry, "ud_eft").asInt();
    // Otherwise no link would write the up-down output.
    if (params.udEft != 0 && params.udEft != 1) {
        DEBUG_PRINTF("pendulum of %s: ud_eft %d read as 0\n", stringAt(entry, "baseLayer").c_str(),
                     static_cast<int>(params.udEft));
        params.udEft = 0;
    }
    // Per-link length and scales; index 0 and 1 match the state's two links.
    for (unsigned i = 0; i < 2; ++i) {
        params.length[i] = floatAt(entry, "length", i);
        params.scaleX[i] = floatAt(entry, "scale_x", i);
        params.scaleY[i] = floatAt(entry, "scale_y", i);
    }
    return new orvel::OPPendControl(params);
}

// Each enabled element yields one entry; its state is loaded both into entry.state, kept for
// resets, and into the new control.
void MOrvelPlayer::InitBustControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!checked::member(element, "enabled").asBool())
            continue;
        BustEntry entry;
        LoadBustState(checked::member(element, "param"), entry.state);
        entry.first = true;
        entry.control = LoadBustParam(element);
        if (entry.control == nullptr)
            continue;
        entry.control->LoadState(entry.state);
        entry.baseLayer = stringAt(element, "baseLayer");
        entry.var_lr = stringAt(element, "var_lr");
        entry.var_ud = stringAt(element, "var_ud");
        // Taken before push_back, so it is the position the entry will have; both variables are
        // bound to it with the bust kind.
        const auto index = static_cast<std::uint32_t>(mBustControls.size());
        BindControl(entry.var_lr, CONTROL_TYPE_BUST, index);
        BindControl(entry.var_ud, CONTROL_TYPE_BUST, index);
        mBustControls.push_back(entry);
    }
}

void MOrvelPlayer::InitHairControl(KVDValue list)
{
    InitPendControl(mHairControls, list, CONTROL_TYPE_HAIR);
}

void MOrvelPlayer::InitPartsControl(KVDValue list)
{
    InitPendControl(mPartsControls, list, CONTROL_TYPE_PARTS);
}

// Hair and parts share this; each entry binds its three output variables to its index in target
// under the given kind.
void MOrvelPlayer::InitPendControl(Vector<PendEntry>& target, KVDValue list, control_type_t kind)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!checked::member(element, "enabled").asBool())
            continue;
        PendEntry entry;
        LoadPendState(checked::member(element, "param"), entry.state);
        entry.first = true;
        entry.control = LoadPendParam(element);
        if (entry.control == nullptr)
            continue;
        entry.control->LoadState(entry.state);
        entry.baseLayer = stringAt(element, "baseLayer");
        entry.var_lr = stringAt(element, "var_lr");
        entry.var_lrm = stringAt(element, "var_lrm");
        entry.var_ud = stringAt(element, "var_ud");
        const auto index = static_cast<std::uint32_t>(target.size());
        BindControl(entry.var_lr, kind, index);
        BindControl(entry.var_lrm, kind, index);
        BindControl(entry.var_ud, kind, index);
        target.push_back(entry);
    }
}

int MOrvelPlayer::FindPositionLayer(const string& label) const
{
    // Every search is counted; PositionLayerOf calls this only once per distinct label per pass.
    ++mPositionLookups;
    int layerId = 0;
    // A label with no layer gives -1, which GetLayerPosition rejects.
    return mMotionPlayer->FindLayerIndex(label, &layerId, true) ? layerId : -1;
}

bool MOrvelPlayer::GetLayerPosition(const string& label, float* x, float* y)
{
    return GetLayerPosition(FindPositionLayer(label), x, y);
}

bool MOrvelPlayer::GetLayerPosition(int layerId, float* x, float* y)
{
    // Only a shape layer whose shape type is SHAPE_TYPE_NONE yields a position; on false, x and y
    // are left as they were, so the callers' zeros stand.
    if (layerId < 0 || mMotionPlayer->GetLayerType(layerId) != LAYER_TYPE_SHAPE)
        return false;
    const ShapeParam* shape = mMotionPlayer->GetShapeParam(layerId);
    if (shape == nullptr || shape->type != SHAPE_TYPE_NONE)
        return false;
    // A point shape's first two values hold the layer's evaluated position.
    Vec2f p(shape->values[0], shape->values[1]);
    const float angle = GetOuterRot();
    // The point is turned by the outer rotation about the player's coordinate; e.g. angle pi/2,
    // coordinate (0, 0) and point (1, 0) give (0, 1). Angles this close to zero skip the
    // trigonometry.
    if (std::fabs(angle) > 1.1920929e-7f) {
        const Vec2f o = mMotionPlayer->GetCoord();
        const Vec2f v = p - o;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        p = o + Vec2f(v.x * c - v.y * s, v.x * s + v.y * c);
    }
    // Both flags may be set: the whole point is scaled first, then its offset from the coordinate.
    if ((mTransformFlags & 0x200) != 0)
        p = p * mInvScale;
    if ((mTransformFlags & 0x100) != 0) {
        const Vec2f o = mMotionPlayer->GetCoord();
        p = (p - o) * mInvScale + o;
    }
    *x = p.x;
    *y = p.y;
    return true;
}

float MOrvelPlayer::SwingAngle() const
{
    // Character rotation plus outer rotation, passed to each control update.
    return GetRot() + GetOuterRot();
}

int MOrvelPlayer::PositionLayerOf(const string& label, Map<string, int>& found) const
{
    // Missing layers are cached as -1 too, so a label without a layer is searched once per pass.
    const auto known = found.find(label);
    if (known != found.end())
        return known->second;
    const int layerId = FindPositionLayer(label);
    found.emplace(label, layerId);
    return layerId;
}

void MOrvelPlayer::ProcessBustControl(float frames)
{
    // A layer search walks the whole tree of players; entries that name one
    // layer share it, as nothing in the pass changes the tree.
    Map<string, int> layers;
    for (BustEntry& entry : mBustControls) {
        float x = 0.0f;
        float y = 0.0f;
        // A layer without a position leaves the marker at (0, 0) before the outer force is added.
        GetLayerPosition(PositionLayerOf(entry.baseLayer, layers), &x, &y);
        x += mOuterForces[OUTER_FORCE_BUST].x;
        y += mOuterForces[OUTER_FORCE_BUST].y;

        float lr = 0.0f;
        float ud = 0.0f;
        // lr and ud keep the values of the last sub-step that ran.
        const StepResult result = stepEntry(entry, x, y, frames, [&](float px, float py, float step) {
            entry.control->Update(px, py, &lr, &ud, step, mBustScale, SwingAngle());
            return entry.control->IsFinite() && std::isfinite(lr) && std::isfinite(ud);
        });
        // A step that ran no update leaves the outputs as they were.
        if (result == StepResult::NONE)
            continue;
        // A broken control goes back to rest and its outputs are written as 0.
        if (result == StepResult::BROKEN) {
            restEntry(entry, "bust");
            lr = ud = 0.0f;
        }
        orvel::deadZone2(&lr, &ud);
        StoreVariable(entry.var_lr, lr);
        StoreVariable(entry.var_ud, ud);
    }
}

void MOrvelPlayer::ProcessHairControl(float frames)
{
    ProcessPendControl(mHairControls, mHairScale, mOuterForces[OUTER_FORCE_HAIR], frames);
}

void MOrvelPlayer::ProcessPartsControl(float frames)
{
    ProcessPendControl(mPartsControls, mPartsScale, mOuterForces[OUTER_FORCE_PARTS], frames);
}

void MOrvelPlayer::ProcessPendControl(Vector<PendEntry>& entries, float scale, const Vec2f& force, float frames)
{
    Map<string, int> layers;
    for (PendEntry& entry : entries) {
        float x = 0.0f;
        float y = 0.0f;
        GetLayerPosition(PositionLayerOf(entry.baseLayer, layers), &x, &y);
        x += force.x;
        y += force.y;

        // The wind is handed over on every pass, before the sub-steps use it.
        entry.control->SetWind(mWindControl);
        float lr0 = 0.0f;
        float lr1 = 0.0f;
        float ud = 0.0f;
        const StepResult result = stepEntry(entry, x, y, frames, [&](float px, float py, float step) {
            entry.control->Update(px, py, &lr0, &lr1, &ud, step, scale, SwingAngle());
            return entry.control->IsFinite() && finite3(lr0, lr1, ud);
        });
        if (result == StepResult::NONE)
            continue;
        if (result == StepResult::BROKEN) {
            restEntry(entry, "pendulum");
            lr0 = lr1 = ud = 0.0f;
        }
        // The dead zone gets lr1 first; lr1 is stored as var_lr and lr0 as var_lrm.
        orvel::deadZone3(&lr1, &lr0, &ud);
        StoreVariable(entry.var_lr, lr1);
        StoreVariable(entry.var_lrm, lr0);
        StoreVariable(entry.var_ud, ud);
    }
}

void MOrvelPlayer::ResetBustControl()
{
    // Unlike the Process functions, the outputs are zeroed at once rather than on the next step;
    // the next step then starts with a 0-frame update.
    for (BustEntry& entry : mBustControls) {
        entry.control->LoadState(entry.state);
        entry.control->Reset();
        entry.first = true;
        StoreVariable(entry.var_lr, 0.0f);
        StoreVariable(entry.var_ud, 0.0f);
    }
}

void MOrvelPlayer::ResetHairControl()
{
    ResetPendControl(mHairControls);
}

void MOrvelPlayer::ResetPartsControl()
{
    ResetPendControl(mPartsControls);
}

void MOrvelPlayer::ResetPendControl(Vector<PendEntry>& entries)
{
    // The same as the bust reset, over the three pendulum outputs.
    for (PendEntry& entry : entries) {
        entry.control->LoadState(entry.state);
        entry.control->Reset();
        StoreVariable(entry.var_lr, 0.0f);
        StoreVariable(entry.var_lrm, 0.0f);
        StoreVariable(entry.var_ud, 0.0f);
        entry.first = true;
    }
}
