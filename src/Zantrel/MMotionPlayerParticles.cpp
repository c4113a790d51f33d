// The particle pass: each particle layer carries, emits, removes and steps
// its particles, every particle a small motion player of its own.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionTweens.h"

namespace {

// Bounds of what one layer may hold: a burst or a tiny interval could ask
// for any number of particles in one step. The rounds of the emission loop
// of one step over the whole tree are bounded by what the tree can hold:
// emitters nested in particles would otherwise each run their own.
enum : unsigned {
    MAX_SPAWNS_PER_STEP = 4096,
    MAX_LIVE_PARTICLES = 4096,
    MAX_TREE_EMISSION_ROUNDS = MOTION_MAX_TREE_PLAYERS,
};

float wrapDegrees(float angle)
{
    float wrapped = std::fmod(angle, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    return wrapped >= 360.0f || !std::isfinite(wrapped) ? 0.0f : wrapped;
}

// A draw or product that is not finite counts as 0: it would otherwise
// leave a particle without a position for its whole life.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The particles a layer keeps: maxNum (compared unsigned), within the bound.
std::size_t liveCap(std::int32_t maxNum)
{
    const std::uint32_t wanted = static_cast<std::uint32_t>(maxNum);
    return wanted < MAX_LIVE_PARTICLES ? wanted : MAX_LIVE_PARTICLES;
}

// The random draws of a spawn that builds its particle, as SpawnParticle
// takes them: the motion pick, the emitter shape, then speed, spread, spin
// and zoom, each range drawn unless its ends are equal.
std::uint32_t spawnDraws(const MMotionPlayer::ParticleSettings& s)
{
    const auto drawn = [](float a, float b) { return a == b ? 0u : 1u; };
    std::uint32_t shape = 0;
    if (s.particle == 1 || s.particle == 2)
        shape = s.triVolume ? 3u : 2u;
    return 1u + shape + drawn(s.vmin, s.vmax) + drawn(-s.range, s.range) + drawn(s.amin, s.amax) +
           drawn(s.zmin, s.zmax);
}

// Touching edges do not overlap.
bool overlaps(const Rect& a, const Rect& b)
{
    return !(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top);
}

} // namespace

float MMotionPlayer::RandomRange(float a, float b)
{
    if (a == b)
        return a;
    return a + (b - a) * Random();
}

unsigned MMotionPlayer::RandomInt(unsigned n)
{
    const float r = Random() * static_cast<float>(n);
    // Random is virtual: a value outside [0, 1) stays inside the range.
    if (!(r >= 0.0f))
        return 0;
    const unsigned value = r >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<unsigned>(r);
    return n == 0 ? 0 : (value < n ? value : n - 1);
}

void MMotionPlayer::StepParticles()
{
    for (std::int32_t index : mParticleLayers) {
        if (index <= 0 || static_cast<std::size_t>(index) >= mLayers.size())
            continue;
        StepParticleLayer(mLayers[static_cast<std::size_t>(index)]);
    }
}

void MMotionPlayer::StepParticleLayer(LayerInfo& layer)
{
    if (layer.typeData == nullptr)
        return;
    ParticleSettings& s = *static_cast<ParticleSettings*>(layer.typeData);
    const FrameInfo& cur = layer.frames[layer.currentFrame & 1];
    MotionVector<MMotionPlayer*>& particles = s.particles;

    if (s.inheritVelocity == 2) {
        if (!cur.empty && s.inheritAngle && std::memcmp(layer.matrix, s.prevMatrix, sizeof s.prevMatrix) != 0) {
            float inverse[4];
            float d[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            if (mat2Inverse(s.prevMatrix, inverse))
                mat2Multiply(layer.matrix, inverse, d);
            std::memcpy(s.prevMatrix, layer.matrix, sizeof s.prevMatrix);
            const Vec3f prev = Vec3f(layer.state.coord[0], layer.state.coord[1], layer.state.coord[2]) - layer.velocity;
            float delta = layer.state.angle - s.prevAngle;
            s.prevAngle = layer.state.angle;
            if (layer.state.flipX != layer.state.flipY)
                delta = -delta;
            for (MMotionPlayer* q : particles) {
                q->SetAngle(wrapDegrees(q->GetAngle() + delta));
                const LayerState& a = q->mLayers[0].adjust;
                if (layer.coordinate == 0) {
                    const Vec2f r = mat2Transform(d, a.coord[0] - prev.x, a.coord[1] - prev.y);
                    q->SetCoord(layer.state.coord[0] + r.x, layer.state.coord[1] + r.y, a.coord[2] + layer.velocity.z);
                    const Vec2f v = mat2Transform(d, q->mVelocity.x, q->mVelocity.y);
                    q->SetVelocity(Vec3f(v.x, v.y, q->mVelocity.z));
                } else if (layer.coordinate == 1) {
                    const Vec2f r = mat2Transform(d, a.coord[0] - prev.x, a.coord[2] - prev.z);
                    q->SetCoord(layer.state.coord[0] + r.x, a.coord[1] + layer.velocity.y, layer.state.coord[2] + r.y);
                    const Vec2f v = mat2Transform(d, q->mVelocity.x, q->mVelocity.z);
                    q->SetVelocity(Vec3f(v.x, q->mVelocity.y, v.y));
                }
            }
        } else {
            for (MMotionPlayer* q : particles) {
                LayerState& a = q->mLayers[0].adjust;
                a.coord[0] = movedCoord(a.coord[0], layer.velocity.x);
                a.coord[1] = movedCoord(a.coord[1], layer.velocity.y);
                a.coord[2] = movedCoord(a.coord[2], layer.velocity.z);
                // Marked as SetCoord marks it, so that a particle at rest
                // follows its layer too.
                a.changed = true;
            }
        }
    }
    if (s.inheritOpacity == 2) {
        for (MMotionPlayer* q : particles)
            q->SetOpacity(static_cast<int>(layer.state.opacity));
    }

    const std::int32_t trigger = cur.typeKey != nullptr ? static_cast<const ParticleKey*>(cur.typeKey)->trigger : 0;
    // 60 / 0 is an endless interval, and so is a NaN from 0 * infinity.
    const auto interval = [this, &s]() {
        const float value = RandomRange(60.0f / s.fmin, 60.0f / s.fmax);
        return std::isnan(value) ? INFINITY : value;
    };
    unsigned n = 0;
    if (!layer.state.drawn) {
        s.emitting = false;
    } else if (trigger != 0 || s.fmin != 0.0f) {
        if (!s.emitting) {
            s.emitting = true;
            if (trigger == 0)
                s.timer = std::fmax(0.0f, s.timer + interval());
        }
        if (trigger == 0) {
            // The rounds of this loop over the whole tree in one step are
            // bounded (MAX_TREE_EMISSION_ROUNDS), and a layer takes no more
            // of them than the spawns it can keep from the step: rounds
            // beyond would be pushed out by its own later spawns or refused
            // by the tree, and would leave nothing to the layers after it.
            std::uint32_t& rounds = mRoot->mTreeEmissionRounds;
            // Equal ends give the interval without a draw.
            const bool fixedInterval = 60.0f / s.fmin == 60.0f / s.fmax;
            s.timer -= mStepFrames;
            const unsigned bound =
                s.timer <= 0.0f ? std::min(KeptSpawns(s), static_cast<unsigned>(MAX_TREE_EMISSION_ROUNDS) - rounds)
                                : 0u;
            // The timer that a step ended by its bound leaves: the last
            // interval drawn, or without a round one interval all the same,
            // the range's first end, which takes no draw.
            const float first = 60.0f / s.fmin;
            float restart = first > 0.0f ? first : 0.0f;
            while (s.timer <= 0.0f && n < bound) {
                ++rounds;
                const float next = interval();
                ++n;
                // An interval that is not positive would never end the loop.
                if (!(next > 0.0f)) {
                    s.timer = restart = 0.0f;
                    break;
                }
                const float before = s.timer;
                s.timer += next;
                restart = next;
                // A fixed interval too small to move the timer repeats this
                // round up to the bound: all of them at once.
                if (fixedInterval && s.timer == before) {
                    rounds += bound - n;
                    n = bound;
                }
            }
            // The bound drops what is left of the debt: a host resuming
            // after a pause gets one capped burst, not one in every step
            // until the debt is paid, and so does a layer that the tree or
            // the step's rounds refused.
            if (s.timer <= 0.0f)
                s.timer = restart;
            if (s.fmin > 0.0f)
                s.timer = std::fmin(s.timer, 60.0f / s.fmin);
        } else if (trigger == 1 && layer.frameChanged) {
            const float count = RandomRange(s.fmin, s.fmax);
            n = count >= 1.0f ? (count >= static_cast<float>(MAX_SPAWNS_PER_STEP) ? MAX_SPAWNS_PER_STEP
                                                                                   : static_cast<unsigned>(count))
                              : 0u;
        }
        SpawnParticles(layer, s, n);
    }

    for (std::size_t k = 0; k < particles.size();) {
        if (!particles[k]->mPlaying) {
            delete particles[k];
            particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }

    if (s.deleteOutsideScreen) {
        for (std::size_t k = 0; k < particles.size();) {
            MMotionPlayer* q = particles[k];
            const LayerState& a = q->mLayers[0].adjust;
            const Rect b(q->mBounds.left + a.coord[0], q->mBounds.top + a.coord[1], q->mBounds.right + a.coord[0],
                         q->mBounds.bottom + a.coord[1]);
            if (q->mEnteredScreen && !overlaps(b, s.deleteRect)) {
                delete q;
                particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(k));
                continue;
            }
            if (!q->mEnteredScreen && overlaps(b, s.screenRect))
                q->mEnteredScreen = true;
            ++k;
        }
    }

    for (MMotionPlayer* q : particles) {
        q->mLayers[0].clipRect = layer.clipRect;
        q->SetRootMeshChainTarget(layer.meshChainTarget);
        q->SetRootMaskLayer(layer.maskLayer);
        q->Step(mStepFrames);
        MoveChildEvents(q);
    }
}

void MMotionPlayer::SpawnParticles(LayerInfo& layer, ParticleSettings& s, unsigned n)
{
    // Only a built spawn frees a place in the tree (by pushing out the
    // layer's oldest): once the tree or the step's budget of layers refuses
    // one, the rest of this layer's step is refused, and those spawns go
    // without their draws.
    if (n == 0 || checked::arraySize(s.motionList) == 0 || !CanAddChildPlayer() || !CanBuildInStep())
        return;
    // A burst beyond maxNum: a spawn that later spawns of this step push
    // out builds nothing, and the sequence moves past its draws at once.
    const std::size_t cap = liveCap(s.maxNum);
    const unsigned pushedOut = n > cap ? n - static_cast<unsigned>(cap) : 0u;
    if (pushedOut != 0)
        SkipRandom(pushedOut * spawnDraws(s));
    for (unsigned k = pushedOut; k < n; ++k)
        if (!CanBuildInStep() || !SpawnParticle(layer, s))
            return;
}

unsigned MMotionPlayer::KeptSpawns(const ParticleSettings& s)
{
    if (checked::arraySize(s.motionList) == 0 || !CanAddChildPlayer() || !CanBuildInStep())
        return 0;
    // Below its cap each spawn takes a place of the tree; at its cap each
    // takes one and gives one back by pushing out the oldest. A particle
    // whose motion has child players takes more, so this is what the tree
    // can take at most.
    const std::size_t cap = liveCap(s.maxNum);
    const std::size_t places = MOTION_MAX_TREE_PLAYERS - mRoot->mTreePlayers;
    const std::size_t kept = s.particles.size() + places > cap ? cap : places;
    return static_cast<unsigned>(std::min<std::size_t>(kept, MAX_SPAWNS_PER_STEP));
}

bool MMotionPlayer::SpawnParticle(LayerInfo& layer, ParticleSettings& s)
{
    const unsigned m = checked::arraySize(s.motionList);
    if (m == 0)
        return true;
    const KVDValue entry = checked::element(s.motionList, RandomInt(m));

    MMotionPlayer* q = CreateChildPlayer();
    if (q == nullptr)
        return false;
    q->SetSortKey(mSortKey);
    q->SetFilter(mFilterType, mFilterColor);
    q->SetColor(layer.colors[0]);
    q->mArchiveRoot = mArchiveRoot;
    // Every spawn names one of a few stored texts: searched once for the tree.
    q->PlayArchiveNames(checked::textOrEmpty(checked::element(entry, 0)),
                        checked::textOrEmpty(checked::element(entry, 1)), 0);
    q->Show();
    if (s.inheritOpacity != 0)
        q->SetOpacity(static_cast<int>(layer.state.opacity));

    Vec2f o(0.0f, 0.0f);
    float w = 0.0f;
    if (s.particle == 1 && s.triVolume) {
        const float a = RandomRange(0.0f, 6.2831855f);
        const float b = RandomRange(0.0f, 6.2831855f);
        const float r = 16.0f * std::pow(RandomRange(0.0f, 1.0f), 0.33333334f);
        o = Vec2f(std::cos(a) * r, std::sin(a) * r) * std::cos(b);
        w = std::sin(b) * r;
    } else if (s.particle == 1) {
        const float a = RandomRange(0.0f, 6.2831855f);
        const float r = 16.0f * std::sqrt(RandomRange(0.0f, 1.0f));
        o = Vec2f(std::cos(a) * r, std::sin(a) * r);
    } else if (s.particle == 2) {
        o.x = RandomRange(-16.0f, 16.0f);
        o.y = RandomRange(-16.0f, 16.0f);
        if (s.triVolume)
            w = RandomRange(-16.0f, 16.0f);
    }
    const float speed = RandomRange(s.vmin, s.vmax);
    const float spread = RandomRange(-s.range, s.range);
    float spin = RandomRange(s.amin, s.amax);
    const float z = RandomRange(s.zmin, s.zmax);

    const FrameInfo& cur = layer.frames[layer.currentFrame & 1];
    o = o - Vec2f(cur.ox, cur.oy);
    o = mat2Transform(layer.matrix, o.x, o.y);
    if (w != 0.0f)
        w *= std::sqrt(std::fabs(mat2Determinant(layer.matrix)));
    // A layer matrix or origin beyond the floats puts the particle on the
    // layer's point.
    o = Vec2f(finiteOrZero(o.x), finiteOrZero(o.y));
    w = finiteOrZero(w);

    float v = finiteOrZero(speed);
    float g;
    if (s.flyDirection == 1) {
        g = std::atan2(o.y, o.x) * 360.0f / 6.2831855f;
    } else if (s.flyDirection == 2) {
        g = std::atan2(o.y, o.x) * 360.0f / 6.2831855f + 180.0f;
        const float t = q->mLastTime / 60.0f;
        const float d = std::sqrt(o.x * o.x + o.y * o.y + w * w);
        if (s.accelRatio != 1.0f)
            v = d * std::log(s.accelRatio) / (std::pow(s.accelRatio, t) - 1.0f);
        else
            v = d / t;
        // A motion of no length or a ratio the formula cannot take leaves
        // the particle at rest.
        v = finiteOrZero(v / 60.0f);
    } else {
        g = std::atan2(layer.matrix[2], layer.matrix[0]) * 360.0f / 6.2831855f;
    }
    g = (g + finiteOrZero(spread)) * 3.1415927f * 2.0f / 360.0f;

    float f = 1.0f;
    float h = 0.0f;
    if ((s.flyDirection == 1 || s.flyDirection == 2) && (o.x != 0.0f || o.y != 0.0f) && w != 0.0f) {
        const float l = std::sqrt(o.x * o.x + o.y * o.y);
        const float t = std::sqrt(l * l + w * w);
        f = l / t;
        h = s.flyDirection == 2 ? -w / t : w / t;
    }

    const LayerState& st = layer.state;
    Vec3f velocity(0.0f, 0.0f, 0.0f);
    if (layer.coordinate == 0) {
        q->SetCoord(st.coord[0] + o.x, st.coord[1] + o.y, st.coord[2] + w);
        velocity = Vec3f(std::cos(g) * v * f, std::sin(g) * v * f, v * h);
    } else if (layer.coordinate == 1) {
        q->SetCoord(st.coord[0] + o.x, st.coord[1] + w, st.coord[2] + o.y);
        velocity = Vec3f(std::cos(g) * v * f, v * h, std::sin(g) * v * f);
    }
    q->SetFlip(st.flipX, st.flipY);

    if (st.flipX != st.flipY)
        spin = -spin;
    const float angle = s.inheritAngle ? (g + (st.flipX ? 3.1415927f : 0.0f)) * 360.0f / 6.2831855f + spin : spin;
    q->SetAngle(wrapDegrees(angle));

    const LayerState& root = mLayers[0].state;
    q->SetZoom(z * root.zoomX, z * root.zoomY);
    if (s.applyZoomToVelocity != 0 && s.flyDirection != 2) {
        if (s.applyZoomToVelocity == 1)
            velocity = Vec3f(velocity.x * z, velocity.y * z, velocity.z * z);
        else if (s.applyZoomToVelocity == 2 && z != 0.0f)
            velocity = velocity / z;
    }
    if (s.inheritVelocity == 1 && mStepFrames != 0.0f)
        velocity = Vec3f(velocity.x + layer.velocity.x / mStepFrames, velocity.y + layer.velocity.y / mStepFrames,
                         velocity.z + layer.velocity.z / mStepFrames);
    q->SetVelocity(velocity);
    q->mVelocityDecay = s.accelRatio;

    s.particles.push_back(q);
    q->mHolderLayer = static_cast<std::uint32_t>(&layer - mLayers.data());
    if (s.particles.size() > liveCap(s.maxNum)) {
        delete s.particles.front();
        s.particles.erase(s.particles.begin());
    }
    return true;
}
