/*
 * Tests MMotionRenderManager: how Flush sorts the appended draw records and hands them to
 * OnRender, and how drawRecordBefore orders any mix of finite, infinite and NaN keys. Also covered
 * are the lifetime of the shared identity patch and a render handler's skipped frame.
 * CapturingManager copies the sorted list inside OnRender, because Flush empties it afterwards and
 * clears each record's readyToDraw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MeshUtils/MMeshUtils.h"
#include "MeshUtils/MeshHelpers.h"
#include "RecordingRenderHandler.h"
#include "core/MotionRenderer/MMotionRenderManager.h"

namespace {

using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;
using DrawList = MMotionRenderManager::DrawList;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Keeps what OnRender saw: the sorted list, the sequence numbers and whether
// every record was still marked as waiting.
class CapturingManager : public MMotionRenderManager {
public:
    void OnRender() override
    {
        ++renders;
        seen.assign(GetDrawList().begin(), GetDrawList().end());
        sequences.clear();
        for (const DrawFrameInfo* record : seen) {
            sequences.push_back(record->sequence);
            // Accumulates across renders, so a single record seen without readyToDraw keeps it
            // false.
            allWaiting = allWaiting && record->readyToDraw;
        }
    }

    int renders = 0;
    bool allWaiting = true;
    std::vector<const DrawFrameInfo*> seen;
    std::vector<std::uint32_t> sequences;
};

DrawFrameInfo record(float depth, float sortKey)
{
    DrawFrameInfo r;
    r.depth = depth;
    r.sortKey = sortKey;
    return r;
}

DrawList listOf(std::initializer_list<DrawFrameInfo*> records)
{
    return DrawList(records.begin(), records.end());
}

// Append numbers a 0, b 1, c 2, d 3. Depth 0 comes first: c (key 0), then b and d, which tie on
// key 1 and go by sequence. Depth 1 comes last with a, giving c, b, d, a.
TEST(RenderManager, FlushSortsByDepthThenSortKeyThenAppendOrder)
{
    DrawFrameInfo a = record(1.0f, 0.0f), b = record(0.0f, 1.0f), c = record(0.0f, 0.0f), d = record(0.0f, 1.0f);
    CapturingManager manager;
    // Two players' lists.
    manager.Append(listOf({&a, &b}));
    manager.Append(listOf({&c, &d}));
    EXPECT_TRUE(a.readyToDraw && b.readyToDraw && c.readyToDraw && d.readyToDraw);

    manager.Flush();
    ASSERT_EQ(manager.renders, 1);
    EXPECT_EQ(manager.seen, (std::vector<const DrawFrameInfo*>{&c, &b, &d, &a}));
    // Numbered in order of appending, before the sort.
    EXPECT_EQ(manager.sequences, (std::vector<std::uint32_t>{2, 1, 3, 0}));
    EXPECT_TRUE(manager.allWaiting);
    EXPECT_FALSE(a.readyToDraw || b.readyToDraw || c.readyToDraw || d.readyToDraw);
    EXPECT_TRUE(manager.GetDrawList().empty());

    // Nothing appended: no render.
    manager.Flush();
    EXPECT_EQ(manager.renders, 1);

    // The same list twice is drawn twice.
    manager.Append(listOf({&a}));
    manager.Append(listOf({&a}));
    manager.Flush();
    EXPECT_EQ(manager.seen, (std::vector<const DrawFrameInfo*>{&a, &a}));
}

// The comparison must be a strict weak order whatever the keys hold, or the
// sort's behaviour is undefined.
TEST(RenderManager, DrawOrderIsAStrictWeakOrderWithNaNLast)
{
    // Six keys, both infinities and NaN included, give 36 depth/key pairs. Each pair appears twice
    // with sequences 1000 apart, so ties on both keys are broken only by sequence. The 72 records
    // are checked over every triple.
    const float keys[] = {-INF, -1.0f, 0.0f, 2.5f, INF, NaN};
    std::vector<DrawFrameInfo> records;
    std::uint32_t sequence = 0;
    for (float depth : keys) {
        for (float sortKey : keys) {
            for (int copy = 0; copy < 2; ++copy) {
                records.push_back(record(depth, sortKey));
                records.back().sequence = copy == 0 ? sequence : sequence + 1000;
            }
            ++sequence;
        }
    }
    auto before = [](const DrawFrameInfo& x, const DrawFrameInfo& y) { return drawRecordBefore(x, y); };
    for (const DrawFrameInfo& x : records) {
        EXPECT_FALSE(before(x, x));
        for (const DrawFrameInfo& y : records) {
            if (before(x, y)) {
                EXPECT_FALSE(before(y, x));
            }
            for (const DrawFrameInfo& z : records) {
                if (before(x, y) && before(y, z)) {
                    EXPECT_TRUE(before(x, z));
                }
                // Incomparability is transitive too.
                const bool xy = !before(x, y) && !before(y, x);
                const bool yz = !before(y, z) && !before(z, y);
                if (xy && yz) {
                    EXPECT_TRUE(!before(x, z) && !before(z, x));
                }
            }
        }
    }
    // Finite keys as given; NaN after everything, +infinity included.
    EXPECT_TRUE(before(record(0.0f, 5.0f), record(1.0f, 0.0f)));
    EXPECT_TRUE(before(record(1.0f, 0.0f), record(1.0f, 1.0f)));
    EXPECT_FALSE(before(record(1.0f, 1.0f), record(1.0f, 0.0f)));
    EXPECT_TRUE(before(record(INF, 0.0f), record(NaN, 0.0f)));
    EXPECT_TRUE(before(record(1.0f, INF), record(1.0f, NaN)));
}

TEST(RenderManager, NaNDepthsSortLastAndTheFiniteOnesKeepTheirOrder)
{
    // Enough records for the sort to leave its small-list path.
    std::vector<DrawFrameInfo> records(64);
    DrawList list;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bool nan = i % 3 == 1;
        // Depths run from 64 down to 1, so the sort must reverse them; every third record has a
        // NaN depth and every fifth a NaN sort key.
        records[i] = record(nan ? NaN : static_cast<float>(records.size() - i), i % 5 == 0 ? NaN : 0.0f);
        list.push_back(&records[i]);
    }
    CapturingManager manager;
    manager.Append(list);
    manager.Flush();
    ASSERT_EQ(manager.seen.size(), records.size());

    std::vector<float> finiteDepths;
    std::size_t firstNaN = manager.seen.size();
    for (std::size_t i = 0; i < manager.seen.size(); ++i) {
        if (std::isnan(manager.seen[i]->depth)) {
            firstNaN = std::min(firstNaN, i);
        } else {
            EXPECT_LT(i, firstNaN) << "a number after a NaN depth";
            finiteDepths.push_back(manager.seen[i]->depth);
        }
    }
    EXPECT_TRUE(std::is_sorted(finiteDepths.begin(), finiteDepths.end()));
    // Among NaN depths: sort key (NaN last), then order of appending.
    for (std::size_t i = firstNaN + 1; i < manager.seen.size(); ++i)
        EXPECT_TRUE(drawRecordBefore(*manager.seen[i - 1], *manager.seen[i]));
}

TEST(RenderManager, IdentityPatchLivesFromTheFirstManagerToDisposal)
{
    // Disposed first so the test starts with no patch. The first manager creates the 16-point
    // patch from GetIdentityBezierPatch's coordinate pairs, and a second manager reuses it.
    MMotionPlayer::DisposeDefaultMesh();
    EXPECT_EQ(gIdentityPatch, nullptr);
    {
        CapturingManager manager;
        ASSERT_NE(gIdentityPatch, nullptr);
        ASSERT_EQ(gIdentityPatch->size(), 16u);
        const float* constant = MMeshUtils::GetIdentityBezierPatch();
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ((*gIdentityPatch)[i].x, constant[2 * i]) << i;
            EXPECT_EQ((*gIdentityPatch)[i].y, constant[2 * i + 1]) << i;
        }
        const std::vector<Vec2f>* first = gIdentityPatch;
        CapturingManager second;
        EXPECT_EQ(gIdentityPatch, first);
    }
    // One device of two destroyed: the patch goes, while players of the
    // other device go on combining meshes against the identity.
    MMotionPlayer::DisposeDefaultMesh();
    // A second disposal with no patch left is harmless.
    MMotionPlayer::DisposeDefaultMesh();
    EXPECT_EQ(gIdentityPatch, nullptr);
    MeshPoints src(16), dst(16);
    const float* identity = MMeshUtils::GetIdentityBezierPatch();
    for (int i = 0; i < 16; ++i) {
        src[i] = Vec2f(identity[2 * i] + 1.0f, identity[2 * i + 1]);
        dst[i] = Vec2f(identity[2 * i], identity[2 * i + 1] - 2.0f);
    }
    // Source is identity + (1, 0) and destination is identity + (0, -2). Even with no patch, the
    // combined result is identity + (1, -2): both offsets are added against the identity.
    combineMesh(src, dst);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(dst[i].x, identity[2 * i] + 1.0f) << i;
        EXPECT_FLOAT_EQ(dst[i].y, identity[2 * i + 1] - 2.0f) << i;
    }
    // A later manager creates the patch again.
    CapturingManager later;
    EXPECT_NE(gIdentityPatch, nullptr);
}

TEST(RenderManager, ASkippedFrameDropsItsRecords)
{
    RecordingResourceHandler resources(fakeDevice());
    RecordingRenderHandler handler(&resources);
    DrawFrameInfo first = record(0.0f, 0.0f);
    first.opacity = 255;
    handler.Append(listOf({&first}));
    handler.skip = true;
    // A skipped frame returns 1, makes no handler call, clears the record's readyToDraw and
    // empties the list.
    EXPECT_EQ(handler.Render(), 1);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_FALSE(first.readyToDraw);
    EXPECT_TRUE(handler.GetDrawList().empty());

    // The next frame draws only its own records: the dropped one would have
    // set its texture.
    DrawFrameInfo second = record(0.0f, 0.0f);
    handler.Append(listOf({&second}));
    handler.skip = false;
    // A drawn frame returns 0. The clip is applied once by BeforeRender and once more before
    // AfterRender, and no SetTexture appears.
    EXPECT_EQ(handler.Render(), 0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"BeforeRender", "SetClipRect(0,0,100,50)", "SetFilter(0,0)",
                                                       "SetBlendMode(0,0)", "SetClipRect(0,0,100,50)",
                                                       "AfterRender"}));
    EXPECT_FALSE(second.readyToDraw);
}

} // namespace
