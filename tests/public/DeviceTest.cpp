// The device as a host makes and releases it: reference counts, the host's
// allocation functions (also with a second device alive), the back end's
// lifetime, the settings it forwards and the player factory's checks.
#include "orvel.h"

#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionRenderManager.h"
#include "foundation/MemoryHooks.h"
#include "foundation/XorShift128Random.h"
#include "ogl/MMotionDevice.h"
#include "ogl/MOGLBase.h"
#include "ogl/porvel/POrvelDevice.h"
#include "ogl/porvel/RefCount.h"
#include "support/CountingPair.h"
#include "support/TraceCapture.h"
#include "support/gl/GlTest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using orvel_test::GlTest;

using PairA = orvel_test::CountingPair<0>;
using PairB = orvel_test::CountingPair<1>;

void* AllocNothing(unsigned)
{
    return nullptr;
}

const char kSecondDevice[] = "ERR: IOrvelDevice has already initialized.\n";
const char kPairKept[] =
    "ERR: IOrvelDevice keeps the allocation functions in force: blocks taken through them are still alive.\n";

// Failed assertions recorded where a flavour with assertions records one.
const std::size_t kAssertStops = ORVEL_ASSERTIONS ? 1u : 0u;

bool TableHolds(void* (*alloc)(unsigned), void (*release)(void*))
{
    return gMemoryHooks.allocFunc == alloc && gMemoryHooks.freeFunc == release;
}

// A current context and a host framebuffer; both pairs start uncounted.
class DeviceTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        PairA::allocs = PairA::frees = 0;
        PairB::allocs = PairB::frees = 0;
    }
};

TEST_F(DeviceTest, CountsFollowAddRefAndReleaseAndTheLastReleaseEndsTheBackEnd)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRefCount(), 1);
    // The back end: made with one reference of its own and one of the device.
    ASSERT_NE(gMotionDevice, nullptr);
    EXPECT_NE(gOGLBase, nullptr);
    EXPECT_EQ(gMotionDevice->GetRefCount(), 2);

    std::vector<int> counts;
    counts.push_back(device->AddRef());
    counts.push_back(device->AddRef());
    counts.push_back(device->Release());
    counts.push_back(device->Release());
    EXPECT_NE(gMotionDevice, nullptr);
    counts.push_back(device->Release());
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 2, 1, 0}));
    EXPECT_EQ(gMotionDevice, nullptr);
    EXPECT_EQ(gOGLBase, nullptr);
    EXPECT_TRUE(quiet.stops().empty());
}

TEST_F(DeviceTest, TheHostsPairServesTheBackEndAndGetsEveryBlockBack)
{
    TraceCapture quiet;
    const IOrvelDevice::InitParam param = PairA::Param();
    IOrvelDevice* device = OrvelCreate(param);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(TableHolds(&PairA::Alloc, &PairA::Free));
    EXPECT_GT(PairA::allocs, 0);
    EXPECT_EQ(device->GetInitParam()->allocFunc, param.allocFunc);
    EXPECT_EQ(device->GetInitParam()->freeFunc, param.freeFunc);

    // The controls' shared generator (through the table) and the default mesh,
    // as players make them: the device's end gives both back.
    ASSERT_NE(sharedRandom(), nullptr);
    initIdentityPatch();
    ASSERT_NE(gIdentityPatch, nullptr);

    EXPECT_EQ(device->Release(), 0);
    EXPECT_GT(PairA::frees, 0);
    EXPECT_EQ(PairA::allocs, PairA::frees);
    EXPECT_EQ(liveHookBlocks(), 0u);
    EXPECT_EQ(gIdentityPatch, nullptr);
    // The table keeps the host's pair after the device's end.
    EXPECT_TRUE(TableHolds(&PairA::Alloc, &PairA::Free));
}

TEST_F(DeviceTest, AHalfGivenPairResetsTheTableAndIsReportedAsGiven)
{
    TraceCapture quiet;
    // Installed first, so that the reset has something to undo.
    IOrvelDevice* first = OrvelCreate(PairA::Param());
    ASSERT_NE(first, nullptr);
    first->Release();
    ASSERT_TRUE(TableHolds(&PairA::Alloc, &PairA::Free));

    const IOrvelDevice::InitParam cases[] = {
        {nullptr, &PairB::Free},
        {&PairB::Alloc, nullptr},
        {nullptr, nullptr},
    };
    for (const IOrvelDevice::InitParam& param : cases) {
        IOrvelDevice* device = OrvelCreate(param);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(TableHolds(&crtAllocFunc, &crtFreeFunc));
        EXPECT_EQ(device->GetInitParam()->allocFunc, param.allocFunc);
        EXPECT_EQ(device->GetInitParam()->freeFunc, param.freeFunc);
        EXPECT_EQ(device->Release(), 0);
    }
    EXPECT_EQ(PairB::allocs, 0);
    EXPECT_EQ(PairA::allocs, PairA::frees);
}

