// The shared archive object: its count, and that the last release destroys
// it through its virtual destructor and gives its block back to the table.
#include "ogl/porvel/AKVDObject.h"

#include "foundation/MemoryHooks.h"
#include "support/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts the destructor runs that reach the most derived class.
class ProbeArchive : public AKVDObject {
public:
    using AKVDObject::AKVDObject;
    static inline int destroyed = 0;

protected:
    ~ProbeArchive() override { ++destroyed; }
};

TEST(AdapterArchive, TheLastReleaseDestroysTheObjectAndReturnsItsBlock)
{
    ArchiveBuilder archive;
    archive.motion("chara", "idle", 60.0f);
    const std::vector<unsigned char> image = archive.image();

    ProbeArchive::destroyed = 0;
    const std::size_t live = liveHookBlocks();
    AKVDObject* object = new ProbeArchive(image.data(), static_cast<unsigned>(image.size()),
                                          KVD_ALLOC_PURGE_REFER, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isOpen());
    EXPECT_EQ(liveHookBlocks(), live + 1);

    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->AddRef(), 3);
    EXPECT_EQ(object->Release(), 2);
    EXPECT_EQ(object->Release(), 1);
    // Still alive and readable with one reference left.
    EXPECT_EQ(ProbeArchive::destroyed, 0);
    EXPECT_TRUE(object->root()["object"]["chara"].isExist("motion"));

    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(ProbeArchive::destroyed, 1);
    EXPECT_EQ(liveHookBlocks(), live);
}

} // namespace
