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
#include <utility>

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

/** antiderivativesAt of count driven inputs v, four at a time. */
VANTOR_LANE_KERNEL void antiderivativesOfBlock(const float* v, double* odd, double* even, int count)
{
    for (int at = 0; at < count; at += 4)
    {
        lanes::D4 u{};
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

/** The antiderivatives' difference quotients between u0 (before) and v (now), in float. */
std::pair<float, float> differenceQuotients(float v, float u0, const Antiderivatives& now,
                                            const Antiderivatives& before)
{
    // The antiderivatives grow like u^2 while their difference over one step is small: double
    // keeps the difference quotient from drowning in rounding noise.
    const double dv = static_cast<double>(v) - static_cast<double>(u0);
    return {static_cast<float>((now.odd - before.odd) / dv),
            static_cast<float>((now.even - before.even) / dv)};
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
        return quotientShapes(v, antiderivativesAt(v), nullptr);
    return midpointShapes(v);
}

Saturator::Shapes Saturator::quotientShapes(float v, const Antiderivatives& now,
                                            const Antiderivatives* atPrevious)
{
    const float u0 = previousInput;
    const Antiderivatives before = hasPreviousIntegrals
                                       ? Antiderivatives{previousOddIntegral, previousEvenIntegral}
                                   : atPrevious != nullptr ? *atPrevious
                                                           : antiderivativesAt(u0);
    const auto [odd, even] = differenceQuotients(v, u0, now, before);
    previousOddIntegral = now.odd;
    previousEvenIntegral = now.even;
    previousInput = v;
    hasPrevious = true;
    hasPreviousIntegrals = true;
    return {odd, even};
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
    assert(antialiasing != 0 && count >= 0);
    // The driven inputs, then their antiderivatives four at a time: nothing in them waits for the
    // steps before.
    for (int t = 0; t < count; ++t)
    {
        assert(amounts[t] > 0.0f);
        rows.driven[t] = driveOf(std::min(amounts[t], 4.0f)) * x[t];
    }
    antiderivativesOfBlock(rows.driven, rows.odd, rows.even, count);

    atRest = false;
    for (int t = 0; t < count; ++t)
    {
        const float a = std::min(amounts[t], 4.0f);
        const float v = rows.driven[t];
        Shapes shapes{};
        if (!hasPrevious)
            shapes = plainShapes(v);
        else if (std::abs(v - previousInput) > 1e-4f)
        {
            // The antiderivatives at the previous input are the last step's, where there was
            // one: the same values antiderivativesAt gives.
            const Antiderivatives atPrevious =
                t > 0 ? Antiderivatives{rows.odd[t - 1], rows.even[t - 1]} : Antiderivatives{};
            shapes = quotientShapes(v, {rows.odd[t], rows.even[t]}, t > 0 ? &atPrevious : nullptr);
        }
        else
            shapes = midpointShapes(v);
        x[t] = blendShapes(x[t], a, driveOf(a), shapes, settings);
    }
}

float Saturator::trackBassShare(float x)
{
    trackBassEnvelopes(x);
    return clampf(bassEnvelope / (fullEnvelope + 1e-9f), 0.0f, 1.0f);
}
} // namespace vantor
