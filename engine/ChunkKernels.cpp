// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ChunkKernels.h"

#include "CurveLanes.h"
#include "LaneMath.h"
#include "Saturator.h"

namespace vantor
{
namespace
{
using lanes::F8;

int vectorsOf(int count)
{
    return (count + kChunkKernelGrain - 1) / kChunkKernelGrain;
}

// The arithmetic of Saturator::shape and blendShapes, lane by lane and in the same order.
VANTOR_LANE_KERNEL void shapeProductKernel(const float* x, const float* amounts, float oddMix, float* product,
                                           int vectors) noexcept
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += kChunkKernelGrain)
    {
        const F8 a = lanes::min(lanes::load<F8>(amounts + at), lanes::splat<F8>(4.0f));
        const F8 drive = 1.0f + 4.0f * a;
        const F8 v = drive * lanes::load<F8>(x + at);
        const F8 t = lanes::tanhRounded(v);
        const F8 odd = t - v;
        const F8 even = Saturator::evenShape(t);
        const F8 inverseDrive = 1.0f / drive;
        const F8 evenPart = even * inverseDrive;
        lanes::store(product + at, evenPart + (odd * inverseDrive - evenPart) * oddMix);
    }
}

VANTOR_LANE_KERNEL void bassShareKernel(float* bass, const float* full, int vectors) noexcept
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += kChunkKernelGrain)
    {
        const F8 share = lanes::load<F8>(bass + at) / (lanes::load<F8>(full + at) + 1e-9f);
        lanes::store(bass + at, lanes::clamp(share, F8{}, lanes::splat<F8>(1.0f)));
    }
}
VANTOR_LANE_KERNEL void curveKernel(const StaticCurve& curve, const float* levelDb, float* grDb,
                                    int vectors) noexcept
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += kChunkKernelGrain)
        lanes::store(grDb + at, lanes::curveGrDb(curve, lanes::load<F8>(levelDb + at)));
}
} // namespace

void curveBlock(const StaticCurve& curve, const float* levelDb, float* grDb, int count) noexcept
{
    curveKernel(curve, levelDb, grDb, vectorsOf(count));
}

void shapeProductBlock(const float* x, const float* amounts, float oddMix, float* product, int count) noexcept
{
    shapeProductKernel(x, amounts, oddMix, product, vectorsOf(count));
}

void bassShareBlock(float* bass, const float* full, int count) noexcept
{
    bassShareKernel(bass, full, vectorsOf(count));
}
} // namespace vantor
