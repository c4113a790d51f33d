// Random trees of long lines of ancestors (layers skipped as transform
// parents, rigid and bending mesh chains, combined meshes, nested players)
// under random steps, restarts, clones, releases and direct steps of child
// players. After every step each layer's composed position and matrix, and
// each sprite's drawing mesh, equal what the plain walks compute: the
// transform parent found by climbing past every skipped ancestor, and the
// mesh mapped through the chain link by link (through its nearest
// MOTION_MAX_CHAIN_SOURCES sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "MotionPlayerFixture.h"
#include "Zantrel/MotionTweens.h"

namespace {

using Layer = MMotionPlayer::LayerInfo;

// Every generated layer starts from this inherit mask, and the two flags below may be added to it.
constexpr unsigned INHERIT_ALL = 0x1FC | 0x400;
// When a layer's inheritMask has this bit, transformParentOf climbs past that layer to its own
// parent.
constexpr unsigned SKIP_AS_PARENT = 0x400000;
// Set at random on a quarter of the layers; patch also puts this same value on mesh keyframes. The
// test reads back only the chain fields the player derives from it.
constexpr unsigned BENDS_WITH_CHAIN = 0x2000000;
// Every motion runs from 0 to 24 and has keyframes at both ends, so steps of up to 7.5 soon carry
// playback past the end.
constexpr float LAST_TIME = 24.0f;
// Motions "top" and "alt" are level 0, and "sub1" and "sub2" are levels 1 and 2. Nested and
// particle layers point at sub(level + 1), so level 2 may have none.
constexpr int LEVELS = 3;

// Kinds of layers, by the first letter of their labels: still and moving
// nodes, nodes without keyframes, still and moving sprites, mesh layers
// (chain sources when their mask says so), motion layers and particle layers
// (one particle born a frame, two kept: one dies at every step).
enum Kind { STILL, MOVING, EMPTY, SPRITE, MOVING_SPRITE, MESH, NESTED, PARTICLES, KINDS };
// Indexed by Kind; the extra slot holds the terminating null. checkPlayer reads these letters back
// from c.label[0] to decide which checks apply to a layer.
const char KIND_LETTERS[KINDS + 1] = "nmesScpq";

// Both the archive and the test's operations draw from this one seeded generator, so a seed
// replays the same tree and the same sequence of operations.
struct RandomTree {
    explicit RandomTree(unsigned seed) : rng(seed) {}

    // Uniform over 0 to n - 1 inclusive, so n must be at least 1; for example pick(3) yields 0, 1
    // or 2.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < percent; }
    // Whole numbers from -8 to 8: pick(17) gives 0 to 16, minus 8.
    float coord() { return static_cast<float>(pick(17) - 8); }

    // Clears "cc" and replaces the keyframe's mesh with 16 points on a 4 by 4 grid in thirds, each
    // pushed by a random bend of -2/16 to 2/16 (added to x, subtracted from y). For i = 5, the
    // point is (1/3 + bend, 1/3 - bend).
    void patch(KeyframeBuilder& key)
    {
        key.content()["mesh"]["cc"].clear();
        for (int i = 0; i < 16; ++i) {
            const float bend = static_cast<float>(pick(5) - 2) / 16.0f;
            key.content()["mesh"]["bp"][2 * i] = static_cast<float>(i & 3) / 3.0f + bend;
            key.content()["mesh"]["bp"][2 * i + 1] = static_cast<float>(i >> 2) / 3.0f - bend;
        }
        key.mask(0x2000000);
    }

