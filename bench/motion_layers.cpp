// One frame of a character of 300 drawn layers (20 groups: a layer and 14
// children that inherit its transform), each with one keyframed bicubic
// patch (7 x 7 or 7 x 8 cells, ~20,400 vertices in all) and coordinate and
// angle keys 4 to 8 frames apart, staggered so that some layers cross a
// keyframe every frame, in a looping motion without mesh chains.
//
// LayersFrame times MMotionPlayer::Progress against a plain evaluation of
// the same geometry in the same run: keys decoded once into plain arrays,
// keys interpolated, matrices composed, patches blended and tessellated
// with the library's own kernel. Before timing, the plain evaluation is
// checked against the library's meshes, so that both do the same work.
#include <cmath>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "Zantrel/EntityRefs.h"
#include "Zantrel/MMotionPlayer.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"

namespace {

// The character has 300 layers, 20 groups of one parent and 14 children, each drawing a 64 by 64
// pixel icon whose origin sits at its centre (32, 32).
constexpr int kGroups = 20;
constexpr int kChildren = 14;
constexpr int kLayers = kGroups * (1 + kChildren);
constexpr float kLastTime = 120.0f;
constexpr float kSide = 64.0f;
constexpr float kOrigin = 32.0f;

// One keyframe of one layer: its time in frames, offset, angle in degrees (turned into radians in
// Plain::Step) and Bezier patch control points stored as x, y pairs.
struct Key {
    float time;
    float x, y, angle;
    float patch[MMeshUtils::PATCH_FLOATS];
};

// The keys of layer n: 4 to 8 frames apart, the gaps shifted per layer; the
// last key at the motion's end repeats the first, so that the loop is smooth.
std::vector<Key> layerKeys(int n)
{
    std::vector<Key> keys;
    float time = 0.0f;
    for (int k = 0; time < kLastTime; ++k) {
        Key key;
        key.time = time;
        // The phase runs from 0 to 10 and drives every value of a key; for n = 0, k = 1 it is 3,
        // giving x = -2, y = 2.5, angle 9 and bend -0.04.
        const float phase = static_cast<float>((n * 7 + k * 3) % 11);
        // Key 0 has no offset, no angle and no bend, so each loop starts from the unbent patch at
        // the layer's own position.
        key.x = k == 0 ? 0.0f : phase - 5.0f;
        key.y = k == 0 ? 0.0f : 4.0f - phase * 0.5f;
        key.angle = k == 0 ? 0.0f : phase * 3.0f;
        const float bend = k == 0 ? 0.0f : (phase - 5.0f) * 0.02f;
        // Control points lie on a 4 by 4 lattice in the unit square (column = i & 3, row = i >>
        // 2); only the two inner columns are bent.
        for (int i = 0; i < MMeshUtils::PATCH_POINTS; ++i) {
            const int column = i & 3;
            const int row = i >> 2;
            const bool inner = column == 1 || column == 2;
            key.patch[2 * i] = static_cast<float>(column) / 3.0f + (inner ? bend : 0.0f);
            key.patch[2 * i + 1] = static_cast<float>(row) / 3.0f + (inner ? bend * 0.5f : 0.0f);
        }
        keys.push_back(key);
        // Gaps are 4 + (n + 2k) % 5 frames, between 4 and 8; for n = 0 the keys fall at 0, 4, 10,
        // 18 and 23.
        time += static_cast<float>(4 + (n + k * 2) % 5);
        // Snapping a key that falls after frame 116 to the end keeps the final gap at 4 frames or
        // more; the snapped time also ends the loop, so that key is never added and the copy of
        // the first key takes its place.
        if (time > kLastTime - 4.0f)
            time = kLastTime;
    }
    Key last = keys.front();
    last.time = kLastTime;
    keys.push_back(last);
    return keys;
}

// Both the archive's meshDivision and Plain's splitGridDivision read this code, so the two sides
// tessellate the same grid.
int layerDivision(int n)
{
    return n % 2 == 0 ? 12 : 13; // 8 x 8 or 8 x 9 points
}

LayerBuilder& drawnLayer(LayerBuilder& layer, int n)
{
    layer.node()["meshTransform"] = 1;
    layer.node()["meshDivision"] = layerDivision(n);
    layer.node()["meshSyncChildMask"] = 0;
    layer.node()["meshCombine"] = false;
    layer.transformOrder(0, 1, 2, 3).inheritMask(0x5FC);
    // The keys written into the archive are the ones Plain reads from layerKeys(n), so the player
    // and the plain arrays interpolate the same numbers.
    for (const Key& key : layerKeys(n)) {
        KeyframeBuilder& frame = layer.keyframe(key.time, 3).source("sheet", "part");
        frame.coord(key.x, key.y, 0.0f).angle(key.angle);
        KVDWriterValue& mesh = frame.content()["mesh"];
        for (int i = 0; i < MMeshUtils::PATCH_FLOATS; ++i)
            mesh["bp"][i] = key.patch[i];
        mesh["cc"].clear();
        frame.mask(0x2000000);
    }
    return layer;
}

std::vector<unsigned char> characterImage()
{
    ArchiveBuilder builder;
    builder.source("sheet", textureNode(2, 2, "RGBA8", std::vector<unsigned char>(16, 0x80)));
    builder.icon("sheet", "part", 0, 0, static_cast<int>(kSide), static_cast<int>(kSide), kOrigin, kOrigin);
    MotionBuilder& motion = builder.motion("chara", "walk", kLastTime, 0.0f);
    // n counts layers in the order that Plain's constructor uses, the group first and then its
    // children, so layer n here is layer n there.
    int n = 0;
    for (int g = 0; g < kGroups; ++g) {
        LayerBuilder& group = drawnLayer(motion.layer("g" + std::to_string(g), LAYER_TYPE_OBJECT), n++);
        for (int c = 0; c < kChildren; ++c)
            drawnLayer(group.child("c" + std::to_string(g) + "_" + std::to_string(c), LAYER_TYPE_OBJECT), n++);
    }
    frame_bench::DrawInListOrder(motion, kLayers, kLastTime);
    return builder.image();
}

// The same character as plain arrays.
class Plain {
public:
    Plain()
    {
        int n = 0;
        for (int g = 0; g < kGroups; ++g) {
            // A group's first layer is the parent of the next 14; parent indices always point
            // backwards, which Step relies on.
            const int group = n;
            for (int c = 0; c <= kChildren; ++c, ++n) {
                Layer& layer = mLayers.emplace_back();
                layer.parent = c == 0 ? -1 : group;
                // Every layer's keys are appended to one shared array, and first and count mark
                // that layer's range in it.
                layer.first = static_cast<int>(mKeys.size());
                const std::vector<Key> keys = layerKeys(n);
                layer.count = static_cast<int>(keys.size());
                mKeys.insert(mKeys.end(), keys.begin(), keys.end());
                int columns = 0;
                int rows = 0;
                splitGridDivision(static_cast<unsigned>(layerDivision(n)), static_cast<unsigned>(kSide),
                                  static_cast<unsigned>(kSide), &columns, &rows);
                layer.columns = columns;
                layer.rows = rows;
                layer.columnWeights.reset(static_cast<unsigned>(layer.columns));
                layer.rowWeights.reset(static_cast<unsigned>(layer.rows));
            }
        }
    }

