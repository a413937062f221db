/*
 * Derives from a stage's settings the values that the per-sample gain code works with. fromStage
 * copies them into a StaticCurve, whose inline grDb then needs no Stage, so a changed stage needs
 * a new curve. The other functions give detector gain, calibration and feedback share, and keep no
 * state.
 */
#include "StaticCurve.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
float detectorTiltGain(float detectorTilt) noexcept
{
    return std::pow(10.0f, (2.0f * detectorTilt - 1.0f) * 12.0f / 20.0f);
}

float detectorCalibrationDb(float peakWeight, float tiltGain) noexcept
{
    // The tilt is a 900 Hz one-pole shelf; a and b are its real and imaginary response at 1 kHz,
    // with 1.1111112 = 1000/900 and 2.234568 = 1 + 1.1111112^2.
    const float p = clampf(peakWeight, 0.0f, 1.0f);
    const float g = tiltGain;
    const float a = g + (1.0f - g) / 2.234568f;
    const float b = (1.0f - g) * (-1.1111112f) / 2.234568f;
    return 20.0f * std::log10(p * 1.4142135f + (1.0f - p)) + 10.0f * std::log10(a * a + b * b);
}

float feedbackWeight(const Stage& s) noexcept
{
    const float r = std::max(s.ratio, 1.0001f);
    const float c = 1.0f - 1.0f / r;
    const float base = c < 0.0f ? 1.0f : 1.0f - std::min(c, 1.0f);
    const float e = clampf((s.feedback - 0.7f) / 0.2f, 0.0f, 1.0f);
    // The exponent eases from 1 at feedback 0.7 to 0.4 at 0.9. At ratio 4, base is 0.25, so the
    // weight is 0.7 * 0.25 = 0.175 at the lower end and 0.9 * 0.25^0.4, about 0.52, at the upper.
    const float k = 1.0f - 0.6f * e * e * (3.0f - 2.0f * e);
    return clampf(s.feedback * std::pow(base, k), 0.0f, 1.0f);
}

StaticCurve StaticCurve::fromStage(const Stage& s, float curveThreshold) noexcept
{
    StaticCurve c;
    c.threshold = curveThreshold;
    // grDb divides by the knee, so it must stay above zero.
    c.knee = std::max(s.knee, 0.01f);
    c.slope = clampf(1.0f - 1.0f / std::max(s.ratio, 1.0001f), 0.0f, 1.0f);
    // At 40 dB over threshold this adds half of ratioProgression to the slope.
    c.progressionPerDb = 0.5f * s.ratioProgression / 40.0f;
    c.kneeShapeTerm = (s.kneeShape - 0.5f) * 0.8f;
    c.upwardAmount = s.upwardAmount;
    const float upwardRatio = s.fullRatio > 0.0f ? s.fullRatio : s.ratio;
    c.upwardSlope = 1.0f - 1.0f / std::max(upwardRatio, 1.0f);
    c.upwardKnee = c.knee * c.upwardSlope;
    c.upwardScale = s.upwardBudgetScale;
    return c;
}

float staticCurveGrDb(const Stage& s, float levelDb) noexcept
{
    return StaticCurve::fromStage(s, s.threshold).grDb(levelDb);
}
} // namespace vantor
