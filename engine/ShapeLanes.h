#pragma once

#include "LaneMath.h"
#include "Saturator.h"

namespace vantor::lanes
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** Saturator::shape's distortion product before its DC block, lane by lane: x at amount (where
    the amount is positive; elsewhere the value means nothing) and the odd share oddMix (one for
    every lane, or one per lane). The arithmetic of shape and blendShapes, in the same order. */
template <typename V, typename OddMix>
[[gnu::always_inline]] inline V shapeProduct(V x, V amount, OddMix oddMix) noexcept
{
    const V a = min(amount, splat<V>(4.0f));
    const V drive = 1.0f + 4.0f * a;
    const V v = drive * x;
    // Quiet passages keep every lane on the odd polynomial: the exponential form is skipped
    // unless a lane needs it (a NaN lane takes it, as in tanh).
    const bool beyondSeries = any<V>(~(abs(v) < kTanhSeriesLimit));
    const V t = beyondSeries ? tanh(v) : tanhSeries(v);
    const V odd = t - v;
    const V even = Saturator::evenShape(t);
    const V inverseDrive = 1.0f / drive;
    const V evenPart = even * inverseDrive;
    return evenPart + (odd * inverseDrive - evenPart) * oddMix;
}

#pragma GCC diagnostic pop
} // namespace vantor::lanes
