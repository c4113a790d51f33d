// One frame of a synthetic character: 300 mesh layers in 20 two-level mesh
// chains (a source, a source under it, 13 followers under that), each a
// keyframed bezier patch of 64 drawn vertices (~19,200 in all), with eased
// position and angle keys. MotionFrame steps it through Progress (which
// builds the draw list); TessellateOnly tessellates the same patches into
// the same buffers; PlainGeometry does the frame's geometry by hand (keys
// eased, matrices composed, patches blended, tessellated and bent through
// the chain). Items per second are vertices per second. The per-frame
// allocation counters read the library's allocation table and the C++ heap.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MMotionResourceManager.h"
#include "Zantrel/MotionTweens.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"

namespace {

std::atomic<long> gHeapNews{0};
std::atomic<long> gTableAllocs{0};

void* countingAlloc(unsigned size)
{
    ++gTableAllocs;
    return std::malloc(size);
}

void countingFree(void* block)
{
    std::free(block);
}

} // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    ++gHeapNews;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kGroups = 20;
constexpr int kFollowers = 13;
constexpr int kLayers = kGroups * (2 + kFollowers);
constexpr float kLastTime = 60.0f;

class BenchResourceManager : public MMotionResourceManager {
public:
    int OnLoadTex(KVDValue) override { return 1; }
    void OnDeleteTex(int) override {}
    float GetFrameStep() override { return 1.0f; }
    float Random() override { return 0.5f; }
    MMotionRenderManager* GetRenderManager() override { return nullptr; }
};

// A patch bent by amount: the inner control points pushed sideways.
void writePatch(KeyframeBuilder& key, float amount)
{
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
    layer.node()["meshSyncChildMask"] = source ? 0x8 : 0;
    layer.transformOrder(0, 1, 2, 3);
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
        LayerBuilder& a = meshLayer(motion.layer("a" + std::to_string(g), LAYER_TYPE_OBJECT), index++, true);
        LayerBuilder& b = meshLayer(a.child("b" + std::to_string(g), LAYER_TYPE_OBJECT), index++, true);
        b.inheritMask(0x2000000);
        for (int f = 0; f < kFollowers; ++f)
            meshLayer(b.child("f" + std::to_string(g) + "_" + std::to_string(f), LAYER_TYPE_OBJECT), index++, false)
                .inheritMask(0x2000000);
    }
    KVDWriterValue order;
    for (int i = 0; i < kLayers; ++i)
        order[i] = i;
    KVDWriterValue frame;
    frame["time"] = 0.0f;
    frame["content"] = order;
    motion.node()["priority"].add(frame);
    return builder.image();
}

struct Character {
    Character()
        : image(characterImage()), archive(image, nullptr)
    {
        manager.RegisterArchive(&archive);
        player = new MMotionPlayer(&manager, nullptr, motion::string("chara"));
        player->Show();
        player->Play("idle", 0);
        for (int i = 0; i < 3; ++i)
            player->Progress(1.0f);
    }
    ~Character()
    {
        delete player;
        manager.UnregisterArchive(&archive);
    }
    std::size_t Vertices() const
    {
        std::size_t n = 0;
        for (const MMotionPlayer::DrawFrameInfo* record : player->GetDrawList())
            n += record->mesh != nullptr ? record->mesh->points.size() : 0;
        return n;
    }

    std::vector<unsigned char> image;
    KVDObject archive;
    BenchResourceManager manager;
    MMotionPlayer* player = nullptr;
};

Character& character()
{
    static Character* shared = [] {
        // The table's pair can change only before any block lives.
        SetMemoryHooks(MemoryHooks{countingAlloc, countingFree});
        return new Character;
    }();
    return *shared;
}

void MotionFrame(benchmark::State& state)
{
    Character& c = character();
    const std::size_t vertices = c.Vertices();
    // Counted around the frame alone, not the benchmark's own bookkeeping.
    long table = 0;
    long heap = 0;
    for (auto _ : state) {
        const long tableBefore = gTableAllocs.load(std::memory_order_relaxed);
        const long heapBefore = gHeapNews.load(std::memory_order_relaxed);
        c.player->Progress(1.0f);
        table += gTableAllocs.load(std::memory_order_relaxed) - tableBefore;
        heap += gHeapNews.load(std::memory_order_relaxed) - heapBefore;
        benchmark::DoNotOptimize(c.player->GetDrawList().data());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["table_allocs_per_frame"] = static_cast<double>(table) / frames;
    state.counters["heap_news_per_frame"] = static_cast<double>(heap) / frames;
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vertices));
}

