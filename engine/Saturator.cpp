#include "Saturator.h"

// Four-double vectors never cross a call here (the one-lane use is inlined), so GCC's note on
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "AntiderivativeLanes.h"
#include "DspMath.h"
#include "LaneMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
/** Odd shape tanh(u) - u, given t = tanh(u). */
float oddShape(float u, float t)
{
    return t - u;
}

using Antiderivatives = Saturator::Antiderivatives;

/** Both antiderivatives at u, in the lanes' form (one lane of it), so that a run worked out in
    lanes gives each step the values the step alone would. */
Antiderivatives antiderivativesAt(double u)
{
    const lanes::Antiderivatives4 a = lanes::antiderivatives(lanes::D4{} + u);
    return {a.odd[0], a.even[0]};
}

/** antiderivativesAt of count driven inputs from v on, K four-lane vectors at a time while a
    whole group remains; returns where it stopped. */
template <int K>
[[gnu::always_inline]] inline int antiderivativesInGroups(const float* v, double* odd, double* even, int at,
                                                          int count)
{
    for (; at + 4 * K <= count; at += 4 * K)
    {
        lanes::D4 u[K];
        for (int k = 0; k < K; ++k)
            u[k] = __builtin_convertvector(lanes::load<lanes::F4>(v + at + 4 * k), lanes::D4);
        lanes::Antiderivatives4 a[K];
        lanes::antiderivativesOf<K>(u, a);
        for (int k = 0; k < K; ++k)
        {
            __builtin_memcpy(odd + at + 4 * k, &a[k].odd, sizeof a[k].odd);
            __builtin_memcpy(even + at + 4 * k, &a[k].even, sizeof a[k].even);
        }
    }
    return at;
}

/** antiderivativesAt of count driven inputs v (D: four double lanes). Eight vectors go through
    the long chains side by side where the run allows (about three times the speed of one at a
    time), then two, then one. */
