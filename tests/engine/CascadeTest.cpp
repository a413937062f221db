/*
 * Checks the cascade, a chain of compressor stages derived from a start and an end bookend,
 * through its outputs, its meters and its internal state. Settings arrive through setBookends,
 * through setters or by writing fields and raising the flags dirty and recomputeMakeup. The next
 * processing call rebuilds the cached stages, the latency and the make-up targets and clears the
 * flags, which is why many tests process one sample before they read anything. Later tests hold
 * the different ways of running a cascade against each other: a copy against its original, and
 * chunks against single frames.
 */
#include "Cascade.h"
#include "AllocationCounter.h"
#include "CascadeTestSupport.h"
#include "LookPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace
{
/** The fields interpolation sets from the stage count rather than from a bookend. */
Stage asDerived(Stage s, int stageCount, float fullRatio)
{
    // Each stage's share is 1/N, so 1 for one stage and 0.5 for two. The branch also keeps a count
    // of 0 from dividing by zero.
    s.stageShare = stageCount < 2 ? 1.0f : 1.0f / static_cast<float>(stageCount);
    s.fullRatio = fullRatio;
    return s;
}
} // namespace

TEST(Cascade, OneAndTwoStagesAreTheBookendsThemselves)
{
    // The two ends differ in type, threshold, look and ratio, so a field taken from the wrong end
    // fails the whole-struct comparison.
    Stage start = bookend(snappy, -24.0f);
    start.look = -2.0f;
    start.ratio = 3.0f;
    Stage end = bookend(glue, -12.0f);
    end.look = -4.0f;
    end.ratio = 8.0f;

    Cascade one;
    one.stageCount = 1;
    one.setBookends(start, end, true);
    // With one stage the end bookend has no say: the ratio is the start's 3, not the end's 8.
    EXPECT_EQ(one.stageAt(0), asDerived(start, 1, 3.0f));
    EXPECT_EQ(one.stageAt(5), one.stageAt(0)) << "indices beyond N take the last stage";

    Cascade two;
    two.stageCount = 2;
    two.setBookends(start, end, true);
    EXPECT_EQ(two.stageAt(0), asDerived(start, 2, 3.0f));
    EXPECT_EQ(two.stageAt(1), asDerived(end, 2, 8.0f));
}

TEST(Cascade, TotalLatencyIsTheLookPlansTotal)
{
    struct Case
    {
        int stageCount;
        float startLook;
        float endLook;
        // The stages run in series, so their look-aheads add up, at 48 samples per millisecond. A
        // negative look is ahead: -2, -3 and -4 ms make 9 ms, or 432 samples. Positive looks add
        // nothing.
        float expectedSamples;
    };
    const Case cases[] = {
        {1, -3.0f, -5.0f, 144.0f}, // only the start look counts
        {3, -2.0f, -4.0f, 432.0f}, // -2, -3, -4 ms
        {3, -5.0f, 5.0f, 240.0f},  // through zero: only stage 0 is ahead
        {6, 5.0f, 5.0f, 0.0f},     // look-behind adds no latency
    };
    for (const Case& c : cases)
    {
        Stage start = bookend(pure);
        start.look = c.startLook;
        Stage end = bookend(pure);
        end.look = c.endLook;
        auto cascade = preparedCascade(start, end, c.stageCount);
        // The latency is worked out when the cache is rebuilt, which takes one processed sample.
        cascade->processSample(0, 0.0f);
        EXPECT_EQ(cascade->totalLatency, c.expectedSamples) << c.stageCount << " stages";
        EXPECT_EQ(cascade->totalLatency,
                  makeLookPlan(c.startLook, c.endLook, c.stageCount, 48000.0).totalAheadSamples);
    }
}

