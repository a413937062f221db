#pragma once

#include "LoadedSymbol.h"

#include <cstddef>

namespace vantor::test
{
/** What the calling thread did while an AudioThreadAudit was alive: heap calls
    (malloc, calloc, realloc, aligned allocations, hence every operator new) and
    mutex locks. The executable defines those functions and exports them, so a
    loaded plug-in's calls land here as well as our own; calls made from the
    executable's own code (the host side) are not counted. */
struct AuditCounts
{
    std::size_t allocations = 0;
    /** Made by the dynamic loader on a thread's first use of a loaded module's
        thread-local storage (JUCE's VST3 wrapper has a thread_local flag): once per
        thread and module, whatever the module does. */
    std::size_t loaderAllocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
    /** Locks JUCE takes around our code, kept apart (see excuseLocksTakenBy). */
    std::size_t callbackLocks = 0;
    std::size_t notificationLocks = 0;

    AuditCounts& operator+=(const AuditCounts& other)
    {
        allocations += other.allocations;
        loaderAllocations += other.loaderAllocations;
        frees += other.frees;
        locks += other.locks;
        callbackLocks += other.callbackLocks;
        notificationLocks += other.notificationLocks;
        return *this;
    }
};

enum class FrameworkLock
{
    /** The processor's callback lock, which JUCE's VST3 and LV2 wrappers take once per
        process call. Elsewhere only AudioProcessor::suspendProcessing takes it, which
        neither the wrappers nor our code call, so it never waits. */
    callback,
    /** The listener locks of JUCE's parameter notification (the parameter's and the
        parameter tree adapter's), taken for each parameter change a host delivers. They
        wait only while another thread notifies the same parameter's listeners or
        registers a listener on it. */
    notification
};

/** Locks whose caller lies in `function` count as `kind` rather than as locks. Call
    before auditing starts; a handful of functions fit. */
void excuseLocksTakenBy(CodeRange function, FrameworkLock kind);

class AudioThreadAudit
{
public:
    AudioThreadAudit();
    ~AudioThreadAudit();

    AuditCounts counts() const;

private:
    AuditCounts start;
    bool wasAuditing;
};
} // namespace vantor::test
