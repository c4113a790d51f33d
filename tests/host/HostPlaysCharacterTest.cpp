// The Linux host: the shared host session (HostSession.h) against the shared
// library, in a headless context of each profile. The Windows hosts play the
// same session against the DLL.
#include "host/HostSession.h"

#include "support/gl/HeadlessGl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> ReadCharacter()
{
    std::ifstream file(HOST_CHARACTER_PATH, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void* HeapBlock(unsigned size)
{
    return std::malloc(size);
}

unsigned Seconds()
{
    return static_cast<unsigned>(std::time(nullptr));
}

void ExpectSessionPasses(orvel_test::GlProfile profile)
{
    orvel_test::HeadlessGl& gl = orvel_test::HeadlessGl::Get();
    ASSERT_TRUE(gl.ok()) << gl.error();
    ASSERT_TRUE(gl.MakeCurrent(profile)) << gl.error();
    const std::vector<unsigned char> bytes = ReadCharacter();
    ASSERT_FALSE(bytes.empty()) << HOST_CHARACTER_PATH;

    static HostReport report;
    report.Clear();
    // This library's configuration stops at a second device (an assertion),
    // and a Linux library has one face.
    PlayHostSession(bytes.data(), static_cast<unsigned>(bytes.size()), HostHeap{HeapBlock, std::free},
                    HostOptions{false, nullptr, nullptr, Seconds}, report);
    EXPECT_GT(report.count(), 0);
    for (int i = 0; i < report.count(); ++i) {
        const HostReport::Entry& entry = report.entry(i);
        EXPECT_FALSE(report.failed(entry)) << entry.name << (entry.part != nullptr ? ": " : "")
                                           << (entry.part != nullptr ? entry.part : "") << " = " << entry.value
                                           << ", expected " << entry.expected;
    }
    EXPECT_EQ(orvel_test::TakeGlError(), GLenum(GL_NO_ERROR));
}

TEST(HostPlaysCharacter, TheHostSessionPassesInACompatibilityContext)
{
    ExpectSessionPasses(orvel_test::GlProfile::Compatibility);
}

TEST(HostPlaysCharacter, TheHostSessionPassesInACoreContext)
{
    ExpectSessionPasses(orvel_test::GlProfile::Core);
}

} // namespace
