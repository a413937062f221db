#include "Compressor.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
constexpr double kPi = 3.141592653589793;

Stage typedStage(int type, float threshold = -30.0f, float ratio = 4.0f, float knee = 6.0f)
{
    Stage s;
    applyStageType(s, type);
    s.threshold = threshold;
    s.ratio = ratio;
    s.knee = knee;
    return s;
}

Compressor preparedCompressor(const Stage& s, double rate = 48000.0)
{
    Compressor c;
    c.prepare(rate);
    c.setStage(s);
    return c;
}

/** One full sample through the compressor, as the cascade drives a full-band stage. */
float runSample(Compressor& c, float detector, float audio)
{
    const float z = c.advanceDetector(detector);
    const GainStep step = c.updateControl(c.detectorLevelDb(z));
    return c.processAudioSubsample(audio, step.linearGain, step.grDb);
}

float expectedCoeff(double ms, double rate)
{
    return static_cast<float>(std::exp(-1.0 / (ms * 0.001 * rate)));
}

TEST(CompressorCoefficients, AttackIsFlooredAtThreeTenthsOfTheLookAhead)
{
    struct Case
    {
        float attackMs;
        float lookaheadSamples;
        float look;
        double expectedMs;
    };
    const Case cases[] = {
        {1.0f, 240.0f, 0.0f, 1.5},         // 5 ms ahead: 0.38 ms rises to 1.5 ms
        {1.0f, 0.0f, -5.0f, 1.5},          // the same from the look field before delays exist
        {10.0f, 240.0f, 0.0f, 3.8},        // 3.8 ms is already above the floor
        {1.0f, 0.0f, 5.0f, 0.38},          // looking behind sets no floor
        {0.001f, 0.0f, 0.0f, 0.02 * 0.38}, // attack bottoms out at 0.02 ms
    };
    for (const auto& k : cases)
    {
        Stage s;
        s.attack = k.attackMs;
        s.look = k.look;
        Compressor c;
        c.prepare(48000.0);
        c.lookaheadSamples = k.lookaheadSamples;
        c.setStage(s);
        EXPECT_NEAR(c.attackCoeff, expectedCoeff(k.expectedMs, 48000.0), 2e-6f) << k.attackMs << " ms";
    }
}

TEST(CompressorCoefficients, HoldReleaseIsCappedAtSixSeconds)
{
    Stage s;
    s.release = 10000.0f;
    const Compressor c = preparedCompressor(s);
    EXPECT_NEAR(c.releaseCoeff, expectedCoeff(4700.0, 48000.0), 1e-7f);
    EXPECT_NEAR(c.holdReleaseCoeff, expectedCoeff(6000.0, 48000.0), 1e-7f);
    EXPECT_EQ(c.holdReleaseLimit, 1.0f);

    s.release = 100.0f; // H = 8 * 47 ms
    const Compressor d = preparedCompressor(s);
    EXPECT_NEAR(d.holdReleaseCoeff, expectedCoeff(376.0, 48000.0), 1e-7f);
    EXPECT_NEAR(d.holdReleaseLimit, 6000.0f / 376.0f, 1e-4f);
}

TEST(CompressorCoefficients, EqualStageIsSkippedUntilStageAppliedIsCleared)
{
    const Stage s = typedStage(1);
    Compressor c = preparedCompressor(s);
    const float derived = c.attackCoeff;
    c.attackCoeff = 0.5f;
    c.setStage(s);
    EXPECT_EQ(c.attackCoeff, 0.5f);

    c.stageApplied = false;
    c.setStage(s);
    EXPECT_EQ(c.attackCoeff, derived);

    Stage changed = s;
    changed.attack = std::nextafter(s.attack, 100.0f);
    c.attackCoeff = 0.5f;
    c.setStage(changed);
    EXPECT_NE(c.attackCoeff, 0.5f);
}

