/*
 * Counts the heap allocations a stretch of code makes on its own thread. The shared state is two
 * thread-local variables: a flag that switches counting on and a running total that is not reset.
 * The replaced operators, or the sanitizer's hook, add to the total while the flag is set.
 * ScopedAllocationCount sets the flag and reports the total as a difference from its start.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOR_THREAD_SANITIZER 1
#endif
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
} // namespace

#ifdef VANTOR_THREAD_SANITIZER
#include <sanitizer/allocator_interface.h>

// ThreadSanitizer's runtime defines the global operator new itself, so under it the
// count comes from its allocation hook, which sees malloc as well as operator new.
namespace
{
void onAllocation(const volatile void*, std::size_t)
{
    if (counting)
        ++allocations;
}
void onFree(const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
} // namespace
#else
namespace
{
void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc(0) may return null, which would look like a failure here, so a request for nothing
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    // Delegates to the single-object form, which does the counting, so an array request counts
    // once.
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace vantor::test
{
ScopedAllocationCount::ScopedAllocationCount() : startCount(allocations), wasCounting(counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Restores the earlier flag instead of clearing it, so the end of an inner scope leaves an
    // outer one counting.
    counting = wasCounting;
}

std::size_t ScopedAllocationCount::count() const
{
    return allocations - startCount;
}
} // namespace vantor::test
