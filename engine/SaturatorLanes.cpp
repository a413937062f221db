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

/** True when every lane of the mask is set. */
VANTOR_LANE_INLINE bool allLanes(lanes::Mask<lanes::F4> m)
{
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
}

/** Both antiderivatives of the shapes (ln cosh(u) - u^2/2 and 0.5 ln(cosh(u + 1/2) / cosh(u - 1/2))
    - k u) in four double lanes, the same formulas as the scalar saturator's: one exponential,
    cosh(u +- 1/2) from cosh u and sinh u, and beyond |u| = 15.5 the asymptote |u| - ln 2. */
struct Antiderivatives4
{
    lanes::D4 odd;
    lanes::D4 even;
};

VANTOR_LANE_INLINE Antiderivatives4 antiderivativesAt(lanes::D4 u)
{
    using lanes::D4;
    const D4 magnitude = u < 0.0 ? -u : u;
    const auto far = magnitude > Saturator::kLogCoshAsymptoteFrom + 0.5;

    const D4 e = lanes::expDouble(far ? D4{} : u);
    const D4 inverse = 1.0 / e;
    const D4 coshU = 0.5 * (e + inverse);
    const D4 sinhU = 0.5 * (e - inverse);
    const D4 coshAbove = coshU * Saturator::kCoshHalf + sinhU * Saturator::kSinhHalf;
    const D4 coshBelow = coshU * Saturator::kCoshHalf - sinhU * Saturator::kSinhHalf;
    const D4 nearOdd = lanes::logDouble(coshU) - 0.5 * u * u;
    const D4 nearEven = 0.5 * lanes::logDouble(coshAbove / coshBelow) - Saturator::kTanhHalfDouble * u;

    const D4 above = u + 0.5;
    const D4 below = u - 0.5;
    const D4 farOdd = (magnitude - Saturator::kLogCoshLn2) - 0.5 * u * u;
    const D4 farEven = 0.5 * ((above < 0.0 ? -above : above) - Saturator::kLogCoshLn2) -
                       0.5 * ((below < 0.0 ? -below : below) - Saturator::kLogCoshLn2) -
                       Saturator::kTanhHalfDouble * u;
    return {far ? farOdd : nearOdd, far ? farEven : nearEven};
}

/** The odd and even parts of the antialiased steps of four lanes, as Saturator::shape forms
    them: the antiderivatives' difference quotients between the previous input u0 and v where the
    two differ by more than 1e-4, the shapes at their midpoint elsewhere, and the plain shapes of v
    where there is no history. now holds the antiderivatives at v; atPrevious() gives those at u0,
    asked for only when some lane has none cached. Updates the lanes' antialiasing history. */
template <typename AtPrevious>
VANTOR_LANE_INLINE void partsOfFour(Saturator* const* four, lanes::F4 v4, lanes::F4 u04,
                                    const Antiderivatives4& now, AtPrevious&& atPrevious, float* odd,
                                    float* even)
{
    using lanes::D4;
    using lanes::F4;
    using Mask4 = lanes::Mask<F4>;
    const D4 vd = __builtin_convertvector(v4, D4);
    const D4 u0d = __builtin_convertvector(u04, D4);
    const Saturator& a = *four[0];
    const Saturator& b = *four[1];
    const Saturator& c = *four[2];
    const Saturator& d = *four[3];
    const Antiderivatives4 stored{
        D4{a.previousOddIntegral, b.previousOddIntegral, c.previousOddIntegral, d.previousOddIntegral},
        D4{a.previousEvenIntegral, b.previousEvenIntegral, c.previousEvenIntegral, d.previousEvenIntegral}};
    const Mask4 cached = -Mask4{a.hasPreviousIntegrals, b.hasPreviousIntegrals, c.hasPreviousIntegrals,
                                d.hasPreviousIntegrals};
    const Mask4 history = -Mask4{a.hasPrevious, b.hasPrevious, c.hasPrevious, d.hasPrevious};
    Antiderivatives4 before = stored;
    if (allLanes(cached) == false)
    {
        const Antiderivatives4 fresh = atPrevious();
        const lanes::L4 keep = __builtin_convertvector(cached, lanes::L4);
        before.odd = keep ? stored.odd : fresh.odd;
        before.even = keep ? stored.even : fresh.even;
    }
    const D4 dv = vd - u0d;
    const F4 oddQuotient = __builtin_convertvector((now.odd - before.odd) / dv, F4);
    const F4 evenQuotient = __builtin_convertvector((now.even - before.even) / dv, F4);

    // Nearly equal inputs take the midpoint, and a lane without history the plain shapes.
    const Mask4 quotient = history & (lanes::abs(v4 - u04) > 1e-4f);
    const F4 point = history ? 0.5f * (v4 + u04) : v4;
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
    const D4 oddIntegral = taken ? now.odd : stored.odd;
    const D4 evenIntegral = taken ? now.even : stored.even;
    for (int i = 0; i < 4; ++i)
    {
        Saturator& lane = *four[i];
        lane.previousOddIntegral = oddIntegral[i];
        lane.previousEvenIntegral = evenIntegral[i];
        lane.hasPreviousIntegrals = quotient[i] != 0;
    }
}

