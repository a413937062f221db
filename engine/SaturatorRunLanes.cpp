// Eight-float vectors never cross a call here (everything on them is inlined into the kernel),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SaturatorRunLanes.h"

#include "LaneMath.h"
#include "ShapeLanes.h"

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

using FilterSettings = lanes::ProductFilterSettings<V>;
using FilterStates = lanes::ProductFilterStates<V>;

/** count samples of every lane's products through its filters, in place (Saturator::filterProduct
    lane by lane). */
template <bool kAllToned>
[[gnu::always_inline]] inline void filterSteps(const FilterSettings& k, FilterStates& s, float* const* rows,
                                               int count)
{
    alignas(32) LaneRows products;
    lanes::rowsToLanes(rows, products, count);
    FilterStates states = s;
    for (int t = 0; t < count; ++t)
        lanes::store(products[t], lanes::filterProduct<kAllToned>(k, states, lanes::load<V>(products[t])));
    s = states;
    lanes::lanesToRows(products, rows, count);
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
[[gnu::always_inline]] inline void trackSteps(const BassSteps& k, BassStates& s, const float* const* xRows,
                                              float* const* bassRows, float* const* fullRows, int count)
{
    alignas(32) LaneRows x;
    alignas(32) LaneRows bass;
    alignas(32) LaneRows full;
    lanes::rowsToLanes(xRows, x, count);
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
    lanes::lanesToRows(bass, bassRows, count);
    lanes::lanesToRows(full, fullRows, count);
}

// The kernels, compiled twice (AVX2 and the x86-64 baseline), with everything on vectors inlined.
VANTOR_LANE_KERNEL void filterLanes(const FilterSettings& k, FilterStates& s, float* const* rows, int count,
                                    bool allToned)
{
    if (allToned)
        filterSteps<true>(k, s, rows, count);
    else
        filterSteps<false>(k, s, rows, count);
}

VANTOR_LANE_KERNEL void trackLanes(const BassSteps& k, BassStates& s, const float* const* xRows,
                                   float* const* bassRows, float* const* fullRows, int count)
{
    trackSteps(k, s, xRows, bassRows, fullRows, count);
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
    bool allToned = true;
    for (size_t i = 0; i < kLanes; ++i)
    {
        lanes::setFilterLane(k, i, *lane[i]->saturator, *lane[i]->settings);
        lanes::loadFilterLane(s, i, *lane[i]->saturator);
        allToned = allToned && lane[i]->settings->toned;
    }

    // Lanes beyond the runs filter into a scratch row.
    float unused[kSliceSamples];
    for (int first = 0; first < count; first += kSliceSamples)
    {
        const int n = std::min(kSliceSamples, count - first);
        const auto at = static_cast<size_t>(first);
        std::array<float*, kLanes> rows{};
        for (size_t i = 0; i < kLanes; ++i)
        {
            rows[i] = unused;
            if (i < used)
                rows[i] = runs[i].products + at;
            else
                std::copy_n(runs[0].products + at, n, unused);
        }
        filterLanes(k, s, rows.data(), n, allToned);
    }
    for (size_t i = 0; i < used; ++i)
        lanes::storeFilterLane(s, i, *runs[i].saturator);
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

    // Lanes beyond the runs track the first run's input into scratch rows.
    float unusedBass[kSliceSamples];
    float unusedFull[kSliceSamples];
    for (int first = 0; first < count; first += kSliceSamples)
    {
        const int n = std::min(kSliceSamples, count - first);
        const auto at = static_cast<size_t>(first);
        std::array<const float*, kLanes> x{};
        std::array<float*, kLanes> bass{};
        std::array<float*, kLanes> full{};
        for (size_t i = 0; i < kLanes; ++i)
        {
            x[i] = lane[i]->x + at;
            bass[i] = i < used ? runs[i].bass + at : unusedBass;
            full[i] = i < used ? runs[i].full + at : unusedFull;
        }
        trackLanes(k, s, x.data(), bass.data(), full.data(), n);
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