TEST(Cascade, LookAheadDelaysTheOutputByTheLatency)
{
    Stage start = bookend(pure, 20.0f); // never compresses
    start.look = -1.0f;
    Stage end = start;
    end.look = -2.0f;
    auto cascade = preparedCascade(start, end, 2, false);
    // The delays glide from 0 to their targets after prepare; let them arrive.
    for (int n = 0; n < 48000; ++n)
        cascade->processSample(0, 0.0f);

    // 1 ms and 2 ms of look-ahead give 48 + 96 samples.
    ASSERT_EQ(cascade->totalLatency, 144.0f);
    // A glided delay stops up to about 1e-3 samples short of its target, where a float step no
    // longer moves it: allow for that much interpolation.
    EXPECT_NEAR(cascade->processSample(0, 1.0f), 0.0f, 2e-3f);
    // The impulse went in with the call above, so these 143 calls must still return silence and
    // the next one, 144 samples after the impulse, must return it at full height.
    for (int n = 1; n < 144; ++n)
        ASSERT_NEAR(cascade->processSample(0, 0.0f), 0.0f, 2e-3f) << n;
    EXPECT_NEAR(cascade->processSample(0, 0.0f), 1.0f, 2e-3f);
}

TEST(Cascade, IdenticalBookendsDoNotDirtyTheCache)
{
    Stage start = bookend(smooth, -30.0f);
    auto cascade = preparedCascade(start, start, 3);
    cascade->processSample(0, 0.1f);
    ASSERT_FALSE(cascade->dirty);

    // The third argument asks for new make-up targets, yet equal bookends must leave both flags
    // down, so repeating the same settings costs no rebuild.
    cascade->setBookends(start, start, true);
    EXPECT_FALSE(cascade->dirty);
    EXPECT_FALSE(cascade->recomputeMakeup);

    Stage nudged = start;
    // The smallest step a float can take must count as a change: the bookends are compared without
    // a tolerance.
    nudged.focus = std::nextafter(nudged.focus, 1.0f);
    cascade->setBookends(start, nudged, false);
    EXPECT_TRUE(cascade->dirty);
    EXPECT_FALSE(cascade->recomputeMakeup) << "only the third argument asks for new make-up targets";
}

TEST(Cascade, LinkGivesTheSilentChannelTheLoudChannelsReduction)
{
    // Thick adds feedback, where the detector sees the level after reduction, so the link is
    // tested with and without that loop.
    for (int type : {pure, thick})
    {
        Stage s = bookend(type, -30.0f);
        s.link = 1.0f;
        auto cascade = preparedCascade(s, s, 3, false);
        for (long n = 0; n < 4800; ++n)
        {
            float left = sineAt(n, 1000.0, 0.5);
            float right = 0.0f;
            cascade->processStereoSample(left, right);
            // Silence times a gain is still silence, so the linked reduction cannot be heard on
            // this channel and has to be read from the meters below.
            EXPECT_EQ(right, 0.0f);
        }
        for (int i = 0; i < 3; ++i)
        {
            // Without real reduction on the loud channel, two zeros would pass the comparison that
            // follows.
            EXPECT_GT(cascade->grByStage[0][i], 1.0f) << type << " stage " << i;
            // Equal up to the rounding of J + (M - J) with link 1.
            EXPECT_NEAR(cascade->grByStage[1][i], cascade->grByStage[0][i], 1e-4f) << type << " stage " << i;
        }

        // Unlinked, the silent channel stays below threshold.
        s.link = 0.0f;
        // A new cascade is needed, since the old one's followers still hold the reduction from the
        // linked run.
        cascade = preparedCascade(s, s, 3, false);
        for (long n = 0; n < 4800; ++n)
        {
            float left = sineAt(n, 1000.0, 0.5);
            float right = 0.0f;
            cascade->processStereoSample(left, right);
        }
        EXPECT_GT(cascade->grByStage[0][0], 1.0f);
        EXPECT_EQ(cascade->grByStage[1][0], 0.0f);
    }
}

