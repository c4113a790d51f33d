/*
 * Builds test archives as KVDWriterValue trees and serializes them with KVDWriterObject.
 * ArchiveBuilder holds the root with sources, icons, per-character motions and metadata;
 * MotionBuilder holds a motion's layers, LayerBuilder a layer's children and keyframes, and
 * KeyframeBuilder one frame and its content. Each builder links its node into the parent as soon
 * as it exists and keeps editing it afterwards. image() comes last: it runs finish() on every
 * motion to build layerIndexMap from the final layer tree, then writes the root. Free functions
 * add metadata control entries and build texture, array and mesh nodes.
 */
#include "support/ArchiveBuilder.h"

#include "kvd/KVDWriterObject.h"

#include <cstdint>
#include <utility>
#include <cstring>
#include <functional>

namespace {

// Keyframe presence bits of the content "mask".
const unsigned MASK_ORIGIN = 0x1;
const unsigned MASK_COORD = 0x2;
// Flip, zoom and slant each set two bits at once. Every setter ORs its constant into the keyframe
// mask, so flip followed by angle leaves 0x4 | 0x8 | 0x10 = 0x1C.
const unsigned MASK_FLIP = 0x4 | 0x8;
const unsigned MASK_ANGLE = 0x10;
const unsigned MASK_ZOOM = 0x20 | 0x40;
const unsigned MASK_SLANT = 0x80 | 0x100;
const unsigned MASK_COLOR = 0x200;
const unsigned MASK_OPACITY = 0x400;
// Blend, action and ti sit well above opacity. The curve keys use 0x800 to 0x8000 in between, and
// particles use 0x100000.
const unsigned MASK_BLEND = 0x20000;
const unsigned MASK_ACTION = 0x40000;
const unsigned MASK_TI = 0x4000000;

// Layer types whose keyframes always name a source image.
bool hasSourceKeys(int type)
{
    return type == 0 || type == 3 || type == 6 || type == 11 || type == 12;
}

// finish() rebuilds layerIndexMap from this value, so a motion with no layers and no index entries
// still gets an empty object rather than a null value.
KVDWriterValue emptyObject()
{
    KVDWriterValue object;
    object.toObject();
    return object;
}

} // namespace

KeyframeBuilder::KeyframeBuilder(float time, int type, bool hasSource)
{
    // The content is an object before the frame takes a copy, so that both
    // share it (a null node has nothing to share).
    mContent["mask"] = 0;
    mFrame["time"] = time;
    mFrame["type"] = type;
    mFrame["content"] = mContent;
    // src and icon are written after the frame has taken mContent, so they reach the frame only
    // through that shared object. source() later overwrites both.
    if (hasSource) {
        mContent["src"] = "";
        mContent["icon"] = "";
    }
}

KeyframeBuilder& KeyframeBuilder::mask(unsigned bits)
{
    // mMask keeps every bit set so far, and the whole value is rewritten into content each time.
    // For example, coord then opacity stores 0x2 | 0x400 = 0x402.
    mMask |= bits;
    mContent["mask"] = (int)mMask;
    return *this;
}

KeyframeBuilder& KeyframeBuilder::particles(int trigger, float fmin, float fmax)
{
    // prt carries its own mask of 0x1 | 0x2 = 3, kept separate from the keyframe mask, which
    // additionally gets 0x100000.
    KVDWriterValue& prt = mContent["prt"];
    prt["mask"] = 0x1 | 0x2;
    prt["trigger"] = trigger;
    prt["fmin"] = fmin;
    prt["fmax"] = fmax;
    return mask(0x100000);
}

KeyframeBuilder& KeyframeBuilder::source(const std::string& src, const std::string& icon)
{
    // This overwrites the empty src and icon the constructor set for source-bearing layer types.
    // On other types it adds them, and no mask bit is set either way.
    mContent["src"] = src;
    mContent["icon"] = icon;
    return *this;
}

KeyframeBuilder& KeyframeBuilder::origin(float ox, float oy)
{
    mContent["ox"] = ox;
    mContent["oy"] = oy;
    return mask(MASK_ORIGIN);
}

KeyframeBuilder& KeyframeBuilder::coord(float x, float y, float z)
{
    // The three indexed writes make coord a three-element list holding x, y and z.
    KVDWriterValue& c = mContent["coord"];
    c[0] = x;
    c[1] = y;
    c[2] = z;
    return mask(MASK_COORD);
}

KeyframeBuilder& KeyframeBuilder::opacity(int opacity)
{
    mContent["opa"] = opacity;
    return mask(MASK_OPACITY);
}