    void motion(ArchiveBuilder& data, const std::string& name, int level)
    {
        MotionBuilder& motion = data.motion("chara", name, LAST_TIME, 0.0f);
        std::vector<LayerBuilder*> layers;
        // Level 0 motions get 6 to 35 layers; deeper ones get 6 to 21.
        const int count = 6 + pick(level == 0 ? 30 : 16);
        for (int n = 0; n < count; ++n) {
            Kind kind = static_cast<Kind>(pick(KINDS));
            // At level 2, sub3 does not exist, so nested and particle kinds are turned into plain
            // sprites.
            if ((kind == NESTED || kind == PARTICLES) && level + 1 >= LEVELS)
                kind = SPRITE;
            const std::string label = KIND_LETTERS[kind] + std::to_string(n);
            const int type = kind == STILL || kind == MOVING || kind == EMPTY ? 2
                             : kind == NESTED                             ? 3
                             : kind == PARTICLES                          ? 4
                                                                          : 0;
            // Mostly below one of the last few layers, so that lines grow long.
            LayerBuilder* parent = layers.empty() || chance(10)
                                       ? nullptr
                                       : layers[layers.size() - 1 - static_cast<std::size_t>(
                                                                        pick(static_cast<int>(std::min<std::size_t>(layers.size(), 3))))];
            // The parent is one of the last min(size, 3) layers. With 5 layers, pick(3) gives
            // index 4, 3 or 2. There is a 10% chance of a top-level layer instead, so lines mostly
            // grow deeper.
            LayerBuilder& layer = parent != nullptr ? parent->child(label, type) : motion.layer(label, type);
            layer.transformOrder(0, 3, 2, 1);
            unsigned bits = INHERIT_ALL;
            if (chance(35))
                bits |= SKIP_AS_PARENT;
            if (chance(25))
                bits |= BENDS_WITH_CHAIN;
            // A layer can be both skipped as a parent and bending, since the two chances are drawn
            // independently.
            layer.inheritMask(bits);
            if (kind == MESH) {
                layer.node()["meshTransform"] = 1;
                layer.node()["meshSyncChildMask"] = chance(75) ? 0x8 : 0;
                // meshDivision, from 1 to 6, is what spriteMesh scales to size a sprite's grid.
                layer.node()["meshDivision"] = 1 + pick(6);
                layer.node()["meshCombine"] = chance(50);
            }
            if (kind == PARTICLES) {
                layer.particleMotion("chara", "sub" + std::to_string(level + 1));
                // At most two live particles; the kind comment above relies on this cap.
                layer.node()["particleMaxNum"] = 2;
                layer.node()["particle"] = 1;
            }
            // Empty layers get no keyframes at all; checkPlayer expects them to copy their
            // transform parent exactly.
            if (kind != EMPTY) {
                // chance(50) is drawn only for mesh layers because of the short-circuit, so the
                // random stream depends on the kinds already picked.
                const bool moves = kind == MOVING || kind == MOVING_SPRITE || (kind == MESH && chance(50));
                for (float time : {0.0f, LAST_TIME}) {
                    // Still layers also get different random coordinates at each end. What
                    // separates them from moving layers is the key type, 3 rather than 2, on the
                    // first keyframe.
                    KeyframeBuilder& key = layer.keyframe(time, moves && time == 0.0f ? 3 : 2);
                    key.coord(coord(), coord(), 0.0f);
                    if (kind == SPRITE || kind == MOVING_SPRITE)
                        key.source("leaf", "leaf");
                    else if (kind == MESH)
                        key.source("blank", "8:8:0:0");
                    else if (kind == NESTED)
                        key.source("chara", "sub" + std::to_string(level + 1));
                    else if (kind == PARTICLES)
                        key.particles(0, 60.0f, 60.0f);
                    // The patch comes after the source, so the mesh content and mask it writes go
                    // onto the mesh keyframe already given its blank source.
                    if (kind == MESH)
                        patch(key);
                }
            }
            layers.push_back(&layer);
        }
        // Draw priority is the plain creation order 0 to count - 1, set identically at both ends.
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            order.push_back(i);
        motion.priority(0.0f, order).priority(LAST_TIME, order);
    }

    // The motions are built in the order top, alt, sub1, sub2. That order fixes which random draws
    // each one consumes for a given seed.
    std::vector<unsigned char> image()
    {
        ArchiveBuilder data;
        data.root()["spec"] = "win";
        data.source("leaf", solidTextureNode(4, 4, 0x00FF00FFu));
        data.icon("leaf", "leaf", 0, 0, 4, 4, 2.0f, 2.0f);
        motion(data, "top", 0);
        motion(data, "alt", 0);
        for (int level = 1; level < LEVELS; ++level)
            motion(data, "sub" + std::to_string(level), level);
        data.metadata("chara", "top");
        return data.image();
    }

