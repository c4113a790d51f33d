// One frame of a synthetic character: 300 mesh layers in 20 two-level mesh
// chains (a source, a source under it, 13 followers under that), each a
// keyframed bezier patch of 64 drawn vertices (~19,200 in all), with eased
// position and angle keys. MotionFrame times Progress (which builds the draw
// list) against a plain evaluation of the same geometry in the same run:
// keys copied once into plain arrays, eased, matrices composed, patches
// blended, tessellated with the library's kernel and bent through the chain
// with its vector patch evaluation; the plain meshes are checked against the
// library's first. TessellateOnly tessellates the same patches into the
// same buffers. Items per second are vertices per second.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionTweens.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"

namespace {

// Builds one archive of 300 chained mesh layers, plays it in a single Character shared by both
// benchmarks, and times the library's frame against Plain, which steps the same layers from keys
// copied out of that player. character() makes the Character on its first call, so the player's
// time carries over from one benchmark to the other. Plain must be built from a player whose
// layers already hold both keys and a bezier mesh. MotionFrame sets Plain's clock from the
// player's time and checks the two meshes match once, before timing either side.
constexpr int kGroups = 20;
constexpr int kFollowers = 13;
// 20 groups of 2 sources and 13 followers give 300 layers, the count passed to the draw order.
constexpr int kLayers = kGroups * (2 + kFollowers);
constexpr float kLastTime = 60.0f;

// A patch bent by amount: the inner control points pushed sideways.
void writePatch(KeyframeBuilder& key, float amount)
{
    // The 16 points form a 4 x 4 grid read row by row; i = 6 is column 2, row 1, an inner point at
    // (2/3 + amount, 1/3 + amount / 2).
    for (int i = 0; i < 16; ++i) {
        const int column = i & 3;
        const int row = i >> 2;
        const bool inner = column == 1 || column == 2;
        key.content()["mesh"]["bp"][2 * i] = static_cast<float>(column) / 3.0f + (inner ? amount : 0.0f);
        key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(row) / 3.0f + (inner ? amount / 2.0f : 0.0f);
    }
    key.content()["mesh"]["cc"] = 0;
    key.mask(0x2000000);
}

LayerBuilder& meshLayer(LayerBuilder& layer, int index, bool source)
{
    layer.node()["meshTransform"] = 1;
    layer.node()["meshDivision"] = 12; // 7 x 7 cells: 64 vertices
    // Only the two source layers of a group get 0x8; Plain's constructor reads this value back to
    // tell sources from followers.
    layer.node()["meshSyncChildMask"] = source ? 0x8 : 0;
    layer.node()["meshCombine"] = false;
    layer.transformOrder(0, 1, 2, 3);
    // Layers cycle through seven phases by creation index; index 9 has phase 2, so its x runs from
    // 2 to 10 over the motion.
    const float phase = static_cast<float>(index % 7);
    KeyframeBuilder& first = layer.keyframe(0.0f, 3).source("sheet", "part").coord(phase, 2.0f, 0.0f).angle(0.0f);
    first.curve("ccc", 0).curve("acc", 0);
    writePatch(first, 0.0f);
    KeyframeBuilder& last = layer.keyframe(kLastTime, 3).source("sheet", "part").coord(phase + 8.0f, -3.0f, 0.0f);
    last.angle(5.0f + phase);
    writePatch(last, 0.15f);
    return layer;
}

std::vector<unsigned char> characterImage()
{
    ArchiveBuilder builder;
    builder.easing({easingSegment({0, 1}, {0, 1}, {0.5f, 0.5f})});
    builder.source("sheet", textureNode(2, 2, "RGBA8", std::vector<unsigned char>(16, 0x80)));
    builder.icon("sheet", "part", 0, 0, 64, 64, 32.0f, 32.0f);
    MotionBuilder& motion = builder.motion("chara", "idle", kLastTime, 0.0f);
    int index = 0;
    for (int g = 0; g < kGroups; ++g) {
        // index rises in creation order: a, then b under it, then b's 13 followers, so one group
        // takes 15 indices.
        LayerBuilder& a = meshLayer(motion.layer("a" + std::to_string(g), LAYER_TYPE_OBJECT), index++, true);
        LayerBuilder& b = meshLayer(a.child("b" + std::to_string(g), LAYER_TYPE_OBJECT), index++, true);
        b.inheritMask(0x2000000);
        for (int f = 0; f < kFollowers; ++f)
            meshLayer(b.child("f" + std::to_string(g) + "_" + std::to_string(f), LAYER_TYPE_OBJECT), index++, false)
                .inheritMask(0x2000000);
    }
    frame_bench::DrawInListOrder(motion, kLayers, kLastTime);
    return builder.image();
}

frame_bench::Character& character()
{
    // Built on the first call and never deleted, so it lives until the process ends.
    static frame_bench::Character* shared = [] {
        frame_bench::CountTableAllocations();
        return new frame_bench::Character(characterImage(), "idle");
    }();
    return *shared;
}

// The same character as plain data: each layer's two keys copied once from
// the player, its parent and chain target as indices.
class Plain {
public:
    explicit Plain(const MMotionPlayer& player)
    {
        const auto& all = player.GetLayers();
        // The player's entry 0 gets no Layer, so indices shift down by one and a parentIndex of 0
        // becomes -1, which Step treats as having no parent.
        for (std::size_t i = 1; i < all.size(); ++i) {
            const MMotionPlayer::LayerInfo& info = all[i];
            Layer& layer = mLayers.emplace_back();
            layer.parent = info.parentIndex - 1;
            layer.source = info.meshData->meshSyncChildMask == 0x8;
            // The slot at currentFrame & 1 is taken as the starting key and the other slot as the
            // ending key; currentFrame 3 reads frames[1] and then frames[0].
            const MMotionPlayer::FrameInfo& a = info.frames[info.currentFrame & 1];
            const MMotionPlayer::FrameInfo& b = info.frames[(info.currentFrame & 1) ^ 1];
            const MMotionPlayer::FrameInfo* keys[2] = {&a, &b};
            for (int k = 0; k < 2; ++k) {
                layer.x[k] = keys[k]->coord[0];
                layer.y[k] = keys[k]->coord[1];
                layer.angle[k] = keys[k]->angle;
                for (int p = 0; p < MMeshUtils::PATCH_POINTS; ++p) {
                    layer.keyPatch[k][2 * p] = keys[k]->meshKey->points[p].x;
                    layer.keyPatch[k][2 * p + 1] = keys[k]->meshKey->points[p].y;
                }
            }
            // All three easing curves come from the starting key alone.
            layer.coordCurve = a.coordCurve;
            layer.angleCurve = a.angleCurve;
            layer.meshCurve = a.meshKey->curve;
            const MMotionPlayer::BezierMesh& mesh = *info.meshData->bezier;
            layer.columns = mesh.countX;
            layer.rows = mesh.countY;
            layer.columnWeights.reset(static_cast<unsigned>(mesh.countX));
            layer.rowWeights.reset(static_cast<unsigned>(mesh.countY));
        }
        // Each layer's target is its nearest source ancestor: a follower's is b, b's is a, and a's
        // is -1, which ends the walk in Step.
        for (Layer& layer : mLayers) {
            // The nearest chain source above: the parent when it is one.
            layer.target = layer.parent;
            while (layer.target >= 0 && !mLayers[static_cast<std::size_t>(layer.target)].source)
                layer.target = mLayers[static_cast<std::size_t>(layer.target)].parent;
        }
    }

