// The shared resource and renderer: their counts, and that a renderer holds
// one reference on its resource until it is destroyed.
#include "ogl/porvel/AMotionRenderer.h"
#include "ogl/porvel/AMotionResource.h"

#include "foundation/MemoryHooks.h"
#include "ogl/DeviceFixture.h"

#include <gtest/gtest.h>

class AdapterShared : public orvel_test::DeviceTest {};

TEST_F(AdapterShared, ARendererHoldsOneReferenceOnItsResourceUntilItGoes)
{
    const std::size_t live = liveHookBlocks();
    AMotionResource* resource = new AMotionResource(&device());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetRefCount(), 1);

    AMotionRenderer* renderer = new AMotionRenderer(resource);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(resource->GetRefCount(), 2);
    EXPECT_EQ(renderer->GetRefCount(), 1);

    EXPECT_EQ(renderer->AddRef(), 2);
    EXPECT_EQ(resource->AddRef(), 3);
    EXPECT_EQ(renderer->Release(), 1);
    EXPECT_EQ(resource->GetRefCount(), 3);
    EXPECT_EQ(renderer->Release(), 0);
    EXPECT_EQ(resource->GetRefCount(), 2);
    EXPECT_EQ(resource->Release(), 1);
    EXPECT_EQ(resource->Release(), 0);
    EXPECT_EQ(liveHookBlocks(), live);
}
