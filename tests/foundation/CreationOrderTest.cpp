#include "foundation/CreationOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A key of maps of objects: it must tell apart every object alive, a copy
// from its source included, follow the order in which they were made, and
// stay with its object whatever is assigned to it.
TEST(CreationOrder, EveryObjectMadeOrCopiedHasAGreaterNumberOfItsOwn)
{
    const CreationOrder first;
    const CreationOrder second;
    const CreationOrder copy(first);
    EXPECT_LT(first.Value(), second.Value());
    EXPECT_LT(second.Value(), copy.Value());

    CreationOrder assigned;
    const auto own = assigned.Value();
    assigned = first;
    EXPECT_EQ(assigned.Value(), own);

    // Elements a vector moves when it grows are other objects too.
    std::vector<CreationOrder> grown(1);
    const auto before = grown[0].Value();
    grown.resize(grown.capacity() + 1);
    EXPECT_GT(grown[0].Value(), before);
    EXPECT_NE(grown[0].Value(), grown.back().Value());
}

} // namespace