TEST(CompressorCoefficients, ReapplyingAfterAnyFieldChangeMatchesAFreshDerivation)
{
    // setStage keeps what the changed fields do not reach; whatever changed, the result must be
    // the one a compressor given the new record from the start computes.
    Stage base = typedStage(4, -30.0f); // Thick: feedback, tilt, RMS blend, release shaping
    base.attack = 1.0f;                 // below the floor that a look-ahead of 5 ms sets
    const std::vector<void (*)(Stage&)> changes = {
        [](Stage& s) { s.threshold = -24.0f; },    [](Stage& s) { s.attack = 2.0f; },
        [](Stage& s) { s.release = 400.0f; },      [](Stage& s) { s.look = -5.0f; },
        [](Stage& s) { s.feedback = 0.2f; },       [](Stage& s) { s.peakWeight = 0.9f; },
        [](Stage& s) { s.detectorTilt = 0.8f; },   [](Stage& s) { s.ratio = 9.0f; },
        [](Stage& s) { s.smoothingBlend = 0.9f; }, [](Stage& s) { s.releaseAdaptivity = 0.9f; },
        [](Stage& s) { s.fastBlend = 0.4f; },      [](Stage& s) { s.holdBlend = 0.7f; },
        [](Stage& s) { s.drive = 0.9f; },          [](Stage& s) { s.knee = 12.0f; },
    };
    for (size_t k = 0; k < changes.size(); ++k)
    {
        Stage changed = base;
        changes[k](changed);
        Compressor reapplied = preparedCompressor(base);
        reapplied.setStage(changed);
        Compressor fresh = preparedCompressor(changed);
        for (int n = 0; n < 4000; ++n)
        {
            const float x =
                0.8f * static_cast<float>(std::sin(n * 0.031)) * static_cast<float>(n % 1500) / 1500.0f;
            ASSERT_EQ(runSample(reapplied, x, x), runSample(fresh, x, x))
                << "change " << k << ", sample " << n;
        }
    }
}

TEST(CompressorDetector, SilenceReadsMinus180Db)
{
    Compressor c = preparedCompressor(typedStage(4)); // Thick blends in the RMS path
    float z = 0.0f;
    for (int n = 0; n < 10; ++n)
        z = c.advanceDetector(0.0f);
    EXPECT_NEAR(c.detectorLevelDb(z), -180.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(c.updateControl(c.detectorLevelDb(z)).grDb));
}

TEST(CompressorDetector, FeedbackMixesInThePreviousGain)
{
    // Thick at ratio 4 sees about 51 % of the compressed signal.
    Compressor c = preparedCompressor(typedStage(4, -30.0f, 4.0f));
    c.linearGain = 0.25f;
    const float w = feedbackWeight(c.stage);
    EXPECT_NEAR(c.advanceDetector(1.0f), 1.0f + (0.25f - 1.0f) * w, 1e-6f);

    Compressor pure = preparedCompressor(typedStage(0));
    pure.linearGain = 0.25f;
    EXPECT_EQ(pure.advanceDetector(1.0f), 1.0f);
}

TEST(CompressorDetector, ThresholdIsCalibratedToTheRmsOfAOneKilohertzSine)
{
    // Whatever the peak/RMS blend and tilt, the detector's reading of a 1 kHz sine of RMS level X
    // peaks at X plus the calibration the threshold gets.
    // The tilt's 1 kHz response in the calibration is the analogue one-pole's; the digital filter
    // differs from it by up to about 0.2 dB at 48 kHz.
    struct Case
    {
        float peakWeight;
        float tilt;
        float toleranceDb;
    };
    for (const Case k : {Case{1.0f, 0.5f, 0.05f}, Case{0.1538f, 0.5f, 0.1f}, Case{0.8816f, 0.6977f, 0.25f},
                         Case{1.0f, 0.2f, 0.25f}})
    {
        Stage s;
        s.peakWeight = k.peakWeight;
        s.detectorTilt = k.tilt;
        Compressor c = preparedCompressor(s);
        const float rmsDb = -20.0f;
        const double amplitude = std::pow(10.0, rmsDb / 20.0) * std::sqrt(2.0);
        float peakLevel = -1000.0f;
        for (int n = 0; n < 9600; ++n)
        {
            const float z = c.advanceDetector(static_cast<float>(amplitude * std::sin(2.0 * kPi * n / 48.0)));
            if (n >= 9600 - 480)
                peakLevel = std::max(peakLevel, c.detectorLevelDb(z));
        }
        const float expected = rmsDb + detectorCalibrationDb(k.peakWeight, detectorTiltGain(k.tilt));
        EXPECT_NEAR(peakLevel, expected, k.toleranceDb)
            << "peakWeight " << k.peakWeight << ", tilt " << k.tilt;
    }
}

