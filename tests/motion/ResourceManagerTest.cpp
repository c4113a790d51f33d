/*
 * Tests the motion resource registry through a stub subclass that records texture loads and
 * deletions and hands out texture ids from 100 upward. Archives are built in memory with
 * ArchiveBuilder, opened as KVDObject, registered, and then queried for motions, icons, sources,
 * reference model files and screen data. Registration is counted per object, and textures are
 * released only when an object's last registration is undone. Other tests cover kind, platform and
 * version checks, layer id reuse, angle wrapping and malformed archives; TraceCapture collects
 * reports and stops for the trace and assertion builds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TraceCapture.h"
#include "Zantrel/MMotionResourceManager.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDWriterObject.h"
#include "support/ArchiveBuilder.h"

namespace {

// Records the texture calls of the registry.
class StubResourceManager : public MMotionResourceManager {
public:
    // Returns 100, 101, ... in call order, so a test can tell which source got which texture.
    int OnLoadTex(KVDValue texture) override
    {
        loaded.push_back(texture);
        return nextTexId++;
    }
    void OnDeleteTex(int texId) override { deleted.push_back(texId); }
    // Fixed answers, so no result depends on timing or chance.
    float GetFrameStep() override { return 1.0f; }
    float Random() override { return 0.5f; }

    std::vector<KVDValue> loaded;
    std::vector<int> deleted;
    int nextTexId = 100;
};

// Opens the builder's image; an object that fails to open fails the test but is still returned.
std::unique_ptr<KVDObject> open(ArchiveBuilder& builder)
{
    auto object = std::make_unique<KVDObject>(builder.image(), nullptr);
    EXPECT_TRUE(object->isOpen());
    return object;
}

KVDWriterValue texture()
{
    // A 2 by 2 RGBA8 texture: 16 bytes, four per texel.
    return textureNode(2, 2, "RGBA8", std::vector<unsigned char>(16, 0x7f));
}

// Registering an object again only raises its count; the same bytes in another object get their
// own record and textures.
TEST(ResourceManager, RegistrationLoadsTexturesOncePerObject)
{
    ArchiveBuilder builder;
    builder.source("face", texture());
    builder.source("body", texture());
    builder.motion("chara", "idle", 10.0f);
    auto archive = open(builder);
    // A second KVDObject over the same image, a distinct object to the registry.
    auto twin = std::make_unique<KVDObject>(builder.image(), nullptr);

    StubResourceManager manager;
    EXPECT_EQ(manager.RegisterArchive(archive.get()), 0);
    // Sources in stored order (by key index); each texture node handed over.
    ASSERT_EQ(manager.loaded.size(), 2u);
    const KVDValue sources = archive->root()["source"];
    EXPECT_EQ(manager.loaded[0], sources["body"]["texture"]);
    EXPECT_EQ(manager.loaded[1], sources["face"]["texture"]);

    EXPECT_EQ(manager.RegisterArchive(archive.get()), 0);
    EXPECT_EQ(manager.loaded.size(), 2u);
    ASSERT_EQ(manager.GetArchives().size(), 1u);
    EXPECT_EQ(manager.GetArchives()[0].count, 2);
    // face came second in load order, so it holds 101.
    EXPECT_EQ(manager.GetArchives()[0].sources.at("face").texId, 101);
    EXPECT_EQ(manager.GetArchives()[0].charas.count("chara"), 1u);

    // Identical bytes in another object: a new record and new textures.
    EXPECT_EQ(manager.RegisterArchive(twin.get()), 1);
    EXPECT_EQ(manager.loaded.size(), 4u);

    // Undone one registration at a time; the textures go with the last, once
    // each, in name order.
    manager.UnregisterArchive(archive.get());
    // archive was registered twice, so one undo leaves it in place.
    EXPECT_TRUE(manager.deleted.empty());
    EXPECT_EQ(manager.GetArchives().size(), 2u);
    // 0 here is the record's id, not an index: archive's remaining registration goes, taking its
    // textures 100 and 101.
    manager.UnregisterArchive(0);
    EXPECT_EQ(manager.deleted, (std::vector<int>{100, 101}));
    ASSERT_EQ(manager.GetArchives().size(), 1u);
    // The twin's record keeps id 1 after the first is removed.
    EXPECT_EQ(manager.GetArchives()[0].id, 1);

    TraceCapture trace;
    // Id 0 and archive are both gone: each call fails, changes nothing and leaves one of the two
    // trace lines.
    manager.UnregisterArchive(0);
    manager.UnregisterArchive(archive.get());
    EXPECT_EQ(manager.deleted.size(), 2u);
    EXPECT_EQ(manager.GetArchives().size(), 1u);
#if ORVEL_TRACE
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_TRUE(trace.has("MMotionResourceManager::UnregisterArchive(): unregister archive failed."));
#endif
}

// Each case registers an archive with the given id, spec and version, then checks the report, that
// registration still happens, and IsValidArchive.
TEST(ResourceManager, KindPlatformAndVersionChecks)
{
    const char* tooOld = "motion file 'test' version is too old. update Trelvo, export motion file again. (ver: ";
    const char* tooNew = "motion file 'test' version is too new. update q5lib. (ver: ";
    struct Case {
        const char* id;
        const char* spec;
        bool hasVersion;
        float version;
        std::string report; // empty: accepted
        bool valid;         // IsValidArchive
    };
    // Versions print at four decimals against 3.0300; 3.0299f is neither reported nor valid, while
    // a missing version is reported as 0.0000 and a foreign spec is reported yet valid.
    const Case cases[] = {
        {"motion", "win", true, 3.03f, "", true},
        {"motion", "common", true, 3.03f, "", true},
        {"motion", "win", true, 3.0299f, "", false},
        {"motion", "win", true, 3.0301f, std::string(tooNew) + "3.0301 > 3.0300)\n", false},
        {"motion", "win", true, 3.0302f, std::string(tooNew) + "3.0302 > 3.0300)\n", false},
        {"motion", "win", true, 3.0298f, std::string(tooOld) + "3.0298 < 3.0300)\n", false},
        {"motion", "win", true, 2.0f, std::string(tooOld) + "2.0000 < 3.0300)\n", false},
        {"motion", "win", false, 0.0f, std::string(tooOld) + "0.0000 < 3.0300)\n", false},
        {"motion", "mac", true, 3.03f,
         "motion file 'test' has not adaptive spec [mac] of motion file. export kvd again.\n", true},
        {"character", "win", true, 3.03f, "this kvd file is not motion file.\n", false},
        {nullptr, "win", true, 3.03f, "this kvd file is not motion file.\n", false},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.source("face", texture());
        if (c.id != nullptr)
            builder.root()["id"] = c.id;
        else
            builder.root()["id"] = 7; // not a text
        builder.root()["spec"] = c.spec;
        builder.root()["version"] = c.version;
        std::unique_ptr<KVDObject> archive;
        if (c.hasVersion) {
            archive = open(builder);
        } else {
            // The same root without "version".
            KVDWriterValue root;
            for (const char* key : {"id", "spec", "label", "source"})
                root[key] = builder.root()[key];
            archive = std::make_unique<KVDObject>(KVDWriterObject().createImage(root, nullptr, 0), nullptr);
            ASSERT_FALSE(archive->root().isExist("version"));
        }

        StubResourceManager manager;
        TraceCapture trace;
        // Reported (and in the debug flavours stopped), then registered all the same.
        EXPECT_EQ(manager.RegisterArchive(archive.get()), 0);
        EXPECT_EQ(manager.loaded.size(), 1u);
        EXPECT_EQ(manager.GetArchives().size(), 1u);
        EXPECT_EQ(MMotionResourceManager::IsValidArchive(archive.get()), c.valid) << c.version;
#if ORVEL_TRACE
        if (c.report.empty()) {
            EXPECT_TRUE(trace.lines().empty()) << c.version;
        } else {
            ASSERT_FALSE(trace.lines().empty()) << c.report;
            // Each report carries the method name as a prefix.
            EXPECT_TRUE(trace.has("MMotionResourceManager::RegisterArchive(): " + c.report)) << trace.lines()[0];
        }
#endif
#if ORVEL_ASSERTIONS
        // Assertion builds stop once for each reported case.
        EXPECT_EQ(trace.stops().size(), c.report.empty() ? 0u : 1u) << c.report;
#endif
    }
    // A null archive is never valid.
    EXPECT_FALSE(MMotionResourceManager::IsValidArchive(nullptr));
}

// Released ids go on a stack: releasing 5 then 3 gives back 3 then 5, after which fresh ids resume
// at 6.
TEST(ResourceManager, LayerIdsAreReusedLastInFirstOut)
{
    StubResourceManager manager;
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(manager.AcquireLayerId());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    manager.ReleaseLayerId(5);
    manager.ReleaseLayerId(3);
    EXPECT_EQ(manager.AcquireLayerId(), 3);
    EXPECT_EQ(manager.AcquireLayerId(), 5);
    EXPECT_EQ(manager.AcquireLayerId(), 6);
    // Not checked: an id released twice is handed out twice.
    manager.ReleaseLayerId(2);
    manager.ReleaseLayerId(2);
    EXPECT_EQ(manager.AcquireLayerId(), 2);
    EXPECT_EQ(manager.AcquireLayerId(), 2);
    // Fresh ids continue after 6.
    EXPECT_EQ(manager.AcquireLayerId(), 7);
}

// FindMotion searches the archive whose root is passed first, then the others; with an empty root
// the first registered wins.
TEST(ResourceManager, MotionsFromThePrimaryArchiveFirst)
{
    ArchiveBuilder firstBuilder;
    firstBuilder.motion("a", "m", 10.0f);
    firstBuilder.motion("a", "only", 10.0f);
    ArchiveBuilder secondBuilder;
    secondBuilder.motion("a", "m", 20.0f);
    secondBuilder.motion("b", "n", 20.0f);
    // The motion named by empty text carries the reference model list.
    secondBuilder.motion("a", "", 5.0f).node()["referenceModelFileList"] = textArray({"one.kvd", "two.kvd"});
    auto first = open(firstBuilder);
    auto second = open(secondBuilder);

    StubResourceManager manager;
    manager.RegisterArchive(first.get());
    manager.RegisterArchive(second.get());
    const KVDValue firstM = first->root()["object"]["a"]["motion"]["m"];
    const KVDValue secondM = second->root()["object"]["a"]["motion"]["m"];

    KVDValue out;
    EXPECT_TRUE(manager.FindMotion("a", "m", &out, second->root()));
    EXPECT_EQ(out, secondM);
    EXPECT_TRUE(manager.FindMotion("a", "m", &out, KVDValue()));
    EXPECT_EQ(out, firstM);
    EXPECT_TRUE(manager.FindMotion("a", "m", &out, first->root()));
    EXPECT_EQ(out, firstM);
    EXPECT_TRUE(manager.FindMotion("a", "only", &out, second->root())); // falls back to the others
    EXPECT_EQ(out, first->root()["object"]["a"]["motion"]["only"]);
    EXPECT_TRUE(manager.FindMotion("b", "n", &out, KVDValue()));

    // A missing motion, a missing character, a motion under another character and null names all
    // fail.
    for (const auto& [chara, motion] : std::vector<std::pair<const char*, const char*>>{
             {"a", "missing"}, {"c", "m"}, {"b", "m"}, {nullptr, "m"}, {"a", nullptr}}) {
        // Preset, so the check below proves that a failure clears out.
        out = firstM;
        EXPECT_FALSE(manager.FindMotion(chara, motion, &out, first->root()));
        EXPECT_EQ(out, KVDValue());
    }

    MMotionResourceManager::StringList files;
    // A stale entry shows the list is replaced, not appended to.
    files.push_back("stale");
    EXPECT_EQ(manager.GetReferenceModelFileList("a", "", files), 2);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "one.kvd");
    EXPECT_EQ(files[1], "two.kvd");
    // An unknown motion gives 0 and an emptied list.
    EXPECT_EQ(manager.GetReferenceModelFileList("a", "none", files), 0);
    EXPECT_TRUE(files.empty());

    KVDValue source;
    // Neither archive has sources, so the lookup fails and resets source.
    EXPECT_FALSE(manager.FindSource("face", &source));
    EXPECT_EQ(source, KVDValue());
}

// Icons resolve through the first archive's rename map, and malformed rename entries fall back to
// the name as given.
TEST(ResourceManager, IconsWithAndWithoutRenames)
{
    ArchiveBuilder firstBuilder;
    firstBuilder.source("face", texture());
    firstBuilder.source("face2", texture());
    firstBuilder.icon("face", "eye", 1, 2, 3, 4, 0.5f, 1.5f);
    // eye_b sets attr and resolution; the other icons get the defaults.
    KVDWriterValue& eyeB = firstBuilder.icon("face2", "eye_b", 5, 6, 7, 8, 2.5f, 3.5f);
    eyeB["attr"] = 9;
    eyeB["resolution"] = 0.5f;
    KVDWriterValue& renames = firstBuilder.root()["sourceIconRenameMap"];
    renames["face/eye"] = textArray({"face2", "eye_b"});
    renames["face/nose"] = textArray({"face2"});          // not a pair: ignored
    renames["face/mouth"] = textArray({"face2", "eye_b", "x"}); // not a pair: ignored
    renames["face/ear"] = 4;                          // not an array: ignored
    firstBuilder.icon("face", "nose", 0, 0, 1, 1, 0.0f, 0.0f);
    firstBuilder.icon("face", "mouth", 0, 0, 2, 2, 0.0f, 0.0f);
    firstBuilder.icon("face", "ear", 0, 0, 3, 3, 0.0f, 0.0f);

    ArchiveBuilder secondBuilder;
    secondBuilder.source("face", texture());
    secondBuilder.icon("face", "eye", 10, 20, 30, 40, 0.0f, 0.0f);
    secondBuilder.icon("face", "cheek", 11, 21, 31, 41, 0.0f, 0.0f);

    auto first = open(firstBuilder);
    auto second = open(secondBuilder);
    StubResourceManager manager;
    manager.RegisterArchive(first.get());  // textures 100 (face), 101 (face2)
    manager.RegisterArchive(second.get()); // texture 102

    MMotionResourceManager::IconInfo info{};
    // Renamed in the first archive: face/eye is face2/eye_b.
    ASSERT_TRUE(manager.FindIcon("face", "eye", &info, KVDValue()));
    EXPECT_EQ(info.texId, 101);
    EXPECT_EQ(info.left, 5);
    EXPECT_EQ(info.top, 6);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.originX, 2.5f);
    EXPECT_EQ(info.originY, 3.5f);
    EXPECT_EQ(info.attr, 9);
    EXPECT_EQ(info.resolution, 0.5f);

    // Without a rename map the second archive's own icon is found first when
    // its root is primary; without "attr" and "resolution": 0 and 1.0.
    ASSERT_TRUE(manager.FindIcon("face", "eye", &info, second->root()));
    EXPECT_EQ(info.texId, 102);
    EXPECT_EQ(info.left, 10);
    EXPECT_EQ(info.attr, 0);
    EXPECT_EQ(info.resolution, 1.0f);
    // face/cheek only in the second archive: found in the second pass.
    ASSERT_TRUE(manager.FindIcon("face", "cheek", &info, first->root()));
    EXPECT_EQ(info.texId, 102);
    EXPECT_EQ(info.width, 31);

    // Malformed renames are ignored: the icon is looked up as named.
    for (const auto& [icon, width] : std::vector<std::pair<const char*, int>>{{"nose", 1}, {"mouth", 2}, {"ear", 3}}) {
        ASSERT_TRUE(manager.FindIcon("face", icon, &info, first->root())) << icon;
        EXPECT_EQ(info.texId, 100);
        EXPECT_EQ(info.width, width);
    }

    info.texId = -5;
    // An unknown icon, an unknown source and a null source all fail.
    EXPECT_FALSE(manager.FindIcon("face", "chin", &info, KVDValue()));
    EXPECT_FALSE(manager.FindIcon("hand", "eye", &info, KVDValue()));
    EXPECT_FALSE(manager.FindIcon(nullptr, "eye", &info, KVDValue()));
    EXPECT_EQ(info.texId, -5); // untouched

    KVDValue source;
    // The source node itself is returned from the archive that holds it.
    ASSERT_TRUE(manager.FindSource("face2", &source));
    EXPECT_EQ(source, first->root()["source"]["face2"]);
}

// Archives whose root or sections have the wrong kind must still register, each with a record, and
// answer lookups with not found.
TEST(ResourceManager, HostileArchiveShapesRegisterWithoutHarm)
{
    // The root and its sections of the wrong kinds.
    ArchiveBuilder builder;
    builder.root()["source"] = 5;
    builder.root()["object"] = textArray({"a"});
    auto wrongSections = open(builder);

    ArchiveBuilder oddSources;
    oddSources.root()["source"]["plain"] = 3;           // a source that is not an object
    oddSources.root()["source"]["noIcon"]["texture"] = 1; // no "icon"
    oddSources.root()["object"]["chara"] = 2;           // a character that is not an object
    oddSources.root()["sourceIconRenameMap"] = 1;       // not an object
    auto odd = open(oddSources);

    KVDWriterValue arrayRoot = textArray({"motion"});
    KVDWriterObject writer;
    // A root that is an array, not an object.
    auto arrayImage = std::make_unique<KVDObject>(writer.createImage(arrayRoot, nullptr, 0), nullptr);

    StubResourceManager manager;
    TraceCapture trace;
    EXPECT_EQ(manager.RegisterArchive(wrongSections.get()), 0);
    // Ids 0, 1 and 2 in order: each odd archive gets its record.
    EXPECT_EQ(manager.RegisterArchive(odd.get()), 1);
    EXPECT_EQ(manager.RegisterArchive(arrayImage.get()), 2);
    ASSERT_EQ(manager.loaded.size(), 2u); // plain and noIcon, each once
    // The two loads may come in either order; plain is a number, so its texture value is empty.
    EXPECT_TRUE(manager.loaded[0] == KVDValue() || manager.loaded[1] == KVDValue()); // plain has no texture

    KVDValue out;
    MMotionResourceManager::IconInfo info{};
    // odd's chara is a number, so it holds no motions.
    EXPECT_FALSE(manager.FindMotion("chara", "m", &out, KVDValue()));
    EXPECT_FALSE(manager.FindIcon("plain", "x", &info, KVDValue()));
    EXPECT_FALSE(manager.FindIcon("noIcon", "x", &info, KVDValue()));
    EXPECT_FALSE(manager.FindSource("x", &out));
#if ORVEL_ASSERTIONS
    EXPECT_EQ(trace.stops().size(), 1u); // the array root is not a motion archive
#endif
}

// The offset is wrapped into one turn with fmod, adding 360 to negative results; infinity and NaN
// give 0.
TEST(ResourceManager, AngleOffsetWrapsIntoOneTurn)
{
    StubResourceManager manager;
    // Before any set, the offset and the Y factor are both 0.
    EXPECT_EQ(manager.GetMotionListAngleOffset(), 0.0f);
    EXPECT_EQ(manager.GetYFactor(), 0.0f);
    struct Case {
        float in, out;
    };
    // 725 wraps to 5 and -0.5 to 359.5; -1e-8 plus 360 rounds to 360 in float, and the expected 0
    // shows that result folded back to 0.
    const Case cases[] = {
        {0.0f, 0.0f},     {359.5f, 359.5f}, {360.0f, 0.0f},    {-0.5f, 359.5f},  {725.0f, 5.0f},
        {-360.0f, 0.0f},  {-1e-8f, 0.0f},   {1e30f, std::fmod(1e30f, 360.0f)}, {-1e30f, 360.0f + std::fmod(-1e30f, 360.0f)},
        {INFINITY, 0.0f}, {NAN, 0.0f},
    };
    for (const Case& c : cases) {
        manager.SetMotionListAngleOffset(c.in);
        EXPECT_EQ(manager.GetMotionListAngleOffset(), c.out) << c.in;
    }
}

// Screen size is read as width, height, originX and originY, with an integer height read as a
// float; the profile gives six values in key order.
TEST(ResourceManager, ScreenSizeAndStereovisionProfile)
{
    ArchiveBuilder builder;
    KVDWriterValue& size = builder.root()["screenSize"];
    size["width"] = 640.0f;
    size["height"] = 480;
    size["originX"] = 320.0f;
    size["originY"] = 240.5f;
    KVDWriterValue& profile = builder.root()["stereovisionProfile"];
    const char* keys[] = {"fov", "f_level", "len_disp", "dist_e2d", "dist_eye", "eye_angle_ltd"};
    for (int i = 0; i < 6; ++i)
        profile[keys[i]] = 1.5f * i;
    auto archive = open(builder);

    float screen[4] = {};
    MMotionResourceManager::ExtractScreenSizeFromArchive(archive.get(), screen);
    EXPECT_EQ(screen[0], 640.0f);
    EXPECT_EQ(screen[1], 480.0f);
    EXPECT_EQ(screen[2], 320.0f);
    EXPECT_EQ(screen[3], 240.5f);
    float stereo[6] = {};
    MMotionResourceManager::ExtractStereovisionProfileFromArchive(archive.get(), stereo);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stereo[i], 1.5f * i);

    // Not a valid archive: the debug flavours report it; the values read are
    // what the container answers (0 for missing members).
    ArchiveBuilder wrong;
    // Just below 3.03, so the archive is not valid, yet extraction still runs.
    wrong.root()["version"] = 3.0299f;
    auto invalid = open(wrong);
    TraceCapture trace;
    MMotionResourceManager::ExtractScreenSizeFromArchive(invalid.get(), screen);
    // The archive has no screen size, so width reads as 0.
    EXPECT_EQ(screen[0], 0.0f);
#if ORVEL_ASSERTIONS
    ASSERT_EQ(trace.stops().size(), 1u);
    // The stop records the failed check's text.
    EXPECT_EQ(trace.stops()[0], "IsValidArchive(obj)");
#endif
}

} // namespace
