#pragma once

#include "Saturator.h"

namespace vantor
{
/** The filters of up to eight saturators over a run of samples, as the lanes of one vector: the
    saturators of several channels and stages side by side. Each filter is a chain from sample to
    sample, so one saturator's run goes at the speed of its latencies; in lanes, all of them take
    one step together.

    The values and states are the saturators' own run functions' to the bit: the same operations
    lane by lane, and the tone filters' states kept as they are in the lanes whose settings have
    none. */
struct SaturatorRunLanes
{
    static constexpr int kLanes = 8;

    /** One saturator's run: its count products, filtered in place, with its settings. */
    struct Run
    {
        Saturator* saturator;
        const Saturator::Settings* settings;
        float* products;
    };

    /** Saturator::filterProducts for each of runCount runs (1..kLanes), count samples each. */
    static void filterProducts(const Run* runs, int runCount, int count);

    /** One saturator's bass tracking over a run: its count input samples, and the rows its bass
        and full envelopes go to. */
    struct BassRun
    {
        Saturator* saturator;
        const float* x;
        float* bass;
        float* full;
    };

    /** Saturator::trackBassEnvelopes over each of runCount runs (1..kLanes), count samples
        each, every step's bassEnvelope and fullEnvelope into the run's rows. */
    static void trackBassEnvelopes(const BassRun* runs, int runCount, int count);
};
} // namespace vantor