KeyframeBuilder& KeyframeBuilder::blend(int mode)
{
    mContent["bm"] = mode;
    return mask(MASK_BLEND);
}

KeyframeBuilder& KeyframeBuilder::color(unsigned color)
{
    // color() and colors() write the same key and bit, so whichever runs last decides whether
    // color is one value or a four-element list.
    mContent["color"] = (int)color;
    return mask(MASK_COLOR);
}

KeyframeBuilder& KeyframeBuilder::colors(unsigned c0, unsigned c1, unsigned c2, unsigned c3)
{
    KVDWriterValue& c = mContent["color"];
    c[0] = (int)c0;
    c[1] = (int)c1;
    c[2] = (int)c2;
    c[3] = (int)c3;
    return mask(MASK_COLOR);
}

KeyframeBuilder& KeyframeBuilder::flip(bool x, bool y)
{
    mContent["fx"] = x;
    mContent["fy"] = y;
    return mask(MASK_FLIP);
}

KeyframeBuilder& KeyframeBuilder::angle(float degrees)
{
    mContent["angle"] = degrees;
    return mask(MASK_ANGLE);
}

KeyframeBuilder& KeyframeBuilder::zoom(float x, float y)
{
    mContent["zx"] = x;
    mContent["zy"] = y;
    return mask(MASK_ZOOM);
}

KeyframeBuilder& KeyframeBuilder::slant(float x, float y)
{
    mContent["sx"] = x;
    mContent["sy"] = y;
    return mask(MASK_SLANT);
}

KeyframeBuilder& KeyframeBuilder::curve(const std::string& key, int easing)
{
    // Only these five keys set a mask bit; any other key is stored but sets none. For example,
    // curve("acc", 2) adds 0x1000, while curve("abc", 2) leaves the mask unchanged.
    static const std::pair<const char*, unsigned> bits[] = {
        {"ccc", 0x800}, {"acc", 0x1000}, {"zcc", 0x2000}, {"scc", 0x4000}, {"occ", 0x8000}};
    mContent[key] = easing;
    for (const auto& bit : bits) {
        if (key == bit.first)
            return mask(bit.second);
    }
    return *this;
}

KeyframeBuilder& KeyframeBuilder::ti(int frames)
{
    mContent["ti"] = frames;
    return mask(MASK_TI);
}

KeyframeBuilder& KeyframeBuilder::action(const std::string& text)
{
    mContent["act"] = text;
    return mask(MASK_ACTION);
}

LayerBuilder& LayerBuilder::particleMotion(const std::string& chara, const std::string& motion)
{
    // Each call appends one two-element [chara, motion] list, so several calls name several
    // motions in call order.
    KVDWriterValue pair;
    pair[0] = chara;
    pair[1] = motion;
    mNode["particleMotionList"].add(pair);
    return *this;
}

LayerBuilder& LayerBuilder::compositeMasks(const KVDWriterValue& labels)
{
    // Sets stencilType 0x4 and replaces the whole mask list with the given array. A list from
    // repeatedTexts can therefore name the same member label many times.
    mNode["stencilType"] = 0x4;
    mNode["stencilCompositeMaskLayerList"] = labels;
    return *this;
}

// Every layer first gets the shared fields. The switch then adds extra fields only for types 0, 1,
// 3, 4, 9, 10 and 12; any other type keeps just the shared set. mLabel and mType are kept for
// finish() and keyframe().
LayerBuilder::LayerBuilder(const std::string& label, int type) : mLabel(label), mType(type)
{
    mNode["label"] = label;
    mNode["parameterize"].clear();
    mNode["frameList"].toArray();
    mNode["inheritMask"] = 0;
    mNode["type"] = type;
    mNode["coordinate"] = 0;
    mNode["joinTarget"] = false;
    mNode["groundCorrection"] = false;
    mNode["meshTransform"] = 0;
    mNode["children"].toArray();
    switch (type) {
    case 0: mNode["objTriPriority"] = 0; break;
    case 1: mNode["shape"] = 0; break;
    case 3: mNode["motionIndependentLayerInherit"] = false; break;
    case 4:
        mNode["particle"] = 0;
        mNode["particleMaxNum"] = 0;
        mNode["particleAccelRatio"] = 0.0f;
        mNode["particleInheritAngle"] = false;
        mNode["particleInheritVelocity"] = 0;
        mNode["particleFlyDirection"] = 0;
        mNode["particleApplyZoomToVelocity"] = 0;
        mNode["particleDeleteOutsideScreen"] = false;
        mNode["particleMotionList"].toArray();
        mNode["particleTriVolume"] = false;
        break;
    case 9: mNode["anchor"] = 0; break;
    case 10: {
        KVDWriterValue& bounds = mNode["screenBounds"];
        bounds["left"] = 0.0f;
        bounds["top"] = 0.0f;
        bounds["right"] = 0.0f;
        bounds["bottom"] = 0.0f;
        break;
    }
    case 12: mNode["stencilCompositeMaskLayerList"].toArray(); break;
    default: break;
    }
}

