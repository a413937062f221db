#include "AudioThreadAudit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

// The allocator and the mutex entry points, replaced for the whole process. The
// linker's dynamic list exports them, so shared objects (the plug-in, JUCE's and
// the C++ runtime's operator new) bind to these before the C library's.

extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
int libcMutexLock(pthread_mutex_t*);
}
// The C library's own lock under its exported alias, so no look-up is needed
// before the first lock.
__asm__(".symver libcMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");

namespace
{
thread_local bool auditing = false;
thread_local vantor::test::AuditCounts seen;

inline void noteAllocation()
{
    if (auditing)
        ++seen.allocations;
}
} // namespace

extern "C"
{
void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p)
{
    if (auditing && p != nullptr)
        ++seen.frees;
    __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (auditing)
        ++seen.locks;
    return libcMutexLock(mutex);
}
}

namespace vantor::test
{
AudioThreadAudit::AudioThreadAudit() : start(seen), wasAuditing(auditing) { auditing = true; }

AudioThreadAudit::~AudioThreadAudit() { auditing = wasAuditing; }

AuditCounts AudioThreadAudit::counts() const
{
    return {seen.allocations - start.allocations, seen.frees - start.frees, seen.locks - start.locks};
}
} // namespace vantor::test