    void Step(float frames)
    {
        mTime += frames;
        // Time wraps at the loop's end; for example 119.5 + 1 gives 0.5.
        if (mTime >= kLastTime)
            mTime = mTime - kLastTime;
        for (Layer& layer : mLayers) {
            const Key* keys = mKeys.data() + layer.first;
            // After a wrap the cursor is ahead of the time, so the search restarts from the first
            // key.
            if (keys[layer.cursor].time > mTime)
                layer.cursor = 0;
            // The cursor stops at count - 2, so b always exists; since the last key sits at
            // kLastTime and the time wraps before reaching it, t stays within 0 to 1.
            while (layer.cursor < layer.count - 2 && keys[layer.cursor + 1].time <= mTime)
                ++layer.cursor;
            const Key& a = keys[layer.cursor];
            const Key& b = keys[layer.cursor + 1];
            const float t = (mTime - a.time) / (b.time - a.time);
            const float x = (1.0f - t) * a.x + t * b.x;
            const float y = (1.0f - t) * a.y + t * b.y;
            const float r = ((1.0f - t) * a.angle + t * b.angle) * 3.1415927f * 2.0f / 360.0f;
            const float c = std::cos(r);
            const float s = std::sin(r);
            if (layer.parent < 0) {
                layer.matrix[0] = c;
                layer.matrix[1] = -s;
                layer.matrix[2] = s;
                layer.matrix[3] = c;
                layer.x = x;
                layer.y = y;
            } else {
                // Because parents come before their children in mLayers, the parent's matrix and
                // position already belong to this step.
                const Layer& parent = mLayers[static_cast<std::size_t>(layer.parent)];
                const float* m = parent.matrix;
                // The child's matrix is the parent's matrix times the child's own rotation, and
                // its position is its offset turned by the parent's matrix plus the parent's
                // position.
                layer.matrix[0] = m[0] * c + m[1] * s;
                layer.matrix[1] = -m[0] * s + m[1] * c;
                layer.matrix[2] = m[2] * c + m[3] * s;
                layer.matrix[3] = -m[2] * s + m[3] * c;
                layer.x = m[0] * x + m[1] * y + parent.x;
                layer.y = m[2] * x + m[3] * y + parent.y;
            }
            MMeshUtils::LerpBezierPatch(layer.patch, a.patch, b.patch, t);
            const float* m = layer.matrix;
            // The offset places the icon's origin at the layer's position; with the identity
            // matrix at (0, 0) it is (-32, -32), so the unit patch scaled by pixel spans -32 to
            // 32.
            const Vec2f offset(layer.x - (m[0] * kOrigin + m[1] * kOrigin), layer.y - (m[2] * kOrigin + m[3] * kOrigin));
            const Mat2f pixel{kSide * m[0], kSide * m[1], kSide * m[2], kSide * m[3]};
            MMeshUtils::TessellatePatch(layer.points, layer.columnWeights, layer.rowWeights, layer.columns, layer.rows,
                                        layer.patch, pixel, offset);
        }
    }

