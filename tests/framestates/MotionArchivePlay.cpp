// The motion player's fuzz target, call for call, with the tree's state
// written after each stage and each step. Where the target only adds a read
// value to its sink, the value is written instead.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "MotionTreeDump.h"
#include "Plays.h"
#include "Zantrel/ArchiveAccess.h"
#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "kvd/KVDObject.h"
#include "support/PlainResources.h"

// Keyframe slots and variable tracks, to load every key of the tree.
struct MotionPlayerProbe {
    // Reaches a player's layer array and its variable tracks directly, so keyframes can be loaded
    // one by one.
    static MMotionPlayer::LayerInfo& Layer(MMotionPlayer& player, unsigned index) { return player.mLayers[index]; }
    static MotionVector<MMotionPlayer::VariableTrack>& Tracks(MMotionPlayer& player) { return player.mVariableTracks; }
};

namespace framestates {

namespace {

// Caps on member names, child loads, layer labels, key loads in total and steps per player.
constexpr unsigned kNameBudget = 16;
constexpr unsigned kChildLoadBudget = 24;
constexpr unsigned kLabelBudget = 24;
constexpr unsigned kKeyBudget = 2048;
constexpr unsigned kStepBudget = 16;

// Step sizes include zero, negatives, huge values, NaN and both infinities, to drive Progress with
// extreme frame counts.
const float kSteps[] = {1.0f, 0.0f, -1.0f, 2.5f, -7.0f, 1.0e30f, -1.0e30f, 3.0e38f, 0.25f,
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 17.0f, -0.5f};
const float kSpeeds[] = {1.0f, -1.0f, 0.0f, 4.0f, 1.0e20f};

// An object with more than 16 members gives no names at all rather than its first 16, and a value
// that is not an object gives none.
std::vector<std::string> memberNames(const KVDValue& value)
{
    std::vector<std::string> names;
    if (value.type() == KVDValue::VALUE_OBJECT && value.count() <= kNameBudget)
        value.getKeys(names);
    return names;
}

KVDValue member(const KVDValue& value, const std::string& key)
{
    // A missing key, or a value that is not an object, leaves the default KVDValue.
    KVDValue out;
    if (value.type() == KVDValue::VALUE_OBJECT)
        value.find(key, out);
    return out;
}

// Writes the records in the order the manager sorted them for drawing.
class RecordingRenderManager : public MMotionRenderManager {
public:
    explicit RecordingRenderManager(StateWriter& out) : mOut(out) {}
    // Lists each draw record as layerId:sequence in the order of the draw list.
    void OnRender() override
    {
        std::string order;
        for (const DrawFrameInfo* record : mDrawList)
            order += std::to_string(record->layerId) + ":" + std::to_string(record->sequence) + " ";
        mOut.Put(Line("render").u("records", mDrawList.size()).raw(order.c_str()));
    }

private:
    StateWriter& mOut;
};

// Steps the combinator, if there is one, then writes the first bezier point's x for each layer
// whose bezier has points.
void stepMeshCombinator(StateWriter& out, MMotionPlayer& top)
{
    MMeshCombinator* combinator = top.GetMeshCombinatorIfAny();
    if (combinator == nullptr)
        return;
    combinator->Step();
    for (const MMotionPlayer::LayerInfo& layer : top.GetLayers()) {
        if (layer.meshData != nullptr && layer.meshData->bezier != nullptr && !layer.meshData->bezier->points.empty())
            out.Put(Line("combined").s("label", layer.label).f("x", layer.meshData->bezier->points[0].x));
    }
}

// Calls load for k from -1 to n inclusive, one past each end, spending one budget unit per call
// and stopping at zero. For example, n = 3 loads -1, 0, 1, 2 and 3 and spends 5.
template <class Load>
void eachIndex(unsigned n, unsigned& budget, Load load)
{
    for (long long k = -1; k <= static_cast<long long>(n) && budget > 0; ++k, --budget)
        load(static_cast<int>(k));
}

void decodeTree(StateWriter& out, MMotionPlayer& player, unsigned& budget)
{
    // Layer 0 is skipped. k & 1 alternates between the two frame slots; for k = -1 it is 1 in
    // two's complement.
    for (unsigned i = 1; i < player.GetLayerCount(); ++i) {
        MMotionPlayer::LayerInfo& layer = MotionPlayerProbe::Layer(player, i);
        eachIndex(checked::arraySize(layer.frameList), budget, [&](int k) {
            MMotionPlayer::FrameInfo& slot = layer.frames[k & 1];
            player.LoadKeyframe(layer, slot, layer.frameList, k);
            // Icons are resolved only for object, icon and stencil-composite layers.
            if (layer.type == LAYER_TYPE_OBJECT || layer.type == LAYER_TYPE_ICON ||
                layer.type == LAYER_TYPE_STENCIL_COMPOSITE)
                player.ResolveIcon(layer, layer.source, slot);
            out.Put(Line("key").u("layer", i).i("k", k).f("t", slot.time).f("cc", slot.coordCurve.progressAt(0.5f))
                        .f("path", slot.path.pointAt(0.5f).x).fs("c", slot.coord, 3).x("c0", slot.colors[0])
                        .i("op", slot.opacity).f("a", slot.angle));
        });
    }
    // Variable tracks use the same -1..n walk, spending the same shared budget.
    for (MMotionPlayer::VariableTrack& track : MotionPlayerProbe::Tracks(player)) {
        eachIndex(checked::arraySize(track.frameList), budget, [&](int k) {
            MMotionPlayer::VariableKey& key = track.keys[k & 1];
            player.LoadVariableKey(key, track.frameList, k);
            out.Put(Line("varKey").s("track", track.name.c_str()).i("k", k).f("v", key.value)
                        .f("e", key.easing.progressAt(0.25f)));
        });
    }
    // Children are walked after their parent's draw order is loaded, with whatever budget the
    // parent left.
    player.LoadDrawOrder();
    MMotionPlayer::PlayerList children;
    player.GetChildPlayers(children);
    for (MMotionPlayer* child : children)
        decodeTree(out, *child, budget);
}

void walkVariables(StateWriter& out, MMotionPlayer& top)
{
    // At most 16 names are kept, plus "unbound", a name given to probe the lookup of one that may
    // not exist.
    MotionStringList names;
    top.GetVariableNames(names);
    if (names.size() > kNameBudget)
        names.resize(kNameBudget);
    names.push_back("unbound");

    std::vector<std::string> labels;
    for (const MMotionPlayer::LayerInfo& layer : top.GetLayers()) {
        if ((layer.type == LAYER_TYPE_MOTION || layer.type == LAYER_TYPE_PARTICLE) && labels.size() < kLabelBudget)
            labels.emplace_back(layer.label);
    }
    // The empty label makes the scoped spellings begin with "::" or "/".
    labels.emplace_back("");

    // Values start at -2 and rise by 0.75 per name. The rise comes after the plain set, so the
    // scoped sets use the higher value.
    float value = -2.0f;
    for (const motion::string& name : names) {
        top.SetVariable(name, value, 1);
        stepMeshCombinator(out, top);
        value += 0.75f;
        float min = 0.0f;
        float max = 0.0f;
        const bool ranged = top.GetVariableRange(name, &min, &max);
        out.Put(Line("range").s("name", name.c_str()).b("found", ranged).f("min", min).f("max", max));
        for (const std::string& label : labels) {
            // Each name is set in three spellings per label: label::name, label/name at three
            // times the value, and label/label::name. Then label::name is read back.
            const motion::string scoped = motion::string(label.c_str()) + "::" + name;
            top.SetVariable(scoped, value, 2);
            top.SetVariable(motion::string(label.c_str()) + "/" + name, value * 3.0f, 0);
            top.SetVariable(motion::string(label.c_str()) + "/" + label.c_str() + "::" + name, value, 0);
            out.Put(Line("get").s("name", scoped.c_str()).f("v", top.GetVariable(scoped)));
        }
        out.Put(Line("get").s("name", name.c_str()).f("v", top.GetVariable(name)));
    }
    stepMeshCombinator(out, top);
    for (const std::string& label : labels) {
        int id = 0;
        Line line("find");
        line.s("label", label);
        // The two lookups differ only in their last argument, and id is read only when a lookup
        // returns true.
        if (top.FindLayerIndex(label.c_str(), &id, true))
            line.i("all", id).i("type", top.GetLayerType(id));
        if (top.FindLayerIndex(label.c_str(), &id, false))
            line.i("own", id).s("path", top.GetLayerPath(id).c_str());
        line.b("byLabel", top.FindLayerByLabel(label.c_str()) != nullptr);
        out.Put(line);
    }
    const int total = static_cast<int>(top.GetTreeLayerCount());
    // Probes both ends of the flat layer range and the ids just past them.
    for (int id : {-1, 0, 1, total - 1, total, total + 1})
        out.Put(Line("flat").i("id", id).b("found", top.GetLayer(id) != nullptr).s("label", top.GetLayerLabel(id)));
}

void exercisePlayback(StateWriter& out, MMotionPlayer& top, const std::string& name, const std::string& other)
{
    // Extreme and NaN angles, then a time far past any end with a negative speed, before normal
    // playback resumes.
    for (float angle : {200.0f, -1.0e30f, 90.0f, std::nanf("")})
        top.SetAngle(angle);
    top.SetTime(1.0e9f);
    top.SetSpeed(-1.0f);
    top.Progress(1.0f);
    top.SetSpeed(1.0f);
    top.SetTime(5.0f);
    top.SkipToSync();
    top.SetTimeToLabel("sync");
    out.Put(Line("labels").f("end", top.GetLabelTime("end")).f("time", top.GetTime()));
    top.Progress(1.0f);
    // The last Play passes only the delay flag, and Progress's result after it is written as
    // "delayOnly".
    top.Play(name.c_str(), PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
    top.Play(other.c_str(), PLAY_FLAG_SECONDARY | PLAY_FLAG_KEEP_TIME);
    top.Play(name.c_str(), PLAY_FLAG_DELAY_ONLY);
    out.Put(Line("progress").b("delayOnly", top.Progress()));
}

void stepMotion(StateWriter& out, const char* tree, MMotionPlayer& top, const std::string& name, std::uint32_t seed)
{
    for (unsigned i = 0; i < kStepBudget; ++i) {
        // A linear congruential step drives the choices. The speed changes at i = 0, 6 and 12,
        // chosen from bits 8 and up; the step size comes from bits 16 and up. At i = 8 the motion
        // is played again twice.
        seed = seed * 1664525u + 1013904223u;
        if (i % 6 == 0)
            top.SetSpeed(kSpeeds[(seed >> 8) % (sizeof kSpeeds / sizeof kSpeeds[0])]);
        if (i == kStepBudget / 2) {
            top.Play(name.c_str(), PLAY_FLAG_JOIN | PLAY_FLAG_RESTART);
            top.Play(name.c_str(), PLAY_FLAG_DELAY | PLAY_FLAG_KEEP_TIME);
        }
        const float frames = kSteps[(seed >> 16) % (sizeof kSteps / sizeof kSteps[0])];
        const bool delayOnly = top.Progress(frames);
        out.BeginFrame(std::string(tree) + " step " + std::to_string(i) + " by " + exactFloat(frames));
        out.Put(Line("step").b("delayOnly", delayOnly).f("time", top.GetTime()).b("playing", top.IsPlaying()));
        dumpMotionTree(out, tree, top);
        // Each step draws into a recording manager and also with null, then flushes on even steps
        // and discards on odd ones.
        RecordingRenderManager target(out);
        top.Draw(&target);
        top.Draw(nullptr);
        if (i % 2 == 0)
            target.Flush();
        else
            target.Discard();
        out.Put(Line("hit").b("v", top.HitTestShapes(1.0f, 2.0f, i % 3 == 0)).b("modified", top.IsModified()));
        out.Put(Line("camera").b("active", top.IsCameraActive()));
    }
}

void playMotion(StateWriter& out, PlainResources& manager, const std::string& chara, const std::string& name,
                const std::string& other, const KVDValue& motion)
{
    const std::string tag = chara + "/" + name;
    EventLog events(out);
    // Made with new because it is deleted before the clone is used; its listener is removed before
    // the deletion.
    MMotionPlayer* top = new MMotionPlayer(&manager, nullptr, motion::string(chara.c_str()));
    top->AddListener(&events);
    top->CreateEntityMaps();
    top->SetDoubleColor(true);
    top->SetMeshDivisionRatio(3.5f);
    top->SetVariable("p", 0.25f, 0);
    top->SetAngle(100.0f);
    top->Show();
    top->Play(name.c_str(), 0);
    out.BeginFrame(tag + " play");
    dumpMotionTree(out, "top", *top);

    MMotionPlayer::PlayerList pending;
    top->GetChildPlayers(pending);
    // pending grows as each loaded child appends its own children, so the walk goes level by
    // level, capped at 24 loads. Even loads pass no flags and odd ones KEEP_TIME.
    for (unsigned loads = 0; loads < pending.size() && loads < kChildLoadBudget; ++loads) {
        pending[loads]->LoadMotion(motion, loads % 2 == 0 ? 0 : PLAY_FLAG_KEEP_TIME);
        pending[loads]->GetChildPlayers(pending);
    }
    out.BeginFrame(tag + " child loads");
    dumpMotionTree(out, "top", *top);
    unsigned budget = kKeyBudget;
    out.BeginFrame(tag + " decode");
    decodeTree(out, *top, budget);
    dumpMotionTree(out, "top", *top);
    out.BeginFrame(tag + " playback");
    exercisePlayback(out, *top, name, other);
    dumpMotionTree(out, "top", *top);
    // The seed is the name's length times 2654435761, wrapped to 32 bits; the clone seeds from the
    // other name's length instead.
    stepMotion(out, (tag + " top").c_str(), *top, name, static_cast<std::uint32_t>(name.size() * 2654435761u));
    out.BeginFrame(tag + " variables");
    walkVariables(out, *top);
    dumpMotionTree(out, "top", *top);

    // The source is deleted right after cloning, so every later clone dump shows the clone working
    // on its own.
    MMotionPlayer* clone = new MMotionPlayer(*top, nullptr, nullptr);
    top->RemoveListener(&events);
    delete top;
    clone->AddListener(&events);
    out.BeginFrame(tag + " clone");
    dumpMotionTree(out, "clone", *clone);
    out.BeginFrame(tag + " clone variables");
    walkVariables(out, *clone);
    clone->Hide();
    stepMotion(out, (tag + " clone").c_str(), *clone, other, static_cast<std::uint32_t>(other.size()));
    // The clone's decode gets a quarter of the key budget, 512 loads.
    budget = kKeyBudget / 4;
    out.BeginFrame(tag + " clone decode");
    decodeTree(out, *clone, budget);
    clone->BuildLayerTree();
    dumpMotionTree(out, "clone", *clone);
    clone->RemoveListener(&events);
    delete clone;
}

} // namespace

bool playMotionArchive(StateWriter& out, const Bytes& input)
{
    Bytes image = archiveImage(input);
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen()) {
        out.Put(Line("not-opened"));
        return false;
    }
    const KVDValue root = archive.root();
    PlainResources manager;
    manager.RegisterArchive(&archive);
    const KVDValue charas = member(root, "object");
    // Each motion of each character under "object" is played with the next motion's name as the
    // other, wrapping around, so a lone motion pairs with itself.
    for (const std::string& chara : memberNames(charas)) {
        const KVDValue motions = member(member(charas, chara), "motion");
        const std::vector<std::string> names = memberNames(motions);
        for (std::size_t i = 0; i < names.size(); ++i)
            playMotion(out, manager, chara, names[i], names[(i + 1) % names.size()], member(motions, names[i]));
    }
    manager.UnregisterArchive(&archive);
    return true;
}

} // namespace framestates
