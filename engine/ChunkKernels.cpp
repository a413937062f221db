// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ChunkKernels.h"

#include "CurveLanes.h"
#include "LaneMath.h"
#include "ShapeLanes.h"

namespace vantor
{
namespace
{
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline

int vectorsOf(int count)
{
    return (count + kChunkKernelGrain - 1) / kChunkKernelGrain;
}

// The loops below are written for any width and inlined into the kernels at the bottom, which are
// compiled twice, for the x86-64 baseline and for AVX2; only pointers cross into them.

/** shapeProduct over the rows. */
template <typename V>
VANTOR_LANE_INLINE void shapeProducts(const float* x, const float* amounts, float oddMix, float* product,
                                      int vectors)
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += lanes::kWidth<V>)
        lanes::store(product + at,
                     lanes::shapeProduct(lanes::load<V>(x + at), lanes::load<V>(amounts + at), oddMix));
}

template <typename V> VANTOR_LANE_INLINE void bassShares(float* bass, const float* full, int vectors)
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += lanes::kWidth<V>)
    {
        const V share = lanes::load<V>(bass + at) / (lanes::load<V>(full + at) + 1e-9f);
        lanes::store(bass + at, lanes::clamp(share, V{}, lanes::splat<V>(1.0f)));
    }
}

template <typename V>
VANTOR_LANE_INLINE void curveGains(const StaticCurve& curve, const float* levelDb, float* grDb, int vectors)
{
    for (int at = 0; at < vectors * kChunkKernelGrain; at += lanes::kWidth<V>)
        lanes::store(grDb + at, lanes::curveGrDb(curve, lanes::load<V>(levelDb + at)));
}

/** A band's levels on both channels blended toward the full band's by the independence, then
    each channel's toward the louder one's by the link, for V (a vector of frames, or one). */
template <typename V>
VANTOR_LANE_INLINE void linkFrames(V& first, V& second, V fullFirst, V fullSecond, float independence,
                                   float link)
{
    if (!(independence >= 1.0f))
    {
        first = fullFirst + (first - fullFirst) * independence;
        second = fullSecond + (second - fullSecond) * independence;
    }
    const V loudest = lanes::max(first, second);
    first = first + (loudest - first) * link;
    second = second + (loudest - second) * link;
}

/** linkFrames over count frames of each band's pair of rows (band k's channels in rows 2k and
    2k + 1), in place, then the eight lanes of each frame (the third band's again in lanes 6 and
    7) into laneValues. */
template <typename V>
VANTOR_LANE_INLINE void linkedBandLevels(float* const* bandRows, const float* const* fullRows,
                                         float independence, float link, float* laneValues, int count)
{
    constexpr int w = lanes::kWidth<V>;
    for (int k = 0; k < 3; ++k)
    {
        float* first = bandRows[2 * k];
        float* second = bandRows[2 * k + 1];
        int t = 0;
        for (; t + w <= count; t += w)
        {
            V a = lanes::load<V>(first + t);
            V b = lanes::load<V>(second + t);
            linkFrames(a, b, lanes::load<V>(fullRows[0] + t), lanes::load<V>(fullRows[1] + t), independence,
                       link);
            lanes::store(first + t, a);
            lanes::store(second + t, b);
        }
        for (; t < count; ++t)
        {
            lanes::F1 a{first[t]};
            lanes::F1 b{second[t]};
            linkFrames(a, b, lanes::F1{fullRows[0][t]}, lanes::F1{fullRows[1][t]}, independence, link);
            first[t] = a[0];
            second[t] = b[0];
        }
    }
    const float* const rows[8] = {bandRows[0], bandRows[1], bandRows[2], bandRows[3],
                                  bandRows[4], bandRows[5], bandRows[4], bandRows[5]};
    lanes::rowsToLanes(rows, reinterpret_cast<float(*)[8]>(laneValues), count);
}

VANTOR_LANE_KERNEL void linkedBandLevelsKernel(float* const* bandRows, const float* const* fullRows,
                                               float independence, float link, float* laneValues,
                                               int count) noexcept
{
    linkedBandLevels<lanes::F8>(bandRows, fullRows, independence, link, laneValues, count);
}

VANTOR_LANE_KERNEL void shapeProductKernel(const float* x, const float* amounts, float oddMix, float* product,
                                           int vectors) noexcept
{
    shapeProducts<lanes::F8>(x, amounts, oddMix, product, vectors);
}

VANTOR_LANE_KERNEL void bassShareKernel(float* bass, const float* full, int vectors) noexcept
{
    bassShares<lanes::F8>(bass, full, vectors);
}

VANTOR_LANE_KERNEL void lanesToRowsKernel(const float* values, float* const* rows, int count) noexcept
{
    lanes::lanesToRows(reinterpret_cast<const float(*)[8]>(values), rows, count);
}

VANTOR_LANE_KERNEL void curveKernel(const StaticCurve& curve, const float* levelDb, float* grDb,
                                    int vectors) noexcept
{
    curveGains<lanes::F8>(curve, levelDb, grDb, vectors);
}
#undef VANTOR_LANE_INLINE
} // namespace

void lanesToRowsBlock(const float* lanes, float* const* rows, int count) noexcept
{
    lanesToRowsKernel(lanes, rows, count);
}

void linkedBandLevelsBlock(float* const* bandRows, const float* const* fullRows, float independence,
                           float link, float* laneValues, int count) noexcept
{
    linkedBandLevelsKernel(bandRows, fullRows, independence, link, laneValues, count);
}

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
