// Any bytes as a motion archive: every motion of every character is played by
// name in a top player with entity maps of its own, shown as a host shows it
// (a hidden player draws no layer, its draw list walks no child and its
// particle layers emit nothing); the child player of each motion layer then
// loads the same motion again (the self-naming case that only the tree caps
// end); every keyframe and variable key of the tree is loaded and decoded in
// both slots, one past each end included, and the sources resolved; the
// motion-list angle, the time, labels and syncs, a join capture and a delayed
// play are exercised; the motion is stepped for a bounded number of frames
// with step sizes of every kind (zero, negative, huge, not finite) at several
// speeds, each step's draw list read record by record and handed to a render
// manager that flushes it, shapes hit-tested and the camera read; then the
// tree's variables are set plain, scoped and in the obsolete notation, read
// back and ranged, the mesh combinator stepped after each plain value, its
// layers looked up by label and by flat id, and the tree is cloned and the
// clone walked again, hidden. Every block taken through the allocation table
// must be given back and the caller's bytes left unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"
#include "support/PlainResources.h"

namespace {

// Bounds the work of one input; the player's own caps bound the rest.
constexpr unsigned kNameBudget = 16;
constexpr unsigned kChildLoadBudget = 24;
constexpr unsigned kLabelBudget = 24;
constexpr unsigned kKeyBudget = 2048;
// A shown tree's particle layers may build MOTION_MAX_STEP_LAYERS layers in
// every large step.
constexpr unsigned kStepBudget = 16;

// Step sizes and speeds a host may give, the ones that are not finite
// included (the player ignores them).
const float kSteps[] = {1.0f, 0.0f, -1.0f, 2.5f, -7.0f, 1.0e30f, -1.0e30f, 3.0e38f, 0.25f,
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 17.0f, -0.5f};
const float kSpeeds[] = {1.0f, -1.0f, 0.0f, 4.0f, 1.0e20f};

std::vector<std::string> memberNames(const KVDValue& value)
{
    std::vector<std::string> names;
    if (value.type() == KVDValue::VALUE_OBJECT && value.count() <= kNameBudget)
        value.getKeys(names);
    return names;
}

KVDValue member(const KVDValue& value, const std::string& key)
{
    KVDValue out;
    if (value.type() == KVDValue::VALUE_OBJECT)
        value.find(key, out);
    return out;
}

float sink = 0.0f;

// Reads every record it is given, masks and groups included.
class ReadingRenderManager : public MMotionRenderManager {
public:
    void OnRender() override
    {
        for (const DrawFrameInfo* record : mDrawList)
            read(*record, 0);
    }

private:
    static void read(const DrawFrameInfo& record, int depth)
    {
        sink += record.depth + record.sortKey + static_cast<float>(record.colors[0] & 1u) + record.left;
        if (record.clipRect != nullptr)
            sink += record.clipRect->left;
        if (record.mesh != nullptr) {
            const auto& points = record.mesh->points;
            const std::size_t expected = static_cast<std::size_t>(record.mesh->tw + 1) *
                                         static_cast<std::size_t>(record.mesh->th + 1);
            if (!points.empty() && points.size() != expected)
                __builtin_trap(); // a grid that does not match its size
            for (const Vec2f& p : points)
                sink += p.x + p.y;
        }
        if (record.mask != nullptr)
            sink += record.mask->depth;
        if (depth < 2) {
            for (const DrawFrameInfo* child : record.children)
                read(*child, depth + 1);
        }
    }
};

// The per-step hook of the tree's mesh combinator, as a step runs it.
void stepMeshCombinator(MMotionPlayer& top)
{
    MMeshCombinator* combinator = top.GetMeshCombinatorIfAny();
    if (combinator == nullptr)
        return;
    combinator->Step();
    for (const MMotionPlayer::LayerInfo& layer : top.GetLayers()) {
        if (layer.meshData != nullptr && layer.meshData->bezier != nullptr && !layer.meshData->bezier->points.empty())
            sink += layer.meshData->bezier->points[0].x;
    }
}

} // namespace

// Keyframe slots and variable tracks, to load every key of the tree.
struct MotionPlayerProbe {
    static MMotionPlayer::LayerInfo& Layer(MMotionPlayer& player, unsigned index) { return player.mLayers[index]; }
    static MotionVector<MMotionPlayer::VariableTrack>& Tracks(MMotionPlayer& player) { return player.mVariableTracks; }
};