    void SetTime(float time) { mTime = time; }
    const auto& Layers() const { return mLayers; }

private:
    struct Layer {
        int parent = -1;
        int first = 0;
        int count = 0;
        int cursor = 0;
        int columns = 0;
        int rows = 0;
        FactorRef columnWeights;
        FactorRef rowWeights;
        float matrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        float x = 0.0f;
        float y = 0.0f;
        float patch[MMeshUtils::PATCH_FLOATS] = {};
        MeshPoints points;
    };
    std::vector<Layer> mLayers;
    std::vector<Key> mKeys;
    float mTime = 0.0f;
};

void LayersFrame(benchmark::State& state)
{
    // The character and the plain arrays are static, so they are built once and keep their time
    // across runs of this benchmark.
    static frame_bench::Character* character = [] {
        frame_bench::CountTableAllocations();
        return new frame_bench::Character(characterImage(), "walk");
    }();
    static Plain plain;
    // Setting the time one frame back and then stepping once puts Plain at the player's time with
    // its cursors and meshes filled in.
    plain.SetTime(character->player->GetTime() - 1.0f);
    plain.Step(1.0f);
    const float difference = frame_bench::MeshDifference(*character->player, plain.Layers());
    // The test is written negated so that a NaN difference also skips the run.
    if (!(difference < 0.01f)) {
        state.SkipWithError("the plain evaluation does not draw the library's meshes");
        return;
    }
    // Each timed call advances both sides one frame, so they stay at the same time throughout the
    // run.
    frame_bench::CompareWithPlain(
        state, character->Vertices(),
        [] {
            character->player->Progress(1.0f);
            benchmark::DoNotOptimize(character->player->GetDrawList().data());
        },
        [] {
            plain.Step(1.0f);
            benchmark::ClobberMemory();
        });
}

} // namespace

BENCHMARK(LayersFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
