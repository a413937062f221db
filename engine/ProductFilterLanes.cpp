// Eight-float vectors never cross a call here (everything on them is inlined into the kernel),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ProductFilterLanes.h"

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
constexpr int kLanes = ProductFilterLanes::kLanes;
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
} // namespace

void ProductFilterLanes::filterProducts(const Run* runs, int runCount, int count)
{
    assert(runCount >= 1 && runCount <= kLanes);
    const auto used = static_cast<size_t>(runCount);
    // The lanes beyond the runs repeat the first run; nothing of theirs is written back.
    std::array<const Run*, kLanes> lane{};
    for (size_t i = 0; i < kLanes; ++i)
        lane[i] = &runs[i < used ? i : 0];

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
} // namespace vantor