// mChildren is a std::list, so the returned reference survives later child() calls. The child's
// node is linked into children first and filled by the caller afterwards.
LayerBuilder& LayerBuilder::child(const std::string& label, int type)
{
    mChildren.emplace_back(label, type);
    mNode["children"].add(mChildren.back().mNode);
    return mChildren.back();
}

LayerBuilder& LayerBuilder::inheritMask(unsigned bits)
{
    mNode["inheritMask"] = (int)bits;
    return *this;
}

LayerBuilder& LayerBuilder::transformOrder(int first, int second, int third, int fourth)
{
    KVDWriterValue& order = mNode["transformOrder"];
    order[0] = first;
    order[1] = second;
    order[2] = third;
    order[3] = fourth;
    return *this;
}

LayerBuilder& LayerBuilder::parameterize(int parameterId)
{
    mNode["parameterize"] = parameterId;
    return *this;
}

KeyframeBuilder& LayerBuilder::keyframe(float time, int frameType)
{
    // hasSourceKeys(mType) gives each keyframe of a source-bearing layer an empty src and icon
    // until source() fills them.
    mKeyframes.emplace_back(time, frameType, hasSourceKeys(mType));
    mNode["frameList"].add(mKeyframes.back().node());
    return mKeyframes.back();
}

MotionBuilder::MotionBuilder(float lastTime, float loopTime)
{
    // layer, priority, tag, parameter and variable start as empty arrays that the methods below
    // append to. layerIndexMap stays empty until finish().
    mNode["type"] = 0;
    mNode["priority"].toArray();
    mNode["tag"].toArray();
    mNode["loopTime"] = loopTime;
    mNode["lastTime"] = lastTime;
    KVDWriterValue& bounds = mNode["bounds"];
    bounds["left"] = 0.0f;
    bounds["top"] = 0.0f;
    bounds["right"] = 0.0f;
    bounds["bottom"] = 0.0f;
    mNode["parameter"].toArray();
    mNode["parameterize"].clear();
    mNode["layerIndexMap"].toObject();
    mNode["layer"].toArray();
    mNode["variable"].toArray();
}

LayerBuilder& MotionBuilder::layer(const std::string& label, int type)
{
    // mLayers is a std::list, so earlier layer references stay valid as more layers are added.
    // Indices are assigned later in finish(), not here.
    mLayers.emplace_back(label, type);
    mNode["layer"].add(mLayers.back().mNode);
    return mLayers.back();
}

MotionBuilder& MotionBuilder::parameter(const std::string& id, float rangeBegin, float rangeEnd, float division,
                                        bool discretization)
{
    KVDWriterValue parameter;
    parameter["id"] = id;
    parameter["discretization"] = discretization;
    parameter["rangeBegin"] = rangeBegin;
    parameter["rangeEnd"] = rangeEnd;
    parameter["division"] = division;
    mNode["parameter"].add(parameter);
    return *this;
}

// The track is added to variable before its frame list is returned. Frames the caller appends
// after this call reach the archive only through that returned node.
KVDWriterValue MotionBuilder::variable(const std::string& label, const std::string& scope)
{
    KVDWriterValue track;
    track["label"] = label;
    track["scope"] = scope;
    track["frameList"].toArray();
    mNode["variable"].add(track);
    return track["frameList"];
}

MotionBuilder& MotionBuilder::tag(float time, const std::string& label, bool sync, bool align,
                                  const std::string& action)
{
    KVDWriterValue frame;
    frame["time"] = time;
    // Tag frames are always written with type 1 and a content of align, sync, action and label.
    frame["type"] = 1;
    KVDWriterValue& content = frame["content"];
    content["align"] = align;
    content["sync"] = sync;
    content["action"] = action;
    content["label"] = label;
    mNode["tag"].add(frame);
    return *this;
}

MotionBuilder& MotionBuilder::priority(float time, std::initializer_list<int> content)
{
    return priority(time, std::vector<int>(content));
}