// A second device shares the back end and, while the first pair's blocks are
// alive, keeps that pair; either device may go first.
class SecondDeviceTest : public DeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondDeviceTest, KeepsTheFirstPairAndTheBackEndEndsWithTheLastDevice)
{
    const bool firstGoesFirst = GetParam();
    TraceCapture trace;
    IOrvelDevice* first = OrvelCreate(PairA::Param());
    ASSERT_NE(first, nullptr);

    testing::internal::CaptureStdout();
    IOrvelDevice* second = OrvelCreate(PairB::Param());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(out, std::string(kSecondDevice) + kPairKept);
    EXPECT_EQ(trace.stops().size(), kAssertStops);
    EXPECT_TRUE(TableHolds(&PairA::Alloc, &PairA::Free));
    // The second device's own record still holds what it was given.
    EXPECT_EQ(second->GetInitParam()->allocFunc, &PairB::Alloc);
    ASSERT_NE(gMotionDevice, nullptr);
    EXPECT_EQ(gMotionDevice->GetRefCount(), 3);

    IOrvelDevice* early = firstGoesFirst ? first : second;
    IOrvelDevice* late = firstGoesFirst ? second : first;
    EXPECT_EQ(early->Release(), 0);
    EXPECT_TRUE(trace.has("unbalanced motion device ref count (2, must be 1)\n"));
    ASSERT_NE(gMotionDevice, nullptr);
    EXPECT_NE(gOGLBase, nullptr);
    late->SetScreenSize(32, 16);
    EXPECT_EQ(gOGLBase->GetScreenWidth(), 32u);
    EXPECT_EQ(late->Release(), 0);
    EXPECT_EQ(gMotionDevice, nullptr);
    EXPECT_EQ(gOGLBase, nullptr);

    // Every block went back to the pair that gave it; the second pair gave none.
    EXPECT_EQ(PairB::allocs, 0);
    EXPECT_EQ(PairA::allocs, PairA::frees);
    EXPECT_EQ(liveHookBlocks(), 0u);

    // With no device left, the next one is no second device and installs its pair.
    testing::internal::CaptureStdout();
    IOrvelDevice* next = OrvelCreate(PairB::Param());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(TableHolds(&PairB::Alloc, &PairB::Free));
    EXPECT_EQ(next->Release(), 0);
    EXPECT_EQ(PairB::allocs, PairB::frees);
    EXPECT_EQ(trace.stops().size(), kAssertStops);
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, SecondDeviceTest, ::testing::Bool());

TEST_F(DeviceTest, APairThatGivesNothingGivesNoDevice)
{
    TraceCapture quiet;
    EXPECT_EQ(OrvelCreate(IOrvelDevice::InitParam{&AllocNothing, &PairA::Free}), nullptr);
    EXPECT_TRUE(quiet.has("no device: the OpenGL back end could not be made\n"));
    EXPECT_EQ(gMotionDevice, nullptr);
    EXPECT_EQ(gOGLBase, nullptr);
    EXPECT_EQ(liveHookBlocks(), 0u);

    // The next device restores the C runtime's pair and works.
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(TableHolds(&crtAllocFunc, &crtFreeFunc));
    EXPECT_EQ(device->Release(), 0);
    EXPECT_TRUE(quiet.stops().empty());
}

