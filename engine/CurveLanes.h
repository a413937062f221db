#pragma once

#include "LaneMath.h"
#include "StaticCurve.h"

#include <type_traits>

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

/** A curve field as lanes: one value for every lane, or a vector of one value per lane. */
template <typename V> VANTOR_LANE_INLINE V lanesOf(float x) noexcept
{
    return splat<V>(x);
}
template <typename V> VANTOR_LANE_INLINE V lanesOf(V x) noexcept
{
    return x;
}

/** StaticCurve::grDb lane by lane, to the bit: the same operations, every branch worked out and
    the scalar form's choice taken. Curve is a StaticCurve (one curve for every lane) or a record
    with the same fields as vectors (a curve per lane). */
template <typename V, typename Curve> VANTOR_LANE_INLINE V curveGrDb(const Curve& c, V level) noexcept
{
    const V threshold = lanesOf<V>(c.threshold);
    const V knee = lanesOf<V>(c.knee);
    const V over = level - threshold;
    const V slopeHere =
        clamp(c.slope + c.progressionPerDb * clamp(over, V{}, splat<V>(40.0f)), V{}, splat<V>(1.0f));

    const V h = (over + 0.5f * knee) / knee;
    const V q = h * (1.0f - h);
    const V inKnee = knee * slopeHere * (0.5f * h * h + q * q * c.kneeShapeTerm);
    const V twiceOver = 2.0f * over;
    const V down = twiceOver <= -knee ? V{} : (twiceOver >= knee ? over * slopeHere : inKnee);
    constexpr bool oneCurve = std::is_same_v<std::decay_t<decltype(c.upwardAmount)>, float>;
    Mask<V> upward{};
    if constexpr (oneCurve)
    {
        if (!(c.upwardAmount > 0.0f))
            return down;
    }
    else
    {
        upward = c.upwardAmount > 0.0f;
        if (!any<V>(upward))
            return down;
    }

    const V raw = c.upwardSlope * softRectify((threshold - level) - 12.0f, knee);
    const V cap = softRectify(raw - 13.0f, lanesOf<V>(c.upwardKnee));
    const V withUpward = down - c.upwardScale * (c.upwardAmount * (raw - cap));
    // One curve with upward compression has it in every lane: no mask to combine (GCC builds
    // the combination of two sixteen-lane masks lane by lane).
    if constexpr (oneCurve)
        return level < threshold ? withUpward : down;
    else
        return (upward & (level < threshold)) ? withUpward : down;
}

/** Compressor's reported upward gain's level gate, lane by lane. */
template <typename V> VANTOR_LANE_INLINE V upwardReportGate(V level) noexcept
{
    const V s = (level + 100.0f) / 15.0f;
    const V ramp = s * s * (3.0f - 2.0f * s);
    return level >= -85.0f ? splat<V>(1.0f) : (level <= -100.0f ? V{} : ramp);
}

#pragma GCC diagnostic pop
#undef VANTOR_LANE_INLINE
} // namespace vantor::lanes