    void SetTime(float time) { mTime = time; }
    const auto& Layers() const { return mLayers; }

    void Step(float frames)
    {
        mTime += frames;
        // One wrap per step; at 59.5, a step of 1 gives 60.5, which becomes 0.5, so t = 0.5 / 60.
        if (mTime >= kLastTime)
            mTime -= kLastTime;
        const float t = mTime / kLastTime;
        for (Layer& layer : mLayers) {
            const float x = tweenFloat(layer.x[0], layer.x[1], t, layer.coordCurve);
            const float y = tweenFloat(layer.y[0], layer.y[1], t, layer.coordCurve);
            // Degrees to radians: an angle of 90 gives about 1.5708.
            const float r = tweenAngle(layer.angle[0], layer.angle[1], t, layer.angleCurve) * 3.1415927f * 2.0f / 360.0f;
            const float c = std::cos(r);
            const float s = std::sin(r);
            const float m[4] = {c, -s, s, c};
            Vec2f pos(x, y);
            // Step reads the parent's matrix and pos from this same loop, so they are this step's
            // values only when the parent comes earlier in mLayers.
            if (layer.parent >= 0) {
                const Layer& parent = mLayers[static_cast<std::size_t>(layer.parent)];
                // The parent's matrix holds only its own rotation, so a child's offset is turned
                // by its parent's angle alone, not by the grandparent's.
                pos = mat2Transform(parent.matrix, x, y) + parent.pos;
            }
            for (int k = 0; k < 4; ++k)
                layer.matrix[k] = m[k];
            layer.pos = pos;
            tweenMesh(reinterpret_cast<Vec2f*>(layer.patch), reinterpret_cast<const Vec2f*>(layer.keyPatch[0]),
                      reinterpret_cast<const Vec2f*>(layer.keyPatch[1]), t, layer.meshCurve);
            // pixel scales the unit patch to 64 units, so with this offset the patch centre (0.5,
            // 0.5) maps to 64 m (0.5, 0.5) + offset = pos.
            const Vec2f offset = pos - mat2Transform(m, 32.0f, 32.0f);
            const float pixel[4] = {64.0f * c, 64.0f * -s, 64.0f * s, 64.0f * c};
            // Only chain sources keep an inverse and a world patch, which followers read when they
            // are bent below.
            if (layer.source) {
                mat2Inverse(pixel, layer.inverse);
                layer.inverseOffset = Vec2f(-offset.x, -offset.y);
                for (int k = 0; k < MMeshUtils::PATCH_FLOATS; k += 2) {
                    const Vec2f w = mat2Transform(pixel, layer.patch[k], layer.patch[k + 1]) + offset;
                    layer.world[k] = w.x;
                    layer.world[k + 1] = w.y;
                }
            }
            MMeshUtils::TessellatePatch(layer.points, layer.columnWeights, layer.rowWeights, layer.columns,
                                        layer.rows, layer.patch, Mat2f{pixel[0], pixel[1], pixel[2], pixel[3]},
                                        offset);
            // A follower is bent first through b and then through a, following the target links to
            // -1.
            for (int u = layer.target; u >= 0; u = mLayers[static_cast<std::size_t>(u)].target) {
                const Layer& source = mLayers[static_cast<std::size_t>(u)];
                // Points are moved back into the source's unit patch space by undoing its offset
                // and its pixel matrix, then mapped through its world patch.
                for (Vec2f& p : layer.points)
                    p = mat2Transform(source.inverse, p.x + source.inverseOffset.x, p.y + source.inverseOffset.y);
                MMeshUtils::EvaluateBezierPatch(layer.points.data(), static_cast<unsigned>(layer.points.size()),
                                                source.world);
            }
        }
    }

private:
    struct Layer {
        int parent = -1;
        int target = -1;
        bool source = false;
        float x[2], y[2], angle[2];
        float keyPatch[2][MMeshUtils::PATCH_FLOATS];
        EasingRef coordCurve, angleCurve, meshCurve;
        int columns = 0;
        int rows = 0;
        FactorRef columnWeights;
        FactorRef rowWeights;
        float matrix[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        Vec2f pos;
        float patch[MMeshUtils::PATCH_FLOATS];
        float inverse[4];
        Vec2f inverseOffset;
        float world[MMeshUtils::PATCH_FLOATS];
        MeshPoints points;
    };
    std::vector<Layer> mLayers;
    float mTime = 0.0f;
};

void MotionFrame(benchmark::State& state)
{
    frame_bench::Character& c = character();
    static Plain plain(*c.player);
    // Starting one frame back and stepping one frame puts the plain clock at the player's own
    // time, so both meshes are compared at the same frame.
    plain.SetTime(c.player->GetTime() - 1.0f);
    plain.Step(1.0f);
    // Written as a negated less-than so that a NaN difference also skips the run.
    if (!(frame_bench::MeshDifference(*c.player, plain.Layers()) < 0.05f)) {
        state.SkipWithError("the plain evaluation does not draw the library's meshes");
        return;
    }
    // Each timed pass moves both sides on by one frame, so they stay one step apart only if
    // neither is stepped alone.
    frame_bench::CompareWithPlain(
        state, c.Vertices(),
        [&c] {
            c.player->Progress(1.0f);
            benchmark::DoNotOptimize(c.player->GetDrawList().data());
        },
        [] {
            plain.Step(1.0f);
            benchmark::ClobberMemory();
        });
}

void TessellateOnly(benchmark::State& state)
{
    frame_bench::Character& c = character();
    // Vertices are counted once, before the loop, for the items-per-second figure.
    const long vertices = c.Vertices();
    for (auto _ : state) {
        for (const MMotionPlayer::LayerInfo& layer : c.player->GetLayers()) {
            // Layers without a chain or a bezier mesh, such as the top entry, are passed over.
            if (layer.meshChain == nullptr || layer.meshData == nullptr || layer.meshData->bezier == nullptr)
                continue;
            const MMotionPlayer::BezierMesh& mesh = *layer.meshData->bezier;
            const Mat2f m{mesh.pixelMatrix[0], mesh.pixelMatrix[1], mesh.pixelMatrix[2], mesh.pixelMatrix[3]};
            // Uses a fixed offset of (1, 2) rather than the layer's own, since only the work is
            // timed.
            MMeshUtils::TessellatePatch(layer.meshChain->points, mesh.factorX, mesh.factorY, mesh.countX, mesh.countY,
                                        &mesh.points[0].x, m, Vec2f(1.0f, 2.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vertices));
}

} // namespace

BENCHMARK(MotionFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TessellateOnly)->Unit(benchmark::kMicrosecond);
