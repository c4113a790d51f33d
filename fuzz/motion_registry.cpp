// Any bytes as a motion archive: opened in place (refer mode, no filter),
// registered with a stub platform, searched for every motion, icon and source
// it names, and every easing and path it holds acquired and evaluated, inside
// and outside the curves' ranges and walking back. The debug flavours stop on
// bad archive data; here a failed assertion returns and the code carries on,
// as the release flavour does, unless it names a call of the value handle on
// the wrong kind of value.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzArchive.h"
#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "Zantrel/EntityRefs.h"
#include "Zantrel/MEasingEntity.h"
#include "Zantrel/MMotionResourceManager.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDRead.h"
#include "kvd/KVDWrite.h"

namespace {

// Bounds the values visited: a damaged image may share or loop its offsets.
constexpr unsigned kWalkBudget = 3000;
constexpr unsigned kNameBudget = 64;

class StubResourceManager : public MMotionResourceManager {
public:
    int OnLoadTex(KVDValue texture) override
    {
        (void)texture.type();
        return nextTexId++;
    }
    void OnDeleteTex(int) override {}
    float GetFrameStep() override { return 1.0f; }
    float Random() override { return 0.5f; }

    int nextTexId = 1;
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

void evaluateEasing(const EasingRef& ref)
{
    for (float t : {0.0f, 0.5f, 1.0f, 1e30f, -1e30f, 0.25f, 2.0f, -1.0f, 0.75f})
        sink += ref.progressAt(t);
    EasingRef copy(ref);
    sink += copy.progressAt(0.1f);
}

void evaluatePath(const BeziersPathRef& ref)
{
    for (float t : {0.0f, 5.0f, 10.0f, 1e30f, -1e30f, 2.5f, 100.0f, -3.0f, 7.5f}) {
        const Vec2f p = ref.pointAt(t);
        sink += p.x + p.y;
    }
}

// The keyframe and variable-key members that name an easing curve by index.
bool isEasingKey(const std::string& key)
{
    static const char* const KEYS[] = {"ccc", "occ", "acc", "zcc", "scc", "easing", "wcc"};
    for (const char* k : KEYS) {
        if (key == k)
            return true;
    }
    return false;
}

// Every easing index and path in the tree, acquired through the library-wide
// maps and through a map of their own, and evaluated.
void acquireEntities(const KVDValue& root)
{
    EasingEntityMap* ownEasings = new EasingEntityMap;
    BeziersPathEntityMap* ownPaths = new BeziersPathEntityMap;
    {
        std::vector<EasingRef> easings;
        std::vector<BeziersPathRef> paths;
        std::vector<KVDValue> pending{root};
        unsigned budget = kWalkBudget;
        while (!pending.empty() && budget > 0) {
            --budget;
            const KVDValue value = pending.back();
            pending.pop_back();
            if (value.type() == KVDValue::VALUE_ARRAY) {
                const unsigned n = value.size();
                for (unsigned i = 0; i < n && pending.size() < budget; ++i)
                    pending.push_back(value[i]);
                continue;
            }
            for (const std::string& name : memberNames(value)) {
                const KVDValue child = member(value, name);
                if (isEasingKey(name)) {
                    easings.emplace_back(child, nullptr);
                    evaluateEasing(easings.back());
                    EasingRef rebound(easings.back(), ownEasings);
                    evaluateEasing(rebound);
                } else if (name == "cp") {
                    paths.emplace_back(child, nullptr);
                    evaluatePath(paths.back());
                    BeziersPathRef rebound(paths.back(), ownPaths);
                    evaluatePath(rebound);
                }
                if (pending.size() < budget)
                    pending.push_back(child);
            }
        }
        // Every curve of the root's list, by element.
        const KVDValue curves = member(root, "easing");
        const unsigned n = curves.type() == KVDValue::VALUE_ARRAY ? curves.size() : 0;
        for (unsigned i = 0; i < n && i < kNameBudget; ++i) {
            MEasingEntity* entity = acquireEasing(curves[i], ownEasings);
            if (entity != nullptr) {
                int segment = 0;
                int knot = 0;
                sink += entity->evaluate(0.5f, segment, knot) + entity->evaluate(-1e30f, segment, knot);
            }
            release(entity, ownEasings);
        }
        // Assignment between references of both maps, then release in any order.
        if (easings.size() >= 2) {
            easings.front() = easings.back();
            easings.back().clear();
        }
        if (paths.size() >= 2)
            paths.front() = paths.back();
    }
    releaseEntityMap(ownEasings);
    releaseEntityMap(ownPaths);
}

// Lookups by every name the archive gives, with no primary archive, the
// archive itself and its twin (the same bytes in a second object, registered
// after it) as the primary one.
void lookUp(StubResourceManager& manager, const KVDValue& root, const KVDValue& twinRoot)
{
    const KVDValue roots[] = {KVDValue(), root, twinRoot};
    KVDValue out;
    MMotionResourceManager::IconInfo info{};

    for (const std::string& chara : memberNames(member(root, "object"))) {
        for (const std::string& motion : memberNames(member(member(member(root, "object"), chara), "motion"))) {
            for (const KVDValue& primary : roots)
                manager.FindMotion(chara.c_str(), motion.c_str(), &out, primary);
            MMotionResourceManager::StringList files;
            manager.GetReferenceModelFileList(chara.c_str(), motion.c_str(), files);
            manager.GetReferenceProjectFileList(chara.c_str(), motion.c_str(), files);
        }
        manager.FindMotion(chara.c_str(), "", &out, root);
    }

    const KVDValue sources = member(root, "source");
    for (const std::string& source : memberNames(sources)) {
        manager.FindSource(source.c_str(), &out);
        for (const std::string& icon : memberNames(member(member(sources, source), "icon"))) {
            for (const KVDValue& primary : roots)
                manager.FindIcon(source.c_str(), icon.c_str(), &info, primary);
        }
        manager.FindIcon(source.c_str(), "", &info, root);
    }

    // Renamed pairs: each entry's name is "source/icon".
    for (const std::string& path : memberNames(member(root, "sourceIconRenameMap"))) {
        const std::size_t slash = path.find('/');
        const std::string source = path.substr(0, slash);
        const std::string icon = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        for (const KVDValue& primary : roots)
            manager.FindIcon(source.c_str(), icon.c_str(), &info, primary);
    }
    sink += static_cast<float>(info.texId);
}

void grids(const KVDValue& root)
{
    // Division counts and weights as the mesh code would take them from data.
    const KVDValue size = member(root, "screenSize");
    const unsigned n = static_cast<unsigned>(member(size, "width").asInt());
    const unsigned a = static_cast<unsigned>(member(size, "height").asInt());
    const unsigned b = static_cast<unsigned>(member(size, "originX").asInt());
    int first = 0;
    int second = 0;
    splitGridDivision(n, a, b, &first, &second);
    FactorRef columns;
    FactorRef rows;
    columns.reset(static_cast<unsigned>(first - 1));
    rows.reset(static_cast<unsigned>(second - 1));
    sink += columns.factorAt(first - 1).x + rows.factorAt(second).x;
    if (first * second > 4096)
        return;
    MeshPoints out;
    const Mat2f m{1.0f, 0.5f, -0.5f, 1.0f};
    MMeshUtils::TessellatePatch(out, columns, rows, first - 1, second - 1, MMeshUtils::GetIdentityBezierPatch(), m,
                                Vec2f(1.0f, 2.0f));
    MMeshUtils::TessellatePatch(out, columns, rows, first, second, MMeshUtils::GetIdentityBezierPatch(), m,
                                Vec2f(1.0f, 2.0f));
}

std::size_t defaultEntities()
{
    return defaultFactorMap().entries.size() + defaultEasingMap().entries.size() +
           defaultBeziersPathMap().entries.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzarchive::silenceAndTrapCallerFaults();
    return 0;
}

ORVEL_FUZZ_TARGET(data, size)
{
    if (size > fuzzarchive::kMaxInput)
        return 0;
    std::vector<unsigned char> image = fuzzarchive::archiveImage(data, size);
    const std::vector<unsigned char> opened = image;
    KVDObject archive(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
    if (!archive.isOpen())
        return 0;
    const KVDValue root = archive.root();
    const std::size_t entitiesBefore = defaultEntities();
    {
        StubResourceManager manager;
        KVDObject twin(image.data(), static_cast<unsigned>(image.size()), KVD_ALLOC_REFER);
        manager.RegisterArchive(&archive);
        manager.RegisterArchive(&archive);
        manager.RegisterArchive(&twin);
        lookUp(manager, root, twin.root());
        MMotionResourceManager::IsValidArchive(&archive);
        float screen[4];
        MMotionResourceManager::ExtractScreenSizeFromArchive(&archive, screen);
        float stereo[6];
        MMotionResourceManager::ExtractStereovisionProfileFromArchive(&archive, stereo);
        manager.UnregisterArchive(&archive);
        manager.UnregisterArchive(0);
        manager.UnregisterArchive(0);
    }
    acquireEntities(root);
    grids(root);
    if (defaultEntities() != entitiesBefore)
        __builtin_trap(); // every reference released: no entity may stay behind
    if (image != opened)
        __builtin_trap(); // refer mode must never write the caller's bytes
    return 0;
}
