#pragma once

#include "DspMath.h"
#include "Stage.h"

#include <cmath>

namespace vantor
{
/** Soft rectifier of the upward curve: 0 at or below -knee/2, x at or above knee/2, and the
    quadratic (x + knee/2)^2 / (2 knee) that joins them without a step. knee >= 0. */
inline float softRectify(float x, float knee) noexcept
{
    const float half = 0.5f * knee;
    if (x <= -half)
        return 0.0f;
    if (x >= half)
        return x;
    const float shifted = x + half;
    return shifted * shifted / (2.0f * knee);
}

/** Detector tilt gain above 900 Hz for a tilt of 0..1 (0.5 = 1, flat): 10^((2 tilt - 1) 12/20). */
float detectorTiltGain(float detectorTilt) noexcept;

/** How the detector reads a 1 kHz sine relative to its RMS level, in dB: the peak/RMS blend of
    peakWeight (a sine's peak is sqrt 2 times its RMS) plus the tilt filter's 1 kHz response for
    tiltGain. Added to the threshold so that it refers to a sine's RMS level. */
float detectorCalibrationDb(float peakWeight, float tiltGain) noexcept;

/** The share 0..1 of the compressed output that a stage's detector sees, from its feedback and
    ratio: at most feedback, and less for high ratios when feedback is strong. */
float feedbackWeight(const Stage& s) noexcept;

/** The gain-reduction ceiling: C tanh(gr/C) with C = 60 - 54 grSoftLimit dB for a positive gr and
    a positive grSoftLimit; gr unchanged otherwise. */
inline float softCeilingDb(float grDb, float grSoftLimit) noexcept
{
    if (!(grSoftLimit > 0.0f && grDb > 0.0f))
        return grDb;
    const float ceiling = 60.0f - 54.0f * clampf(grSoftLimit, 0.0f, 1.0f);
    return ceiling * fastTanh(grDb / ceiling);
}

/** The ceiling C (dB) of softCeilingDb for grSoftLimit, or 0 when there is none. */
inline float softCeilingOf(float grSoftLimit) noexcept
{
    return grSoftLimit > 0.0f ? 60.0f - 54.0f * clampf(grSoftLimit, 0.0f, 1.0f) : 0.0f;
}

/** The static curve of a stage with everything that depends only on the stage worked out once:
    gain reduction in dB (positive reduces, negative is upward gain) for a detector level. */
struct StaticCurve
{
    float threshold = 0.0f;
    float knee = 0.01f;
    float slope = 0.0f;
    float progressionPerDb = 0.0f;
    float kneeShapeTerm = 0.0f;
    float upwardAmount = 0.0f;
    float upwardSlope = 0.0f;
    float upwardKnee = 0.0f;
    float upwardScale = 1.0f;

    /** The curve of s with its threshold replaced by threshold (dB). */
    static StaticCurve fromStage(const Stage& s, float threshold) noexcept;

    /** Gain reduction (dB) at levelDb: the downward part with knee, knee shape and progressive
        ratio, minus the upward part (starting 12 dB below threshold, softly capped near 13 dB)
        scaled by the stage's upwardBudgetScale. */
    float grDb(float levelDb) const noexcept;
};

// Inline: the compressor evaluates the curve once per sample.
inline float StaticCurve::grDb(float levelDb) const noexcept
{
    const float over = levelDb - threshold;
    const float slopeHere = clampf(slope + progressionPerDb * clampf(over, 0.0f, 40.0f), 0.0f, 1.0f);

    float down;
    if (2.0f * over <= -knee)
        down = 0.0f;
    else if (2.0f * over >= knee)
        down = over * slopeHere;
    else
    {
        const float h = (over + 0.5f * knee) / knee;
        const float q = h * (1.0f - h);
        down = knee * slopeHere * (0.5f * h * h + q * q * kneeShapeTerm);
    }

    if (!(upwardAmount > 0.0f) || !(levelDb < threshold))
        return down;

    // Upward gain starts 12 dB below threshold and is softly limited to about 13 dB.
    const float raw = upwardSlope * softRectify((threshold - levelDb) - 12.0f, knee);
    const float cap = softRectify(raw - 13.0f, upwardKnee);
    return down - upwardScale * (upwardAmount * (raw - cap));
}

/** Gain reduction (dB) of stage s's static curve at a detector level levelDb, using s's threshold
    as it stands (uncalibrated). Ratios below 1.0001 count as 1.0001. */
float staticCurveGrDb(const Stage& s, float levelDb) noexcept;
} // namespace vantor