struct SineResult
{
    float peakTarget; // the static curve at the detector's reading, dB
    float peakGr;     // the smoothed reduction, dB
    float meanGr;
};

SineResult settleOnSine(Compressor& c, float rmsDb, double rate)
{
    const double amplitude = std::pow(10.0, rmsDb / 20.0) * std::sqrt(2.0);
    const int total = static_cast<int>(rate); // one second
    const int tail = static_cast<int>(rate / 1000.0) * 20;
    SineResult r{-1000.0f, -1000.0f, 0.0f};
    for (int n = 0; n < total; ++n)
    {
        const float x = static_cast<float>(amplitude * std::sin(2.0 * kPi * 1000.0 * n / rate));
        runSample(c, x, x);
        if (n >= total - tail)
        {
            r.peakTarget = std::max(r.peakTarget, c.curve.grDb(c.levelDb));
            r.peakGr = std::max(r.peakGr, c.grDb);
            r.meanGr += c.grDb / static_cast<float>(tail);
        }
    }
    return r;
}

TEST(CompressorPhysical, SineTwentyDbOverThresholdSettlesAtTheCurve)
{
    // Pure, 4:1, 6 dB knee, 5 ms / 100 ms: a 1 kHz sine 20 dB (RMS) over the threshold reads 15 dB
    // of reduction at its peaks; the peak-following detector releases a little between them and
    // the 1.9 ms attack smooths the rest, so the reduction settles at about 14.3 dB.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        Compressor c = preparedCompressor(typedStage(0, -30.0f, 4.0f, 6.0f), rate);
        const SineResult over = settleOnSine(c, -10.0f, rate);
        EXPECT_NEAR(over.peakTarget, 15.0f, 0.05f) << rate;
        EXPECT_NEAR(over.meanGr, 14.3f, 0.1f) << rate;
        EXPECT_LT(over.peakGr, 15.0f) << rate;
        EXPECT_GT(over.peakGr - over.meanGr, 0.0f) << rate; // it does release between the peaks

        Compressor quiet = preparedCompressor(typedStage(0, -30.0f, 4.0f, 6.0f), rate);
        const SineResult under = settleOnSine(quiet, -50.0f, rate);
        EXPECT_EQ(under.peakGr, 0.0f) << rate;
        EXPECT_EQ(under.peakTarget, 0.0f) << rate;
    }
}

TEST(CompressorBallistics, AttackAndReleaseTimeConstants)
{
    // A level step from far below to 20 dB over reaches 1 - 1/e of its 15 dB target after
    // 0.38 * attack, and falls back to 1/e of it after 0.47 * release.
    Stage s = typedStage(0, -30.0f, 4.0f, 0.01f);
    s.attack = 10.0f;
    s.release = 100.0f;
    Compressor c = preparedCompressor(s);
    const float overLevel = -30.0f + 20.0f + detectorCalibrationDb(1.0f, 1.0f);
    const int attackSamples = static_cast<int>(std::lround(0.0038 * 48000));
    for (int n = 0; n < attackSamples; ++n)
        c.updateControl(overLevel);
    EXPECT_NEAR(c.grDb, 15.0f * (1.0f - std::exp(-1.0f)), 0.05f);

    for (int n = 0; n < 48000; ++n)
        c.updateControl(overLevel);
    ASSERT_NEAR(c.grDb, 15.0f, 1e-3f);
    const int releaseSamples = static_cast<int>(std::lround(0.047 * 48000));
    for (int n = 0; n < releaseSamples; ++n)
        c.updateControl(-120.0f);
    EXPECT_NEAR(c.grDb, 15.0f * std::exp(-1.0f), 0.05f);
}

