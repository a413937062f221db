#include "BlockLogExp.h"

#include "FusedLogExp.h"

#include <cmath>

namespace vantor
{
namespace
{
/** glibc picks its FMA logf and expf on the same condition. Worked out when the library loads,
    so the audio thread never waits on a first-use guard. */
const bool kFusedPath = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();

[[gnu::target("avx2,fma")]] void logFused(const float* in, float* out, int count) noexcept
{
    int at = 0;
    for (; at + 4 <= count; at += 4)
        _mm_storeu_ps(out + at, logFused4(_mm_loadu_ps(in + at)));
    for (; at < count; ++at)
        out[at] = std::log(in[at]);
}

[[gnu::target("avx2,fma")]] void expFused(const float* in, float* out, int count) noexcept
{
    int at = 0;
    for (; at + 4 <= count; at += 4)
        _mm_storeu_ps(out + at, expFused4(_mm_loadu_ps(in + at)));
    for (; at < count; ++at)
        out[at] = std::exp(in[at]);
}
} // namespace

bool fusedLogExpAvailable() noexcept
{
    return kFusedPath;
}

void logBlock(const float* in, float* out, int count) noexcept
{
    if (kFusedPath)
        return logFused(in, out, count);
    for (int i = 0; i < count; ++i)
        out[i] = std::log(in[i]);
}

void expBlock(const float* in, float* out, int count) noexcept
{
    if (kFusedPath)
        return expFused(in, out, count);
    for (int i = 0; i < count; ++i)
        out[i] = std::exp(in[i]);
}
} // namespace vantor