// Each call appends one draw order at the given time. The indices are written exactly as given, so
// an order may name the same layer index more than once.
MotionBuilder& MotionBuilder::priority(float time, const std::vector<int>& content)
{
    KVDWriterValue frame;
    frame["time"] = time;
    KVDWriterValue& order = frame["content"];
    order.toArray();
    for (int index : content) {
        KVDWriterValue v;
        v = index;
        order.add(v);
    }
    mNode["priority"].add(frame);
    return *this;
}

MotionBuilder& MotionBuilder::indexEntry(const std::string& label, int index)
{
    // Entries are stored until finish(), which applies them after the automatic numbering. An
    // entry can therefore change a layer's index or map a label that no layer has.
    mIndexEntries.emplace_back(label, index);
    return *this;
}

void MotionBuilder::finish()
{
    KVDWriterValue indexMap = emptyObject();
    int next = 0;
    // Layers are numbered depth-first, each parent before its children. For example, top layers A
    // (with children B and C) and D get A 0, B 1, C 2, D 3. A label used twice keeps the later
    // index.
    std::function<void(std::list<LayerBuilder>&)> number = [&](std::list<LayerBuilder>& layers) {
        for (LayerBuilder& layer : layers) {
            indexMap[layer.mLabel] = next++;
            number(layer.mChildren);
        }
    };
    number(mLayers);
    for (const auto& entry : mIndexEntries)
        indexMap[entry.first] = entry.second;
    // The map is rebuilt from scratch on each call, so a second finish() from another image() call
    // yields the same map instead of adding stale entries.
    mNode["layerIndexMap"] = indexMap;
}

ArchiveBuilder::ArchiveBuilder()
{
    // The root fields are written once here. source and object start as empty objects that
    // source(), icon(), motion() and motionList() fill by name.
    mRoot["id"] = "motion";
    mRoot["spec"] = "win";
    mRoot["version"] = 3.03f;
    mRoot["label"] = "test";
    mRoot["source"].toObject();
    mRoot["object"].toObject();
}

KVDWriterValue& ArchiveBuilder::source(const std::string& name, const KVDWriterValue& texture)
{
    KVDWriterValue& source = mRoot["source"][name];
    // Writing a source under an existing name replaces its texture. icon() then adds named regions
    // under its icon object.
    source["texture"] = texture;
    source["icon"].toObject();
    return source;
}

KVDWriterValue& ArchiveBuilder::icon(const std::string& source, const std::string& name, int left, int top,
                                     int width, int height, float originX, float originY)
{
    // A second icon with the same name in the same source rewrites its six fields.
    KVDWriterValue& icon = mRoot["source"][source]["icon"][name];
    icon["left"] = left;
    icon["top"] = top;
    icon["width"] = width;
    icon["height"] = height;
    icon["originX"] = originX;
    icon["originY"] = originY;
    return icon;
}

MotionBuilder& ArchiveBuilder::motion(const std::string& chara, const std::string& name, float lastTime,
                                      float loopTime)
{
    // The motion node is stored under chara, motion and name immediately, and its layers are added
    // later through that stored node. A second motion with the same chara and name replaces the
    // first in the tree, but both builders stay in mMotions and both get finished.
    mMotions.emplace_back(lastTime, loopTime);
    mRoot["object"][chara]["motion"][name] = mMotions.back().node();
    return mMotions.back();
}

KVDWriterValue& ArchiveBuilder::motionList(const std::string& chara, const std::string& name,
                                           std::initializer_list<float> division,
                                           std::initializer_list<const char*> members)
{
    // A type 1 list shares the motion key space with motion(), so a list and a motion with the
    // same name overwrite each other. division and motionList keep the initializer lists' order.
    KVDWriterValue& list = mRoot["object"][chara]["motion"][name];
    list["type"] = 1;
    list["division"] = floatArray(division);
    list["motionList"] = textArray(members);
    return list;
}

ArchiveBuilder& ArchiveBuilder::easing(std::initializer_list<KVDWriterValue> segments)
{
    KVDWriterValue curve;
    // Each call appends one curve built from the given segments, so curves line up in call order
    // within the root easing array.
    curve.toArray();
    for (const KVDWriterValue& segment : segments)
        curve.add(segment);
    mRoot["easing"].add(curve);
    return *this;
}