TEST(CompressorBallistics, ReleaseShapingSlowsTheFirstReleaseStep)
{
    // From a settled 15 dB the first release step of plain Pure is 15 (1 - releaseCoeff). Own
    // reduction above 12 dB with releaseGrSlowdown 1, or an average above 12 dB with
    // releaseAdaptivity 0.25, doubles the release time.
    struct Case
    {
        const char* name;
        float releaseGrSlowdown;
        float releaseAdaptivity;
    };
    for (const Case k : {Case{"plain", 0, 0}, Case{"own reduction", 1, 0}, Case{"adaptive", 0, 0.25f}})
    {
        Stage s = typedStage(0, -30.0f, 4.0f, 0.01f);
        s.releaseGrSlowdown = k.releaseGrSlowdown;
        s.releaseAdaptivity = k.releaseAdaptivity;
        Compressor c = preparedCompressor(s);
        const float overLevel = -30.0f + 20.0f + detectorCalibrationDb(1.0f, 1.0f);
        for (int n = 0; n < 5 * 48000; ++n)
            c.updateControl(overLevel);
        ASSERT_NEAR(c.grDb, 15.0f, 1e-3f) << k.name;

        const float before = c.grDb;
        c.updateControl(-120.0f);
        const float step = before - c.grDb;
        const float plainStep = before * (1.0f - c.releaseCoeff);
        float expected = plainStep;
        if (k.releaseGrSlowdown > 0.0f || k.releaseAdaptivity > 0.0f)
            expected = plainStep / 2.0f;
        EXPECT_NEAR(step, expected, expected * 1e-3f) << k.name;
    }
}

TEST(CompressorBallistics, CeilingHoldsThickBelowItsLimit)
{
    Compressor c = preparedCompressor(typedStage(4, -60.0f, 20.0f, 6.0f));
    for (int n = 0; n < 48000; ++n)
        c.updateControl(20.0f);
    const float ceiling = 60.0f - 54.0f * 0.4532f;
    EXPECT_LT(c.grDb, ceiling);
    EXPECT_GT(c.grDb, 0.9f * ceiling);
}

TEST(CompressorBallistics, ChannelWeightScalesTheReduction)
{
    Compressor full = preparedCompressor(typedStage(0));
    Compressor half = preparedCompressor(typedStage(0));
    half.channelWeight = 0.5f;
    for (int n = 0; n < 4800; ++n)
    {
        full.updateControl(0.0f);
        half.updateControl(0.0f);
    }
    EXPECT_GT(full.grDb, 10.0f);
    EXPECT_NEAR(half.grDb, 0.5f * full.grDb, 1e-3f);
    EXPECT_NEAR(half.linearGain, std::pow(10.0f, -half.grDb / 20.0f), 1e-6f);
}

TEST(CompressorBallistics, UpwardGainIsReportedOnlyAboveTheLevelGate)
{
    Stage smash = typedStage(6, -20.0f, 4.0f, 6.0f);
    Compressor c = preparedCompressor(smash);
    for (int n = 0; n < 96000; ++n)
        c.updateControl(-60.0f);
    EXPECT_LT(c.grDb, -10.0f); // raising the level
    EXPECT_NEAR(c.upwardDb, -c.grDb, 1e-6f);
    EXPECT_EQ(c.downwardDb, 0.0f);

    c.updateControl(-92.5f); // halfway through the gate: smoothstep 0.5
    EXPECT_NEAR(c.upwardDb, 0.5f * -c.grDb, 1e-5f);
    c.updateControl(-120.0f);
    EXPECT_EQ(c.upwardDb, 0.0f);
    EXPECT_LT(c.grDb, -10.0f); // the gate changes the report, not the gain
}