// The layers' own weight tables and patches, read once from the player.
struct Plain {
    struct Layer {
        const MMotionPlayer::LayerInfo* info;
        int parent; // index in layers, -1 for the top
        int target; // nearest chain source above, -1 for none
        MeshPoints points;
        MeshPoints patch;
        MeshPoints world;
        float matrix[4];
        float pixel[4];
        float inverse[4];
        Vec2f offset;
    };
    explicit Plain(const MMotionPlayer& player)
    {
        const auto& all = player.GetLayers();
        for (std::size_t i = 1; i < all.size(); ++i) {
            Layer layer{&all[i], all[i].parentIndex - 1, -1, {}, {}, {}, {}, {}, {}, {}};
            layer.target = layer.parent;
            layer.patch.resize(16);
            layer.world.resize(16);
            layers.push_back(std::move(layer));
        }
    }
    std::vector<Layer> layers;
};

float gTime = 0.0f;

void PlainGeometry(benchmark::State& state)
{
    Character& c = character();
    static Plain plain(*c.player);
    const std::size_t vertices = c.Vertices();
    for (auto _ : state) {
        gTime = std::fmod(gTime + 1.0f, kLastTime);
        const float t = gTime / kLastTime;
        for (Plain::Layer& layer : plain.layers) {
            const MMotionPlayer::LayerInfo& info = *layer.info;
            const MMotionPlayer::FrameInfo& cur = info.frames[info.currentFrame & 1];
            const MMotionPlayer::FrameInfo& next = info.frames[(info.currentFrame & 1) ^ 1];
            const float x = tweenFloat(cur.coord[0], next.coord[0], t, cur.coordCurve);
            const float y = tweenFloat(cur.coord[1], next.coord[1], t, cur.coordCurve);
            const float angle = tweenAngle(cur.angle, next.angle, t, cur.angleCurve) * 6.2831855f / 360.0f;
            const float own[4] = {std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle)};
            Vec2f pos(x, y);
            if (layer.parent >= 0) {
                const Plain::Layer& parent = plain.layers[static_cast<std::size_t>(layer.parent)];
                mat2Multiply(parent.matrix, own, layer.matrix);
                pos = mat2Transform(parent.matrix, x, y) + parent.offset;
            } else {
                for (int k = 0; k < 4; ++k)
                    layer.matrix[k] = own[k];
            }
            if (cur.meshKey != nullptr && next.meshKey != nullptr)
                tweenMesh(layer.patch.data(), cur.meshKey->points.data(), next.meshKey->points.data(), t,
                          cur.meshKey->curve);
            const float w = 64.0f;
            const float h = 64.0f;
            const float pixel[4] = {w * layer.matrix[0], h * layer.matrix[1], w * layer.matrix[2], h * layer.matrix[3]};
            for (int k = 0; k < 4; ++k)
                layer.pixel[k] = pixel[k];
            layer.offset = pos - mat2Transform(layer.matrix, 32.0f, 32.0f);
            mat2Inverse(pixel, layer.inverse);
            for (int k = 0; k < 16; ++k)
                layer.world[k] = mat2Transform(pixel, layer.patch[k].x, layer.patch[k].y) + layer.offset;
            const MMotionPlayer::BezierMesh& mesh = *info.meshData->bezier;
            const Mat2f m{pixel[0], pixel[1], pixel[2], pixel[3]};
            MMeshUtils::TessellatePatch(layer.points, mesh.factorX, mesh.factorY, mesh.countX, mesh.countY,
                                        &layer.patch[0].x, m, layer.offset);
            for (int u = layer.target; u >= 0; u = plain.layers[static_cast<std::size_t>(u)].target) {
                const Plain::Layer& source = plain.layers[static_cast<std::size_t>(u)];
                for (Vec2f& p : layer.points) {
                    const Vec2f uv = mat2Transform(source.inverse, p.x - source.offset.x, p.y - source.offset.y);
                    p = MMeshUtils::EvaluateBezierPatchPoint(&source.world[0].x, uv);
                }
            }
        }
        benchmark::DoNotOptimize(plain.layers.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vertices));
}

void TessellateOnly(benchmark::State& state)
{
    Character& c = character();
    const std::size_t vertices = c.Vertices();
    for (auto _ : state) {
        for (const MMotionPlayer::LayerInfo& layer : c.player->GetLayers()) {
            if (layer.meshChain == nullptr || layer.meshData == nullptr || layer.meshData->bezier == nullptr)
                continue;
            const MMotionPlayer::BezierMesh& mesh = *layer.meshData->bezier;
            const Mat2f m{mesh.pixelMatrix[0], mesh.pixelMatrix[1], mesh.pixelMatrix[2], mesh.pixelMatrix[3]};
            MMeshUtils::TessellatePatch(layer.meshChain->points, mesh.factorX, mesh.factorY, mesh.countX, mesh.countY,
                                        &mesh.points[0].x, m, Vec2f(1.0f, 2.0f));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vertices));
}

} // namespace

BENCHMARK(MotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(TessellateOnly)->Unit(benchmark::kMicrosecond);
