#pragma once

#include "LaneMath.h"
#include "StaticCurve.h"

namespace vantor::lanes
{
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** softRectify lane by lane. */
template <typename V> VANTOR_LANE_INLINE V softRectify(V x, V knee) noexcept
{
    const V half = 0.5f * knee;
    const V shifted = x + half;
    const V quadratic = shifted * shifted / (2.0f * knee);
    return x <= -half ? V{} : (x >= half ? x : quadratic);
}

/** StaticCurve::grDb lane by lane, to the bit: the same operations, every branch worked out and
    the scalar form's choice taken. */
template <typename V> VANTOR_LANE_INLINE V curveGrDb(const StaticCurve& c, V level) noexcept
{
    const V threshold = splat<V>(c.threshold);
    const V knee = splat<V>(c.knee);
    const V over = level - threshold;
    const V slopeHere =
        clamp(c.slope + c.progressionPerDb * clamp(over, V{}, splat<V>(40.0f)), V{}, splat<V>(1.0f));

    const V h = (over + 0.5f * knee) / knee;
    const V q = h * (1.0f - h);
    const V inKnee = knee * slopeHere * (0.5f * h * h + q * q * c.kneeShapeTerm);
    const V twiceOver = 2.0f * over;
    const V down = twiceOver <= -knee ? V{} : (twiceOver >= knee ? over * slopeHere : inKnee);
    if (!(c.upwardAmount > 0.0f))
        return down;

    const V raw = c.upwardSlope * softRectify((threshold - level) - 12.0f, knee);
    const V cap = softRectify(raw - 13.0f, splat<V>(c.upwardKnee));
    const V upward = down - c.upwardScale * (c.upwardAmount * (raw - cap));
    return level < threshold ? upward : down;
}

#pragma GCC diagnostic pop
#undef VANTOR_LANE_INLINE
} // namespace vantor::lanes