TEST(CompressorAudio, InnerSaturationFollowsDriveAndWeight)
{
    // Pure has no inner drive: the audio is the delayed input times the gain, exactly.
    Compressor pure = preparedCompressor(typedStage(0));
    EXPECT_EQ(pure.processAudioSubsample(0.7f, 0.5f, 6.0f), 0.35f);
    EXPECT_EQ(pure.delayedDry, 0.7f);

    Stage smooth = typedStage(2);
    smooth.drive = 1.0f;
    Compressor coloured = preparedCompressor(smooth);
    const float y = coloured.processAudioSubsample(0.7f, 0.5f, 0.0f);
    EXPECT_NE(y, 0.35f);
    EXPECT_LT(std::abs(y), 0.35f); // the odd-heavy shape compresses peaks

    Compressor muted = preparedCompressor(smooth);
    muted.channelWeight = 0.0f;
    EXPECT_EQ(muted.processAudioSubsample(0.7f, 0.5f, 6.0f), 0.35f);
}

TEST(CompressorAudio, LookAheadDelaysTheAudioBehindTheDetector)
{
    Compressor c;
    c.prepare(48000.0);
    c.lookaheadSamples = 48.0f;
    c.audioDelay.setTargetDelay(48.0f);
    c.audioDelay.reset();
    c.setStage(typedStage(0, -30.0f));
    // A burst reaches the gain computer 48 samples before the audio that carries it.
    float firstReduction = -1.0f;
    float firstAudio = -1.0f;
    for (int n = 0; n < 200; ++n)
    {
        const float x = n >= 10 ? 1.0f : 0.0f;
        const float y = runSample(c, x, x);
        if (firstReduction < 0.0f && c.grDb > 0.1f)
            firstReduction = static_cast<float>(n);
        if (firstAudio < 0.0f && y != 0.0f)
            firstAudio = static_cast<float>(n);
    }
    EXPECT_EQ(firstReduction, 10.0f);
    EXPECT_EQ(firstAudio, 58.0f);
}

TEST(CompressorLifecycle, CopyForksTheWholeState)
{
    Stage s = typedStage(1, -30.0f); // Snappy: feedback, tilt, inner saturation
    s.look = -2.0f;
    Compressor a;
    a.prepare(48000.0);
    a.lookaheadSamples = 96.0f;
    a.audioDelay.setTargetDelay(96.0f);
    a.setStage(s);
    for (int n = 0; n < 3000; ++n)
        runSample(a, 0.5f * static_cast<float>(std::sin(n * 0.05)),
                  0.5f * static_cast<float>(std::sin(n * 0.05)));

    Compressor b;
    b.prepare(48000.0);
    b = a;
    for (int n = 3000; n < 6000; ++n)
    {
        const float x = 0.8f * static_cast<float>(std::sin(n * 0.07));
        ASSERT_EQ(runSample(a, x, x), runSample(b, x, x)) << n;
    }
}

TEST(CompressorLifecycle, RunningAllocatesNothing)
{
    Compressor c;
    c.prepare(96000.0);
    Stage s = typedStage(2);
    test::ScopedAllocationCount allocations;
    for (int n = 0; n < 1000; ++n)
    {
        s.threshold = -30.0f + 0.01f * n;
        c.setStage(s);
        runSample(c, 0.3f, 0.3f);
    }
    c.setSampleRate(48000.0);
    c.setStage(s);
    runSample(c, 0.3f, 0.3f);
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(CompressorLifecycle, PrepareClearsStatesAndRequiresAStage)
{
    Compressor c = preparedCompressor(typedStage(4));
    for (int n = 0; n < 1000; ++n)
        runSample(c, 1.0f, 1.0f);
    ASSERT_GT(c.mainGr, 0.0f);
    c.prepare(48000.0);
    EXPECT_FALSE(c.stageApplied);
    EXPECT_EQ(c.mainGr, 0.0f);
    EXPECT_EQ(c.meanSquare, 0.0f);
    EXPECT_EQ(c.linearGain, 1.0f);
    EXPECT_EQ(c.saturator.dcState, 0.0f);
}
} // namespace
} // namespace vantor
