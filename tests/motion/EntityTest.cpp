#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Zantrel/EntityRefs.h"
#include "Zantrel/MBeziersPathEntity.h"
#include "Zantrel/MEasingEntity.h"
#include "Zantrel/MFactorEntity.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "kvd/KVDObject.h"
#include "support/ArchiveBuilder.h"

namespace {

// An opened archive built from a root whose "easing", "cp" and index
// members the tests fill.
class EntityArchive {
public:
    KVDWriterValue& root() { return mBuilder.root(); }

    // Adds an easing curve (an array of segments); returns its index.
    int easing(std::initializer_list<KVDWriterValue> segments)
    {
        KVDWriterValue curve;
        curve.toArray();
        for (const KVDWriterValue& s : segments)
            curve.add(s);
        root()["easing"].add(curve);
        return mEasings++;
    }

    const KVDValue& open()
    {
        mObject = std::make_unique<KVDObject>(mBuilder.image(), nullptr);
        EXPECT_TRUE(mObject->isOpen());
        mRoot = mObject->root();
        return mRoot;
    }

    KVDValue operator[](const char* key) const { return mRoot[key]; }

private:
    ArchiveBuilder mBuilder;
    std::unique_ptr<KVDObject> mObject;
    KVDValue mRoot;
    int mEasings = 0;
};

std::size_t liveEntities()
{
    return defaultFactorMap().entries.size() + defaultEasingMap().entries.size() +
           defaultBeziersPathMap().entries.size();
}

// Every test must leave the library-wide maps as it found them.
class EntityTest : public ::testing::Test {
protected:
    void SetUp() override { mBefore = liveEntities(); }
    void TearDown() override { EXPECT_EQ(liveEntities(), mBefore); }

private:
    std::size_t mBefore = 0;
};

TEST_F(EntityTest, FactorTablesHoldTheBernsteinWeights)
{
    MMotionRenderManager::FactorRef ref;
    ref.reset(4);
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(ref.entity()->weights.size(), 5u);
    const Vec4f& first = ref.factorAt(0);
    const Vec4f& middle = ref.factorAt(2);
    const Vec4f& last = ref.factorAt(4);
    EXPECT_EQ(first.x, 1.0f);
    EXPECT_EQ(first.y + first.z + first.w, 0.0f);
    EXPECT_EQ(middle.x, 0.125f);
    EXPECT_EQ(middle.y, 0.375f);
    EXPECT_EQ(middle.z, 0.375f);
    EXPECT_EQ(middle.w, 0.125f);
    EXPECT_EQ(last.x + last.y + last.z, 0.0f);
    EXPECT_EQ(last.w, 1.0f);
    // t = 1/4: (27, 27, 9, 1) / 64
    EXPECT_EQ(ref.factorAt(1).x, 27.0f / 64.0f);
    EXPECT_EQ(ref.factorAt(1).z, 9.0f / 64.0f);
}

TEST_F(EntityTest, ReferencesShareOneEntityPerKeyAndMap)
{
    FactorRef a;
    a.reset(8);
    FactorRef b;
    b.reset(8);
    EXPECT_EQ(a.entity(), b.entity());
    EXPECT_EQ(a.entity()->refCount, 2);

    {
        FactorRef copy(a);
        FactorRef assigned;
        assigned = b;
        EXPECT_EQ(copy.entity(), a.entity());
        EXPECT_EQ(a.entity()->refCount, 4);
        const FactorRef& same = assigned;
        assigned = same; // self-assignment keeps the reference
        EXPECT_EQ(a.entity()->refCount, 4);
    }
    EXPECT_EQ(a.entity()->refCount, 2);

    // A holder of its own (as a top player with own maps) gets its own entity.
    FactorEntityMap* own = new FactorEntityMap;
    {
        FactorRef moved(a, own);
        EXPECT_NE(moved.entity(), a.entity());
        EXPECT_EQ(moved.entity()->n, 8u);
        EXPECT_EQ(own->entries.size(), 1u);
        // reset acquires the new entity before it releases the old one.
        moved.reset(8);
        EXPECT_EQ(moved.entity()->refCount, 1);
        moved.reset(3);
        EXPECT_EQ(own->entries.count(8), 0u);
        EXPECT_EQ(own->entries.count(3), 1u);
    }
    EXPECT_TRUE(own->entries.empty());
    releaseEntityMap(own);

    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.map(), nullptr);
    EXPECT_EQ(a.entity()->refCount, 1);
    const MFactorEntity* entity = a.entity();
    EXPECT_EQ(defaultFactorMap().entries.at(8), entity);
    a.clear();
    EXPECT_EQ(defaultFactorMap().entries.count(8), 0u);
}

