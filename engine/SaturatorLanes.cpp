// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SaturatorLanes.h"

#include "AntiderivativeLanes.h"
#include "DspMath.h"
#include "LaneMath.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace vantor
{
namespace
{
// Every function here is inlined into the kernels at the bottom, which are compiled twice: for the
// x86-64 baseline and for AVX2.
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline

/** True when every lane of the mask is set. */
VANTOR_LANE_INLINE bool allLanes(lanes::Mask<lanes::F4> m)
{
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
}

using lanes::Antiderivatives4;

/** The antialiasing history of four lanes: the antiderivatives at their previous inputs where
    the last step computed them (cached), and whether there is a previous input at all. */
struct FourHistories
{
    Antiderivatives4 integrals;
    lanes::Mask<lanes::F4> cached;
    lanes::Mask<lanes::F4> history;
};

/** The states of the lanes' saturators, held in registers through a run of steps. */
template <typename V> struct SaturatorStates
{
    static constexpr int kFours = lanes::kWidth<V> / 4;
    V previousInput;
    std::array<FourHistories, kFours> histories;
    V dc, lowMid, high1, high2;

    VANTOR_LANE_INLINE static SaturatorStates gather(Saturator* const* s)
    {
        using Mask4 = lanes::Mask<lanes::F4>;
        SaturatorStates states{};
        states.previousInput = lanes::gather<V, &Saturator::previousInput>(s);
        for (int f = 0; f < kFours; ++f)
        {
            const Saturator& a = *s[4 * f];
            const Saturator& b = *s[4 * f + 1];
            const Saturator& c = *s[4 * f + 2];
            const Saturator& d = *s[4 * f + 3];
            FourHistories& h = states.histories[static_cast<std::size_t>(f)];
            h.integrals = {lanes::D4{a.previousOddIntegral, b.previousOddIntegral, c.previousOddIntegral,
                                     d.previousOddIntegral},
                           lanes::D4{a.previousEvenIntegral, b.previousEvenIntegral, c.previousEvenIntegral,
                                     d.previousEvenIntegral}};
            h.cached = -Mask4{a.hasPreviousIntegrals, b.hasPreviousIntegrals, c.hasPreviousIntegrals,
                              d.hasPreviousIntegrals};
            h.history = -Mask4{a.hasPrevious, b.hasPrevious, c.hasPrevious, d.hasPrevious};
        }
        states.dc = lanes::gather<V, &Saturator::dcState>(s);
        states.lowMid = lanes::gather<V, &Saturator::lowMidState>(s);
        states.high1 = lanes::gather<V, &Saturator::highState1>(s);
        states.high2 = lanes::gather<V, &Saturator::highState2>(s);
        return states;
    }

    /** Writes the states back, as a shaping step leaves its saturator: not at rest. */
    VANTOR_LANE_INLINE void scatter(Saturator* const* s) const
    {
        for (int i = 0; i < lanes::kWidth<V>; ++i)
        {
            Saturator& lane = *s[i];
            const FourHistories& h = histories[static_cast<std::size_t>(i / 4)];
            lane.previousInput = previousInput[i];
            lane.hasPrevious = h.history[i % 4] != 0;
            lane.previousOddIntegral = h.integrals.odd[i % 4];
            lane.previousEvenIntegral = h.integrals.even[i % 4];
            lane.hasPreviousIntegrals = h.cached[i % 4] != 0;
            lane.atRest = false;
        }
        lanes::scatter<V, &Saturator::dcState>(s, dc);
        lanes::scatter<V, &Saturator::lowMidState>(s, lowMid);
        lanes::scatter<V, &Saturator::highState1>(s, high1);
        lanes::scatter<V, &Saturator::highState2>(s, high2);
    }
};

/** The odd and even parts of the antialiased steps of four lanes, as Saturator::shape forms
    them: the antiderivatives' difference quotients between the previous input u0 and v where the
    two differ by more than 1e-4, the shapes at their midpoint elsewhere, and the plain shapes of v
    where there is no history. now holds the antiderivatives at v; atPrevious() gives those at u0,
    asked for only when some lane has none cached. Moves the lanes' history h on (all but the
    previous input, which the caller keeps). */
template <typename AtPrevious>
VANTOR_LANE_INLINE void partsOfFour(FourHistories& h, lanes::F4 v4, lanes::F4 u04,
                                    const Antiderivatives4& now, AtPrevious&& atPrevious, float* odd,
                                    float* even)
{
    using lanes::D4;
    using lanes::F4;
    using Mask4 = lanes::Mask<F4>;
    const D4 vd = __builtin_convertvector(v4, D4);
    const D4 u0d = __builtin_convertvector(u04, D4);
    const Antiderivatives4 stored = h.integrals;
    Antiderivatives4 before = stored;
    if (allLanes(h.cached) == false)
    {
        const Antiderivatives4 fresh = atPrevious();
        const lanes::L4 keep = __builtin_convertvector(h.cached, lanes::L4);
        before.odd = keep ? stored.odd : fresh.odd;
        before.even = keep ? stored.even : fresh.even;
    }
    const D4 dv = vd - u0d;
    const F4 oddQuotient = __builtin_convertvector((now.odd - before.odd) / dv, F4);
    const F4 evenQuotient = __builtin_convertvector((now.even - before.even) / dv, F4);

    // Nearly equal inputs take the midpoint, and a lane without history the plain shapes.
    const Mask4 quotient = h.history & (lanes::abs(v4 - u04) > 1e-4f);
    const F4 point = h.history ? 0.5f * (v4 + u04) : v4;
    F4 pointOdd{};
    F4 pointEven{};
    if (!allLanes(quotient))
    {
        const F4 t = lanes::tanhRounded4(point);
        pointOdd = t - point;
        pointEven = Saturator::evenShape(t);
    }
    lanes::store(odd, quotient ? oddQuotient : pointOdd);
    lanes::store(even, quotient ? evenQuotient : pointEven);

    // Lanes that took the quotient keep the new antiderivatives; the others keep theirs.
    const lanes::L4 taken = __builtin_convertvector(quotient, lanes::L4);
    h.integrals = {taken ? now.odd : stored.odd, taken ? now.even : stored.even};
    h.cached = quotient;
    h.history = ~Mask4{};
}

/** Four lanes of v and u0 from at on. */
template <typename V> VANTOR_LANE_INLINE lanes::F4 fourFrom(V v, int at)
{
    return lanes::F4{v[at], v[at + 1], v[at + 2], v[at + 3]};
}

/** The odd and even parts of an antialiased step in every lane (partsOfFour, four lanes at a
    time), moving the lanes' histories on. */
template <typename V>
VANTOR_LANE_INLINE void antialiasedParts(SaturatorStates<V>& states, V v, V& odd, V& even)
{
    const V u0 = states.previousInput;
    float oddOut[lanes::kWidth<V>];
    float evenOut[lanes::kWidth<V>];
    for (int at = 0; at < lanes::kWidth<V>; at += 4)
    {
        const lanes::F4 v4 = fourFrom(v, at);
        const lanes::F4 u04 = fourFrom(u0, at);
        partsOfFour(
            states.histories[static_cast<std::size_t>(at / 4)], v4, u04,
            lanes::antiderivatives(__builtin_convertvector(v4, lanes::D4)),
            [u04] { return lanes::antiderivatives(__builtin_convertvector(u04, lanes::D4)); }, oddOut + at,
            evenOut + at);
    }
    odd = lanes::load<V>(oddOut);
    even = lanes::load<V>(evenOut);
}

/** antialiasedParts for eight lanes whose last two repeat lanes 4 and 5 (the same saturators,
    inputs and amounts): one evaluation of the antiderivatives covers lanes 4 and 5 at v and at u0,
    where the plain form takes one for lanes 4 to 7 at v and, without cached ones, another at u0.
    Each lane's arithmetic is the same, so the results are too, bit for bit. */
VANTOR_LANE_INLINE void antialiasedPartsRepeatingPair(SaturatorStates<lanes::F8>& states, lanes::F8 v,
                                                      lanes::F8& odd, lanes::F8& even)
{
    using lanes::D4;
    const lanes::F8 u0 = states.previousInput;
    float oddOut[8];
    float evenOut[8];
    const lanes::F4 low = fourFrom(v, 0);
    const lanes::F4 lowBefore = fourFrom(u0, 0);
    partsOfFour(
        states.histories[0], low, lowBefore, lanes::antiderivatives(__builtin_convertvector(low, D4)),
        [lowBefore] { return lanes::antiderivatives(__builtin_convertvector(lowBefore, D4)); }, oddOut,
        evenOut);

    const Antiderivatives4 pair = lanes::antiderivatives(D4{v[4], v[5], u0[4], u0[5]});
    const Antiderivatives4 now{D4{pair.odd[0], pair.odd[1], pair.odd[0], pair.odd[1]},
                               D4{pair.even[0], pair.even[1], pair.even[0], pair.even[1]}};
    const Antiderivatives4 atPrevious{D4{pair.odd[2], pair.odd[3], pair.odd[2], pair.odd[3]},
                                      D4{pair.even[2], pair.even[3], pair.even[2], pair.even[3]}};
    partsOfFour(
        states.histories[1], fourFrom(v, 4), fourFrom(u0, 4), now, [&atPrevious] { return atPrevious; },
        oddOut + 4, evenOut + 4);
    odd = lanes::load<lanes::F8>(oddOut);
    even = lanes::load<lanes::F8>(evenOut);
}

/** One Saturator::shape step, for amounts above 0, of every lane on the states; with
    kRepeatingPair, lanes 6 and 7 repeat lanes 4 and 5. */
template <typename V, bool kRepeatingPair>
VANTOR_LANE_INLINE V shapeStep(const Saturator& shared, SaturatorStates<V>& states, V x, V amount,
                               float oddMix, float midGain, float highGain)
{
    const V a = lanes::min(amount, lanes::splat<V>(4.0f));
    const V drive = 1.0f + 4.0f * a;
    const V v = drive * x;

    V odd;
    V even;
    if (shared.antialiasing == 0)
    {
        const V t = lanes::tanhRounded(v);
        odd = t - v;
        even = Saturator::evenShape(t);
        for (FourHistories& h : states.histories)
        {
            h.cached = lanes::Mask<lanes::F4>{};
            h.history = ~lanes::Mask<lanes::F4>{};
        }
    }
    else if constexpr (kRepeatingPair)
    {
        antialiasedPartsRepeatingPair(states, v, odd, even);
    }
    else
    {
        antialiasedParts(states, v, odd, even);
    }
    states.previousInput = v;
    const V inverseDrive = 1.0f / drive;
    const V evenPart = even * inverseDrive;
    V y = evenPart + (odd * inverseDrive - evenPart) * clampf(oddMix, 0.0f, 1.0f);

    states.dc = states.dc + (y - states.dc) * shared.dcStep;
    y = y - states.dc;

    if (midGain != 0.0f || highGain != 0.0f)
    {
        states.lowMid = states.lowMid + (y - states.lowMid) * shared.lowMidStep;
        states.high1 = states.high1 + (y - states.high1) * shared.highStep;
        states.high2 = states.high2 + (states.high1 - states.high2) * shared.highStep;
        const V high = y - states.high2;
        const V mid = (y - states.lowMid) - high;
        y = y + midGain * mid + highGain * high;
    }
    return x + lanes::min(a, lanes::splat<V>(1.0f)) * y;
}

/** Saturator::shape for amounts above 0 over count frames (kWidth<V> values a frame), the
    states in registers between the steps. */
template <typename V, bool kRepeatingPair>
VANTOR_LANE_INLINE void shapeLanes(Saturator* const* s, const float* xIn, const float* amountIn, float oddMix,
                                   float midEmphasis, float highEmphasis, float* out, int count)
{
    const Saturator& shared = *s[0];
    const float midGain = (2.0f * midEmphasis - 1.0f) * 2.0f;
    const float highGain = (2.0f * highEmphasis - 1.0f) * 2.0f;
    SaturatorStates<V> states = SaturatorStates<V>::gather(s);
    constexpr int w = lanes::kWidth<V>;
    for (int t = 0; t < count; ++t)
    {
        const std::size_t at = static_cast<std::size_t>(t * w);
        lanes::store(out + at,
                     shapeStep<V, kRepeatingPair>(shared, states, lanes::load<V>(xIn + at),
                                                  lanes::load<V>(amountIn + at), oddMix, midGain, highGain));
    }
    states.scatter(s);
}

VANTOR_LANE_KERNEL void shapeKernel(Saturator* const* s, const float* x, const float* amount, float oddMix,
                                    float midEmphasis, float highEmphasis, float* out, int count)
{
    shapeLanes<lanes::F8, false>(s, x, amount, oddMix, midEmphasis, highEmphasis, out, count);
}

VANTOR_LANE_KERNEL void shapeRepeatingPairKernel(Saturator* const* s, const float* x, const float* amount,
                                                 float oddMix, float midEmphasis, float highEmphasis,
                                                 float* out, int count)
{
    shapeLanes<lanes::F8, true>(s, x, amount, oddMix, midEmphasis, highEmphasis, out, count);
}
#undef VANTOR_LANE_INLINE
} // namespace

SaturatorLanes::Values SaturatorLanes::shape(const Values& x, const Values& amount, float oddMix,
                                             float midEmphasis, float highEmphasis) const
{
    assert(canShape(amount));
    Values out{};
    shapeRun(x.data(), amount.data(), oddMix, midEmphasis, highEmphasis, out.data(), 1);
    return out;
}

void SaturatorLanes::shapeRun(const float* x, const float* amount, float oddMix, float midEmphasis,
                              float highEmphasis, float* out, int count) const
{
    if (count <= 0)
        return;
    if (lastPairRepeats)
        shapeRepeatingPairKernel(saturators.data(), x, amount, oddMix, midEmphasis, highEmphasis, out, count);
    else
        shapeKernel(saturators.data(), x, amount, oddMix, midEmphasis, highEmphasis, out, count);
}

} // namespace vantor