    // The test keeps drawing from this after image() returns, for its operations.
    std::mt19937 rng;
};

// Equal, or both no number (a particle of zero size maps points to NaN).
bool same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Only a non-negative parentIndex below the layer's own index is used; anything else, such as -1,
// or 7 for index 5, gives the root 0. Every climb therefore strictly decreases and ends at the
// root.
std::size_t parentOf(const Layer& layer, std::size_t index)
{
    const std::int32_t parent = layer.parentIndex;
    return parent >= 0 && static_cast<std::size_t>(parent) < index ? static_cast<std::size_t>(parent) : 0;
}

// The plain walks, link by link.
std::size_t transformParentOf(const MotionVector<Layer>& layers, std::size_t index)
{
    // For example, if layer 9's parent is 6, 6 has the skip bit, and 6's parent 3 does not, the
    // result is 3. The root is never tested for the bit.
    std::size_t e = parentOf(layers[index], index);
    while (e != 0 && (layers[e].inheritMask & SKIP_AS_PARENT) != 0)
        e = parentOf(layers[e], e);
    return e;
}

// Starts at u itself, so a chain-source layer is its own first source; returns null when the chain
// runs out first.
const Layer* firstSource(const Layer* u)
{
    while (u != nullptr && !u->isMeshChainSource)
        u = u->meshChainTarget;
    return u;
}

const Layer* firstRigid(const Layer* u)
{
    while (u != nullptr && !u->meshRigid)
        u = u->meshChainTarget;
    return u;
}

// Only a Bezier mesh with exactly PATCH_POINTS points counts.
bool hasPoints(const Layer& layer)
{
    return layer.meshData != nullptr && layer.meshData->bezier != nullptr &&
           layer.meshData->bezier->points.size() == MMeshUtils::PATCH_POINTS;
}

// Climbs from the layer itself through combining ancestors and returns the first chain source;
// NO_LAYER means the combining run ended first. The kept form never accepts the root and needs no
// points. The other form needs the source's points but may return the root.
std::uint32_t combinedSourceOf(const MotionVector<Layer>& layers, std::size_t index, bool kept)
{
    for (std::size_t k = index;;) {
        const Layer& u = layers[k];
        if ((kept && k == 0) || !u.meshCombine)
            return MMotionPlayer::NO_LAYER;
        if (u.isMeshChainSource && (kept || hasPoints(u)))
            return static_cast<std::uint32_t>(k);
        if (k == 0)
            return MMotionPlayer::NO_LAYER;
        k = parentOf(u, k);
    }
}

bool mapsPoints(const Layer& source)
{
    const MMotionPlayer::BezierMesh* mesh = source.meshData != nullptr ? source.meshData->bezier : nullptr;
    // A mesh that is not invertible, or has an incomplete set of world points, leaves points where
    // they are.
    return mesh != nullptr && mesh->invertible && mesh->worldPoints.size() == MMeshUtils::PATCH_POINTS;
}

Vec2f mapPoint(const Layer& source, Vec2f p)
{
    if (!mapsPoints(source))
        return p;
    const MMotionPlayer::BezierMesh& mesh = *source.meshData->bezier;
    // The point becomes patch coordinates through the inverse matrix after adding inverseOffset,
    // then is evaluated on the world-space patch.
    const Vec2f uv = mat2Transform(mesh.inverseMatrix, p.x + mesh.inverseOffset.x, p.y + mesh.inverseOffset.y);
    return MMeshUtils::EvaluateBezierPatchPoint(&mesh.worldPoints[0].x, uv);
}

void mapPoints(const Layer& source, std::vector<Vec2f>& points)
{
    if (!mapsPoints(source))
        return;
    const MMotionPlayer::BezierMesh& mesh = *source.meshData->bezier;
    for (Vec2f& p : points)
        p = mat2Transform(mesh.inverseMatrix, p.x + mesh.inverseOffset.x, p.y + mesh.inverseOffset.y);
    // The same mapping as mapPoint, run once over the whole vector.
    MMeshUtils::EvaluateBezierPatch(points.data(), static_cast<unsigned>(points.size()), &mesh.worldPoints[0].x);
}

// A sprite's drawing mesh: its corners or their grid, then the chain.
std::vector<Vec2f> spriteMesh(const Layer& layer, float yFactor, int* tw, int* th)
{
    const MMotionResourceManager::IconInfo& info = layer.source.info;
    const float w = static_cast<float>(info.width);
    const float h = static_cast<float>(info.height);
    // currentFrame & 1 selects which of the two frame records is current.
    const MMotionPlayer::FrameInfo& cur = layer.frames[layer.currentFrame & 1];
    const Vec2f pos(layer.state.coord[0], layer.state.coord[1] + yFactor * layer.state.coord[2]);
    const Vec2f origin = mat2Transform(layer.matrix, info.originX + cur.ox, info.originY + cur.oy);
    // The offset moves the transformed origin (icon origin plus frame offset) onto pos. With an
    // identity matrix, origin (2, 2) and pos (5, 5), a 4 by 4 icon gets corners (3, 3), (7, 3),
    // (3, 7) and (7, 7).
    const Vec2f offset = pos - origin;
    const Vec2f corners[4] = {mat2Transform(layer.matrix, 0.0f, 0.0f) + offset,
                              mat2Transform(layer.matrix, w, 0.0f) + offset,
                              mat2Transform(layer.matrix, 0.0f, h) + offset,
                              mat2Transform(layer.matrix, w, h) + offset};
    const Layer* target = layer.meshChainTarget;
    std::vector<Vec2f> points;
    *tw = 1;
    *th = 1;
    // With no chain target, the four corners form a 1 by 1 grid, and u stays null below, so
    // nothing is mapped.
    if (target == nullptr) {
        points.assign(corners, corners + 4);
    } else {
        std::uint64_t n = 0;
        const Layer* source = firstSource(target);
        if (source != nullptr && source->meshData != nullptr && source->meshData->meshDivision > 0) {
            const std::uint64_t sw = static_cast<std::uint64_t>(source->source.info.width);
            const std::uint64_t sh = static_cast<std::uint64_t>(source->source.info.height);
            if (sw + sh != 0)
                n = static_cast<std::uint64_t>(source->meshData->meshDivision) *
                    static_cast<std::uint64_t>(info.width + info.height) / (sw + sh);
        }
        if (n > MAX_GRID_DIVISION)
            n = MAX_GRID_DIVISION;
        splitGridDivision(static_cast<unsigned>(n), static_cast<unsigned>(info.width),
                          static_cast<unsigned>(info.height), tw, th);
        // This gives (tw + 1) by (th + 1) points, row by row, spread bilinearly between the
        // corners; tw = 2 and th = 1 give 6 points.
        for (int r = 0; r <= *th; ++r) {
            const float v = static_cast<float>(r) / static_cast<float>(*th);
            const Vec2f left = corners[0] + (corners[2] - corners[0]) * v;
            const Vec2f right = corners[1] + (corners[3] - corners[1]) * v;
            for (int c = 0; c <= *tw; ++c)
                points.push_back(left + (right - left) * (static_cast<float>(c) / static_cast<float>(*tw)));
        }
    }
    Vec2f centre = pos;
    const Layer* u = target;
    unsigned sources = 0;
    // A bending sprite maps its points and centre through each source up to and including the
    // first rigid link. After the break, u is already past that link.
    if (!layer.meshRigid) {
        while (u != nullptr && sources < MOTION_MAX_CHAIN_SOURCES) {
            if (u->isMeshChainSource) {
                mapPoints(*u, points);
                centre = mapPoint(*u, centre);
                ++sources;
            }
            if (u->meshRigid) {
                u = u->meshChainTarget;
                break;
            }
            u = u->meshChainTarget;
        }
    }
    const Vec2f start = centre;
    // The sources beyond move only the centre. The count carries over from above, so at most
    // MOTION_MAX_CHAIN_SOURCES sources are used in all. A rigid sprite skips the loop above and
    // has every source handled here.
    for (; u != nullptr && sources < MOTION_MAX_CHAIN_SOURCES; u = u->meshChainTarget) {
        if (u->isMeshChainSource) {
            centre = mapPoint(*u, centre);
            ++sources;
        }
    }
    if (centre.x != start.x || centre.y != start.y) {
        // The rigid part of the chain shifts the already-bent points by the distance the centre
        // moved.
        const Vec2f move = centre - start;
        for (Vec2f& p : points)
            p = p + move;
    }
    return points;
}

// Every layer of one player against the plain walks.
void checkPlayer(const MMotionPlayer& player, float yFactor, const std::string& where)
{
    const MotionVector<Layer>& layers = player.GetLayers();
    // Layer 0, the root, has no parent to compare against.
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const Layer& c = layers[i];
        const std::string at = where + " layer " + c.label;
        const std::size_t d = parentOf(c, i);
        const std::size_t e = transformParentOf(layers, i);
        if (d != 0)
            ASSERT_EQ(layers[d].transformParent, e) << at;
        ASSERT_EQ(c.chainSource, firstSource(&c)) << at;
        ASSERT_EQ(c.chainRigid, firstRigid(&c)) << at;
        ASSERT_EQ(c.combinedSource, combinedSourceOf(layers, i, false)) << at;
        ASSERT_EQ(c.keptCombinedSource, combinedSourceOf(layers, i, true)) << at;

        // Still layers add their keyframe's position to their transform
        // parent's, which they otherwise take as it is.
        const Layer& parent = layers[e];
        const char kind = c.label[0];
        const MMotionPlayer::FrameInfo& cur = c.frames[c.currentFrame & 1];
        // Only empty layers, and still layers with a non-empty current frame, have a position the
        // plain walk can predict. Moving layers are checked only through their chain fields.
        if (kind == 'e' || ((kind == 'n' || kind == 's') && !cur.empty)) {
            float expected[3] = {parent.state.coord[0], parent.state.coord[1], parent.state.coord[2]};
            if (kind != 'e') {
                // The keyframe's x and y go through the parent's matrix, while z is added as it
                // is.
                const Vec2f p = mat2Transform(parent.matrix, cur.coord[0], cur.coord[1]);
                expected[0] = p.x + parent.state.coord[0];
                expected[1] = p.y + parent.state.coord[1];
                expected[2] = cur.coord[2] + parent.state.coord[2];
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(same(c.state.coord[k], expected[k]))
                    << at << " axis " << k << ": " << c.state.coord[k] << " against " << expected[k];
            for (int k = 0; k < 4; ++k)
                ASSERT_TRUE(same(c.matrix[k], parent.matrix[k])) << at << " entry " << k;
        }

        // A sprite's chain target is its parent when that bends or follows
        // the chain, else the parent's target; its mesh goes through the
        // chain as the plain walk takes it.
        if ((kind == 's' || kind == 'S') && !cur.empty && c.source.valid) {
            const Layer& up = layers[d];
            // Here up is the real parent d, not the transform parent e: chain targets ignore the
            // skip bit.
            ASSERT_EQ(c.meshChainTarget, up.isMeshChainSource || up.meshRigid ? &up : up.meshChainTarget) << at;
            ASSERT_NE(c.meshChain, nullptr) << at;
            int tw = 0;
            int th = 0;
            const std::vector<Vec2f> points = spriteMesh(c, yFactor, &tw, &th);
            ASSERT_EQ(c.meshChain->tw, tw) << at;
            ASSERT_EQ(c.meshChain->th, th) << at;
            ASSERT_EQ(c.meshChain->points.size(), points.size()) << at;
            for (std::size_t k = 0; k < points.size(); ++k) {
                ASSERT_TRUE(same(c.meshChain->points[k].x, points[k].x) && same(c.meshChain->points[k].y, points[k].y))
                    << at << " point " << k << ": " << c.meshChain->points[k].x << ", " << c.meshChain->points[k].y
                    << " against " << points[k].x << ", " << points[k].y;
            }
        }
    }
}

// Child players are labelled by their position in GetAllChildPlayers, not by name.
void checkTree(MMotionPlayer& top, float yFactor, const std::string& where)
{
    checkPlayer(top, yFactor, where);
    MMotionPlayer::PlayerList players;
    top.GetAllChildPlayers(players);
    for (std::size_t p = 0; p < players.size(); ++p)
        checkPlayer(*players[p], yFactor, where + " player " + std::to_string(p));
}

TEST(MotionChainsRandom, EveryFrameComposesAndDrawsAsThePlainWalksDo)
{
    // Four seeds of 120 operations each; the loop stops early at the first fatal assertion, so one
    // failure is reported instead of a cascade.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        RandomTree tree(seed);
        const std::unique_ptr<KVDObject> archive = openArchive(tree.image());
        StubResourceManager manager;
        manager.RegisterArchive(archive.get());
        // yFactor is read once, since the same manager serves every player made for this seed.
        const float yFactor = manager.GetYFactor();
        PlayerPtr top = makePlayer(manager);
        top->Show();
        top->Play("top", 0);
        // A tree loaded since its last step has links of no step yet.
        bool stepped = false;
        for (int op = 0; op < 120 && !testing::Test::HasFatalFailure(); ++op) {
            const std::string where = "seed " + std::to_string(seed) + " op " + std::to_string(op);
            // Half the operations are steps, 10% are replays, 12% are clones, 6% are fresh players
            // and 22% step one child player directly.
            const int roll = tree.pick(100);
            if (roll < 50) {
                // 1.0 appears twice, so it is drawn twice as often as each of the others. A step
                // of 0 is included.
                const float steps[] = {1.0f, 1.0f, 0.5f, 3.0f, 0.0f, 7.5f};
                top->Progress(steps[tree.pick(6)]);
                stepped = true;
            } else if (roll < 60) {
                // The replay with flag 0x01 goes to "top" 70% of the time and "alt" otherwise.
                top->Play(tree.chance(70) ? "top" : "alt", 0x01);
                stepped = false;
            } else if (roll < 72) {
                // stepped is left as it is, so a clone of a checked tree is checked at once,
                // before its own first step.
                PlayerPtr clone(new MMotionPlayer(*top, nullptr, nullptr));
                top = std::move(clone);
            } else if (roll < 78) {
                top = makePlayer(manager);
                top->Show();
                top->Play("top", 0);
                stepped = false;
            } else {
                MMotionPlayer::PlayerList players;
                top->GetAllChildPlayers(players);
                if (!players.empty())
                    players[static_cast<std::size_t>(tree.pick(static_cast<int>(players.size())))]->Progress(1.0f);
            }
            if (stepped)
                checkTree(*top, yFactor, where);
        }
    }
}

} // namespace
