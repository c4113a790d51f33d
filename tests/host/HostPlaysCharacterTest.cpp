// A host's whole session through the exported header alone, against the
// shared library: a device with the host's allocation pair, a player made
// from an enciphered character archive, its clone outliving the source and
// the host's device reference, a step and a frame drawn into the host's
// framebuffer, and everything given back.
#include "orvel.h"

#include "support/CountingPair.h"
#include "support/gl/HeadlessGl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 64;
constexpr std::uint32_t kBlack = 0x000000FFu;
constexpr std::uint32_t kRed = 0xFF0000FFu;

std::vector<unsigned char> ReadCharacter()
{
    std::ifstream file(HOST_CHARACTER_PATH, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The host's allocation pair.
using CountingPair = orvel_test::CountingPair<0>;

// The host's bindings and boxes that a frame must leave as it found them.
std::vector<GLint> HostState()
{
    std::vector<GLint> state;
    for (GLenum name : {GL_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING, GL_ARRAY_BUFFER_BINDING,
                        GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_BINDING}) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        state.push_back(value);
    }
    for (GLenum name : {GL_VIEWPORT, GL_SCISSOR_BOX}) {
        GLint box[4] = {};
        glGetIntegerv(name, box);
        state.insert(state.end(), box, box + 4);
    }
    return state;
}

TEST(HostPlaysCharacter, AClonePlaysAndDrawsAfterItsSourceAndTheHostsDeviceAreReleased)
{
    orvel_test::HeadlessGl& gl = orvel_test::HeadlessGl::Get();
    ASSERT_TRUE(gl.ok()) << gl.error();
    orvel_test::HostFramebuffer host(kWidth, kHeight);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // A vertex array of the host's own, bound across the frame.
    GLuint hostVertexArray = 0;
    glGenVertexArrays(1, &hostVertexArray);
    glBindVertexArray(hostVertexArray);

    const std::vector<unsigned char> bytes = ReadCharacter();
    ASSERT_FALSE(bytes.empty()) << HOST_CHARACTER_PATH;
    const std::vector<unsigned char> before = bytes;
    CountingPair::allocs = CountingPair::frees = 0;
    IOrvelDevice* device = OrvelCreate(CountingPair::Param());
    ASSERT_NE(device, nullptr);
    device->SetScreenSize(kWidth, kHeight);

    IOrvelPlayer* player = reinterpret_cast<IOrvelPlayer*>(1);
    device->CreatePlayerFromObject(bytes.data(), static_cast<unsigned>(bytes.size()), &player);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(bytes, before);

    std::vector<int> counts;
    counts.push_back(player->GetRefCount()); // 1
    counts.push_back(device->GetRefCount()); // the host's and the player's: 2
    IOrvelPlayer* clone = player->Clone();
    ASSERT_NE(clone, nullptr);
    counts.push_back(clone->GetRefCount());  // 1
    counts.push_back(device->GetRefCount()); // 3
    counts.push_back(player->AddRef());      // 2
    counts.push_back(player->Release());     // 1
    counts.push_back(player->Release());     // 0: the source is gone
    counts.push_back(device->GetRefCount()); // 2
    counts.push_back(device->Release());     // 1: the clone keeps the device
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 3, 2, 1, 0, 2, 1}));

    host.WritePixels(std::vector<std::uint32_t>(kWidth * kHeight, kBlack));
    clone->Show();
    clone->CalcLayerFrameInfo(1.0f);
    glViewport(0, 0, kWidth, kHeight);
    glScissor(1, 2, 3, 4);
    const std::vector<GLint> state = HostState();
    EXPECT_FALSE(clone->Render());
    EXPECT_EQ(HostState(), state);

    // Model (0, 0) is the screen's centre and model y points down: the
    // square covers screen columns 32..47 and screen rows 32..47 from the
    // top, which are rows 16..31 of the read-back, bottom row first.
    const std::vector<std::uint32_t> pixels = host.ReadPixels();
    int red = 0;
    int other = 0;
    int left = kWidth, right = -1, bottom = kHeight, top = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * kWidth + x)];
            if (pixel == kRed) {
                ++red;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            } else if (pixel != kBlack) {
                ++other;
            }
        }
    }
    EXPECT_EQ(red, 16 * 16);
    EXPECT_EQ(other, 0);
    EXPECT_EQ((std::vector<int>{left, right, bottom, top}), (std::vector<int>{32, 47, 16, 31}));

    // The clone's release takes the device with it: every block the pair
    // gave is back.
    EXPECT_EQ(clone->Release(), 0);
    EXPECT_GT(CountingPair::allocs, 0);
    EXPECT_EQ(CountingPair::allocs, CountingPair::frees);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostVertexArray);
}

} // namespace
