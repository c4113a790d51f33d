// Characters whose players and layers share one long stored value: a draw
// order that many players read, or a label that many layers name. Each
// builder returns the image with shared values (the long value stored
// once); the character's base motion is "top".
#pragma once

#include <string>
#include <vector>

// "top": children motion layers, each playing "child", a motion of one node
// layer that loops every childLast frames. Both of the child's priority
// frames hold one list of entries entries, each naming layer 5, which the
// child does not have.
struct ChildOrderSpec {
    int children = 8;
    int entries = 1;
    float childLast = 1.0f;
};
std::vector<unsigned char> buildChildOrderCharacter(const ChildOrderSpec& spec);

// "top" plays "nest0", or with particles a particle layer bursting that
// many particles at once, each playing "nest0". "nestK" (K < levels): an
// object layer "body", then a motion layer "next" playing "nestK+1" (a node
// layer "end" on the last level); with levels 0, "nest0" alone, playing
// itself, so that the tree nests as deep as it may and every nest plays one
// stored order. Nests loop every lastTime frames; their priority frames
// hold repeats times layer 0, then layer 1.
struct NestedRepeatSpec {
    int levels = 2;
    int repeats = 1;
    int particles = 0;
    float lastTime = 1.0f;
};
std::vector<unsigned char> buildNestedRepeatCharacter(const NestedRepeatSpec& spec);

// "top": a node layer labelled with labelBytes bytes ('t' then as many 'q'),
// then anchors anchor layers (kind 1) whose keyframes target that label,
// models model layers whose "dtgt" names it (direction 4), motions motion
// layers playing "child" with "dtgt" naming it (direction 4), and, with
// camera, a camera targeting it. The motion loops every 2 frames.
struct LabelTargetSpec {
    int labelBytes = 1;
    int anchors = 0;
    int models = 0;
    int motions = 0;
    bool camera = false;
};
std::vector<unsigned char> buildLabelTargetCharacter(const LabelTargetSpec& spec);

// "top": a motion layer whose keyframe at every frame plays "chain" again
// with the join and restart flags; "chain": layers sibling node layers, each
// a join target, all labelled with one label of labelBytes bytes.
std::vector<unsigned char> buildJoinLabelCharacter(int labelBytes, int layers);

// 't' followed by bytes - 1 times 'q'.
std::string longLabel(int bytes);

// "top" (frames frames long, looping): motions motion layers, models model
// layers and objects object layers, each with a keyframe at every frame.
// Motion layers play, with the restart flag, character c then motion a
// (alternate: a and b by turns); model layers name icon a and b by turns;
// object layers show icon a and b of source "dot" by turns. a and b are
// texts of nameBytes bytes that differ in their last byte only; c is
// another. With missing, neither character c nor the icons exist. Every
// name is stored once. flags: the motion layers' play flags; with listed,
// motion a is a motion list whose one entry names b.
struct SharedNamesSpec {
    int nameBytes = 1;
    int motions = 0;
    int models = 0;
    int objects = 0;
    int frames = 4;
    bool alternate = false;
    bool missing = false;
    int flags = 0x01;
    bool listed = false;
};
std::vector<unsigned char> buildSharedNamesCharacter(const SharedNamesSpec& spec);
// The texts a, b and c of a SharedNamesSpec of nameBytes bytes.
std::string sharedName(int nameBytes, char last);