TEST(Cascade, FocusShiftsProcessingBetweenTheChannels)
{
    // Snappy saturates inside and after the stage, so an untouched channel shows both are off.
    struct Case
    {
        float focus;
        bool leftUntouched;
        bool rightUntouched;
    };
    // Focus +1 takes all processing off the left channel, -1 takes it off the right, and 0 leaves
    // both processed.
    for (const Case& c : {Case{1.0f, true, false}, Case{-1.0f, false, true}, Case{0.0f, false, false}})
    {
        Stage s = bookend(snappy, -30.0f);
        s.drive = 1.0f;
        s.focus = c.focus;
        // Make-up gain stays off, as it would change the level of the untouched channel too and
        // hide that its samples come through bit for bit.
        auto cascade = preparedCascade(s, s, 2, false);
        double leftError = 0.0;
        double rightError = 0.0;
        for (long n = 0; n < 9600; ++n)
        {
            const float x = sineAt(n, 200.0, 0.5);
            float left = x;
            float right = x;
            cascade->processStereoSample(left, right);
            // The largest error of the run is kept and compared with exactly 0, so one altered
            // sample is enough to mark a channel as processed.
            leftError = std::max(leftError, static_cast<double>(std::abs(left - x)));
            rightError = std::max(rightError, static_cast<double>(std::abs(right - x)));
        }
        EXPECT_EQ(leftError == 0.0, c.leftUntouched) << "focus " << c.focus << ", left error " << leftError;
        EXPECT_EQ(rightError == 0.0, c.rightUntouched)
            << "focus " << c.focus << ", right error " << rightError;
        EXPECT_EQ(cascade->grByStage[0][1] == 0.0f, c.leftUntouched) << "focus " << c.focus;
        EXPECT_EQ(cascade->grByStage[1][1] == 0.0f, c.rightUntouched) << "focus " << c.focus;
    }
}

TEST(Cascade, CopyOfARunningCascadeContinuesSampleForSample)
{
    // Every kind of state: rotators (Punchy), three-band mode (Smash), look-ahead and
    // look-behind delays, saturation and make-up gliding.
    Stage start = bookend(punchy, -30.0f);
    // Over four stages the look runs -3, -1.33, 0.33 and 2 ms, so two stages look ahead and two
    // behind.
    start.look = -3.0f;
    start.link = 0.5f;
    Stage end = bookend(smash, -24.0f);
    end.look = 2.0f;
    for (bool stereo : {false, true})
    {
        auto original = preparedCascade(start, end, 4);
        long n = 0;
        // The input depends only on the frame number, so both cascades can be given the same
        // sample. In mono the right value is just the input handed back.
        auto run = [&n, stereo](Cascade& c, long at, float& left, float& right)
        {
            left = sineAt(at, 150.0, 0.4) + sineAt(at, 3100.0, 0.2);
            right = sineAt(at, 440.0, 0.3);
            if (stereo)
                c.processStereoSample(left, right);
            else
                left = c.processSample(0, left);
        };
        float left = 0.0f;
        float right = 0.0f;
        // The copy is taken after 3000 samples, when followers, filters and delay lines are filled
        // and a state that was not copied would show.
        for (; n < 3000; ++n)
            run(*original, n, left, right);

        auto copy = std::make_unique<Cascade>();
        *copy = *original;
        for (long k = 0; k < 4000; ++k, ++n)
        {
            float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
            // Both cascades advance in turn on the same frame. State still shared between them
            // would move twice per frame, and the outputs would part.
            run(*original, n, l1, r1);
            run(*copy, n, l2, r2);
            ASSERT_EQ(l1, l2) << "sample " << k << (stereo ? " stereo" : " mono");
            ASSERT_EQ(r1, r2) << "sample " << k << (stereo ? " stereo" : " mono");
        }
    }
}

