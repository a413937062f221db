/*
 * Runs the filter and bass-tracking steps over several saturators at once and demands exactly the
 * floats that each saturator gives when it works alone. Both tests start from two equal sets of
 * saturators: one goes through the lanes, the other through the scalar methods on the same input.
 * States are never reset between runs, so a later run also depends on what the earlier ones left
 * behind. Outputs and filter states are compared after each run, with no tolerance.
 */
#include "SaturatorRunLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
/** count saturators prepared at rates of their own, so that their filter steps differ. */
std::vector<Saturator> saturatorsAtOwnRates(int count)
{
    std::vector<Saturator> saturators(static_cast<size_t>(count));
    // Lane 0 runs at 44100 Hz and lane 7 at 72100 Hz, so a lane that took its neighbour's
    // coefficients would give different samples.
    for (size_t i = 0; i < saturators.size(); ++i)
        saturators[i].prepare(44100.0 + 4000.0 * static_cast<double>(i));
    return saturators;
}

/** The lanes against each saturator's own filterProducts, bit for bit, for runs of several
    lengths (within and across the lanes' slices) and lane counts, with toned and untoned
    settings side by side (one and three lanes: every lane toned; eight: some plain). */
TEST(SaturatorRunLanes, FilterProductsLikeEachSaturatorAlone)
{
    // Lane i takes entry i. Entries 3 and 5 have both emphases at 0.5 and are the plain ones, so
    // they only take part with eight lanes.
    const Saturator::Settings settingsByLane[] = {
        Saturator::Settings::of(1.0f, 0.5f, 0.7f),   Saturator::Settings::of(0.5f, 0.8f, 0.5f),
        Saturator::Settings::of(0.2f, 0.3f, 0.9f),   Saturator::Settings::of(1.0f, 0.5f, 0.5f),
        Saturator::Settings::of(0.7f, 0.1f, 0.2f),   Saturator::Settings::of(0.9f, 0.5f, 0.5f),
        Saturator::Settings::of(0.4f, 0.65f, 0.35f), Saturator::Settings::of(0.6f, 1.0f, 0.0f)};
    for (const int lanes : {1, 3, 8})
    {
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        std::vector<Saturator> inLanes = saturatorsAtOwnRates(lanes);
        std::vector<Saturator> alone = inLanes;

        // Samples already run. It keeps each sine continuous from run to run: the run of 32 starts
        // at n = 1 + 31 = 32.
        int n = 0;
        for (const int count : {1, 31, 32, 33, 100, 256})
        {
            std::vector<std::vector<float>> products(inLanes.size(),
                                                     std::vector<float>(static_cast<size_t>(count)));
            std::vector<SaturatorRunLanes::Run> runs;
            for (size_t i = 0; i < inLanes.size(); ++i)
            {
                // The 0.2 inside the bracket adds a constant 0.06, which gives the DC state
                // something to follow.
                for (int t = 0; t < count; ++t)
                    products[i][static_cast<size_t>(t)] =
                        0.3f *
                        static_cast<float>(std::sin(0.01 * (static_cast<double>(i) + 1.0) * (n + t)) + 0.2);
                runs.push_back({&inLanes[i], &settingsByLane[i], products[i].data()});
            }
            // The lanes overwrite products in place, so the scalar input must be copied before the
            // call.
            std::vector<std::vector<float>> expected = products;
            SaturatorRunLanes::filterProducts(runs.data(), lanes, count);
            for (size_t i = 0; i < inLanes.size(); ++i)
            {
                alone[i].filterProducts(expected[i].data(), settingsByLane[i], count);
                ASSERT_EQ(products[i], expected[i]) << "lane " << i << ", run of " << count;
                // A wrong final state would not show in this run's output, only in the next one's,
                // so the states are checked here too.
                ASSERT_EQ(inLanes[i].dcState, alone[i].dcState);
                ASSERT_EQ(inLanes[i].lowMidState, alone[i].lowMidState);
                ASSERT_EQ(inLanes[i].highState1, alone[i].highState1);
                ASSERT_EQ(inLanes[i].highState2, alone[i].highState2);
            }
            n += count;
        }
    }
}

/** The bass tracking in lanes against each saturator's own, bit for bit: envelopes and states. */
TEST(SaturatorRunLanes, TrackBassLikeEachSaturatorAlone)
{
    for (const int lanes : {2, 8})
    {
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        std::vector<Saturator> inLanes = saturatorsAtOwnRates(lanes);
        std::vector<Saturator> alone = inLanes;

        int n = 0;
        for (const int count : {1, 33, 256, 40})
        {
            const auto samples = static_cast<size_t>(count);
            std::vector<std::vector<float>> x(inLanes.size(), std::vector<float>(samples));
            std::vector<std::vector<float>> bass(inLanes.size(), std::vector<float>(samples));
            std::vector<std::vector<float>> full(inLanes.size(), std::vector<float>(samples));
            std::vector<SaturatorRunLanes::BassRun> runs;
            for (size_t i = 0; i < inLanes.size(); ++i)
            {
                // A slow sine whose rate grows with the lane, minus a faster one shared by all
                // lanes, so the input holds more than bass.
                for (size_t t = 0; t < samples; ++t)
                    x[i][t] = static_cast<float>(0.5 * std::sin(0.003 * (static_cast<double>(i) + 1.0) *
                                                                (n + static_cast<double>(t))) -
                                                 0.2 * std::sin(0.2 * (n + static_cast<double>(t))));
                runs.push_back({&inLanes[i], x[i].data(), bass[i].data(), full[i].data()});
            }
            SaturatorRunLanes::trackBassEnvelopes(runs.data(), lanes, count);
            for (size_t i = 0; i < inLanes.size(); ++i)
            {
                for (size_t t = 0; t < samples; ++t)
                {
                    // The scalar method keeps only its latest envelopes, so each sample is
                    // compared before the next step overwrites them; the lanes store the whole
                    // run.
                    alone[i].trackBassEnvelopes(x[i][t]);
                    ASSERT_EQ(bass[i][t], alone[i].bassEnvelope) << "lane " << i << ", sample " << t;
                    ASSERT_EQ(full[i][t], alone[i].fullEnvelope) << "lane " << i << ", sample " << t;
                }
                ASSERT_EQ(inLanes[i].bassState1, alone[i].bassState1);
                ASSERT_EQ(inLanes[i].bassState2, alone[i].bassState2);
                // Tracking a run must leave each saturator marked as not at rest.
                ASSERT_FALSE(inLanes[i].atRest);
            }
            n += count;
        }
    }
}
} // namespace
} // namespace vantor
