#include "AntialiasingBlocks.h"

// The vectors never cross a call here (everything that takes them is inlined), so GCC's note on
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "AntiderivativeLanes.h"
#include "LaneMath.h"
#include "ProcessorFeatures.h"
#include "Saturator.h"

#include <algorithm>
#include <xmmintrin.h>

namespace vantor
{
namespace
{
using lanes::D4;
using lanes::D8;
using lanes::F4;
using lanes::F8;

template <typename D> inline constexpr int kDoubleWidth = sizeof(D) / sizeof(double);

/** The antiderivatives of count driven inputs from v on, K vectors of D (F: the floats of one)
    at a time while a whole group remains; returns where it stopped. The K vectors go through the
    long chains side by side. */
template <int K, typename F, typename D>
[[gnu::always_inline]] inline int antiderivativesInGroups(const float* v, double* odd, double* even, int at,
                                                          int count)
{
    constexpr int width = kDoubleWidth<D>;
    for (; at + width * K <= count; at += width * K)
    {
        D u[K];
        for (int k = 0; k < K; ++k)
            u[k] = __builtin_convertvector(lanes::load<F>(v + at + width * k), D);
        lanes::AntiderivativeVectors<D> a[K];
        lanes::antiderivativesOf<K>(u, a);
        for (int k = 0; k < K; ++k)
        {
            __builtin_memcpy(odd + at + width * k, &a[k].odd, sizeof a[k].odd);
            __builtin_memcpy(even + at + width * k, &a[k].even, sizeof a[k].even);
        }
    }
    return at;
}

/** The last steps of a run, fewer than four: lanes beyond it take 0 and are dropped. */
[[gnu::always_inline]] inline void antiderivativesOfTail(const float* v, double* odd, double* even, int at,
                                                         int count)
{
    for (; at < count; at += 4)
    {
        D4 u{};
        for (int i = 0; i < 4; ++i)
            u[i] = at + i < count ? static_cast<double>(v[at + i]) : 0.0;
        const lanes::Antiderivatives4 a = lanes::antiderivatives(u);
        for (int i = 0; i < 4 && at + i < count; ++i)
        {
            odd[at + i] = a.odd[i];
            even[at + i] = a.even[i];
        }
    }
}

/** Four lanes: eight vectors side by side where the run allows (about three times the speed of
    one at a time), then two, then one. */
VANTOR_LANE_KERNEL void antiderivativesInFours(const float* v, double* odd, double* even, int count)
{
    int at = antiderivativesInGroups<8, F4, D4>(v, odd, even, 0, count);
    at = antiderivativesInGroups<2, F4, D4>(v, odd, even, at, count);
    at = antiderivativesInGroups<1, F4, D4>(v, odd, even, at, count);
    antiderivativesOfTail(v, odd, even, at, count);
}

VANTOR_AVX512_KERNEL void antiderivativesInEights(const float* v, double* odd, double* even, int count)
{
    int at = antiderivativesInGroups<4, F8, D8>(v, odd, even, 0, count);
    at = antiderivativesInGroups<1, F8, D8>(v, odd, even, at, count);
    at = antiderivativesInGroups<1, F4, D4>(v, odd, even, at, count);
    antiderivativesOfTail(v, odd, even, at, count);
}

/** True when every lane of the mask is set. */
[[gnu::always_inline]] inline bool allLanes(lanes::Mask<F4> m)
{
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
}

[[gnu::always_inline]] inline bool allLanes(lanes::Mask<F8> m)
{
    const lanes::Mask<F4> low{m[0], m[1], m[2], m[3]};
    const lanes::Mask<F4> high{m[4], m[5], m[6], m[7]};
    return allLanes(low & high);
}

/** antialiasedProductsOfBlock in vectors of F (floats) and D (the same lanes in double). */
template <typename F, typename D>
[[gnu::always_inline]] inline void antialiasedProductsIn(const float* v, const double* odd,
                                                         const double* even, const float* amounts,
                                                         float oddMix, float* products, int from, int count)
{
    constexpr int width = kDoubleWidth<D>;
    for (int at = from; at < count; at += width)
    {
        F v4{}, u04{}, amount4{};
        D oddNow{}, oddBefore{}, evenNow{}, evenBefore{};
        if (at + width <= count)
        {
            v4 = lanes::load<F>(v + at);
            u04 = lanes::load<F>(v + at - 1);
            amount4 = lanes::load<F>(amounts + at);
            __builtin_memcpy(&oddNow, odd + at, sizeof oddNow);
            __builtin_memcpy(&oddBefore, odd + at - 1, sizeof oddBefore);
            __builtin_memcpy(&evenNow, even + at, sizeof evenNow);
            __builtin_memcpy(&evenBefore, even + at - 1, sizeof evenBefore);
        }
        else
        {
            // Steps beyond the run repeat the last one.
            for (int i = 0; i < width; ++i)
            {
                const int t = std::min(at + i, count - 1);
                v4[i] = v[t];
                u04[i] = v[t - 1];
                amount4[i] = amounts[t];
                oddNow[i] = odd[t];
                oddBefore[i] = odd[t - 1];
                evenNow[i] = even[t];
                evenBefore[i] = even[t - 1];
            }
        }
        const D dv = __builtin_convertvector(v4, D) - __builtin_convertvector(u04, D);
        const F oddQuotient = __builtin_convertvector((oddNow - oddBefore) / dv, F);
        const F evenQuotient = __builtin_convertvector((evenNow - evenBefore) / dv, F);
        const lanes::Mask<F> quotient = lanes::abs(v4 - u04) > 1e-4f;
        F midpointOdd{};
        F midpointEven{};
        if (!allLanes(quotient))
        {
            const F m = 0.5f * (v4 + u04);
            const F t = lanes::tanhRoundedIn<F, D>(m);
            midpointOdd = t - m;
            midpointEven = Saturator::evenShape(t);
        }
        const F oddShape = quotient ? oddQuotient : midpointOdd;
        const F evenShape = quotient ? evenQuotient : midpointEven;
        const F a = lanes::min(amount4, lanes::splat<F>(4.0f));
        const F inverseDrive = 1.0f / (1.0f + 4.0f * a);
        const F evenPart = evenShape * inverseDrive;
        const F product = evenPart + (oddShape * inverseDrive - evenPart) * oddMix;
        if (at + width <= count)
            lanes::store(products + at, product);
        else
            for (int i = 0; at + i < count; ++i)
                products[at + i] = product[i];
    }
}

VANTOR_LANE_KERNEL void antialiasedProductsInFours(const float* v, const double* odd, const double* even,
                                                   const float* amounts, float oddMix, float* products,
                                                   int from, int count)
{
    antialiasedProductsIn<F4, D4>(v, odd, even, amounts, oddMix, products, from, count);
}

VANTOR_AVX512_KERNEL void antialiasedProductsInEights(const float* v, const double* odd, const double* even,
                                                      const float* amounts, float oddMix, float* products,
                                                      int from, int count)
{
    antialiasedProductsIn<F8, D8>(v, odd, even, amounts, oddMix, products, from, count);
}

} // namespace

DoubleLanes widestDoubleLanes()
{
    return processorHasAvx512() ? DoubleLanes::eight : DoubleLanes::four;
}

// Eight lanes only where the processor has them: asked for elsewhere, the kernels take four.
void antiderivativesOfBlock(const float* v, double* odd, double* even, int count, DoubleLanes width)
{
    if (width == DoubleLanes::eight && processorHasAvx512())
        antiderivativesInEights(v, odd, even, count);
    else
        antiderivativesInFours(v, odd, even, count);
}

void antialiasedProductsOfBlock(const float* v, const double* odd, const double* even, const float* amounts,
                                float oddMix, float* products, int from, int count, DoubleLanes width)
{
    if (width == DoubleLanes::eight && processorHasAvx512())
        antialiasedProductsInEights(v, odd, even, amounts, oddMix, products, from, count);
    else
        antialiasedProductsInFours(v, odd, even, amounts, oddMix, products, from, count);
}
} // namespace vantor
