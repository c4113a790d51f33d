/*
 * Writes one line per fact of a motion player tree to a StateWriter. indexTree first walks the top
 * player and all its children. It numbers the players by position, with the top player as 0, and
 * records where each layer and draw record sits, so that dumpPlayer and dumpRecord can print a
 * pointer as "k.j" instead of an address. dumpMotionTree then writes a tree header, the top
 * player's draw list, and each player with its layers, meshes, variables, parameters and tracks,
 * each list cut at the caps of the header. EventLog turns listener callbacks into action and sync
 * lines.
 */
#include "MotionTreeDump.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>


namespace framestates {

namespace {

using Player = MMotionPlayer;
using Place = std::pair<unsigned, unsigned>;

// Positions of the players, layers and records of one tree.
struct TreeIndex {
    // A player's position here is its number k in every written line; slot 0 is the top player.
    std::vector<Player*> players;
    // Keys are element addresses inside each player's layer list, so the index matches only while
    // no list is resized or replaced; the value is (player number, layer position).
    std::map<const void*, Place> layers;
    std::map<const void*, Place> records;
    // Maps a player's address to its number, so that a player's parent can be written as a number.
    std::map<const void*, unsigned> playerOf;

    std::string Layer(const void* layer) const { return Name(layers, layer); }
    std::string Record(const void* record) const { return Name(records, record); }

