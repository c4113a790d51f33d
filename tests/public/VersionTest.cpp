/*
 * Pins the SDK version and build-time strings, and checks that repeated calls return the same
 * pointer, not just equal text.
 */
#include "orvel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Version, TextsAreFixedAndStable)
{
    EXPECT_STREQ(OrvelGetSDKVersion(), "3.9.7p3");
    EXPECT_STREQ(OrvelGetBuildDateTime(), "2020/06/08-20:57:15");
    EXPECT_EQ(OrvelGetSDKVersion(), OrvelGetSDKVersion());
    EXPECT_EQ(OrvelGetBuildDateTime(), OrvelGetBuildDateTime());
}

}  // namespace