TEST(Cascade, AlternatingMonoAndStereoRebuildsWithTheirOwnMakeUpTargets)
{
    // With focus the stereo make-up target (power average of the two weighted channels) differs
    // from the mono one (weights 1), so each switch must recompute it.
    Stage s = bookend(pure, -30.0f);
    s.focus = 1.0f;
    auto cascade = preparedCascade(s, s, 2);
    // About 9 dB for mono against 10 log10(2 / (1 + 0.126)), or 2.5 dB, for stereo, where the
    // first channel has weight 0 and keeps its full power. The gap is wide enough that a target
    // left over from the other mode cannot pass.
    const float mono = makeupTargetDb(cascade->stageAt(0), false, 1.0f, 1.0f);
    const float stereo = makeupTargetDb(cascade->stageAt(0), true, 0.0f, 1.0f);
    ASSERT_GT(std::abs(mono - stereo), 1.0f);

    for (int k = 0; k < 6; ++k)
    {
        float left = 0.1f;
        float right = 0.1f;
        if (k % 2 == 0)
            cascade->processStereoSample(left, right);
        else
            cascade->processSample(0, 0.1f);
        const bool wasStereo = k % 2 == 0;
        // The call that switches the mode must also finish the rebuild: the flags are down again
        // and the new target is in place when it returns.
        EXPECT_EQ(cascade->stereoRun, wasStereo);
        EXPECT_FALSE(cascade->dirty);
        EXPECT_FALSE(cascade->recomputeMakeup);
        EXPECT_FLOAT_EQ(cascade->autoGain.stages[0].makeupTarget, wasStereo ? stereo : mono) << k;
    }
}

TEST(Cascade, EndMixChangeRampsOverFiveMilliseconds)
{
    Stage start = bookend(pure, -30.0f);
    auto cascade = preparedCascade(start, start, 3);
    for (int n = 0; n < 100; ++n)
        cascade->processSample(0, 0.0f);

    Stage end = start;
    end.mix = 0.0f;
    cascade->setBookends(start, end, true);
    int samples = 0;
    float previousLast = 1.0f;
    // The limit of 1000 ends the loop should the mix never reach 0; the count is checked
    // afterwards.
    while (cascade->cachedStages[2].mix > 0.0f && samples < 1000)
    {
        cascade->processSample(0, 0.0f);
        ++samples;
        // Rebuilt on every sample of the ramp: the cached mixes move each time.
        const float last = cascade->cachedStages[2].mix;
        ASSERT_LT(last, previousLast) << samples;
        // The middle stage of three takes the mean of the two ends. With the start at 1 and the
        // end at 0.4 on its way down, it stands at 0.7.
        EXPECT_NEAR(cascade->cachedStages[1].mix, 0.5f * (1.0f + last), 1e-6f);
        EXPECT_EQ(cascade->cachedStages[0].mix, 1.0f);
        previousLast = last;
    }
    EXPECT_NEAR(samples, 240, 1) << "a full swing in 5 ms at 48 kHz";
    EXPECT_NEAR(cascade->smoothedEndMix, 0.0f, 1e-6f);
}

