#include "Saturator.h"

// Four-double vectors never cross a call here (the one-lane use is inlined), so GCC's note on
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "AntialiasingBlocks.h"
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
