#pragma once

#include "LaneMath.h"
#include "Saturator.h"

#include <cstddef>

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

/** A saturator's product filters (DC block, then the tone filters) as lanes: their steps and
    gains, and the lanes whose tone filters run. */
template <typename V> struct ProductFilterSettings
{
    V dcStep, lowMidStep, highStep, midGain, highGain;
    Mask<V> toned;
};

template <typename V> struct ProductFilterStates
{
    V dc, lowMid, high1, high2;
};

/** Saturator s's product filters, shaping with settings, into lane i of k. */
template <typename V>
inline void setFilterLane(ProductFilterSettings<V>& k, std::size_t i, const Saturator& s,
                          const Saturator::Settings& settings) noexcept
{
    k.dcStep[i] = s.dcStep;
    k.lowMidStep[i] = s.lowMidStep;
    k.highStep[i] = s.highStep;
    k.midGain[i] = settings.midGain;
    k.highGain[i] = settings.highGain;
    k.toned[i] = settings.toned ? -1 : 0;
}

/** Saturator s's product filter states into lane i of states, and back. */
template <typename V>
inline void loadFilterLane(ProductFilterStates<V>& states, std::size_t i, const Saturator& s) noexcept
{
    states.dc[i] = s.dcState;
    states.lowMid[i] = s.lowMidState;
    states.high1[i] = s.highState1;
    states.high2[i] = s.highState2;
}

template <typename V>
inline void storeFilterLane(const ProductFilterStates<V>& states, std::size_t i, Saturator& s) noexcept
{
    s.dcState = states.dc[i];
    s.lowMidState = states.lowMid[i];
    s.highState1 = states.high1[i];
    s.highState2 = states.high2[i];
}

/** One step of Saturator::filterProduct lane by lane: the DC-blocked, tone-shaped product of y.
    The tone filters' states stay as they are in the lanes without tone. With kAllToned (every
    lane has tone) the choices between toned and plain drop out: nothing to choose, and the
    filters' chains from one step to the next one operation shorter. */
template <bool kAllToned = false, typename V>
[[gnu::always_inline]] inline V filterProduct(const ProductFilterSettings<V>& k, ProductFilterStates<V>& s,
                                              V y) noexcept
{
    s.dc = s.dc + (y - s.dc) * k.dcStep;
    y = y - s.dc;
    const V nextLowMid = s.lowMid + (y - s.lowMid) * k.lowMidStep;
    const V nextHigh1 = s.high1 + (y - s.high1) * k.highStep;
    const V nextHigh2 = s.high2 + (nextHigh1 - s.high2) * k.highStep;
    const V high = y - nextHigh2;
    const V mid = (y - nextLowMid) - high;
    const V toned = y + k.midGain * mid + k.highGain * high;
    if constexpr (kAllToned)
    {
        s.lowMid = nextLowMid;
        s.high1 = nextHigh1;
        s.high2 = nextHigh2;
        return toned;
    }
    s.lowMid = select(k.toned, nextLowMid, s.lowMid);
    s.high1 = select(k.toned, nextHigh1, s.high1);
    s.high2 = select(k.toned, nextHigh2, s.high2);
    return select(k.toned, toned, y);
}

/** Saturator::addFilteredProducts' step lane by lane: x with the filtered product in its
    amount's share. */
template <typename V> [[gnu::always_inline]] inline V addFilteredProduct(V x, V amount, V filtered) noexcept
{
    return x + min(min(amount, splat<V>(4.0f)), splat<V>(1.0f)) * filtered;
}

#pragma GCC diagnostic pop
} // namespace vantor::lanes