TEST(Cascade, UpwardBudgetScalesTheDerivedStages)
{
    const Stage smashStage = bookend(smash, -30.0f);
    for (int n : {1, 2})
    {
        // The budget is worth two stages of upward gain, so one or two stages keep a scale of 1.
        auto cascade = preparedCascade(smashStage, smashStage, n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(cascade->stageAt(i).upwardBudgetScale, 1.0f) << n << " stages";
    }
    auto six = preparedCascade(smashStage, smashStage, 6);
    // cachedStages and the compressors' curves are filled by the rebuild, so a sample has to run
    // before they are read.
    six->processSample(0, 0.0f);
    for (int i = 0; i < 6; ++i)
    {
        // Six equal stages share a budget of two: 2 / 6 = 1/3. The scale must also reach the curve
        // of each stage's band compressors, which is checked on band 1.
        EXPECT_NEAR(six->cachedStages[static_cast<size_t>(i)].upwardBudgetScale, 1.0f / 3.0f, 1e-6f) << i;
        EXPECT_NEAR(six->bandCompressors[0][static_cast<size_t>(i)][1].curve.upwardScale, 1.0f / 3.0f, 1e-6f)
            << i;
    }
}

/** Chunks give what frame-by-frame calls give, bit for bit, output and every meter: full-band
    types with rotators, look-ahead and look-behind, saturators with and without antialiasing, an
    end mix and threshold stepping mid-run (the cache then moves inside a chunk), chunks of uneven
    length, mono chunks, and a three-band cascade. No allocation. */
TEST(Cascade, ChunksMatchFrameByFrameCalls)
{
    struct Case
    {
        int startType, endType, stages;
        bool antialiased, mono;
        /** Without it (and without look-ahead) every stage with feedback steps in the feedback
            lanes. */
        bool lookBehind = true;
        /** The detectors follow their own signal (processStereoChunk with detector rows). */
        bool external = false;
        /** The detector equaliser's 100 Hz high-pass in: the detectors' filters run. */
        bool detectorEq = false;
    };
    for (const Case c :
         {Case{snappy, smooth, 3, false, false}, Case{snappy, smooth, 3, true, false},
          Case{pure, pure, 1, false, false}, Case{punchy, thick, 6, false, false},
          Case{glue, smash, 4, false, false}, Case{snappy, pure, 3, false, true},
          Case{glue, smash, 2, false, true}, Case{snappy, thick, 6, false, false, false},
          Case{smooth, thick, 5, false, true, false}, Case{smash, smash, 6, true, false},
          Case{smash, smash, 3, true, false, true, true}, Case{punchy, smash, 4, false, false, true, true},
          Case{snappy, thick, 3, false, false, false, true},
          Case{pure, pure, 2, false, false, false, false, true},
          Case{snappy, smash, 6, true, false, true, false, true}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.startType << " to " << c.endType << ", " << c.stages << " stages, antialiasing "
                     << c.antialiased << ", mono " << c.mono << ", look-behind " << c.lookBehind
                     << ", external " << c.external << ", detector equaliser " << c.detectorEq);
        Stage start = bookend(c.startType, -30.0f);
        start.look = c.lookBehind ? -2.0f : 0.0f;
        start.link = 0.6f;
        Stage end = bookend(c.endType, -24.0f);
        end.look = c.lookBehind ? 1.5f : 0.0f;
        end.link = 1.0f;
        end.focus = 0.3f;
        auto frames = preparedCascade(start, end, c.stages);
        frames->setAntialiasing(c.antialiased ? 1 : 0);
        if (c.detectorEq)
        {
            // The bands only take effect through applySidechain, which hands them to the
            // compressors. This comes before the copy below, so both cascades start with the same
            // filters.
            frames->sidechainBands = kDefaultSidechainBands;
            frames->sidechainBands[0].bypass = false;
            frames->applySidechain();
        }
        auto chunks = std::make_unique<Cascade>();
        *chunks = *frames;
        const size_t channels = c.mono ? 1 : 2;

        // Counting starts once both cascades and the trace message exist, since building those
        // allocates.
        ScopedAllocationCount allocations;
        long n = 0;
        // The length less one advances by 7 modulo kChunkFrames: 1, 8, 15 and on while they fit,
        // then round again, never below 1 or above kChunkFrames. The frame counter moves in the
        // comparison loop, not here.
        for (int length = 1; n < 6000; length = (length + 6) % Cascade::kChunkFrames + 1)
        {
            // The mix test makes this happen once, at the first chunk boundary from frame 3000 on.
            // Both cascades get the change before the same frame; otherwise their outputs would
            // differ.
            if (n >= 3000 && end.mix == 1.0f)
            {
                // The threshold as well: the stages' gain computers change between chunks.
                end.mix = 0.4f;
                end.threshold = -18.0f;
                frames->setBookends(start, end, false);
                chunks->setBookends(start, end, false);
            }
            float left[Cascade::kChunkFrames];
            float right[Cascade::kChunkFrames];
            float keyLeft[Cascade::kChunkFrames];
            float keyRight[Cascade::kChunkFrames];
            // A tone whose level swells and fades with a 3 Hz sine, so detectors that follow it
            // keep the gain moving independently of the audio.
            const auto keyAt = [](long frame, double hz)
            { return sineAt(frame, hz, 0.5) * sineAt(frame, 3.0, 1.0); };
            for (int t = 0; t < length; ++t)
            {
                left[t] = sineAt(n + t, 150.0, 0.4) + sineAt(n + t, 3100.0, 0.2);
                right[t] = sineAt(n + t, 440.0, 0.3);
                keyLeft[t] = keyAt(n + t, 90.0);
                keyRight[t] = keyAt(n + t, 5000.0);
            }
            if (c.mono)
                chunks->processMonoChunk(left, length);
            else if (c.external)
                chunks->processStereoChunk(left, right, keyLeft, keyRight, length);
            else
                chunks->processStereoChunk(left, right, length);
            for (int t = 0; t < length; ++t, ++n)
            {
                // The chunk was processed in place, so its arrays now hold output and the input
                // has to be computed afresh.
                float l = sineAt(n, 150.0, 0.4) + sineAt(n, 3100.0, 0.2);
                float r = sineAt(n, 440.0, 0.3);
                if (c.mono)
                    l = frames->processSample(0, l);
                else if (c.external)
                    frames->processStereoSample(l, r, keyAt(n, 90.0), keyAt(n, 5000.0));
                else
                    frames->processStereoSample(l, r);
                ASSERT_EQ(left[t], l) << "frame " << n;
                if (!c.mono)
                {
                    ASSERT_EQ(right[t], r) << "frame " << n;
                }
                // The chunk keeps the meters of each of its frames. They are read before the next
                // chunk replaces them.
                const Cascade::SampleMeters m = chunks->chunkMeters.frame(t);
                ASSERT_EQ(m.totalGrDb, frames->totalGrDb) << "frame " << n;
                // Only the channels and stages in use are compared.
                for (size_t ch = 0; ch < channels; ++ch)
                    for (size_t i = 0; i < static_cast<size_t>(c.stages); ++i)
                    {
                        ASSERT_EQ(m.grByStage[ch][i], frames->grByStage[ch][i]) << "frame " << n;
                        ASSERT_EQ(m.downwardByStage[ch][i], frames->downwardByStage[ch][i]) << "frame " << n;
                        ASSERT_EQ(m.upwardByStage[ch][i], frames->upwardByStage[ch][i]) << "frame " << n;
                        ASSERT_EQ(m.inputByStage[ch][i], frames->inputByStage[ch][i]) << "frame " << n;
                    }
            }
            // After a chunk the cascade's own meter fields must hold the values of its last frame,
            // as if the frames had been run one by one.
            ASSERT_EQ(chunks->totalGrDb, frames->totalGrDb);
            ASSERT_EQ(chunks->grByStage, frames->grByStage);
        }
        EXPECT_EQ(allocations.count(), 0u);
    }
}

TEST(Cascade, PerSampleCallsDoNotAllocate)
{
    // Every path: both modes, all four forms, mode switches, moving bookends with make-up
    // recomputation, a stage-count change with reset, a sidechain change and a rate change.
    Stage start = bookend(punchy, -30.0f);
    start.look = -3.0f;
    for (int endType : {glue, smash})
    {
        Stage end = bookend(endType, -20.0f);
        end.look = 2.0f;
        auto cascade = preparedCascade(start, end, 4, true, 96000.0);
        // The fork is built and assigned once before counting starts, so the assignment at sample
        // 3000 must manage with the storage it already has.
        auto fork = std::make_unique<Cascade>();
        *fork = *cascade;

        ScopedAllocationCount allocations;
        for (long n = 0; n < 4000; ++n)
        {
            if (n == 1000)
            {
                cascade->setSampleRate(48000.0);
                // Writing the stage count directly raises no flags, so the rebuild and the new
                // make-up targets have to be asked for by hand.
                cascade->stageCount = 6;
                cascade->dirty = true;
                cascade->recomputeMakeup = true;
                cascade->autoGain.unsettleAll();
                cascade->resetAutoGain();
                cascade->sidechainBands = kDefaultSidechainBands;
                cascade->sidechainBands[0].bypass = false;
                cascade->applySidechain();
            }
            if (n == 3000)
                *fork = *cascade;
            Stage moving = end;
            // The threshold slides from -20 to -20.499 dB and starts again every 500 samples, so
            // the cache is rebuilt all the time, while new make-up targets are asked for on every
            // hundredth sample.
            moving.threshold = -20.0f - 0.001f * static_cast<float>(n % 500);
            cascade->setBookends(start, moving, n % 100 == 0);
            float left = sineAt(n, 200.0, 0.5);
            float right = sineAt(n, 3000.0, 0.3);
            // The form of the call changes every 250 samples. A round takes 1000, so each form
            // runs in four separate stretches, and stretches before and after the changes at 1000
            // and 3000 are covered.
            switch ((n / 250) % 4)
            {
            case 0:
                left = cascade->processSample(0, left);
                break;
            case 1:
                left = cascade->processSample(0, left, right);
                break;
            case 2:
                cascade->processStereoSample(left, right);
                break;
            default:
                cascade->processStereoSample(left, right, right, left);
                break;
            }
        }
        EXPECT_EQ(allocations.count(), 0u) << (endType == smash ? "three-band" : "full-band");
    }
}

TEST(Cascade, SidechainParamsEqualWithinTolerance)
{
    const SidechainBands base = kDefaultSidechainBands;
    struct Case
    {
        const char* name;
        void (*change)(SidechainBand&);
        bool equal;
    };
    // A gain difference of 5e-8 passes as equal and one of 1e-6 does not. The smallest step in
    // frequency is already far larger than either, so it counts as a change. A NaN must compare as
    // different, or it would go unnoticed.
    const Case cases[] = {
        {"unchanged", [](SidechainBand&) {}, true},
        {"frequency by one ulp (6e-5 Hz)",
         [](SidechainBand& b) { b.frequency = std::nextafter(b.frequency, 2e3f); }, false},
        {"gain by 5e-8", [](SidechainBand& b) { b.gain = 5e-8f; }, true},
        {"gain by 1e-6", [](SidechainBand& b) { b.gain += 1e-6f; }, false},
        {"shape", [](SidechainBand& b) { b.shape = SidechainBand::lowShelf; }, false},
        {"slope", [](SidechainBand& b) { b.slope = 24; }, false},
        {"bypass", [](SidechainBand& b) { b.bypass = !b.bypass; }, false},
        {"active", [](SidechainBand& b) { b.active = !b.active; }, false},
        {"NaN gain", [](SidechainBand& b) { b.gain = std::nanf(""); }, false},
    };
    for (const Case& c : cases)
    {
        SidechainBands changed = base;
        c.change(changed[3]);
        EXPECT_EQ(Cascade::sidechainParamsEqual(base, changed), c.equal) << c.name;
        // Swapping the arguments must not alter the answer, whichever side holds the NaN.
        EXPECT_EQ(Cascade::sidechainParamsEqual(changed, base), c.equal) << c.name;
    }
}

TEST(Cascade, SidechainAndAntialiasingReachEveryCompressor)
{
    auto cascade = preparedCascade(bookend(pure), bookend(smash), 6);
    cascade->sidechainBands = kDefaultSidechainBands;
    cascade->sidechainBands[0].bypass = false; // the 100 Hz high-pass: a structural change
    cascade->sidechainTrim = 2.0f;
    cascade->applySidechain();
    cascade->setAntialiasing(1);
    int count = 0;
    auto check = [&](const Compressor& c)
    {
        ++count;
        EXPECT_TRUE(Cascade::sidechainParamsEqual(c.sidechainEq.designedBands, cascade->sidechainBands));
        EXPECT_EQ(c.sidechainEq.trim, 2.0f);
        // 0.005 x 48000 = 240. No sample has run since applySidechain, so the whole crossfade is
        // still ahead.
        EXPECT_EQ(c.sidechainEq.fadeRemaining, 240) << "5 ms crossfade at 48 kHz";
        EXPECT_EQ(c.saturator.antialiasing, 1);
    };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6; ++i)
        {
            check(cascade->fullBandCompressors[ch][i]);
            for (const Compressor& band : cascade->bandCompressors[ch][i])
                check(band);
        }
    // 2 channels x 6 stages x (1 full-band + 3 band compressors) = 48. The count shows that the
    // inner loop really met three bands per stage.
    EXPECT_EQ(count, 48);
    // The saturators after the stages are separate from those inside the compressors, so one
    // setAntialiasing call has to reach both sets.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(cascade->stageSaturators[ch][i].antialiasing, 1);

    // Unlike a direct write to sidechainTrim, which needs applySidechain, this setter passes the
    // trim on to the compressors itself; the last band compressor is checked for it.
    cascade->setDetectorTrim(-1.0f);
    EXPECT_EQ(cascade->sidechainTrim, 0.0f) << "a negative trim counts as 0";
    EXPECT_EQ(cascade->bandCompressors[1][5][2].sidechainEq.trim, 0.0f);
    EXPECT_EQ(cascade->bandCompressors[1][5][2].sidechainEq.fadeRemaining, 240) << "no redesign";
}

