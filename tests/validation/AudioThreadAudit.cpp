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

// The executable's own code (the host side of JUCE's hosting, the test) is not the
// plug-in's: calls made from there are left out. The linker marks its text.
extern "C" const char __executable_start;
extern "C" const char etext;

inline bool fromThisExecutable(const void* caller)
{
    const auto* address = static_cast<const char*>(caller);
    return address >= &__executable_start && address < &etext;
}

inline bool counts(const void* caller)
{
    return auditing && !fromThisExecutable(caller);
}

#define VANTOR_NOTE_ALLOCATION()                                                                             \
    if (counts(__builtin_return_address(0)))                                                                 \
    ++seen.allocations
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        return __libc_realloc(p, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        VANTOR_NOTE_ALLOCATION();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void free(void* p)
    {
        if (p != nullptr && counts(__builtin_return_address(0)))
            ++seen.frees;
        __libc_free(p);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        if (counts(__builtin_return_address(0)))
            ++seen.locks;
        return libcMutexLock(mutex);
    }
}

namespace vantor::test
{
AudioThreadAudit::AudioThreadAudit() : start(seen), wasAuditing(auditing)
{
    auditing = true;
}

AudioThreadAudit::~AudioThreadAudit()
{
    auditing = wasAuditing;
}

AuditCounts AudioThreadAudit::counts() const
{
    return {seen.allocations - start.allocations, seen.frees - start.frees, seen.locks - start.locks};
}
} // namespace vantor::test