    // Gives "-" for null, "outside" for an address that no player of this tree holds, and
    // otherwise "k.j": the second layer of player 1 gives "1.1".
    static std::string Name(const std::map<const void*, Place>& places, const void* p)
    {
        if (p == nullptr)
            return "-";
        const auto found = places.find(p);
        if (found == places.end())
            return "outside";
        return std::to_string(found->second.first) + "." + std::to_string(found->second.second);
    }
};

TreeIndex indexTree(Player& top)
{
    TreeIndex index;
    // The top player goes in first so that it is always number 0; its descendants follow in the
    // order GetAllChildPlayers lists them.
    index.players.push_back(&top);
    MMotionPlayer::PlayerList all;
    top.GetAllChildPlayers(all);
    index.players.insert(index.players.end(), all.begin(), all.end());
    for (unsigned k = 0; k < index.players.size(); ++k) {
        const Player& player = *index.players[k];
        index.playerOf[&player] = k;
        const auto& layers = player.GetLayers();
        for (unsigned j = 0; j < layers.size(); ++j)
            index.layers[&layers[j]] = {k, j};
        const auto& records = player.GetDrawFrameInfos();
        for (unsigned j = 0; j < records.size(); ++j)
            index.records[&records[j]] = {k, j};
    }
    return index;
}

// Writes the full point count under key, then at most MAX_MESH_POINTS points flattened as x,y
// pairs under "p": 100 points give a count of 100 and 128 floats. An empty list writes the count
// alone.
void points(Line& line, const char* key, const MotionVector<Vec2f>& list)
{
    line.u(key, list.size());
    const std::size_t n = std::min<std::size_t>(list.size(), MAX_MESH_POINTS);
    std::vector<float> flat;
    for (std::size_t k = 0; k < n; ++k) {
        flat.push_back(list[k].x);
        flat.push_back(list[k].y);
    }
    if (!flat.empty())
        line.fs("p", flat.data(), static_cast<int>(flat.size()));
}

// A null rectangle writes the key and "-" as separate tokens, with no equals sign; otherwise it
// writes left, top, right, bottom in that order.
void rect(Line& line, const char* key, const Rect* r)
{
    if (r == nullptr) {
        line.raw(key).raw("-");
        return;
    }
    const float values[4] = {r->left, r->top, r->right, r->bottom};
    line.fs(key, values, 4);
}

// The key is written bare and the fields follow as their own pairs, so "state" and "adjust" share
// field names and are told apart only by the marker before them.
void state(Line& line, const char* key, const MMotionPlayer::LayerState& s)
{
    line.raw(key);
    line.b("ch", s.changed).b("dr", s.drawn).b("vis", s.visible).b("fx", s.flipX).b("fy", s.flipY);
    line.fs("c", s.coord, 3).f("a", s.angle).f("zx", s.zoomX).f("zy", s.zoomY).f("sx", s.slantX).f("sy", s.slantY);
    line.u("op", s.opacity);
}

void dumpPlayer(StateWriter& out, const TreeIndex& index, unsigned k)
{
    Player& player = *index.players[k];
    const Player* parent = player.GetParent();
    const auto parentAt = index.playerOf.find(parent);
    Line head("player");
    // The parent is written as -1 for a root, -2 for a parent outside this tree's index, and
    // otherwise as its player number.
    head.u("k", k).i("parent", parent == nullptr ? -1LL : parentAt == index.playerOf.end() ? -2LL : static_cast<long long>(parentAt->second));
    head.u("depth", player.GetTreeDepth()).s("chara", player.GetCharaName().c_str());
    head.s("motion", player.GetMotionName().c_str()).f("time", player.GetTime()).f("last", player.GetLastTime());
    head.f("loop", player.GetLoopTime()).f("speed", player.GetSpeed()).b("playing", player.IsMotionPlaying());
    head.b("sync", player.IsSyncStopped()).b("list", player.IsMotionListMode()).i("listIndex", player.GetMotionListIndex());
    head.f("listAngle", player.GetMotionListAngle()).x("color", player.GetColor()).f("sortKey", player.GetSortKey());
    const Rect bounds = player.GetBounds();
    rect(head, "bounds", &bounds);
    head.u("layers", player.GetLayerCount()).u("records", player.GetDrawFrameInfos().size());
    head.b("events", player.HasQueuedEvents());
    out.Put(head);

    const auto& layers = player.GetLayers();
    // Only layers both counted by GetLayerCount and present in the list are read, so a count
    // larger than the list never indexes past it; of these, at most MAX_PLAYER_LAYERS are written.
    const std::size_t count = player.GetLayerCount() < layers.size() ? player.GetLayerCount() : layers.size();
    for (std::size_t j = 0; j < count && j < MAX_PLAYER_LAYERS; ++j) {
        const MMotionPlayer::LayerInfo& layer = layers[j];
        Line line("layer");
        // The position token has the same "k.j" form as the names written for mask, chain and rec,
        // so links can be followed from one line to another.
        line.raw((std::to_string(k) + "." + std::to_string(j)).c_str());
        line.i("id", layer.layerId).s("label", layer.label).i("type", layer.type).i("parent", layer.parentIndex);
        line.i("frame", layer.currentFrame).f("fraction", layer.fraction).b("mod", layer.modified);
        line.b("frameChanged", layer.frameChanged).i("ground", layer.groundState);
        line.fs("m", layer.matrix, 4);
        line.x("c0", layer.colors[0]).x("c1", layer.colors[1]).x("c2", layer.colors[2]).x("c3", layer.colors[3]);
        const float velocity[3] = {layer.velocity.x, layer.velocity.y, layer.velocity.z};
        line.fs("vel", velocity, 3);
        state(line, "state", layer.state);
        state(line, "adjust", layer.adjust);
        line.b("src", layer.source.valid).b("blank", layer.source.blank).s("s", layer.source.src).s("i", layer.source.icon);
        if (layer.source.valid) {
            const auto& info = layer.source.info;
            line.i("tex", info.texId).i("l", info.left).i("t", info.top).i("w", info.width).i("h", info.height);
            line.f("ox", info.originX).f("oy", info.originY).f("res", info.resolution);
        }
        rect(line, "clip", layer.clipRect);
        line.raw("mask").raw(index.Layer(layer.maskLayer).c_str());
        line.raw("chain").raw(index.Layer(layer.meshChainTarget).c_str());
        line.raw("rec").raw(index.Record(layer.drawFrameInfo).c_str());
        line.b("inList", layer.inDrawList).i("stencil", layer.stencilType);
        // Two frame slots, each written as a group after its k0 or k1 marker.
        for (int slot = 0; slot < 2; ++slot) {
            const MMotionPlayer::FrameInfo& f = layer.frames[slot];
            line.raw(slot == 0 ? "k0" : "k1").i("ix", f.index).f("t", f.time).x("mask", f.mask).b("e", f.empty);
        }
        out.Put(line);
        // A mesh line is written only when its mesh data exists, and it carries the same k.j
        // position as its layer line.
        if (layer.meshData != nullptr && layer.meshData->bezier != nullptr) {
            Line mesh("bezier");
            mesh.raw((std::to_string(k) + "." + std::to_string(j)).c_str());
            mesh.i("cx", layer.meshData->bezier->countX).i("cy", layer.meshData->bezier->countY);
            points(mesh, "n", layer.meshData->bezier->points);
            points(mesh, "world", layer.meshData->bezier->worldPoints);
            out.Put(mesh);
        }
        if (layer.meshChain != nullptr) {
            Line mesh("chainMesh");
            mesh.raw((std::to_string(k) + "." + std::to_string(j)).c_str());
            mesh.i("first", layer.meshChain->first).i("tw", layer.meshChain->tw).i("th", layer.meshChain->th);
            points(mesh, "n", layer.meshChain->points);
            out.Put(mesh);
        }
    }
    // With 300 layers, 256 are written and this line reports 44 omitted.
    if (count > MAX_PLAYER_LAYERS)
        out.Put(Line("layers").u("omitted", count - MAX_PLAYER_LAYERS));

    for (const auto& variable : player.GetVariableValues())
        out.Put(Line("var").u("k", k).s("name", variable.first.c_str()).f("v", variable.second));
    for (const auto& parameter : player.GetParameters())
        out.Put(Line("param").u("k", k).s("id", parameter.id.c_str()).f("index", parameter.index).i("flag", parameter.flag));
    for (const auto& track : player.GetVariableTracks())
        out.Put(Line("track").u("k", k).s("name", track.name.c_str()).i("key", track.currentKey).f("v", track.value));
}

// n is the record's place in the draw list; the name after it is its place among its player's
// records, or "outside" when no player of the tree holds it.
void dumpRecord(StateWriter& out, const TreeIndex& index, std::size_t n, const MMotionPlayer::DrawFrameInfo& r)
{
    Line line("draw");
    line.u("n", n).raw(index.Record(&r).c_str());
    line.u("seq", r.sequence).b("skip", r.skip).i("layer", r.layerId).f("sort", r.sortKey).u("blend", r.blend);
    line.f("bp", r.blendParam).i("filter", r.filterType).x("fc", r.filterColor).f("depth", r.depth).i("tex", r.texId);
    line.x("flags", r.flags).f("l", r.left).f("t", r.top).f("w", r.width).f("h", r.height).u("op", r.opacity);
    line.x("c0", r.colors[0]).x("c1", r.colors[1]).x("c2", r.colors[2]).x("c3", r.colors[3]);
    rect(line, "clip", r.clipRect);
    line.u("stencil", r.stencilType).b("at", r.alphaTest).f("am", r.alphaMul).f("aa", r.alphaAdd);
    line.raw("mask").raw(index.Record(r.mask).c_str());
    std::string children;
    // Children are joined as, for example, "0.2,1.0"; with no children, "-" is written.
    for (const MMotionPlayer::DrawFrameInfo* child : r.children)
        children += (children.empty() ? "" : ",") + index.Record(child);
    line.raw("children").raw(children.empty() ? "-" : children.c_str());
    // The mesh fields appear only for a record that has a mesh.
    if (r.mesh != nullptr) {
        line.i("tw", r.mesh->tw).i("th", r.mesh->th);
        points(line, "mesh", r.mesh->points);
    }
    out.Put(line);
}

} // namespace

void dumpMotionTree(StateWriter& out, const char* name, MMotionPlayer& top)
{
    // The index is built once and shared by every record and player line, so all links in one dump
    // use the same numbering.
    const TreeIndex index = indexTree(top);
    Line head("tree");
    head.s("name", name).u("players", index.players.size()).u("treeLayers", top.GetTreeLayerCount());
    head.b("visible", top.IsVisible()).b("camera", top.IsCameraActive());
    const Vec2f camera = top.GetCameraOffset();
    const float cameraValues[3] = {camera.x, camera.y, top.GetCameraFov()};
    head.fs("cam", cameraValues, 3);
    out.Put(head);
    // The draw list first: where a frame's lines run past the cap, what is
    // drawn is still written in full.
    const auto& list = top.GetDrawList();
    // The full size is written even when the list is cut at MAX_DRAW_RECORDS.
    out.Put(Line("drawList").u("size", list.size()));
    for (std::size_t n = 0; n < list.size() && n < MAX_DRAW_RECORDS; ++n)
        dumpRecord(out, index, n, *list[n]);
    for (unsigned k = 0; k < index.players.size() && k < MAX_TREE_PLAYERS; ++k)
        dumpPlayer(out, index, k);
    // With 70 players, 64 are written and this line reports 6 omitted.
    if (index.players.size() > MAX_TREE_PLAYERS)
        out.Put(Line("players").u("omitted", index.players.size() - MAX_TREE_PLAYERS));
}

// The player pointer is dereferenced, so each callback needs a non-null player.
void EventLog::OnAction(MMotionPlayer* player, const char* label, const char* action)
{
    mOut.Put(Line("action").s("motion", player->GetMotionName().c_str()).s("label", label).s("action", action));
}

void EventLog::OnSync(MMotionPlayer* player)
{
    // Writes only the player's motion name.
    mOut.Put(Line("sync").s("motion", player->GetMotionName().c_str()));
}

} // namespace framestates
