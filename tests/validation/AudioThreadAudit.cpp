#include "AudioThreadAudit.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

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

// VANTOR_AUDIT_TRACE=allocation,loader,free,lock (any of them) prints the call stack of every
// counted call of those kinds to stderr, as module+offset (addr2line -f -C -e <module>
// <offset> names them). backtrace() loads the unwinder on first use, which allocates,
// so it is loaded before any audit, and a flag keeps the hooks from tracing themselves.
const char* const traced = []
{
    const char* kinds = std::getenv("VANTOR_AUDIT_TRACE");
    if (kinds != nullptr)
    {
        void* frame[1];
        backtrace(frame, 1);
    }
    return kinds;
}();
thread_local bool insideTrace = false;

void trace(const char* kind, const char* what)
{
    if (traced == nullptr || std::strstr(traced, kind) == nullptr || insideTrace)
        return;
    insideTrace = true;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    insideTrace = false;
}

// Written before any audit starts, read by the hooks on any thread.
struct Excused
{
    vantor::test::CodeRange function;
    vantor::test::FrameworkLock kind;
};
Excused excused[8];
std::atomic<int> excusedCount{0};

const Excused* findExcused(const void* caller)
{
    const int n = excusedCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (excused[i].function.contains(caller))
            return &excused[i];
    return nullptr;
}

const auto dynamicLoader = vantor::test::findDynamicLoaderCode().value_or(vantor::test::CodeRange{});

#define VANTOR_NOTE_ALLOCATION()                                                                             \
    if (const void* caller = __builtin_return_address(0); counts(caller))                                    \
    {                                                                                                        \
        if (dynamicLoader.contains(caller))                                                                  \
        {                                                                                                    \
            ++seen.loaderAllocations;                                                                        \
            trace("loader", "== audio-thread loader allocation\n");                                          \
        }                                                                                                    \
        else                                                                                                 \
        {                                                                                                    \
            ++seen.allocations;                                                                              \
            trace("allocation", "== audio-thread allocation\n");                                             \
        }                                                                                                    \
    }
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
        {
            ++seen.frees;
            trace("free", "== audio-thread free\n");
        }
        __libc_free(p);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        const void* caller = __builtin_return_address(0);
        if (counts(caller))
        {
            if (const auto* framework = findExcused(caller))
                ++(framework->kind == vantor::test::FrameworkLock::callback ? seen.callbackLocks
                                                                            : seen.notificationLocks);
            else
            {
                ++seen.locks;
                trace("lock", "== audio-thread lock\n");
            }
        }
        return libcMutexLock(mutex);
    }
}

namespace vantor::test
{
void excuseLocksTakenBy(CodeRange function, FrameworkLock kind)
{
    const int n = excusedCount.load();
    for (int i = 0; i < n; ++i)
        if (excused[i].function.begin == function.begin)
            return;
    if (n == static_cast<int>(std::size(excused)))
        std::abort();
    excused[n] = {function, kind};
    excusedCount.store(n + 1, std::memory_order_release);
}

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
    return {seen.allocations - start.allocations,
            seen.loaderAllocations - start.loaderAllocations,
            seen.frees - start.frees,
            seen.locks - start.locks,
            seen.callbackLocks - start.callbackLocks,
            seen.notificationLocks - start.notificationLocks};
}
} // namespace vantor::test