TEST_F(EntityTest, EasingSharedByIndexAndFreedWithTheLastReference)
{
    EntityArchive archive;
    archive.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    archive.easing({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0})});
    archive.root()["first"] = 1;
    archive.root()["second"] = 1;
    archive.root()["other"] = 0;
    archive.open();

    EasingRef first(archive["first"], nullptr);
    ASSERT_FALSE(first.empty());
    {
        MMotionRenderManager::EasingRef second(archive["second"], nullptr);
        EasingRef other(archive["other"], nullptr);
        EXPECT_EQ(first.entity(), second.entity()); // the same element, one entity
        EXPECT_NE(first.entity(), other.entity());
        EXPECT_EQ(first.entity()->refCount, 2);
        EXPECT_EQ(first.entity()->key, archive["easing"][1u]);
    }
    EXPECT_EQ(first.entity()->refCount, 1);
    EXPECT_EQ(defaultEasingMap().entries.count(archive["easing"][0u]), 0u);

    // The same easing through a map of its own: a separate entity.
    EasingEntityMap* own = new EasingEntityMap;
    {
        EasingRef rebound(first, own);
        EXPECT_NE(rebound.entity(), first.entity());
        EXPECT_EQ(rebound.entity()->key, first.entity()->key);
        EXPECT_EQ(rebound.progressAt(0.5f), first.progressAt(0.5f));
    }
    EXPECT_TRUE(own->entries.empty());
    releaseEntityMap(own);
}

