// Small motion and character archives for tests, written with the
// container writer.
//
//     ArchiveBuilder archive;                       // "id" motion, "spec" win, "version" 3.03
//     archive.source("face", textureNode(4, 4, "RGBA8", pixels));
//     archive.icon("face", "eye", 0, 0, 2, 2, 1.0f, 1.0f);
//     MotionBuilder& idle = archive.motion("chara", "idle", 60.0f);
//     LayerBuilder& body = idle.layer("body", 0);
//     body.child("arm", 0).keyframe(0.0f, 1).source("face", "eye").origin(1.0f, 2.0f);
//     archive.metadata("chara", "idle");            // makes it a character archive
//     std::vector<unsigned char> image = archive.image();
//
// Builders hand out references that stay valid for the builder's life. A
// KVDWriterValue copy shares its node, so keys not covered here can be set
// on node() at any time before image().
#pragma once

#include "kvd/KVDFilter.h"
#include "kvd/KVDWriterValue.h"

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

// Keyframe content; each setter also adds the presence bit of its keys to
// the content's "mask".
class KeyframeBuilder {
public:
    KeyframeBuilder(float time, int type, bool hasSource);

    KVDWriterValue& node() { return mFrame; }
    KVDWriterValue& content() { return mContent; }

    KeyframeBuilder& source(const std::string& src, const std::string& icon);
    KeyframeBuilder& origin(float ox, float oy);
    KeyframeBuilder& coord(float x, float y, float z);
    KeyframeBuilder& opacity(int opacity);
    KeyframeBuilder& blend(int mode);
    KeyframeBuilder& color(unsigned color);
    KeyframeBuilder& colors(unsigned c0, unsigned c1, unsigned c2, unsigned c3);
    KeyframeBuilder& flip(bool x, bool y);
    KeyframeBuilder& angle(float degrees);
    KeyframeBuilder& zoom(float x, float y);
    KeyframeBuilder& slant(float x, float y);
    KeyframeBuilder& action(const std::string& text);
    // An easing (by its index in the root's "easing") for "ccc", "acc",
    // "zcc", "scc" or "occ".
    KeyframeBuilder& curve(const std::string& key, int easing);
    // Stepped interpolation in whole units of frames.
    KeyframeBuilder& ti(int frames);
    // Any other bits, for keys set through content().
    KeyframeBuilder& mask(unsigned bits);
    // A particle keyframe: trigger and frequency (or burst count) range.
    KeyframeBuilder& particles(int trigger, float fmin, float fmax);

private:
    KVDWriterValue mFrame;
    KVDWriterValue mContent;
    unsigned mMask = 0;
};

// One layer object with the keys every layer has and those of its type.
// "transformOrder" is written only when set: absent, it reads [0, 0, 0, 0]
// (no rotation, no zoom).
class LayerBuilder {
public:
    LayerBuilder(const std::string& label, int type);

    KVDWriterValue& node() { return mNode; }
    const std::string& label() const { return mLabel; }

    LayerBuilder& child(const std::string& label, int type);
    KeyframeBuilder& keyframe(float time, int frameType);
    LayerBuilder& transformOrder(int first, int second, int third, int fourth);
    LayerBuilder& inheritMask(unsigned bits);
    // The parameter (by its position in the motion's list) that drives the layer.
    LayerBuilder& parameterize(int parameterId);
    // Appends a [character, motion] pair to a particle layer's motion list.
    LayerBuilder& particleMotion(const std::string& chara, const std::string& motion);
    // A stencil composite that uses its list ("stencilType" 0x4) of mask
    // layer labels ("stencilCompositeMaskLayerList").
    LayerBuilder& compositeMasks(const KVDWriterValue& labels);

private:
    friend class MotionBuilder;

    std::string mLabel;
    int mType;
    KVDWriterValue mNode;
    std::list<LayerBuilder> mChildren;
    std::list<KeyframeBuilder> mKeyframes;
};

// A timeline motion (type 0) with every key its loader reads.
class MotionBuilder {
public:
    MotionBuilder(float lastTime, float loopTime);

    KVDWriterValue& node() { return mNode; }

    LayerBuilder& layer(const std::string& label, int type);
    // A parameter; its position is its id.
    MotionBuilder& parameter(const std::string& id, float rangeBegin, float rangeEnd, float division,
                             bool discretization = false);
    // A variable track; keys are appended to the returned frame list.
    KVDWriterValue variable(const std::string& label, const std::string& scope = "");