KVDWriterValue& ArchiveBuilder::metadata(const std::string& baseChara, const std::string& baseMotion)
{
    // Writes the header fields and the empty control arrays. Helpers later append through
    // section(), which creates any other named section, such as selectorControl or orbitControl,
    // on first use.
    KVDWriterValue& data = mRoot["metadata"];
    data["format"] = "orvel";
    data["version"] = 1.0f;
    data["base"]["chara"] = baseChara;
    data["base"]["motion"] = baseMotion;
    data["mirror"] = false;
    data["scale"] = 1.0f;
    for (const char* name : {"bustControl", "hairControl", "partsControl", "eyeControl", "eyebrowControl",
                             "mouthControl", "transitionControl", "clampControl", "timelineControl"}) {
        data[name].toArray();
    }
    data["mirrorControl"]["variableMatchList"].toArray();
    return data;
}

KVDWriterValue& ArchiveBuilder::section(const std::string& name)
{
    // Returns a reference into the live tree and does not need metadata() to have run first.
    return mRoot["metadata"][name];
}

KVDWriterValue ArchiveBuilder::variable(const std::string& label,
                                         const std::vector<std::pair<std::string, float>>& frames)
{
    KVDWriterValue entry;
    entry["label"] = label;
    KVDWriterValue& list = entry["frameList"];
    list.toArray();
    for (const auto& frame : frames) {
        KVDWriterValue value;
        value["label"] = frame.first;
        value["frame"] = frame.second;
        list.add(value);
    }
    section("variableList").add(entry);
    return entry;
}

KVDWriterValue ArchiveBuilder::timeline(const std::string& label, float loopBegin, float loopEnd, float lastTime)
{
    // Unlike timelineControl(), which returns the whole entry, this returns the entry's
    // variableList for the caller to fill.
    KVDWriterValue entry;
    entry["label"] = label;
    entry["loopBegin"] = loopBegin;
    entry["loopEnd"] = loopEnd;
    entry["lastTime"] = lastTime;
    entry["variableList"].toArray();
    section("timelineControl").add(entry);
    return entry["variableList"];
}

std::vector<unsigned char> ArchiveBuilder::image(KVDFilter* filter, int flags)
{
    // Finishing right before writing makes each layerIndexMap match the final layer tree, even
    // when layers were added after an earlier image() call. filter and flags pass straight to
    // createImage.
    for (MotionBuilder& motion : mMotions) {
        motion.finish();
    }
    KVDWriterObject writer;
    return writer.createImage(mRoot, filter, flags);
}

KVDWriterValue textureNode(int width, int height, const std::string& type, const std::vector<unsigned char>& pixels)
{
    KVDWriterValue node;
    node["width"] = width;
    node["height"] = height;
    node["type"] = type;
    node["pixel"].setStream(pixels.data(), (unsigned)pixels.size(), 16, 0, 0);
    return node;
}

KVDWriterValue solidTextureNode(int width, int height, std::uint32_t rgba)
{
    std::vector<unsigned char> pixels;
    // Each texel is four bytes taken from rgba in the order bits 8, 16, 24, then 0. For example,
    // 0x11223344 writes 33 22 11 44, and width*height texels give width*height*4 bytes.
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(rgba >> 16),
                                     static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba)});
    return textureNode(width, height, "RGBA8", pixels);
}

KVDWriterValue paletteTextureNode(int width, int height, const std::string& type,
                                  const std::vector<unsigned char>& indices, const std::vector<unsigned char>& palette)
{
    // indices become the pixel stream and palette becomes a separate pal stream, both written with
    // the same stream arguments.
    KVDWriterValue node = textureNode(width, height, type, indices);
    node["pal"].setStream(palette.data(), (unsigned)palette.size(), 16, 0, 0);
    return node;
}

KVDWriterValue floatArray(std::initializer_list<float> values)
{
    // Each value becomes its own node in list order. An empty list still yields an empty array, as
    // in textArray below.
    KVDWriterValue array;
    array.toArray();
    for (float v : values) {
        KVDWriterValue f;
        f = v;
        array.add(f);
    }
    return array;
}

KVDWriterValue textArray(std::initializer_list<const char*> values)
{
    KVDWriterValue array;
    array.toArray();
    for (const char* v : values) {
        KVDWriterValue t;
        t = v;
        array.add(t);
    }
    return array;
}

// Adds the same value node count times, then last if one is given. For example, ("a", 3, "b")
// gives a, a, a, b, and count 0 with no last leaves an empty array.
KVDWriterValue repeatedTexts(const char* text, int count, const char* last)
{
    KVDWriterValue array;
    array.toArray();
    KVDWriterValue t;
    t = text;
    for (int i = 0; i < count; ++i)
        array.add(t);
    if (last != nullptr) {
        t = last;
        array.add(t);
    }
    return array;
}