TEST_F(EntityTest, EasingValuesAtAndBetweenKnots)
{
    EntityArchive archive;
    archive.easing({easingSegment({0, 1}, {0, 1}, {0, 0})});
    // Natural spline through (0, 0), (1, 1), (2, 0): second derivative -3 at
    // the middle knot. Between knots, by the formula with h = 1 and u = 1/2:
    // 1/2 * 1 + 1/2 * 0 + ((1/8 - 1/2) * -3 + 0) / 6 = 0.6875.
    // A second segment from x = 2 to 4, straight from 0 to 1.
    archive.easing({easingSegment({0, 1, 2}, {0, 1, 0}, {0, -3, 0}), easingSegment({2, 4}, {0, 1}, {0, 0})});
    archive.root()["linear"] = 0;
    archive.root()["curve"] = 1;
    archive.open();

    EasingRef linear(archive["linear"], nullptr);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
        EXPECT_EQ(linear.progressAt(t), t);

    EasingRef curve(archive["curve"], nullptr);
    struct Case {
        float x, value;
    };
    const Case cases[] = {
        {0.0f, 0.0f}, {0.5f, 0.6875f}, {1.0f, 1.0f}, {1.5f, 0.6875f}, {2.0f, 0.0f},
        {3.0f, 0.5f}, {3.5f, 0.75f},   {4.0f, 1.0f},
        // Walking back across both segments.
        {1.5f, 0.6875f}, {0.5f, 0.6875f},
        // Beyond the ends the end pairs are extended.
        {5.0f, 1.5f}, {-1.0f, -1.0f - 2.0f * 3.0f / 6.0f * 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(curve.progressAt(c.x), c.value) << c.x;
        EasingRef fresh(archive["curve"], nullptr);
        EXPECT_EQ(fresh.progressAt(c.x), curve.progressAt(c.x)) << c.x;
    }

    // Copies and assignments carry the hints along with the entity.
    curve.progressAt(3.5f);
    EasingRef copy(curve);
    EXPECT_FLOAT_EQ(copy.progressAt(3.0f), 0.5f);
    linear = curve;
    curve = EasingRef(archive["linear"], nullptr);
    EXPECT_EQ(curve.progressAt(0.75f), 0.75f);
    EXPECT_FLOAT_EQ(linear.progressAt(0.5f), 0.6875f);
}

TEST_F(EntityTest, HostileEasingDataGivesEmptyOrShortenedCurves)
{
    EntityArchive archive;
    archive.easing({easingSegment({0}, {0}, {0})});                                  // 0: one knot only
    archive.easing({easingSegment({0, 1, 2}, {0, 1}, {0, 0, 0})});                    // 1: y shorter: 2 knots
    archive.easing({easingSegment({5}, {5}, {5}), easingSegment({0, 2}, {0, 1}, {0, 0})}); // 2: the bad segment is left out
    KVDWriterValue notSegments;
    notSegments["x"] = 1.0f;
    archive.root()["easing"].add(notSegments); // 3: an object, not an array of segments
    archive.root()["easing"].add(KVDWriterValue()); // 4: null
    KVDWriterValue badSegment;
    badSegment.toArray();
    badSegment.add(floatArray({1, 2}));
    archive.root()["easing"].add(badSegment); // 5: a segment that is an array
    for (int i = 0; i <= 5; ++i)
        archive.root()["index"][i] = i;
    archive.root()["index"][6] = 6;
    archive.root()["index"][7] = -1;
    archive.root()["index"][8] = "text";
    archive.open();

    const KVDValue index = archive["index"];
    EXPECT_TRUE(EasingRef(index[0u], nullptr).empty());
    EasingRef shortened(index[1u], nullptr);
    ASSERT_FALSE(shortened.empty());
    EXPECT_EQ(shortened.entity()->splines[0].size(), 2u);
    EXPECT_FLOAT_EQ(shortened.progressAt(0.5f), 0.5f);
    EasingRef skipped(index[2u], nullptr);
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(skipped.entity()->splines.size(), 1u);
    EXPECT_FLOAT_EQ(skipped.progressAt(1.0f), 0.5f);
    for (unsigned i : {3u, 4u, 5u, 6u, 7u}) {
        EasingRef ref(index[i], nullptr);
        EXPECT_TRUE(ref.empty()) << i;
        EXPECT_EQ(ref.progressAt(0.3f), 0.3f);
    }
    EXPECT_TRUE(EasingRef(KVDValue(), nullptr).empty());

    // A root without "easing".
    EntityArchive bare;
    bare.root()["index"] = 0;
    bare.open();
    EXPECT_TRUE(EasingRef(bare["index"], nullptr).empty());
}

KVDWriterValue path(std::initializer_list<float> x, std::initializer_list<float> y, std::initializer_list<float> t,
                    std::initializer_list<KVDWriterValue> speeds)
{
    KVDWriterValue cp;
    cp["x"] = floatArray(x);
    cp["y"] = floatArray(y);
    cp["t"] = floatArray(t);
    cp["s"].toArray();
    for (const KVDWriterValue& s : speeds)
        cp["s"].add(s);
    return cp;
}

TEST_F(EntityTest, PathPointsAtBoundsAndBetween)
{
    EntityArchive archive;
    // Two segments, identity speed curves on the first; the second's speed
    // curve starts at d = 0.5 (g = 0.25 before it).
    archive.root()["cp"] = path({0, 1, 3, 4, 5, 7, 8}, {0, 2, 2, 0, -2, -2, 0}, {0, 10, 20},
                                {easingSegment({0, 1}, {0, 1}, {0, 0}), easingSegment({0.5f, 1}, {0.25f, 1}, {0, 0})});
    archive.open();

    BeziersPathRef ref(archive["cp"], nullptr);
    MMotionRenderManager::BeziersPathRef same(archive["cp"], nullptr);
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(ref.entity(), same.entity());
    EXPECT_EQ(ref.entity()->segmentCount(), 2u);

    // Weights at g: (1-g)^3, 3(1-g)^2 g, 3(1-g) g^2, g^3.
    // g = 1/2: (1, 3, 3, 1) / 8; g = 1/4: (27, 27, 9, 1) / 64; g = 5/8 (the
    // second speed curve at d = 3/4): (27, 135, 225, 125) / 512.
    struct Case {
        float t, x, y;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {5.0f, (0 + 3 * 1 + 3 * 3 + 4) / 8.0f, (0 + 3 * 2 + 3 * 2 + 0) / 8.0f},
        {10.0f, 4.0f, 0.0f},
        {12.5f, (27 * 4 + 27 * 5 + 9 * 7 + 8) / 64.0f, (27 * 0 - 27 * 2 - 9 * 2 + 0) / 64.0f},
        {17.5f, (27 * 4 + 135 * 5 + 225 * 7 + 125 * 8) / 512.0f, (0 - 135 * 2 - 225 * 2 + 0) / 512.0f},
        {20.0f, 8.0f, 0.0f},
        {5.0f, 2.0f, 1.5f}, // back again
    };
    for (const Case& c : cases) {
        const Vec2f p = ref.pointAt(c.t);
        EXPECT_NEAR(p.x, c.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.y, 1e-5f) << c.t;
        BeziersPathRef fresh(archive["cp"], nullptr);
        EXPECT_EQ(fresh.pointAt(c.t), p) << c.t;
    }
    EXPECT_EQ(BeziersPathRef().pointAt(3.0f), Vec2f(0.0f, 0.0f));
}

TEST_F(EntityTest, HostilePathDataGivesEmptyOrShortenedPaths)
{
    EntityArchive archive;
    const KVDWriterValue line = easingSegment({0, 1}, {0, 1}, {0, 0});
    KVDWriterValue& cases = archive.root()["paths"];
    // 0: x shorter than y: one segment only
    cases.add(path({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, {line, line}));
    // 1: t with one bound: no segment
    cases.add(path({0, 1, 2, 3}, {0, 1, 2, 3}, {0}, {line}));
    // 2: second speed curve has one knot: the path stops before it
    cases.add(path({0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, {line, easingSegment({0}, {0}, {0})}));
    // 3: no "s"
    KVDWriterValue noSpeeds;
    noSpeeds["x"] = floatArray({0, 1, 2, 3});
    noSpeeds["y"] = floatArray({0, 1, 2, 3});
    noSpeeds["t"] = floatArray({0, 1});
    cases.add(noSpeeds);
    // 4: not an object
    cases.add(floatArray({1, 2, 3}));
    archive.open();

    const KVDValue paths = archive["paths"];
    BeziersPathRef shortened(paths[0u], nullptr);
    ASSERT_FALSE(shortened.empty());
    EXPECT_EQ(shortened.entity()->segmentCount(), 1u);
    EXPECT_EQ(shortened.pointAt(1.0f), Vec2f(3.0f, 3.0f));
    EXPECT_EQ(shortened.pointAt(2.0f), Vec2f(3.0f, 3.0f)); // beyond the end: the last point
    BeziersPathRef stopped(paths[2u], nullptr);
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.entity()->segmentCount(), 1u);
    for (unsigned i : {1u, 3u, 4u}) {
        BeziersPathRef ref(paths[i], nullptr);
        EXPECT_TRUE(ref.empty()) << i;
        EXPECT_EQ(ref.pointAt(0.5f), Vec2f(0.0f, 0.0f));
    }
}

} // namespace
