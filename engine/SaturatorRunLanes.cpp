// Eight-float vectors never cross a call here (everything on them is inlined into the kernel),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SaturatorRunLanes.h"

#include "LaneMath.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace vantor
{
namespace
{
using V = lanes::F8;
using Mask = lanes::Mask<V>;
constexpr int kLanes = SaturatorRunLanes::kLanes;
/** Samples one kernel call steps: its rows stay small on the audio thread's stack. */
constexpr int kSliceSamples = 32;
using LaneRows = float[kSliceSamples][kLanes];

struct FilterSettings
{
    V dcStep, lowMidStep, highStep, midGain, highGain;
    /** The lanes whose tone filters run. */
    Mask toned;
};

struct FilterStates
{
    V dc, lowMid, high1, high2;
};

/** count samples of every lane's products through its filters, in place (Saturator::filterProduct
    lane by lane). */
VANTOR_LANE_KERNEL void filterLanes(const FilterSettings& k, FilterStates& s, LaneRows& products, int count)
{
    V dc = s.dc;
    V lowMid = s.lowMid;
    V high1 = s.high1;
    V high2 = s.high2;
    for (int t = 0; t < count; ++t)
    {
        V y = lanes::load<V>(products[t]);
        dc = dc + (y - dc) * k.dcStep;
        y = y - dc;
        const V nextLowMid = lowMid + (y - lowMid) * k.lowMidStep;
        const V nextHigh1 = high1 + (y - high1) * k.highStep;
        const V nextHigh2 = high2 + (nextHigh1 - high2) * k.highStep;
        const V high = y - nextHigh2;
        const V mid = (y - nextLowMid) - high;
        const V toned = y + k.midGain * mid + k.highGain * high;
        lowMid = lanes::select(k.toned, nextLowMid, lowMid);
        high1 = lanes::select(k.toned, nextHigh1, high1);
        high2 = lanes::select(k.toned, nextHigh2, high2);
        lanes::store(products[t], lanes::select(k.toned, toned, y));
    }
    s = {dc, lowMid, high1, high2};
}

struct BassSteps
{
    V bassStep, envelopeStep;
};

struct BassStates
{
    V state1, state2, bass, full;
};

/** count samples of every lane through its bass tracking (Saturator::trackBassEnvelopes lane by
    lane): x in, the bass and full envelopes out. */
VANTOR_LANE_KERNEL void trackLanes(const BassSteps& k, BassStates& s, const LaneRows& x, LaneRows& bass,
                                   LaneRows& full, int count)
{
    V state1 = s.state1;
    V state2 = s.state2;
    V bassLevel = s.bass;
    V fullLevel = s.full;
    for (int t = 0; t < count; ++t)
    {
        const V v = lanes::load<V>(x[t]);
        state1 = state1 + (v - state1) * k.bassStep;
        state2 = state2 + (state1 - state2) * k.bassStep;
        bassLevel = bassLevel + (lanes::abs(state2) - bassLevel) * k.envelopeStep;
        fullLevel = fullLevel + (lanes::abs(v) - fullLevel) * k.envelopeStep;
        lanes::store(bass[t], bassLevel);
        lanes::store(full[t], fullLevel);
    }
    s = {state1, state2, bassLevel, fullLevel};
}

/** The runs' lanes: lanes beyond the runs repeat the first run, and nothing of theirs is written
    back. */
template <typename Run> std::array<const Run*, kLanes> lanesOf(const Run* runs, int runCount)
{
    assert(runCount >= 1 && runCount <= kLanes);
    std::array<const Run*, kLanes> lane{};
    for (size_t i = 0; i < kLanes; ++i)
        lane[i] = &runs[i < static_cast<size_t>(runCount) ? i : 0];
    return lane;
}
} // namespace

void SaturatorRunLanes::filterProducts(const Run* runs, int runCount, int count)
{
    const auto used = static_cast<size_t>(runCount);
    const std::array<const Run*, kLanes> lane = lanesOf(runs, runCount);
    FilterSettings k;
    FilterStates s;
    for (size_t i = 0; i < kLanes; ++i)
    {
        const Saturator& saturator = *lane[i]->saturator;
        const Saturator::Settings& settings = *lane[i]->settings;
        k.dcStep[i] = saturator.dcStep;
        k.lowMidStep[i] = saturator.lowMidStep;
        k.highStep[i] = saturator.highStep;
        k.midGain[i] = settings.midGain;
        k.highGain[i] = settings.highGain;
        k.toned[i] = settings.toned ? -1 : 0;
        s.dc[i] = saturator.dcState;
        s.lowMid[i] = saturator.lowMidState;
        s.high1[i] = saturator.highState1;
        s.high2[i] = saturator.highState2;
    }

    for (int first = 0; first < count; first += kSliceSamples)
    {
        const auto n = static_cast<size_t>(std::min(kSliceSamples, count - first));
        const auto at = static_cast<size_t>(first);
        alignas(32) LaneRows rows;
        for (size_t t = 0; t < n; ++t)
            for (size_t i = 0; i < kLanes; ++i)
                rows[t][i] = lane[i]->products[at + t];
        filterLanes(k, s, rows, static_cast<int>(n));
        for (size_t i = 0; i < used; ++i)
            for (size_t t = 0; t < n; ++t)
                runs[i].products[at + t] = rows[t][i];
    }
    for (size_t i = 0; i < used; ++i)
    {
        Saturator& saturator = *runs[i].saturator;
        saturator.dcState = s.dc[i];
        saturator.lowMidState = s.lowMid[i];
        saturator.highState1 = s.high1[i];
        saturator.highState2 = s.high2[i];
    }
}

void SaturatorRunLanes::trackBassEnvelopes(const BassRun* runs, int runCount, int count)
{
    const auto used = static_cast<size_t>(runCount);
    const std::array<const BassRun*, kLanes> lane = lanesOf(runs, runCount);
    BassSteps k;
    BassStates s;
    for (size_t i = 0; i < kLanes; ++i)
    {
        const Saturator& saturator = *lane[i]->saturator;
        k.bassStep[i] = saturator.bassStep;
        k.envelopeStep[i] = saturator.envelopeStep;
        s.state1[i] = saturator.bassState1;
        s.state2[i] = saturator.bassState2;
        s.bass[i] = saturator.bassEnvelope;
        s.full[i] = saturator.fullEnvelope;
    }

    for (int first = 0; first < count; first += kSliceSamples)
    {
        const auto n = static_cast<size_t>(std::min(kSliceSamples, count - first));
        const auto at = static_cast<size_t>(first);
        alignas(32) LaneRows x;
        alignas(32) LaneRows bass;
        alignas(32) LaneRows full;
        for (size_t t = 0; t < n; ++t)
            for (size_t i = 0; i < kLanes; ++i)
                x[t][i] = lane[i]->x[at + t];
        trackLanes(k, s, x, bass, full, static_cast<int>(n));
        for (size_t i = 0; i < used; ++i)
            for (size_t t = 0; t < n; ++t)
            {
                runs[i].bass[at + t] = bass[t][i];
                runs[i].full[at + t] = full[t][i];
            }
    }
    for (size_t i = 0; i < used; ++i)
    {
        Saturator& saturator = *runs[i].saturator;
        if (count > 0)
            saturator.atRest = false;
        saturator.bassState1 = s.state1[i];
        saturator.bassState2 = s.state2[i];
        saturator.bassEnvelope = s.bass[i];
        saturator.fullEnvelope = s.full[i];
    }
}
} // namespace vantor