std::vector<unsigned char> sharedImage(const KVDWriterValue& root)
{
    KVDWriterObject writer;
    // Turns on sharing in the writer and uses no filter and no flags.
    writer.setShare(true);
    return writer.createImage(root, nullptr, 0);
}

KVDWriterValue easingSegment(std::initializer_list<float> x, std::initializer_list<float> y,
                             std::initializer_list<float> p)
{
    KVDWriterValue s;
    s["x"] = floatArray(x);
    s["y"] = floatArray(y);
    s["p"] = floatArray(p);
    return s;
}

KVDWriterValue sampleValueTree()
{
    // sizeof minus one drops the terminating NUL, so both streams carry the 12 characters of
    // "stream bytes".
    static const char streamBytes[] = "stream bytes";
    KVDWriterValue root;
    root["null"].clear();
    root["true"] = true;
    root["false"] = false;
    KVDWriterValue& ints = root["integers"];
    // The integers sit on both sides of the signed 8-bit and 32-bit limits and grow to full 64-bit
    // width.
    const long long integers[] = {0, 1, -1, 127, -128, 300, -40000, 8388607, -8388609, 0x7FFFFFFF,
                                  0x80000000LL, -0x80000001LL, 0x123456789ALL, -0x123456789ABCLL,
                                  0x123456789ABCDELL, 0x123456789ABCDEF0LL};
    for (long long value : integers) {
        KVDWriterValue v;
        v.setLongInt(value);
        ints.add(v);
    }
    root["single"] = 3.5f;
    root["double"] = -2.25e100;
    root["zero"] = 0.0;
    root["text"] = "text";
    // again repeats the value of text, and nested[3] and nested[4] both hold 1, so the tree
    // contains repeated values.
    root["again"] = "text";
    root["stream"].setStream(streamBytes, sizeof streamBytes - 1, 16, 0, 0);
    root["bstream"].setStream(streamBytes, sizeof streamBytes - 1, 8, 0, 1);
    KVDWriterValue& nested = root["nested"];
    nested[0]["a"][1] = "deep";
    nested[1].toArray();
    nested[2].toObject();
    nested[3] = 1;
    nested[4] = 1;
    return root;
}

// Makes the layer a mesh layer and appends one combinator per call. rawMeshes is written as each
// float's bits, low byte first, whatever the host byte order.
KVDWriterValue meshCombinator(LayerBuilder& layer, const std::string& key, float rangeBegin, float rangeEnd,
                              const std::vector<float>& rawMeshes, unsigned alignment)
{
    KVDWriterValue& node = layer.node();
    node["meshTransform"] = 1;
    node["meshSyncChildMask"] = 0;
    node["meshDivision"] = 1;
    node["meshCombine"] = false;
    KVDWriterValue& list = node["meshCombinator"]["combinatorList"];
    // Combinators are objects: the first null element is the new one.
    unsigned index = 0;
    while (list[index].type() != TYPE_NULL)
        ++index;
    KVDWriterValue& combinator = list[index];
    KVDWriterValue& variable = combinator["variable"];
    variable["key"] = key;
    variable["rangeBegin"] = rangeBegin;
    variable["rangeEnd"] = rangeEnd;
    // meshCount counts whole groups of 32 floats. For example, 64 floats give 2 and 70 floats also
    // give 2, while the stream keeps all 280 bytes.
    variable["meshCount"] = static_cast<int>(rawMeshes.size() / 32);
    std::vector<unsigned char> bytes;
    for (float value : rawMeshes) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    combinator["rawMeshList"].setStream(bytes.data(), static_cast<unsigned>(bytes.size()), alignment, 0, 0);
    return combinator;
}

// Each control helper builds one entry, appends it to its metadata section through section() and
// returns the entry. Repeated calls add further entries in call order.
KVDWriterValue transitionControl(ArchiveBuilder& archive, const std::string& label, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["label"] = label;
    archive.section("transitionControl").add(entry);
    return entry;
}

KVDWriterValue mouthControl(ArchiveBuilder& archive, const std::string& label, const std::string& talkLabel,
                            int beginFrame, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["beginFrame"] = beginFrame;
    entry["label"] = label;
    entry["talkLabel"] = talkLabel;
    archive.section("mouthControl").add(entry);
    return entry;
}

