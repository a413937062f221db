#include "ControlLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
constexpr int kLanes = ControlLanes::kLanes;

struct LanesCase
{
    const char* name;
    int type;
    float grSoftLimit;
    float peakWeight;
};

/** Each lane sweeps its own swell (different depth, speed and channel weight), so lanes attack,
    release, sit in the knee and below the upward threshold at different moments. */
float levelOf(int lane, int n)
{
    return -45.0f + (35.0f + 4.0f * static_cast<float>(lane)) *
                        static_cast<float>(std::sin(0.002 * (1 + lane) * static_cast<double>(n)));
}

/** Lanes against the scalar compressor on the same inputs, field by field, for the shared
    coefficients of several types (Smash: upward and release shaping; a soft ceiling; an RMS blend). */
TEST(ControlLanes, EveryLaneFollowsTheScalarCompressor)
{
    const LanesCase cases[] = {
        {"pure", 0, 0.0f, 1.0f},
        {"smash with ceiling", 6, 0.7f, 1.0f},
        {"glue with rms blend", 3, 0.0f, 0.4f},
    };
    for (const LanesCase& c : cases)
    {
        Stage s;
        applyStageType(s, c.type);
        s.threshold = -30.0f;
        s.grSoftLimit = c.grSoftLimit;
        s.peakWeight = c.peakWeight;
        s.drive = 0.5f;

        std::array<Compressor, kLanes> inLanes{};
        for (int i = 0; i < kLanes; ++i)
        {
            Compressor& k = inLanes[static_cast<size_t>(i)];
            k.prepare(48000.0);
            k.setStage(s);
            k.channelWeight = 1.0f - 0.1f * static_cast<float>(i % 8);
        }
        std::array<Compressor, kLanes> scalar = inLanes;
        ControlLanes lanes{};
        for (size_t i = 0; i < kLanes; ++i)
            lanes.compressors[i] = &inLanes[i];

        double worst = 0.0;
        float deepest = 0.0f;
        float strongestInner = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            ControlLanes::Values z{};
            for (int i = 0; i < kLanes; ++i)
            {
                const float amplitude = std::pow(10.0f, levelOf(i, n) / 20.0f);
                z[static_cast<size_t>(i)] = inLanes[static_cast<size_t>(i)].advanceDetector(amplitude);
                scalar[static_cast<size_t>(i)].advanceDetector(amplitude);
            }
            const ControlLanes::Steps steps = lanes.updateControl(lanes.detectorLevelsDb(z));
            for (size_t i = 0; i < kLanes; ++i)
            {
                // What the step hands the audio path is exactly what the lane's compressor holds.
                ASSERT_EQ(steps.linearGain[i], inLanes[i].linearGain);
                ASSERT_EQ(steps.innerAmount[i], inLanes[i].innerSaturationAmount(inLanes[i].grDb));
                strongestInner = std::max(strongestInner, steps.innerAmount[i]);
                Compressor& k = scalar[i];
                k.updateControl(k.detectorLevelDb(z[i]));
                const Compressor& v = inLanes[i];
                deepest = std::max(deepest, k.grDb);
                for (const auto& [mine, theirs] : {std::pair{v.grDb, k.grDb},
                                                   {v.mainGr, k.mainGr},
                                                   {v.upwardDb, k.upwardDb},
                                                   {v.levelDb, k.levelDb},
                                                   {v.averageDownward, k.averageDownward}})
                    worst = std::max(worst, std::abs(static_cast<double>(mine) - theirs) /
                                                std::max(std::abs(static_cast<double>(theirs)), 1.0));
                worst = std::max(worst,
                                 std::abs(static_cast<double>(v.linearGain) - k.linearGain) / k.linearGain);
            }
        }
        EXPECT_LT(worst, 1e-5) << c.name;
        EXPECT_GT(deepest, 10.0f) << c.name << ": the sweep must reach well into compression";
        EXPECT_EQ(strongestInner > 0.0f, s.innerDrive > 0.0f)
            << c.name << ": inner saturation with inner drive only";
    }
}
/** A run of magnitudes turns into the levels each magnitude gives alone, whatever the run's length
    against the vectors it is worked out in (whole vectors, then a padded part). */
TEST(ControlLanes, MagnitudesToLevelsAreTheSameInRunsOfAnyLength)
{
    std::vector<float> magnitudes;
    for (int n = 0; n < 67; ++n)
        magnitudes.push_back(std::pow(10.0f, -6.0f + 0.11f * static_cast<float>(n)));
    for (int count : {1, 7, 8, 9, 16, 67})
    {
        std::vector<float> run(magnitudes.begin(), magnitudes.begin() + count);
        ControlLanes::magnitudesToLevelsDb(run.data(), count);
        for (int t = 0; t < count; ++t)
        {
            float alone = magnitudes[static_cast<size_t>(t)];
            ControlLanes::magnitudesToLevelsDb(&alone, 1);
            ASSERT_EQ(run[static_cast<size_t>(t)], alone) << "count " << count << ", step " << t;
            ASSERT_NEAR(alone, 20.0f * std::log10(magnitudes[static_cast<size_t>(t)]), 1e-3f);
        }
    }
}

} // namespace
} // namespace vantor
