#pragma once

#include <array>
#include <vector>

namespace vantor
{
/** The plain parameter values that shape the static curves of the cascade. */
struct CurveInputs
{
    struct Bookend
    {
        float type = 0.0f; ///< choice index, truncated and clamped to 0..6
        float threshold = -18.0f;
        float ratio = 4.0f;
        float knee = 6.0f;
    };
    Bookend start, end;
    float stageCount = 3.0f; ///< truncated and clamped to 1..6
};

/** The input grid of the curve preview: -48 dB to 0 dB in 0.25 dB steps. */
constexpr int kCurvePoints = 193;
constexpr float kCurveMinDb = -48.0f;
constexpr float kCurveMaxDb = 0.0f;
using CurveLine = std::array<float, kCurvePoints>;

/** The static input/output curve of every stage (output level in dB, clamped to
    -48..0, for each grid level), first stage first. A stand-alone model of the
    stages' gain computers: downward knee and ratio with ratio progression, upward
    gain scaled by the cascade's upward budget, and the gain-reduction ceiling. */
std::vector<CurveLine> computeCompressionCurves(const CurveInputs& inputs);
} // namespace vantor