    // A tag frame of type 1 with its label, "sync" and "align" flags and action.
    MotionBuilder& tag(float time, const std::string& label, bool sync = false, bool align = false,
                       const std::string& action = "");
    // A priority frame: the layer indices less 1 in drawing order.
    MotionBuilder& priority(float time, std::initializer_list<int> content);
    MotionBuilder& priority(float time, const std::vector<int>& content);

    // An entry of "layerIndexMap" written after the numbering, in place of
    // the label's own index or in addition to it.
    MotionBuilder& indexEntry(const std::string& label, int index);

    // Fills "layerIndexMap": each label with its depth-first index, then
    // the entries given by indexEntry.
    void finish();

private:
    KVDWriterValue mNode;
    std::list<LayerBuilder> mLayers;
    std::vector<std::pair<std::string, int>> mIndexEntries;
};

class ArchiveBuilder {
public:
    ArchiveBuilder();

    KVDWriterValue& root() { return mRoot; }

    // A texture source with an empty icon table.
    KVDWriterValue& source(const std::string& name, const KVDWriterValue& texture);
    KVDWriterValue& icon(const std::string& source, const std::string& name, int left, int top, int width,
                         int height, float originX, float originY);
    // The motion of a character object, which is made when missing.
    MotionBuilder& motion(const std::string& chara, const std::string& name, float lastTime,
                          float loopTime = -1.0f);
    // A motion list (type 1): ascending angles and one member motion name
    // per angle range.
    KVDWriterValue& motionList(const std::string& chara, const std::string& name,
                               std::initializer_list<float> division, std::initializer_list<const char*> members);
    // An easing curve appended to the root's "easing" list (segments from
    // easingSegment); its position is the index keyframes name it by.
    ArchiveBuilder& easing(std::initializer_list<KVDWriterValue> segments);
    // The character data: kind, version, base motion, scale and every
    // required section, empty. Control elements go into section().
    KVDWriterValue& metadata(const std::string& baseChara, const std::string& baseMotion);
    KVDWriterValue& section(const std::string& name);
    // A declared variable with named frame values.
    KVDWriterValue variable(const std::string& label, const std::vector<std::pair<std::string, float>>& frames);
    // A timeline; tracks go into its "variableList".
    KVDWriterValue timeline(const std::string& label, float loopBegin, float loopEnd, float lastTime);

    std::vector<unsigned char> image(KVDFilter* filter = nullptr, int flags = 0);

private:
    KVDWriterValue mRoot;
    std::list<MotionBuilder> mMotions;
};

// A texture node: size, pixel format and pixel bytes (copied).
KVDWriterValue textureNode(int width, int height, const std::string& type, const std::vector<unsigned char>& pixels);
// A "win" RGBA8 texture node of one colour 0xRRGGBBAA (stored B, G, R, A).
KVDWriterValue solidTextureNode(int width, int height, std::uint32_t rgba);
// A palette texture node ("CI4", "CI8"): index bytes and a "pal" stream of
// 4-byte entries stored B, G, R, A (both copied).
KVDWriterValue paletteTextureNode(int width, int height, const std::string& type,
                                  const std::vector<unsigned char>& indices, const std::vector<unsigned char>& palette);

// Arrays of reals and of texts.
KVDWriterValue floatArray(std::initializer_list<float> values);
KVDWriterValue textArray(std::initializer_list<const char*> values);
// count copies of text, then last when it is given.
KVDWriterValue repeatedTexts(const char* text, int count, const char* last = nullptr);
// The image of root with shared values: a value that many places hold (one
// long list named by many layers) is stored once.
std::vector<unsigned char> sharedImage(const KVDWriterValue& root);

// One segment of an easing curve: its knots' "x", "y" and "p".
KVDWriterValue easingSegment(std::initializer_list<float> x, std::initializer_list<float> y,
                             std::initializer_list<float> p);

// A tree holding every kind of value: nested arrays and objects, integers
// of every width, reals, strings, streams and bstreams.
KVDWriterValue sampleValueTree();

// Appends a combinator to the layer's "meshCombinator" "combinatorList" and
// makes the layer a keyframed mesh layer ("meshTransform" 1): the variable
// key drives it over rangeBegin..rangeEnd through the raw meshes (32 floats
// each, written as a stream of little-endian floats at the given alignment;
// "meshCount" is their number). Returns the combinator object, for keys set
// by hand ("neutralIndex", a wrong "meshCount").
KVDWriterValue meshCombinator(LayerBuilder& layer, const std::string& key, float rangeBegin, float rangeEnd,
                              const std::vector<float>& rawMeshes, unsigned alignment = 4);

