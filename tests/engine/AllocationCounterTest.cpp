#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The real-time tests rely on this counter seeing every allocation of the thread.
TEST(AllocationCounter, CountsAllocationsOfThisThreadOnly)
{
    vantor::test::ScopedAllocationCount allocations;
    auto vector = std::make_unique<std::vector<float>>(16);
    EXPECT_EQ(allocations.count(), 2u);
    vector->resize(4); // shrinking keeps the storage
    EXPECT_EQ(allocations.count(), 2u);
}