namespace {

// Indices around a list of n entries: -1, each entry and one past the end.
template <class Load>
void eachIndex(unsigned n, unsigned& budget, Load load)
{
    for (long long k = -1; k <= static_cast<long long>(n) && budget > 0; ++k, --budget)
        load(static_cast<int>(k));
}

void decodeTree(MMotionPlayer& player, unsigned& budget)
{
    for (unsigned i = 1; i < player.GetLayerCount(); ++i) {
        MMotionPlayer::LayerInfo& layer = MotionPlayerProbe::Layer(player, i);
        eachIndex(checked::arraySize(layer.frameList), budget, [&](int k) {
            MMotionPlayer::FrameInfo& slot = layer.frames[k & 1];
            player.LoadKeyframe(layer, slot, layer.frameList, k);
            if (layer.type == LAYER_TYPE_OBJECT || layer.type == LAYER_TYPE_ICON ||
                layer.type == LAYER_TYPE_STENCIL_COMPOSITE)
                player.ResolveIcon(layer, layer.source, slot);
            sink += slot.time + slot.coordCurve.progressAt(0.5f) + slot.path.pointAt(0.5f).x;
        });
    }
    for (MMotionPlayer::VariableTrack& track : MotionPlayerProbe::Tracks(player)) {
        eachIndex(checked::arraySize(track.frameList), budget, [&](int k) {
            MMotionPlayer::VariableKey& key = track.keys[k & 1];
            player.LoadVariableKey(key, track.frameList, k);
            sink += key.value + key.easing.progressAt(0.25f);
        });
    }
    player.LoadDrawOrder();
    MMotionPlayer::PlayerList children;
    player.GetChildPlayers(children);
    for (MMotionPlayer* child : children)
        decodeTree(*child, budget);
}

void walkVariables(MMotionPlayer& top)
{
    MotionStringList names;
    top.GetVariableNames(names);
    if (names.size() > kNameBudget)
        names.resize(kNameBudget);
    names.push_back("unbound");

    // Labels of the motion and particle layers, the scopes of the names.
    std::vector<std::string> labels;
    for (const MMotionPlayer::LayerInfo& layer : top.GetLayers()) {
        if ((layer.type == LAYER_TYPE_MOTION || layer.type == LAYER_TYPE_PARTICLE) && labels.size() < kLabelBudget)
            labels.emplace_back(layer.label);
    }
    labels.emplace_back("");

    float value = -2.0f;
    for (const motion::string& name : names) {
        top.SetVariable(name, value, 1);
        stepMeshCombinator(top);
        value += 0.75f;
        float min = 0.0f;
        float max = 0.0f;
        sink += top.GetVariableRange(name, &min, &max) ? max - min : 0.0f;
        for (const std::string& label : labels) {
            const motion::string scoped = motion::string(label.c_str()) + "::" + name;
            top.SetVariable(scoped, value, 2);
            top.SetVariable(motion::string(label.c_str()) + "/" + name, value * 3.0f, 0);
            top.SetVariable(motion::string(label.c_str()) + "/" + label.c_str() + "::" + name, value, 0);
            sink += top.GetVariable(scoped);
        }
        sink += top.GetVariable(name);
    }
    stepMeshCombinator(top);
    for (const std::string& label : labels) {
        int id = 0;
        if (top.FindLayerIndex(label.c_str(), &id, true))
            sink += static_cast<float>(top.GetLayerType(id));
        if (top.FindLayerIndex(label.c_str(), &id, false))
            sink += static_cast<float>(top.GetLayerPath(id).size());
        sink += top.FindLayerByLabel(label.c_str()) != nullptr ? 1.0f : 0.0f;
    }
    // Flat ids on both sides of every player's range.
    const int total = static_cast<int>(top.GetTreeLayerCount());
    for (int id : {-1, 0, 1, total - 1, total, total + 1}) {
        sink += top.GetLayer(id) != nullptr ? 1.0f : 0.0f;
        sink += top.GetLayerLabel(id)[0];
    }
}

void exercisePlayback(MMotionPlayer& top, const std::string& name, const std::string& other)
{
    for (float angle : {200.0f, -1.0e30f, 90.0f, std::nanf("")})
        top.SetAngle(angle);
    // A time too large for a loop length to change, then a backward step.
    top.SetTime(1.0e9f);
    top.SetSpeed(-1.0f);
    top.Progress(1.0f);
    top.SetSpeed(1.0f);
    top.SetTime(5.0f);
    top.SkipToSync();
    top.SetTimeToLabel("sync");
    sink += top.GetLabelTime("end") + top.GetTime();
    top.Progress(1.0f);
    top.Play(name.c_str(), PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
    top.Play(other.c_str(), PLAY_FLAG_SECONDARY | PLAY_FLAG_KEEP_TIME);
    top.Play(name.c_str(), PLAY_FLAG_DELAY_ONLY);
    sink += top.Progress() ? 1.0f : 0.0f;
}

// Steps the player with sizes and speeds picked by seed; a join play and a
// delayed play half way.
void stepMotion(MMotionPlayer& top, const std::string& name, std::uint32_t seed)
{
    for (unsigned i = 0; i < kStepBudget; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i % 6 == 0)
            top.SetSpeed(kSpeeds[(seed >> 8) % (sizeof kSpeeds / sizeof kSpeeds[0])]);
        if (i == kStepBudget / 2) {
            top.Play(name.c_str(), PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
            top.Play(name.c_str(), PLAY_FLAG_DELAY | PLAY_FLAG_KEEP_TIME);
        }
        sink += top.Progress(kSteps[(seed >> 16) % (sizeof kSteps / sizeof kSteps[0])]) ? 1.0f : 0.0f;
        sink += top.GetTime() + (top.IsPlaying() ? 1.0f : 0.0f);
        for (const MMotionPlayer::LayerInfo& layer : top.GetLayers())
            sink += layer.state.coord[0] + layer.matrix[0] + static_cast<float>(layer.colors[0] & 1u);
        ReadingRenderManager target;
        top.Draw(&target);
        top.Draw(nullptr);
        if (i % 2 == 0)
            target.Flush();
        else
            target.Discard();
        sink += top.HitTestShapes(1.0f, 2.0f, i % 3 == 0) ? 1.0f : 0.0f;
        sink += top.IsModified() ? 1.0f : 0.0f;
        sink += top.GetCameraOffset().x + top.GetCameraFov() + (top.IsCameraActive() ? 1.0f : 0.0f);
    }
}

void playMotion(PlainResources& manager, const std::string& chara, const std::string& name,
                const std::string& other, const KVDValue& motion)
{
    MMotionPlayer* top = new MMotionPlayer(&manager, nullptr, motion::string(chara.c_str()));
    top->CreateEntityMaps();
    top->SetDoubleColor(true);
    top->SetMeshDivisionRatio(3.5f);
    top->SetVariable("p", 0.25f, 0);
    top->SetAngle(100.0f);
    top->Show();
    top->Play(name.c_str(), 0);

    // The motion-layer pass would start a motion in every child player; the
    // same motion here, breadth first, until the budget or the caps end it.
    MMotionPlayer::PlayerList pending;
    top->GetChildPlayers(pending);
    for (unsigned loads = 0; loads < pending.size() && loads < kChildLoadBudget; ++loads) {
        pending[loads]->LoadMotion(motion, loads % 2 == 0 ? 0 : PLAY_FLAG_KEEP_TIME);
        pending[loads]->GetChildPlayers(pending);
    }
    unsigned budget = kKeyBudget;
    decodeTree(*top, budget);
    exercisePlayback(*top, name, other);
    stepMotion(*top, name, static_cast<std::uint32_t>(name.size() * 2654435761u));
    walkVariables(*top);

    MMotionPlayer* clone = new MMotionPlayer(*top, nullptr, nullptr);
    delete top;
    walkVariables(*clone);
    // The clone walks hidden, as a host's hidden player: it draws nothing
    // and its particle layers emit nothing.
    clone->Hide();
    stepMotion(*clone, other, static_cast<std::uint32_t>(other.size()));
    budget = kKeyBudget / 4;
    decodeTree(*clone, budget);
    clone->BuildLayerTree();
    delete clone;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    setDebugSink(DebugSinkBinding{[](void*, const char*) {}, nullptr});
    setAssertStopHandler([](const char*, int, const char*, const char* expression) {
        // Handing the value handle a value of the wrong kind or an index past
        // an array is a fault of the player, whatever the data.
        if (std::strncmp(expression, "identify_value(mPtr)", 20) == 0 ||
            std::strcmp(expression, "index < a.valueNum") == 0)
            __builtin_trap();
    });
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<unsigned char> image(data, data + size);
    if (size >= HEADER_OFST_VERSION + 2) {
        const unsigned version = read_16bit_unsigned(image.data() + HEADER_OFST_VERSION);
        if ((version == 3 || version == 4) && size >= kvd_header_size(version))
            write_32bit_unsigned(image.data() + HEADER_OFST_CHECKSUM, kvd_header_checksum(image.data(), version));
    }
    const std::vector<unsigned char> opened = image;
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen())
        return 0;
    const KVDValue root = archive.root();
    const std::size_t blocks = liveHookBlocks();
    {
        PlainResources manager;
        manager.RegisterArchive(&archive);
        const KVDValue charas = member(root, "object");
        for (const std::string& chara : memberNames(charas)) {
            const KVDValue motions = member(member(charas, chara), "motion");
            const std::vector<std::string> names = memberNames(motions);
            for (std::size_t i = 0; i < names.size(); ++i)
                playMotion(manager, chara, names[i], names[(i + 1) % names.size()], member(motions, names[i]));
        }
        manager.UnregisterArchive(&archive);
    }
    if (liveHookBlocks() != blocks)
        __builtin_trap(); // a block of the allocation table leaked
    if (image != opened)
        __builtin_trap(); // refer mode must never write the caller's bytes
    return 0;
}
