#pragma once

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
    std::size_t frees = 0;
    std::size_t locks = 0;
};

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