/** Four lanes of v and u0 from at on. */
template <typename V> VANTOR_LANE_INLINE lanes::F4 fourFrom(V v, int at)
{
    return lanes::F4{v[at], v[at + 1], v[at + 2], v[at + 3]};
}

/** The odd and even parts of an antialiased step in every lane (partsOfFour, four lanes at a
    time). Updates the lanes' antialiasing history. */
template <typename V> VANTOR_LANE_INLINE void antialiasedParts(Saturator* const* s, V v, V& odd, V& even)
{
    const V u0 = lanes::gather<V, &Saturator::previousInput>(s);
    float oddOut[lanes::kWidth<V>];
    float evenOut[lanes::kWidth<V>];
    for (int at = 0; at < lanes::kWidth<V>; at += 4)
    {
        const lanes::F4 v4 = fourFrom(v, at);
        const lanes::F4 u04 = fourFrom(u0, at);
        partsOfFour(
            s + at, v4, u04, antiderivativesAt(__builtin_convertvector(v4, lanes::D4)),
            [u04] { return antiderivativesAt(__builtin_convertvector(u04, lanes::D4)); }, oddOut + at,
            evenOut + at);
    }
    odd = lanes::load<V>(oddOut);
    even = lanes::load<V>(evenOut);
}

/** antialiasedParts for eight lanes whose last two repeat lanes 4 and 5 (the same saturators,
    inputs and amounts): one evaluation of the antiderivatives covers lanes 4 and 5 at v and at u0,
    where the plain form takes one for lanes 4 to 7 at v and, without cached ones, another at u0.
    Each lane's arithmetic is the same, so the results are too, bit for bit. */
VANTOR_LANE_INLINE void antialiasedPartsRepeatingPair(Saturator* const* s, lanes::F8 v, lanes::F8& odd,
                                                      lanes::F8& even)
{
    using lanes::D4;
    const lanes::F8 u0 = lanes::gather<lanes::F8, &Saturator::previousInput>(s);
    float oddOut[8];
    float evenOut[8];
    const lanes::F4 low = fourFrom(v, 0);
    const lanes::F4 lowBefore = fourFrom(u0, 0);
    partsOfFour(
        s, low, lowBefore, antiderivativesAt(__builtin_convertvector(low, D4)),
        [lowBefore] { return antiderivativesAt(__builtin_convertvector(lowBefore, D4)); }, oddOut, evenOut);

    const Antiderivatives4 pair = antiderivativesAt(D4{v[4], v[5], u0[4], u0[5]});
    const Antiderivatives4 now{D4{pair.odd[0], pair.odd[1], pair.odd[0], pair.odd[1]},
                               D4{pair.even[0], pair.even[1], pair.even[0], pair.even[1]}};
    const Antiderivatives4 atPrevious{D4{pair.odd[2], pair.odd[3], pair.odd[2], pair.odd[3]},
                                      D4{pair.even[2], pair.even[3], pair.even[2], pair.even[3]}};
    partsOfFour(
        s + 4, fourFrom(v, 4), fourFrom(u0, 4), now, [&atPrevious] { return atPrevious; }, oddOut + 4,
        evenOut + 4);
    odd = lanes::load<lanes::F8>(oddOut);
    even = lanes::load<lanes::F8>(evenOut);
}

