// Any bytes as a motion archive: every motion of every character builds its
// layer tree in a top player with entity maps of its own; the child player
// of each motion layer then plays the same motion again (the self-naming
// case that only the tree caps end); then the tree's variables are set
// plain, scoped and in the obsolete notation, read back and ranged, its
// mesh combinator stepped after each plain value, its layers looked up by
// label and by flat id, and the tree is cloned. Every
// block taken through the allocation table must be given back and the
// caller's bytes left unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zantrel/MMeshCombinator.h"
#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MMotionResourceManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/MemoryHooks.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"

namespace {

// Bounds the work of one input; the player's own caps bound the rest.
constexpr unsigned kNameBudget = 16;
constexpr unsigned kChildLoadBudget = 24;
constexpr unsigned kLabelBudget = 24;

class StubResourceManager : public MMotionResourceManager {
public:
    int OnLoadTex(KVDValue) override { return 1; }
    void OnDeleteTex(int) override {}
    float GetFrameStep() override { return 1.0f; }
    float Random() override { return 0.5f; }
};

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

void playMotion(StubResourceManager& manager, const KVDValue& motion)
{
    MMotionPlayer* top = new MMotionPlayer(&manager, nullptr, motion::string("chara"));
    top->CreateEntityMaps();
    top->SetVariable("p", 0.25f, 0);
    top->LoadMotionTree(motion);

    // The motion-layer pass would start a motion in every child player; the
    // same motion here, breadth first, until the budget or the caps end it.
    MMotionPlayer::PlayerList pending;
    top->GetChildPlayers(pending);
    for (unsigned loads = 0; loads < pending.size() && loads < kChildLoadBudget; ++loads) {
        pending[loads]->LoadMotionTree(motion);
        pending[loads]->GetChildPlayers(pending);
    }
    walkVariables(*top);

    MMotionPlayer* clone = new MMotionPlayer(*top, nullptr, nullptr);
    delete top;
    walkVariables(*clone);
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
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
        StubResourceManager manager;
        manager.RegisterArchive(&archive);
        const KVDValue charas = member(root, "object");
        for (const std::string& chara : memberNames(charas)) {
            const KVDValue motions = member(member(charas, chara), "motion");
            for (const std::string& name : memberNames(motions))
                playMotion(manager, member(motions, name));
        }
        manager.UnregisterArchive(&archive);
    }
    if (liveHookBlocks() != blocks)
        __builtin_trap(); // a block of the allocation table leaked
    if (image != opened)
        __builtin_trap(); // refer mode must never write the caller's bytes
    return 0;
}