// Entries of the character data's control sections (after metadata()).
// Each returns the entry, which is already in its section.
KVDWriterValue transitionControl(ArchiveBuilder& archive, const std::string& label, bool enabled = true);
KVDWriterValue mouthControl(ArchiveBuilder& archive, const std::string& label, const std::string& talkLabel,
                            int beginFrame, bool enabled = true);
struct SelectorOptionSpec {
    std::string label; // a transition control's label, or one that names none
    float offValue;
    float onValue;
};
KVDWriterValue selectorControl(ArchiveBuilder& archive, const std::string& label,
                               const std::vector<SelectorOptionSpec>& options, bool enabled = true);
KVDWriterValue immediateControl(ArchiveBuilder& archive, const std::string& label, bool enabled = true);
KVDWriterValue clampControl(ArchiveBuilder& archive, int type, const std::string& varLr, const std::string& varUd,
                            float min, float max, bool enabled = true);
// A label fragment of the variables that mirroring negates.
void mirrorMatch(ArchiveBuilder& archive, const std::string& fragment);
void instantVariable(ArchiveBuilder& archive, const std::string& label);

// The frame layout of an eye or eyebrow entry: [from, to] stretches and the
// joins, lists of frame values that show the same pose.
struct FrameGraphSpec {
    std::vector<std::pair<int, int>> edges;
    std::vector<std::vector<int>> nodes;
};
struct BlinkSpec {
    int beginFrame;
    int endFrame;
    float intervalMin;
    float intervalMax;
    float frameCount;
    bool enabled;
};
KVDWriterValue eyeControl(ArchiveBuilder& archive, const std::string& label, const BlinkSpec& blink,
                          const FrameGraphSpec& graph, bool enabled = true);
KVDWriterValue eyebrowControl(ArchiveBuilder& archive, const std::string& label, int beginFrame,
                              const FrameGraphSpec& graph, bool enabled = true);
KVDWriterValue orbitControl(ArchiveBuilder& archive, const std::string& label, float interval, bool tween,
                            const std::vector<float>& values, bool enabled = true);

// A "timelineControl" element with its content ("diff" is written only when
// set); tracks are added with timelineTrack. Returns the element.
KVDWriterValue timelineControl(ArchiveBuilder& archive, const std::string& label, float loopBegin, float loopEnd,
                               float lastTime, bool diff = false);
struct TimelineKeySpec {
    float time;
    bool empty; // "type" 0, no "content": only ends the interval before it
    float value;
    float easing;
};
// Appends a track of keys to the timeline element's "variableList".
void timelineTrack(KVDWriterValue timeline, const std::string& label, const std::vector<TimelineKeySpec>& keys);

// A bust entry ("bustControl") with every key; its "param" puts anchor,
// mass and velocity at 0 and "ofs" 0 (set others on the returned entry).
struct BustEntryKeys {
    std::string baseLayer;
    std::string varLr = "bust_lr";
    std::string varUd = "bust_ud";
    float gravity = 0.0f;
    float spring = 0.0f;
    float friction = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
KVDWriterValue bustControl(ArchiveBuilder& archive, const BustEntryKeys& keys, bool enabled = true);
// A pendulum entry ("hairControl", "partsControl") with every key; its
// "param" hangs the chain straight down from an anchor at 0, at rest.
struct PendEntryKeys {
    std::string baseLayer;
    std::string varLr = "pend_lr";
    std::string varLrm = "pend_lrm";
    std::string varUd = "pend_ud";
    float gravity = 0.0f;
    float frictionX = 0.0f;
    float frictionY = 0.0f;
    float bRate = 0.0f;
    float vBound = 0.0f;
    float bendSpeed = 0.0f;
    float bendVolume = 0.0f;
    int udEft = 0;
    float length[2] = {10.0f, 10.0f};
    float scaleX[2] = {1.0f, 1.0f};
    float scaleY[2] = {1.0f, 1.0f};
};
KVDWriterValue hairControl(ArchiveBuilder& archive, const PendEntryKeys& keys, bool enabled = true);
KVDWriterValue partsControl(ArchiveBuilder& archive, const PendEntryKeys& keys, bool enabled = true);
// An object with "x", "y", "z".
KVDWriterValue vec3Object(float x, float y, float z);

// A label of "stereovisionControl" "variableMatchList": a variable whose
// range is spread over the stereo screens.
void stereovisionVariable(ArchiveBuilder& archive, const std::string& label);
