// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SaturatorLanes.h"

#include "DspMath.h"
#include "LaneMath.h"

#include <cassert>

namespace vantor
{
namespace
{
// Every function here is inlined into the kernels at the bottom, which are compiled twice: for the
// x86-64 baseline and for AVX2.
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline

template <typename V> VANTOR_LANE_INLINE V load(const float* values)
{
    V v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
}

template <typename V> VANTOR_LANE_INLINE void store(float* values, V v)
{
    __builtin_memcpy(values, &v, sizeof v);
}

template <typename V, float Saturator::*field> VANTOR_LANE_INLINE V gather(Saturator* const* s)
{
    V v;
    for (int i = 0; i < lanes::kWidth<V>; ++i)
        v[i] = s[i]->*field;
    return v;
}

template <typename V, float Saturator::*field> VANTOR_LANE_INLINE void scatter(Saturator* const* s, V v)
{
    for (int i = 0; i < lanes::kWidth<V>; ++i)
        s[i]->*field = v[i];
}

/** Saturator::shape without antialiasing, for amounts above 0, lane by lane. */
template <typename V>
VANTOR_LANE_INLINE void shapeLanes(Saturator* const* s, const float* xIn, const float* amountIn, float oddMix,
                                   float midEmphasis, float highEmphasis, float* out)
{
    const Saturator& shared = *s[0];
    const V x = load<V>(xIn);
    const V a = lanes::min(load<V>(amountIn), lanes::splat<V>(4.0f));
    const V drive = 1.0f + 4.0f * a;
    const V v = drive * x;

    const V t = lanes::tanhRounded(v);
    const V odd = t - v;
    const V even = Saturator::evenShape(t);
    const V inverseDrive = 1.0f / drive;
    const V evenPart = even * inverseDrive;
    V y = evenPart + (odd * inverseDrive - evenPart) * clampf(oddMix, 0.0f, 1.0f);

    V dcState = gather<V, &Saturator::dcState>(s);
    dcState = dcState + (y - dcState) * shared.dcStep;
    y = y - dcState;
    scatter<V, &Saturator::dcState>(s, dcState);

    const float midGain = (2.0f * midEmphasis - 1.0f) * 2.0f;
    const float highGain = (2.0f * highEmphasis - 1.0f) * 2.0f;
    if (midGain != 0.0f || highGain != 0.0f)
    {
        V lowMid = gather<V, &Saturator::lowMidState>(s);
        V high1 = gather<V, &Saturator::highState1>(s);
        V high2 = gather<V, &Saturator::highState2>(s);
        lowMid = lowMid + (y - lowMid) * shared.lowMidStep;
        high1 = high1 + (y - high1) * shared.highStep;
        high2 = high2 + (high1 - high2) * shared.highStep;
        const V high = y - high2;
        const V mid = (y - lowMid) - high;
        y = y + midGain * mid + highGain * high;
        scatter<V, &Saturator::lowMidState>(s, lowMid);
        scatter<V, &Saturator::highState1>(s, high1);
        scatter<V, &Saturator::highState2>(s, high2);
    }
    store(out, x + lanes::min(a, lanes::splat<V>(1.0f)) * y);

    for (int i = 0; i < lanes::kWidth<V>; ++i)
    {
        Saturator& lane = *s[i];
        lane.previousInput = v[i];
        lane.hasPrevious = true;
        lane.hasPreviousIntegrals = false;
        lane.atRest = false;
    }
}

[[gnu::target_clones("avx2", "default")]] void shapeKernel4(Saturator* const* s, const float* x,
                                                            const float* amount, float oddMix,
                                                            float midEmphasis, float highEmphasis, float* out)
{
    shapeLanes<lanes::F4>(s, x, amount, oddMix, midEmphasis, highEmphasis, out);
}

[[gnu::target_clones("avx2", "default")]] void shapeKernel8(Saturator* const* s, const float* x,
                                                            const float* amount, float oddMix,
                                                            float midEmphasis, float highEmphasis, float* out)
{
    shapeLanes<lanes::F8>(s, x, amount, oddMix, midEmphasis, highEmphasis, out);
}
#undef VANTOR_LANE_INLINE
} // namespace

template <int Lanes>
typename SaturatorLanes<Lanes>::Values SaturatorLanes<Lanes>::shape(const Values& x, const Values& amount,
                                                                    float oddMix, float midEmphasis,
                                                                    float highEmphasis) const
{
    assert(canShape(amount));
    Values out{};
    if constexpr (Lanes == 4)
        shapeKernel4(saturators.data(), x.data(), amount.data(), oddMix, midEmphasis, highEmphasis,
                     out.data());
    else
        shapeKernel8(saturators.data(), x.data(), amount.data(), oddMix, midEmphasis, highEmphasis,
                     out.data());
    return out;
}

template struct SaturatorLanes<4>;
template struct SaturatorLanes<8>;
} // namespace vantor