KVDWriterValue selectorControl(ArchiveBuilder& archive, const std::string& label,
                               const std::vector<SelectorOptionSpec>& options, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["label"] = label;
    KVDWriterValue& list = entry["optionList"];
    list.toArray();
    for (const SelectorOptionSpec& option : options) {
        KVDWriterValue item;
        item["offValue"] = option.offValue;
        item["onValue"] = option.onValue;
        item["label"] = option.label;
        list.add(item);
    }
    archive.section("selectorControl").add(entry);
    return entry;
}

KVDWriterValue immediateControl(ArchiveBuilder& archive, const std::string& label, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["label"] = label;
    archive.section("immediateControl").add(entry);
    return entry;
}

KVDWriterValue clampControl(ArchiveBuilder& archive, int type, const std::string& varLr, const std::string& varUd,
                            float min, float max, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["type"] = type;
    entry["var_lr"] = varLr;
    entry["var_ud"] = varUd;
    entry["min"] = min;
    entry["max"] = max;
    archive.section("clampControl").add(entry);
    return entry;
}

void mirrorMatch(ArchiveBuilder& archive, const std::string& fragment)
{
    KVDWriterValue text;
    text = fragment;
    archive.section("mirrorControl")["variableMatchList"].add(text);
}

void instantVariable(ArchiveBuilder& archive, const std::string& label)
{
    KVDWriterValue text;
    text = label;
    archive.section("instantVariableList").add(text);
}

namespace {

void writeFrameGraph(KVDWriterValue& entry, const FrameGraphSpec& graph)
{
    // Edges become two-element [from, to] lists and each node becomes its own list of ints, both
    // in spec order. An empty spec still writes empty edge and node arrays.
    KVDWriterValue& edges = entry["edge"];
    edges.toArray();
    for (const auto& [from, to] : graph.edges) {
        KVDWriterValue edge;
        edge[0u] = from;
        edge[1u] = to;
        edges.add(edge);
    }
    KVDWriterValue& nodes = entry["node"];
    nodes.toArray();
    for (const std::vector<int>& values : graph.nodes) {
        KVDWriterValue node;
        node.toArray();
        for (int value : values) {
            KVDWriterValue v;
            v = value;
            node.add(v);
        }
        nodes.add(node);
    }
}

} // namespace

KVDWriterValue eyeControl(ArchiveBuilder& archive, const std::string& label, const BlinkSpec& blink,
                          const FrameGraphSpec& graph, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["beginFrame"] = blink.beginFrame;
    entry["endFrame"] = blink.endFrame;
    entry["blinkIntervalMin"] = blink.intervalMin;
    entry["blinkIntervalMax"] = blink.intervalMax;
    entry["blinkFrameCount"] = blink.frameCount;
    entry["blinkEnabled"] = blink.enabled;
    // The graph is written between the blink fields and label, so label ends up as the entry's
    // last key.
    writeFrameGraph(entry, graph);
    entry["label"] = label;
    archive.section("eyeControl").add(entry);
    return entry;
}

KVDWriterValue eyebrowControl(ArchiveBuilder& archive, const std::string& label, int beginFrame,
                              const FrameGraphSpec& graph, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["beginFrame"] = beginFrame;
    writeFrameGraph(entry, graph);
    entry["label"] = label;
    archive.section("eyebrowControl").add(entry);
    return entry;
}

KVDWriterValue orbitControl(ArchiveBuilder& archive, const std::string& label, float interval, bool tween,
                            const std::vector<float>& values, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["label"] = label;
    entry["interval"] = interval;
    entry["tween"] = tween;
    KVDWriterValue& list = entry["orbitFrameList"];
    list.toArray();
    for (float value : values) {
        KVDWriterValue v;
        v = value;
        list.add(v);
    }
    archive.section("orbitControl").add(entry);
    return entry;
}

KVDWriterValue timelineControl(ArchiveBuilder& archive, const std::string& label, float loopBegin, float loopEnd,
                               float lastTime, bool diff)
{
    KVDWriterValue entry;
    entry["label"] = label;
    // diff is written only when true, so a false diff leaves the key absent rather than false.
    if (diff)
        entry["diff"] = true;
    entry["loopBegin"] = loopBegin;
    entry["loopEnd"] = loopEnd;
    entry["lastTime"] = lastTime;
    entry["variableList"].toArray();
    archive.section("timelineControl").add(entry);
    return entry;
}

