#pragma once

#include <cstddef>

namespace vantor::test
{
/** Counts calls to the global operator new on the calling thread while a
    ScopedAllocationCount is alive. Linking vantor_test_support replaces the
    global allocation functions of the test binary. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    /** Allocations made on this thread since construction. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace vantor::test