TEST(Cascade, SetSampleRateReRatesWithoutClearing)
{
    Stage s = bookend(snappy, -30.0f);
    s.look = -1.0f;
    auto cascade = preparedCascade(s, s, 3, true, 96000.0);
    cascade->setSampleRate(48000.0);
    for (long n = 0; n < 4800; ++n)
        cascade->processSample(0, sineAt(n, 1000.0, 0.5));
    // Three stages at 1 ms each: 3 x 48 samples, which becomes 3 x 96 = 288 after the change to 96
    // kHz below.
    ASSERT_EQ(cascade->totalLatency, 144.0f);
    const float gr = cascade->fullBandCompressors[0][0].mainGr;
    // The reduction must be well above zero, or cleared followers could not be told from ones that
    // carried on.
    ASSERT_GT(gr, 5.0f);

    cascade->setSampleRate(48000.0 + 1e-7);
    EXPECT_FALSE(cascade->dirty) << "changes of 1e-6 Hz or less are ignored";

    cascade->setSampleRate(96000.0);
    EXPECT_TRUE(cascade->dirty);
    EXPECT_EQ(cascade->fullBandCompressors[0][0].mainGr, gr) << "followers carry on";
    // The last channel, stage and band are checked although this run is mono with three stages:
    // units not in use must follow the rate too, as they can be switched in later.
    EXPECT_EQ(cascade->fullBandCompressors[1][5].sampleRate, 96000.0);
    EXPECT_EQ(cascade->bandCompressors[1][5][2].sampleRate, 96000.0);
    EXPECT_EQ(cascade->crossovers[5].sampleRate, 96000.0);
    EXPECT_EQ(cascade->postRotators[1][5].sampleRate, 96000.0);
    EXPECT_EQ(cascade->stageSaturators[1][5].sampleRate, 96000.0);
    // setSampleRate only marks the cache dirty. The new latency appears with the next processed
    // sample.
    cascade->processSample(0, 0.0f);
    EXPECT_EQ(cascade->totalLatency, 288.0f);
    EXPECT_FALSE(cascade->dirty);
}
