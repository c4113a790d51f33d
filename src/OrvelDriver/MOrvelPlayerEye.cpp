// The eye and eyebrow families: their sections of the character data, their
// per-step processing and settling.
#include <cstdint>

#include "OrvelDriver/MOrvelPlayer.h"
#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"

namespace {

// The "edge" and "node" keys of an entry: [from, to] pairs and lists of join
// values, ints stored as floats. False when the graph is larger than the
// route search is allowed to work through.
bool readGraph(const KVDValue& entry, orvel::OPGraph& graph)
{
    // Both counts are taken and tested before anything is added, so a graph over a limit is left
    // untouched.
    const KVDValue edges = checked::member(entry, "edge");
    const KVDValue nodes = checked::member(entry, "node");
    const unsigned edgeCount = checked::arraySize(edges);
    const unsigned nodeCount = checked::arraySize(nodes);
    // Every search step walks the nodes, empty ones too.
    if (edgeCount > MOrvelPlayer::MAX_GRAPH_EDGES || nodeCount > MOrvelPlayer::MAX_GRAPH_NODES)
        return false;
    // Counted in 64 bits: fewer than 2^32 nodes, each with fewer than 2^32 values, cannot wrap the
    // sum before it is compared with the limit.
    std::uint64_t valueCount = 0; // a sum of counts the data gives
    for (unsigned i = 0; i < nodeCount; ++i)
        valueCount += checked::arraySize(checked::element(nodes, i));
    if (valueCount > MOrvelPlayer::MAX_GRAPH_NODE_VALUES)
        return false;
    // Each edge is the first two elements of its pair, read as ints and converted to floats: [3,
    // 5] adds an edge from 3.0 to 5.0.
    for (unsigned i = 0; i < edgeCount; ++i) {
        const KVDValue edge = checked::element(edges, i);
        graph.AddEdge(static_cast<float>(checked::element(edge, 0).asInt()),
                      static_cast<float>(checked::element(edge, 1).asInt()));
    }
    // Nodes are added in data order, each with its values in order; an empty node adds an empty
    // list.
    for (unsigned i = 0; i < nodeCount; ++i) {
        const KVDValue node = checked::element(nodes, i);
        orvel::OPGraph::Node values;
        const unsigned count = checked::arraySize(node);
        for (unsigned j = 0; j < count; ++j)
            values.push_back(static_cast<float>(checked::element(node, j).asInt()));
        graph.AddNode(values);
    }
    return true;
}

MOrvelPlayer::string labelOf(const KVDValue& entry)
{
    return MOrvelPlayer::string(checked::textOrEmpty(checked::member(entry, "label")));
}

void traceGraphTooLarge(const MOrvelPlayer::string& label)
{
    // The trace gives all three limits that readGraph tests, whichever one was exceeded.
    DEBUG_PRINTF("control %s skipped: more than %d edges, %d joins or %d join values\n", label.c_str(),
                 static_cast<int>(MOrvelPlayer::MAX_GRAPH_EDGES), static_cast<int>(MOrvelPlayer::MAX_GRAPH_NODES),
                 static_cast<int>(MOrvelPlayer::MAX_GRAPH_NODE_VALUES));
}

} // namespace

void MOrvelPlayer::InitEyeControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        // A disabled entry gets no binding, so it takes no index and its label stays free for the
        // sections read later.
        if (!checked::member(element, "enabled").asBool())
            continue;
        orvel::OPEyeControl::Param param;
        param.beginFrame = checked::member(element, "beginFrame").asInt();
        param.endFrame = checked::member(element, "endFrame").asInt();
        param.blinkIntervalMin = checked::member(element, "blinkIntervalMin").asFloat();
        param.blinkIntervalMax = checked::member(element, "blinkIntervalMax").asFloat();
        param.blinkFrameCount = checked::member(element, "blinkFrameCount").asFloat();
        // Stored as 1.0 or 0.0 and tested against 0.0 below.
        param.blinkEnabled = checked::member(element, "blinkEnabled").asBool() ? 1.0f : 0.0f;
        // The graph is read before the label, but the entry is dropped only once the label is
        // known, so the trace can name it.
        const bool graphRead = readGraph(element, param.graph);
        EyeEntry entry;
        entry.label = labelOf(element);
        if (!graphRead) {
            traceGraphTooLarge(entry.label);
            continue;
        }
        // The blink's steps are divided by its frame count.
        if (param.blinkEnabled != 0.0f && !orvel::OPEyeControl::CanBlink(param.blinkFrameCount))
            DEBUG_PRINTF("eye %s does not blink: blink frame count %f\n", entry.label.c_str(),
                         static_cast<double>(param.blinkFrameCount));
        entry.control = new orvel::OPEyeControl(param);
        if (entry.control == nullptr)
            continue;
        // The index is the list size before the push, which is the position the entry is about to
        // take: the third eye kept gets index 2.
        BindControl(entry.label, CONTROL_TYPE_EYE, static_cast<std::uint32_t>(mEyeControls.size()));
        mEyeControls.push_back(entry);
    }
}

void MOrvelPlayer::InitEyebrowControl(KVDValue list)
{
    const unsigned count = checked::arraySize(list);
    for (unsigned i = 0; i < count; ++i) {
        const KVDValue element = checked::element(list, i);
        if (!checked::member(element, "enabled").asBool())
            continue;
        const std::int32_t beginFrame = checked::member(element, "beginFrame").asInt();
        orvel::OPGraph graph;
        const bool graphRead = readGraph(element, graph);
        EyebrowEntry entry;
        entry.label = labelOf(element);
        if (!graphRead) {
            traceGraphTooLarge(entry.label);
            continue;
        }
        // The begin frame is read as an int and passed on as a float.
        entry.control = new orvel::OPEyebrowControl(graph, static_cast<float>(beginFrame));
        if (entry.control == nullptr)
            continue;
        BindControl(entry.label, CONTROL_TYPE_EYEBROW, static_cast<std::uint32_t>(mEyebrowControls.size()));
        mEyebrowControls.push_back(entry);
    }
}

void MOrvelPlayer::ProcessEyeControl(float frames)
{
    for (EyeEntry& entry : mEyeControls) {
        float value = 0.0f;
        entry.control->Update(frames, &value);
        StoreVariable(entry.label, value);
    }
}

void MOrvelPlayer::ProcessEyebrowControl(float frames)
{
    for (EyebrowEntry& entry : mEyebrowControls) {
        float value = 0.0f;
        entry.control->Update(frames, &value);
        StoreVariable(entry.label, value);
    }
}

void MOrvelPlayer::SkipEyeControl()
{
    // This only settles each eye control; the stored variables are rewritten at the next
    // ProcessEyeControl.
    for (EyeEntry& entry : mEyeControls)
        entry.control->Skip();
}

void MOrvelPlayer::SkipEyebrowControl()
{
    for (EyebrowEntry& entry : mEyebrowControls)
        entry.control->Skip();
}
