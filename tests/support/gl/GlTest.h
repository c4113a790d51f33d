// Test fixtures on the headless context: a current context and a bound,
// cleared host framebuffer for each test. The context is shared by every
// test of the process: each test finds it with OpenGL's initial state and
// leaves it so.
#pragma once

#include "support/gl/ContextDefaults.h"
#include "support/gl/HeadlessGl.h"

#include <gtest/gtest.h>

namespace orvel_test {

// A bound, cleared host framebuffer in the compatibility context; null
// (with a test failure) when there is no context.
HostFramebuffer* OpenHostFramebuffer(int width, int height);

// Fixture: a current context and a bound, cleared host framebuffer of
// W x H pixels.
template <int W, int H>
class SizedGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = W;
    static constexpr int kHeight = H;
    void SetUp() override
    {
        mHost = OpenHostFramebuffer(W, H);
        ASSERT_NE(mHost, nullptr);
    }
    void TearDown() override
    {
        delete mHost;
        mHost = nullptr;
        RestoreContextDefaults();
    }
    HostFramebuffer& host() { return *mHost; }

private:
    HostFramebuffer* mHost = nullptr;
};

typedef SizedGlTest<64, 64> GlTest;

// Fixture: the same in the core-profile context, made current for the test
// and left for the compatibility context afterwards.
class CoreGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;
    void SetUp() override;
    void TearDown() override;
    HostFramebuffer& host() { return *mHost; }

private:
    HostFramebuffer* mHost = nullptr;
    GLuint mVertexArray = 0;
};

}  // namespace orvel_test
