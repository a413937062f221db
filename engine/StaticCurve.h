#pragma once

#include "Stage.h"

namespace vantor
{
/** Soft rectifier of the upward curve: 0 at or below -knee/2, x at or above knee/2, and the
    quadratic (x + knee/2)^2 / (2 knee) that joins them without a step. knee >= 0. */
float softRectify(float x, float knee) noexcept;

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
float softCeilingDb(float grDb, float grSoftLimit) noexcept;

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

/** Gain reduction (dB) of stage s's static curve at a detector level levelDb, using s's threshold
    as it stands (uncalibrated). Ratios below 1.0001 count as 1.0001. */
float staticCurveGrDb(const Stage& s, float levelDb) noexcept;
} // namespace vantor
