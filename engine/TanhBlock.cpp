// Eight-float vectors never cross a call here (everything on them is inlined into the kernel),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "TanhBlock.h"

#include "LaneMath.h"

namespace vantor
{
namespace
{
VANTOR_LANE_KERNEL void tanhKernel(const float* in, float* out, int vectors) noexcept
{
    for (int v = 0; v < vectors; ++v)
        lanes::store(out + kTanhBlockGrain * v, lanes::tanhRounded(lanes::load<lanes::F8>(in + kTanhBlockGrain * v)));
}
} // namespace

void tanhBlock(const float* in, float* out, int count) noexcept
{
    tanhKernel(in, out, (count + kTanhBlockGrain - 1) / kTanhBlockGrain);
}
} // namespace vantor