template <typename D>
[[gnu::always_inline]] inline void antiderivativesOfBlockLanes(const float* v, double* odd, double* even,
                                                               int count)
{
    int at = antiderivativesInGroups<8>(v, odd, even, 0, count);
    at = antiderivativesInGroups<2>(v, odd, even, at, count);
    for (; at < count; at += 4)
    {
        if (at + 4 <= count)
        {
            const lanes::Antiderivatives4 a =
                lanes::antiderivatives(__builtin_convertvector(lanes::load<lanes::F4>(v + at), D));
            __builtin_memcpy(odd + at, &a.odd, sizeof a.odd);
            __builtin_memcpy(even + at, &a.even, sizeof a.even);
            continue;
        }
        D u{};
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

VANTOR_LANE_KERNEL void antiderivativesOfBlock(const float* v, double* odd, double* even, int count)
{
    antiderivativesOfBlockLanes<lanes::D4>(v, odd, even, count);
}

/** Each input x[t] times its drive for amounts[t] (Saturator::driveOf), into driven, four at a
    time (GCC does not vectorise the plain loop: std::min's reference is control flow to it). */
void drivenInputs(const float* x, const float* amounts, float* driven, int count)
{
    using lanes::F4;
    int t = 0;
    for (; t + 4 <= count; t += 4)
    {
        const F4 a = lanes::min(lanes::load<F4>(amounts + t), lanes::splat<F4>(4.0f));
        lanes::store(driven + t, (1.0f + 4.0f * a) * lanes::load<F4>(x + t));
    }
    for (; t < count; ++t)
        driven[t] = Saturator::driveOf(amounts[t]) * x[t];
}

/** True when every lane of the mask is set. */
[[gnu::always_inline]] inline bool allLanes(lanes::Mask<lanes::F4> m)
{
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) == 0xF;
}

/** The distortion products (before the DC block) of antialiased steps from..count-1 of a run:
    driven inputs v (each step's previous input the one before it), their antiderivatives odd and
    even, amounts and the odd share oddMix. Saturator::antialiasedShapes and blendShapes four
    steps at a time, the midpoint's tanh (tanhRounded4) only where some step needs it. */
VANTOR_LANE_KERNEL void antialiasedProductsOfBlock(const float* v, const double* odd, const double* even,
                                                   const float* amounts, float oddMix, float* products,
                                                   int from, int count)
{
    using lanes::D4;
    using lanes::F4;
    for (int at = from; at < count; at += 4)
    {
        F4 v4{}, u04{}, amount4{};
        D4 oddNow{}, oddBefore{}, evenNow{}, evenBefore{};
        if (at + 4 <= count)
        {
            v4 = lanes::load<F4>(v + at);
            u04 = lanes::load<F4>(v + at - 1);
            amount4 = lanes::load<F4>(amounts + at);
            __builtin_memcpy(&oddNow, odd + at, sizeof oddNow);
            __builtin_memcpy(&oddBefore, odd + at - 1, sizeof oddBefore);
            __builtin_memcpy(&evenNow, even + at, sizeof evenNow);
            __builtin_memcpy(&evenBefore, even + at - 1, sizeof evenBefore);
        }
        else
        {
            // Steps beyond the run repeat the last one.
            for (int i = 0; i < 4; ++i)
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
        const D4 dv = __builtin_convertvector(v4, D4) - __builtin_convertvector(u04, D4);
        const F4 oddQuotient = __builtin_convertvector((oddNow - oddBefore) / dv, F4);
        const F4 evenQuotient = __builtin_convertvector((evenNow - evenBefore) / dv, F4);
        const lanes::Mask<F4> quotient = lanes::abs(v4 - u04) > 1e-4f;
        F4 midpointOdd{};
        F4 midpointEven{};
        if (!allLanes(quotient))
        {
            const F4 m = 0.5f * (v4 + u04);
            const F4 t = lanes::tanhRounded4(m);
            midpointOdd = t - m;
            midpointEven = Saturator::evenShape(t);
        }
        const F4 oddShape = quotient ? oddQuotient : midpointOdd;
        const F4 evenShape = quotient ? evenQuotient : midpointEven;
        const F4 a = lanes::min(amount4, lanes::splat<F4>(4.0f));
        const F4 inverseDrive = 1.0f / (1.0f + 4.0f * a);
        const F4 evenPart = evenShape * inverseDrive;
        const F4 product = evenPart + (oddShape * inverseDrive - evenPart) * oddMix;
        for (int i = 0; i < 4 && at + i < count; ++i)
            products[at + i] = product[i];
    }
}

} // namespace

void Saturator::setCoefficients(double rate)
{
    assert(rate > 0.0);
    sampleRate = rate;
    dcCoeff = onePoleCoeffSeconds(0.03, rate);
    lowMidCoeff = static_cast<float>(std::exp(-kTwoPi * 400.0 / rate));
    highCoeff = static_cast<float>(std::exp(-kTwoPi * 4000.0 / rate));
    bassCoeff = static_cast<float>(std::exp(-kTwoPi * 110.0 / rate));
    envelopeCoeff = onePoleCoeffSeconds(0.02, rate);
    restCoeff = onePoleCoeffSeconds(0.02, rate);
    dcStep = 1.0f - dcCoeff;
    lowMidStep = 1.0f - lowMidCoeff;
    highStep = 1.0f - highCoeff;
    bassStep = 1.0f - bassCoeff;
    envelopeStep = 1.0f - envelopeCoeff;
}

void Saturator::prepare(double rate)
{
    setCoefficients(rate);
    dcState = lowMidState = highState1 = highState2 = 0.0f;
    bassState1 = bassState2 = bassEnvelope = fullEnvelope = 0.0f;
    previousInput = 0.0f;
    hasPrevious = false;
    hasPreviousIntegrals = false;
    atRest = true;
}

void Saturator::setSampleRate(double rate)
{
    setCoefficients(rate);
}

void Saturator::decay()
{
    dcState *= restCoeff;
    lowMidState *= restCoeff;
    highState1 *= restCoeff;
    highState2 *= restCoeff;
    bassState1 *= restCoeff;
    bassState2 *= restCoeff;
    bassEnvelope *= restCoeff;
    fullEnvelope *= restCoeff;
    previousInput = 0.0f;
    hasPrevious = false;
    hasPreviousIntegrals = false;
    // Flushed denormals let the decay end at exactly 0.
    atRest = dcState == 0.0f && lowMidState == 0.0f && highState1 == 0.0f && highState2 == 0.0f &&
             bassState1 == 0.0f && bassState2 == 0.0f && bassEnvelope == 0.0f && fullEnvelope == 0.0f;
}

Saturator::Shapes Saturator::antialiasedShapes(float v)
{
    if (std::abs(v - previousInput) > 1e-4f)
        return quotientShapes(v, antiderivativesAt(v));
    return midpointShapes(v);
}

Saturator::Shapes Saturator::quotientShapes(float v, const Antiderivatives& now)
{
    const float u0 = previousInput;
    const Antiderivatives before = hasPreviousIntegrals
                                       ? Antiderivatives{previousOddIntegral, previousEvenIntegral}
                                       : antiderivativesAt(u0);
    // The antiderivatives grow like u^2 while their difference over one step is small: double
    // keeps the difference quotient from drowning in rounding noise.
    const double dv = static_cast<double>(v) - static_cast<double>(u0);
    const Shapes shapes{static_cast<float>((now.odd - before.odd) / dv),
                        static_cast<float>((now.even - before.even) / dv)};
    previousOddIntegral = now.odd;
    previousEvenIntegral = now.even;
    previousInput = v;
    hasPrevious = true;
    hasPreviousIntegrals = true;
    return shapes;
}

Saturator::Shapes Saturator::midpointShapes(float v)
{
    // Nearly equal inputs: the quotient would divide by almost nothing.
    const float m = 0.5f * (v + previousInput);
    const float t = fastTanh(m);
    previousInput = v;
    hasPrevious = true;
    hasPreviousIntegrals = false;
    return {oddShape(m, t), evenShape(t)};
}

void Saturator::shapeAntialiasedRun(float* x, const float* amounts, const Settings& settings, int count,
                                    AntialiasedRunRows rows)
{
    antialiasedProductsRun(x, amounts, settings, count, rows);
    filterProducts(rows.products, settings, count);
    addFilteredProductsOnly(x, amounts, rows.products, count);
}

void Saturator::antialiasedProductsRun(const float* x, const float* amounts, const Settings& settings,
                                       int count, AntialiasedRunRows rows)
{
    assert(antialiasing != 0 && count >= 0);
    if (count <= 0)
        return;
    // The driven inputs, then their antiderivatives four at a time: nothing in them waits for the
    // steps before.
    assert(std::all_of(amounts, amounts + count, [](float a) { return a > 0.0f; }));
    drivenInputs(x, amounts, rows.driven, count);
    antiderivativesOfBlock(rows.driven, rows.odd, rows.even, count);

    // The first step as a single step would take it (it starts from the saturator's history),
    // the others four at a time.
    atRest = false;
    const float firstAmount = std::min(amounts[0], 4.0f);
    const float v = rows.driven[0];
    Shapes first{};
    if (!hasPrevious)
        first = plainShapes(v);
    else if (std::abs(v - previousInput) > 1e-4f)
        first = quotientShapes(v, {rows.odd[0], rows.even[0]});
    else
        first = midpointShapes(v);
    rows.products[0] = productOf(driveOf(firstAmount), first, settings);
    antialiasedProductsOfBlock(rows.driven, rows.odd, rows.even, amounts, settings.oddMix, rows.products, 1,
                               count);

    // The history as the last step leaves it: its input, and the antiderivatives of the last step
    // that took the quotient (valid if that step was the last).
    if (count > 1)
    {
        const auto last = static_cast<size_t>(count - 1);
        previousInput = rows.driven[last];
        hasPrevious = true;
        hasPreviousIntegrals = false;
        for (size_t t = last; t >= 1; --t)
            if (std::abs(rows.driven[t] - rows.driven[t - 1]) > 1e-4f)
            {
                previousOddIntegral = rows.odd[t];
                previousEvenIntegral = rows.even[t];
                hasPreviousIntegrals = t == last;
                break;
            }
    }
}

float Saturator::trackBassShare(float x)
{
    trackBassEnvelopes(x);
    return clampf(bassEnvelope / (fullEnvelope + 1e-9f), 0.0f, 1.0f);
}
} // namespace vantor
