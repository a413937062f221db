#include "FeedbackLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
constexpr int kMaxRuns = FeedbackLanes::kLanes;

/** Every lane a different compressor: types with and without detector tilt, RMS blend, shaped
    release and gain ceiling, one with upward gain (its reported gate), one with a long release,
    one with a ceiling low enough that the reduction goes well into it, and each with its own
    trim and channel weight. */
Compressor compressorFor(int index)
{
    static constexpr int kTypes[] = {1, 2, 3, 4, 5, 1, 2, 4};
    Stage s;
    applyStageType(s, kTypes[index % 8]);
    s.threshold = -36.0f + 2.0f * static_cast<float>(index);
    s.ratio = 3.0f + static_cast<float>(index);
    s.attack = 1.0f + static_cast<float>(index);
    s.release = 40.0f + 15.0f * static_cast<float>(index);
    s.knee = 4.0f;
    s.feedback = std::max(s.feedback, 0.2f);
    if (index == 3)
        s.upwardAmount = 0.4f;
    if (index == 5)
        s.grSoftLimit = 0.0f;
    if (index == 6)
        s.release = 2000.0f; // a hold release slowed no further than its limit
    if (index == 7)
    {
        // A ceiling of 6 dB, deep inside the reduction: the ceiling's tanh takes its far branch.
        s.grSoftLimit = 1.0f;
        s.threshold = -60.0f;
    }
    Compressor c;
    c.prepare(48000.0);
    c.setStage(s);
    c.sidechainEq.trim = 1.0f - 0.05f * static_cast<float>(index);
    c.channelWeight = 1.0f - 0.07f * static_cast<float>(index);
    return c;
}

/** A detector signal that swells through threshold at its own pace per channel: attack, release,
    knee and the quiet upward region all come up. */
float detectorSample(int chain, int n)
{
    const double swell = std::pow(10.0, (-150.0 + 72.0 * (1.0 + std::sin(0.004 * (chain + 2) * n))) / 20.0);
    return static_cast<float>(swell * std::sin(0.05 * (chain + 1) * n));
}

/** The lanes against the compressors' own per-frame calls, bit for bit: every output row and,
    after each run of frames, every state and the look-behind delay's record. */
TEST(FeedbackLanes, MatchTheScalarStepsBitForBit)
{
    struct Case
    {
        int runs, channels;
    };
    for (const Case k : {Case{4, 2}, Case{1, 2}, Case{3, 2}, Case{8, 1}, Case{5, 1}})
    {
        SCOPED_TRACE(testing::Message() << k.runs << " runs of " << k.channels << " channels");
        const int chains = k.runs * k.channels;
        std::vector<Compressor> inLanes;
        for (int i = 0; i < chains; ++i)
            inLanes.push_back(compressorFor(i));
        std::vector<Compressor> scalar = inLanes;
        for (const Compressor& c : inLanes)
            ASSERT_TRUE(FeedbackLanes::suits(c));

        int n = 0;
        for (const int frames : {1, 7, 32, 33, 100, 128, 64, 128, 128, 128, 128, 128, 128, 128, 128})
        {
            std::vector<std::vector<float>> detector(static_cast<size_t>(chains), std::vector<float>(128));
            std::vector<std::vector<float>> rows(static_cast<size_t>(chains * 4), std::vector<float>(128));
            Compressor::ControlRun runs[kMaxRuns]{};
            for (int r = 0; r < k.runs; ++r)
            {
                runs[r].link = 0.25f * static_cast<float>(r % 5);
                for (int c = 0; c < k.channels; ++c)
                {
                    const auto chain = static_cast<size_t>(r * k.channels + c);
                    for (int t = 0; t < frames; ++t)
                        detector[chain][static_cast<size_t>(t)] =
                            detectorSample(static_cast<int>(chain), n + t);
                    runs[r].compressors[c] = &inLanes[chain];
                    runs[r].detector[c] = detector[chain].data();
                    runs[r].rows[c] = {rows[4 * chain].data(), rows[4 * chain + 1].data(),
                                       rows[4 * chain + 2].data(), rows[4 * chain + 3].data()};
                }
            }
            FeedbackLanes::controlFrameByFrame(runs, k.runs, k.channels, frames);

            for (int t = 0; t < frames; ++t, ++n)
                for (int r = 0; r < k.runs; ++r)
                {
                    float level[2]{};
                    for (int c = 0; c < k.channels; ++c)
                    {
                        Compressor& s = scalar[static_cast<size_t>(r * k.channels + c)];
                        level[c] =
                            s.detectorLevelDb(s.advanceDetector(detectorSample(r * k.channels + c, n)));
                    }
                    const float loudest = std::max(level[0], level[1]);
                    for (int c = 0; c < k.channels; ++c)
                    {
                        const auto chain = static_cast<size_t>(r * k.channels + c);
                        Compressor& s = scalar[chain];
                        const float linked =
                            k.channels == 2 ? level[c] + (loudest - level[c]) * runs[r].link : level[c];
                        const GainStep step = s.updateControl(linked);
                        const auto ti = static_cast<size_t>(t);
                        ASSERT_EQ(rows[4 * chain][ti], step.linearGain)
                            << "chain " << chain << " frame " << n;
                        ASSERT_EQ(rows[4 * chain + 1][ti], step.grDb) << "chain " << chain << " frame " << n;
                        ASSERT_EQ(rows[4 * chain + 2][ti], s.downwardDb)
                            << "chain " << chain << " frame " << n;
                        ASSERT_EQ(rows[4 * chain + 3][ti], s.upwardDb) << "chain " << chain << " frame " << n;
                    }
                }
            for (size_t chain = 0; chain < static_cast<size_t>(chains); ++chain)
            {
                const Compressor& a = inLanes[chain];
                const Compressor& b = scalar[chain];
                for (const auto field :
                     {&Compressor::linearGain, &Compressor::tiltState, &Compressor::meanSquare,
                      &Compressor::mainGr, &Compressor::holdGr, &Compressor::fastGr, &Compressor::smoothGr,
                      &Compressor::averageDownward, &Compressor::levelDb, &Compressor::grDb,
                      &Compressor::downwardDb, &Compressor::upwardDb})
                    ASSERT_EQ(a.*field, b.*field) << "chain " << chain;
                ASSERT_EQ(a.detectorDelay.buffer, b.detectorDelay.buffer) << "chain " << chain;
                ASSERT_EQ(a.detectorDelay.writeIndex, b.detectorDelay.writeIndex) << "chain " << chain;
            }
        }
    }
}

/** Compressors the lanes cannot take: no feedback, a look-behind delay, equaliser bands. */
TEST(FeedbackLanes, TakeOnlyCompressorsWithFeedbackAndAPlainDetector)
{
    EXPECT_TRUE(FeedbackLanes::suits(compressorFor(0)));

    Compressor withoutFeedback = compressorFor(0);
    Stage s = withoutFeedback.stage;
    s.feedback = 0.0f;
    withoutFeedback.setStage(s);
    EXPECT_FALSE(FeedbackLanes::suits(withoutFeedback));

    Compressor lookingBehind = compressorFor(0);
    lookingBehind.detectorDelay.setTargetDelay(24.0f);
    EXPECT_FALSE(FeedbackLanes::suits(lookingBehind));

    Compressor filtered = compressorFor(0);
    SidechainBands bands{};
    bands[0].active = true;
    bands[0].gain = 6.0f;
    filtered.sidechainEq.apply(bands, 1.0f);
    EXPECT_FALSE(FeedbackLanes::suits(filtered));
}
} // namespace
} // namespace vantor
