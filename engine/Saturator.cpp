#include "Saturator.h"

#include "DspMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
constexpr double kTanhHalfD = Saturator::kTanhHalfDouble;
constexpr double kLn2 = Saturator::kLogCoshLn2;

/** Odd shape tanh(u) - u, given t = tanh(u). */
float oddShape(float u, float t)
{
    return t - u;
}

constexpr double kLogCoshAsymptoteFrom = Saturator::kLogCoshAsymptoteFrom;
constexpr double kCoshHalf = Saturator::kCoshHalf;
constexpr double kSinhHalf = Saturator::kSinhHalf;

/** ln(cosh(u)), switching to its asymptote |u| - ln 2 beyond 15 where cosh would overflow. */
double logCosh(double u)
{
    const double magnitude = std::abs(u);
    return magnitude > kLogCoshAsymptoteFrom ? magnitude - kLn2 : std::log(std::cosh(u));
}

/** The antiderivatives of the odd and the even shape at one point. */
struct Antiderivatives
{
    double odd = 0.0;
    double even = 0.0;
};

/** Both antiderivatives: ln cosh(u) - u^2/2 and 0.5 ln(cosh(u + 1/2) / cosh(u - 1/2)) - k u.
    The three cosh values come from one exponential through cosh(u +- 1/2) =
    cosh u cosh 1/2 +- sinh u sinh 1/2, whose two terms never cancel badly (their ratio stays
    below 0.47), and the even part takes one logarithm of the quotient: one exp and two logs in
    place of three cosh and three logs. Far out, where cosh overflows, each term takes the
    asymptote. */
Antiderivatives antiderivativesAt(double u)
{
    if (std::abs(u) > kLogCoshAsymptoteFrom + 0.5)
        return {logCosh(u) - 0.5 * u * u, 0.5 * logCosh(u + 0.5) - 0.5 * logCosh(u - 0.5) - kTanhHalfD * u};

    const double e = std::exp(u);
    const double inverse = 1.0 / e;
    const double coshU = 0.5 * (e + inverse);
    const double sinhU = 0.5 * (e - inverse);
    const double coshAbove = coshU * kCoshHalf + sinhU * kSinhHalf;
    const double coshBelow = coshU * kCoshHalf - sinhU * kSinhHalf;
    return {std::log(coshU) - 0.5 * u * u, 0.5 * std::log(coshAbove / coshBelow) - kTanhHalfD * u};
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
    const float u0 = previousInput;
    Shapes shapes{};
    bool integralsValid = false;
    if (std::abs(v - u0) > 1e-4f)
    {
        // The antiderivatives grow like u^2 while their difference over one step is small:
        // double keeps the difference quotient from drowning in rounding noise.
        const Antiderivatives now = antiderivativesAt(v);
        const Antiderivatives before = hasPreviousIntegrals
                                           ? Antiderivatives{previousOddIntegral, previousEvenIntegral}
                                           : antiderivativesAt(u0);
        const double dv = static_cast<double>(v) - static_cast<double>(u0);
        shapes = {static_cast<float>((now.odd - before.odd) / dv),
                  static_cast<float>((now.even - before.even) / dv)};
        previousOddIntegral = now.odd;
        previousEvenIntegral = now.even;
        integralsValid = true;
    }
    else
    {
        // Nearly equal inputs: the quotient would divide by almost nothing.
        const float m = 0.5f * (v + u0);
        const float t = fastTanh(m);
        shapes = {oddShape(m, t), evenShape(t)};
    }
    previousInput = v;
    hasPrevious = true;
    hasPreviousIntegrals = integralsValid;
    return shapes;
}

float Saturator::trackBassShare(float x)
{
    trackBassEnvelopes(x);
    return clampf(bassEnvelope / (fullEnvelope + 1e-9f), 0.0f, 1.0f);
}
} // namespace vantor