/** Saturator::shape for amounts above 0, lane by lane; with kRepeatingPair, lanes 6 and 7 repeat
    lanes 4 and 5. */
template <typename V, bool kRepeatingPair>
VANTOR_LANE_INLINE void shapeLanes(Saturator* const* s, const float* xIn, const float* amountIn, float oddMix,
                                   float midEmphasis, float highEmphasis, float* out)
{
    const Saturator& shared = *s[0];
    const V x = lanes::load<V>(xIn);
    const V a = lanes::min(lanes::load<V>(amountIn), lanes::splat<V>(4.0f));
    const V drive = 1.0f + 4.0f * a;
    const V v = drive * x;

    V odd;
    V even;
    if (shared.antialiasing == 0)
    {
        const V t = lanes::tanhRounded(v);
        odd = t - v;
        even = Saturator::evenShape(t);
    }
    else if constexpr (kRepeatingPair)
    {
        antialiasedPartsRepeatingPair(s, v, odd, even);
    }
    else
    {
        antialiasedParts(s, v, odd, even);
    }
    const V inverseDrive = 1.0f / drive;
    const V evenPart = even * inverseDrive;
    V y = evenPart + (odd * inverseDrive - evenPart) * clampf(oddMix, 0.0f, 1.0f);

    V dcState = lanes::gather<V, &Saturator::dcState>(s);
    dcState = dcState + (y - dcState) * shared.dcStep;
    y = y - dcState;
    lanes::scatter<V, &Saturator::dcState>(s, dcState);

    const float midGain = (2.0f * midEmphasis - 1.0f) * 2.0f;
    const float highGain = (2.0f * highEmphasis - 1.0f) * 2.0f;
    if (midGain != 0.0f || highGain != 0.0f)
    {
        V lowMid = lanes::gather<V, &Saturator::lowMidState>(s);
        V high1 = lanes::gather<V, &Saturator::highState1>(s);
        V high2 = lanes::gather<V, &Saturator::highState2>(s);
        lowMid = lowMid + (y - lowMid) * shared.lowMidStep;
        high1 = high1 + (y - high1) * shared.highStep;
        high2 = high2 + (high1 - high2) * shared.highStep;
        const V high = y - high2;
        const V mid = (y - lowMid) - high;
        y = y + midGain * mid + highGain * high;
        lanes::scatter<V, &Saturator::lowMidState>(s, lowMid);
        lanes::scatter<V, &Saturator::highState1>(s, high1);
        lanes::scatter<V, &Saturator::highState2>(s, high2);
    }
    lanes::store(out, x + lanes::min(a, lanes::splat<V>(1.0f)) * y);

    for (int i = 0; i < lanes::kWidth<V>; ++i)
    {
        Saturator& lane = *s[i];
        lane.previousInput = v[i];
        lane.hasPrevious = true;
        if (shared.antialiasing == 0)
            lane.hasPreviousIntegrals = false;
        lane.atRest = false;
    }
}

VANTOR_LANE_KERNEL void shapeKernel(Saturator* const* s, const float* x, const float* amount, float oddMix,
                                    float midEmphasis, float highEmphasis, float* out)
{
    shapeLanes<lanes::F8, false>(s, x, amount, oddMix, midEmphasis, highEmphasis, out);
}

VANTOR_LANE_KERNEL void shapeRepeatingPairKernel(Saturator* const* s, const float* x, const float* amount,
                                                 float oddMix, float midEmphasis, float highEmphasis,
                                                 float* out)
{
    shapeLanes<lanes::F8, true>(s, x, amount, oddMix, midEmphasis, highEmphasis, out);
}
#undef VANTOR_LANE_INLINE
} // namespace

SaturatorLanes::Values SaturatorLanes::shape(const Values& x, const Values& amount, float oddMix,
                                             float midEmphasis, float highEmphasis) const
{
    assert(canShape(amount));
    Values out{};
    if (lastPairRepeats)
        shapeRepeatingPairKernel(saturators.data(), x.data(), amount.data(), oddMix, midEmphasis,
                                 highEmphasis, out.data());
    else
        shapeKernel(saturators.data(), x.data(), amount.data(), oddMix, midEmphasis, highEmphasis,
                    out.data());
    return out;
}

} // namespace vantor