// Takes the entry returned by timelineControl() and appends a track to its variableList. An empty
// key gets type 0 and no content; any other key gets type 1 with value and easing.
void timelineTrack(KVDWriterValue timeline, const std::string& label, const std::vector<TimelineKeySpec>& keys)
{
    KVDWriterValue track;
    track["label"] = label;
    KVDWriterValue& frames = track["frameList"];
    frames.toArray();
    for (const TimelineKeySpec& key : keys) {
        KVDWriterValue frame;
        frame["time"] = key.time;
        frame["type"] = key.empty ? 0 : 1;
        if (!key.empty) {
            frame["content"]["value"] = key.value;
            frame["content"]["easing"] = key.easing;
        }
        frames.add(frame);
    }
    timeline["variableList"].add(track);
}

KVDWriterValue vec3Object(float x, float y, float z)
{
    KVDWriterValue value;
    value["x"] = x;
    value["y"] = y;
    value["z"] = z;
    return value;
}

KVDWriterValue bustControl(ArchiveBuilder& archive, const BustEntryKeys& keys, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["baseLayer"] = keys.baseLayer;
    entry["var_lr"] = keys.varLr;
    entry["var_ud"] = keys.varUd;
    entry["gravity"] = keys.gravity;
    entry["spring"] = keys.spring;
    entry["friction"] = keys.friction;
    entry["scale_x"] = keys.scaleX;
    entry["scale_y"] = keys.scaleY;
    KVDWriterValue& param = entry["param"];
    // The op, p and pv vectors and ofs all start at zero.
    param["op"] = vec3Object(0.0f, 0.0f, 0.0f);
    param["p"] = vec3Object(0.0f, 0.0f, 0.0f);
    param["pv"] = vec3Object(0.0f, 0.0f, 0.0f);
    param["ofs"] = 0.0f;
    archive.section("bustControl").add(entry);
    return entry;
}

namespace {

KVDWriterValue pendEntry(const PendEntryKeys& keys, bool enabled)
{
    KVDWriterValue entry;
    entry["enabled"] = enabled;
    entry["baseLayer"] = keys.baseLayer;
    entry["var_lr"] = keys.varLr;
    entry["var_lrm"] = keys.varLrm;
    entry["var_ud"] = keys.varUd;
    entry["gravity"] = keys.gravity;
    entry["friction_x"] = keys.frictionX;
    entry["friction_y"] = keys.frictionY;
    entry["b_rate"] = keys.bRate;
    entry["v_bound"] = keys.vBound;
    entry["bend_spd"] = keys.bendSpeed;
    entry["bend_vol"] = keys.bendVolume;
    entry["ud_eft"] = keys.udEft;
    entry["length"] = floatArray({keys.length[0], keys.length[1]});
    entry["scale_x"] = floatArray({keys.scaleX[0], keys.scaleX[1]});
    entry["scale_y"] = floatArray({keys.scaleY[0], keys.scaleY[1]});
    KVDWriterValue& param = entry["param"];
    param["op"] = vec3Object(0.0f, 0.0f, 0.0f);
    // bp and p start as two points along y at the cumulative lengths, while op and pv start at
    // zero. For example, lengths 10 and 5 give y values of 10 and 15.
    const float first = keys.length[0];
    const float second = keys.length[0] + keys.length[1];
    for (const char* key : {"bp", "p"}) {
        param[key][0u] = vec3Object(0.0f, first, 0.0f);
        param[key][1u] = vec3Object(0.0f, second, 0.0f);
    }
    param["pv"][0u] = vec3Object(0.0f, 0.0f, 0.0f);
    param["pv"][1u] = vec3Object(0.0f, 0.0f, 0.0f);
    param["ofs"] = 0.0f;
    param["bendR"] = 0.0f;
    param["bendS"] = 0.0f;
    return entry;
}

} // namespace

KVDWriterValue hairControl(ArchiveBuilder& archive, const PendEntryKeys& keys, bool enabled)
{
    // hairControl() and partsControl() build the same entry and differ only in the section they
    // append to.
    KVDWriterValue entry = pendEntry(keys, enabled);
    archive.section("hairControl").add(entry);
    return entry;
}

KVDWriterValue partsControl(ArchiveBuilder& archive, const PendEntryKeys& keys, bool enabled)
{
    KVDWriterValue entry = pendEntry(keys, enabled);
    archive.section("partsControl").add(entry);
    return entry;
}

void stereovisionVariable(ArchiveBuilder& archive, const std::string& label)
{
    KVDWriterValue text;
    text = label;
    // metadata() does not create stereovisionControl, so that section appears only once a variable
    // is added here.
    archive.section("stereovisionControl")["variableMatchList"].add(text);
}
