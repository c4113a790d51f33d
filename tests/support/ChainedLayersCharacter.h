// Characters whose layers stand in long lines of ancestors: a rigid mesh
// chain under a moving mesh source, carried on through nested players, and
// layers under a long line of layers skipped as transform parents. Every
// layer inherits its parent's whole transform and opacity; the lines' own
// layers add nothing to it, so a tree of depth 1 composes and draws its
// leaves as the deep one does. The screen is 64 x 64 with its centre at the
// origin.
//
// With bendingLinks every link is itself a mesh source like the cloth (a
// chain of as many sources); with combined the cloth, the links and the
// leaves combine their meshes ("meshCombine"): the links carry an empty mesh
// record (meshTransform 2), and the leaves are 4 x 4 mesh sources.
//
// With shareLeaves the leaves are one sprite "leaf" at the line's origin,
// listed leaves times: written with sharedImage (after the builders), a
// large tree stays a small image.
#pragma once

class ArchiveBuilder;

// Motion "chain": the mesh source "cloth" (an 8 x 8 blank patch that doubles
// x), moving 30 units right over 60 frames and looping; below it depth
// nested node layers "link0", "link1" and so on, each the next's parent;
// below the last, leaves 4 x 4 sprites "leaf0" and so on, and, when levels
// is above 1, the motion layer "next" playing "chain1". Motion "chainK" is
// the same without the cloth, its first link under the root, down to
// "chain<levels - 1>", which has no "next".
struct MeshChainSpec {
    int depth = 1;
    int leaves = 1;
    int levels = 1;
    bool shareLeaves = false;
    bool bendingLinks = false;
    bool combined = false;
};
void buildMeshChainCharacter(ArchiveBuilder& data, const MeshChainSpec& spec = MeshChainSpec());

// Motion "skip": the node "top", moving 20 units right over 60 frames and
// looping; below it depth nested node layers "skip0" and so on, each
// skipped as a transform parent (inherit bit 0x400000); below the last,
// leaves 4 x 4 sprites "leaf0" and so on.
struct SkipParentSpec {
    int depth = 1;
    int leaves = 1;
    bool shareLeaves = false;
};
void buildSkipParentCharacter(ArchiveBuilder& data, const SkipParentSpec& spec = SkipParentSpec());