TEST_F(DeviceTest, SettingsReachTheBackEnd)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);

    device->SetMaskMode(MASK_MODE_ALPHA_BUFFER);
    EXPECT_EQ(device->GetMaskMode(), MASK_MODE_ALPHA_BUFFER);
    EXPECT_EQ(gOGLBase->GetMaskMode(), MASK_MODE_ALPHA_BUFFER);
    for (bool on : {true, false}) {
        device->SetMaskRegionClipping(on);
        EXPECT_EQ(gMotionDevice->GetMaskRegionClipping(), on);
        EXPECT_EQ(device->GetMaskRegionClipping(), on);
        device->SetTranslucentEmbedPass(!on);
        EXPECT_EQ(gMotionDevice->GetTranslucentEmbedPass(), !on);
        EXPECT_EQ(device->GetTranslucentEmbedPass(), !on);
    }
    device->SetContextRecoveryMode(CONTEXT_RECOVERY_KEEP_PIXELS);
    EXPECT_TRUE(gOGLBase->GetKeepPixels());

    // SetScreenSize puts the origin at (0, 0); only the device's own table
    // sets another origin.
    static_cast<POrvelDevice*>(device)->SetScreenSizeAndOrigin(100, 50, 7, -9);
    EXPECT_EQ(gOGLBase->GetScreenWidth(), 100u);
    EXPECT_EQ(gOGLBase->GetScreenHeight(), 50u);
    EXPECT_EQ(gOGLBase->GetScreenX(), 7);
    EXPECT_EQ(gOGLBase->GetScreenY(), -9);
    device->SetScreenSize(40, 30);
    EXPECT_EQ(gOGLBase->GetScreenWidth(), 40u);
    EXPECT_EQ(gOGLBase->GetScreenHeight(), 30u);
    EXPECT_EQ(gOGLBase->GetScreenX(), 0);
    EXPECT_EQ(gOGLBase->GetScreenY(), 0);

    // The host's matrices, column by column; a null matrix changes nothing.
    float m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<float>(i + 1);
    }
    device->SetModelMatrix(m);
    device->SetViewMatrix(m);
    device->SetProjectionMatrix(m);
    device->SetModelMatrix(nullptr);
    device->SetViewMatrix(nullptr);
    device->SetProjectionMatrix(nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(gOGLBase->GetModelMatrix().m[i], m[i]) << i;
        EXPECT_EQ(gOGLBase->GetViewMatrix().m[i], m[i]) << i;
        EXPECT_EQ(gOGLBase->GetProjectionMatrix().m[i], m[i]) << i;
    }
    EXPECT_EQ(device->Release(), 0);
}

TEST_F(DeviceTest, PlayerArgumentsAreCheckedAndOutIsClearedFirst)
{
    TraceCapture quiet;
    IOrvelDevice* device = OrvelCreate(IOrvelDevice::InitParam{nullptr, nullptr});
    ASSERT_NE(device, nullptr);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    const unsigned char* objects[2] = {bytes, nullptr};
    const unsigned sizes[2] = {4, 4};

    struct Case {
        const char* what;
        unsigned count;
        const unsigned char** objects;
        const unsigned* sizes;
    };
    const Case cases[] = {
        {"no archive", 0, objects, sizes},
        {"no objects", 1, nullptr, sizes},
        {"no sizes", 1, objects, nullptr},
        {"a null archive", 2, objects, sizes},
    };
    IOrvelPlayer* const stale = reinterpret_cast<IOrvelPlayer*>(&quiet);
    for (const Case& c : cases) {
        IOrvelPlayer* out = stale;
        device->CreatePlayerFromObjects(c.count, c.objects, c.sizes, &out);
        EXPECT_EQ(out, nullptr) << c.what;
    }
    IOrvelPlayer* out = stale;
    device->CreatePlayerFromObject(nullptr, 4, &out);
    EXPECT_EQ(out, nullptr);
    // Nowhere to deliver: nothing happens.
    device->CreatePlayerFromObjects(1, objects, sizes, nullptr);
    device->CreatePlayerFromObject(bytes, 4, nullptr);

    EXPECT_EQ(device->GetRefCount(), 1);
    EXPECT_EQ(device->Release(), 0);
    EXPECT_TRUE(quiet.stops().empty());
}

TEST(RefCount, AReleaseWithNoReferenceLeftIsAssertedAndDestroysNothing)
{
    TraceCapture trace;
    RefCount count;
    bool destroy = true;
    EXPECT_EQ(count.AddRef(), 2);
    EXPECT_EQ(count.Release(destroy), 1);
    EXPECT_FALSE(destroy);
    EXPECT_EQ(count.Release(destroy), 0);
    EXPECT_TRUE(destroy);
    EXPECT_TRUE(trace.stops().empty());

    EXPECT_EQ(count.Release(destroy), 0);
    EXPECT_FALSE(destroy);
    EXPECT_EQ(count.Get(), 0);
    EXPECT_EQ(trace.stops().size(), kAssertStops);
}

} // namespace
