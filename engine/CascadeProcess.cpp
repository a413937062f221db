// The per-sample paths of the cascade: the mono and stereo stage loops and the end of a stage.
#include "Cascade.h"

#include "BlockLogExp.h"
#include "ChunkKernels.h"
#include "DspMath.h"
#include "FeedbackLanes.h"
#include "SaturatorRunLanes.h"

#include <algorithm>
#include <cassert>

namespace vantor
{
static_assert(Cascade::kChunkFrames % kChunkKernelGrain == 0, "a chunk's rows are whole kernel blocks");

float Cascade::processSample(int /*channel*/, float x)
{
    beginSample(false);
    return runMono(x, 0.0f, false);
}

float Cascade::processSample(int /*channel*/, float x, float detector)
{
    beginSample(false);
    return runMono(x, detector, true);
}

void Cascade::processStereoSample(float& left, float& right)
{
    beginSample(true);
    runStereo(left, right, 0.0f, 0.0f, false);
}

void Cascade::processStereoSample(float& left, float& right, float detectorLeft, float detectorRight)
{
    beginSample(true);
    runStereo(left, right, detectorLeft, detectorRight, true);
}

StageFinish StageFinish::of(const Stage& s) noexcept
{
    return {s.outputDrive * (clampf(s.drive, 0.0f, 1.0f) * 4.0f) * s.stageShare,
            6.0f * s.outputBassDriveBoost, clampf(s.mix, 0.0f, 1.0f),
            Saturator::Settings::of(s.outputOddMix, s.midEmphasis, s.highEmphasis)};
}

float Cascade::finishStage(int channel, int i, const StageFinish& finish, float wet, float dry, float weight)
{
    assert(channel >= 0 && channel < kChannels && i >= 0 && i < kMaxStages);
    Saturator& saturator = stageSaturators[static_cast<size_t>(channel)][static_cast<size_t>(i)];
    const float amount = finish.outputAmount * weight;

    float y = wet;
    if (amount > 0.0f)
    {
        // More drive on bass-heavy material, where the saturation is least audible.
        const float bassShare = saturator.trackBassShare(wet);
        y = saturator.shape(wet, amount * (1.0f + finish.bassDriveBoost * bassShare), finish.outputShape);
    }
    else
    {
        saturator.rest();
    }
    return dry + (y - dry) * finish.mix;
}

float Cascade::runMono(float x, float detector, bool external)
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto si = static_cast<size_t>(i);
        const Stage& s = cachedStages[si];
        inputByStage[0][si] = x;
        const std::array<float, kBands>& gains = autoGain.updateDeterministicAutoGain(i, autoGainEnabled);

        const bool rotated = rotationAmounts[si] > 0.0f;
        PhaseRotator& pre = preRotators[0][si];
        PhaseRotator& post = postRotators[0][si];

        float y;
        if (!multiband)
        {
            Compressor& c = fullBandCompressors[0][si];
            // The detector sees the unrotated input: rotation changes the crest, not the level.
            const float level = c.detectorLevelDb(c.advanceDetector(external ? detector : x));
            const float audio = rotated ? pre.process(x) : x;
            const GainStep step = c.updateControl(level);
            y = c.processAudioSubsample(audio, step.linearGain, step.grDb);
            y = finishStage(0, i, stageFinishes[si], y * gains[0], c.delayedDry, 1.0f);
            grByStage[0][si] = c.grDb;
            downwardByStage[0][si] = c.downwardDb;
            upwardByStage[0][si] = c.upwardDb;
        }
        else
        {
            const float audio = rotated ? pre.process(x) : x;
            float dry = 0.0f;
            y = processStageMb(i, s, audio, x, detector, external, rotated, gains, dry);
            y = finishStage(0, i, stageFinishes[si], y, dry, 1.0f);
        }
        if (rotated)
            y = post.process(y);
        x = y;
        sum += grByStage[0][si];
    }
    totalGrDb = sum;
    return x;
}

Cascade::StereoStageMeters Cascade::runStereoFullBandStage(int i, float& left, float& right,
                                                           float detectorLeft, float detectorRight,
                                                           bool external)
{
    const auto si = static_cast<size_t>(i);
    const Stage& s = cachedStages[si];
    const std::array<float, kBands>& gains = autoGain.updateDeterministicAutoGain(i, autoGainEnabled);

    const bool rotated = rotationAmounts[si] > 0.0f;
    const float audioLeft = rotated ? preRotators[0][si].process(left) : left;
    const float audioRight = rotated ? preRotators[1][si].process(right) : right;

    Compressor& cl = fullBandCompressors[0][si];
    Compressor& cr = fullBandCompressors[1][si];
    const float levelLeft = cl.detectorLevelDb(cl.advanceDetector(external ? detectorLeft : left));
    const float levelRight = cr.detectorLevelDb(cr.advanceDetector(external ? detectorRight : right));
    // Link pulls each channel's level toward the louder one.
    const float loudest = std::max(levelLeft, levelRight);
    const GainStep stepLeft = cl.updateControl(levelLeft + (loudest - levelLeft) * s.link);
    const GainStep stepRight = cr.updateControl(levelRight + (loudest - levelRight) * s.link);
    const float yl = cl.processAudioSubsample(audioLeft, stepLeft.linearGain, stepLeft.grDb);
    const float yr = cr.processAudioSubsample(audioRight, stepRight.linearGain, stepRight.grDb);
    const std::array<float, kChannels>& w = focusWeights[si];
    left = finishStage(0, i, stageFinishes[si], yl * gains[0], cl.delayedDry, w[0]);
    right = finishStage(1, i, stageFinishes[si], yr * gains[0], cr.delayedDry, w[1]);
    if (rotated)
    {
        left = postRotators[0][si].process(left);
        right = postRotators[1][si].process(right);
    }
    return {{cl.grDb, cr.grDb}, {cl.downwardDb, cr.downwardDb}, {cl.upwardDb, cr.upwardDb}};
}

namespace
{
// Plain loops over a run's rows. The rows are distinct arrays, but reached through references
// into the cascade the compiler cannot tell them apart (nor from the settings it reads), so it
// stepped them one value at a time: through restricted pointers and copied settings they run in
// vectors, with the same values.

/** y[t] *= gain[t]. */
void multiplyInPlace(float* __restrict y, const float* __restrict gain, int count)
{
    for (int t = 0; t < count; ++t)
        y[t] *= gain[t];
}

/** amounts[t] = amount * (1 + boost * amounts[t]): bass shares into output saturation amounts. */
void boostedAmounts(float* __restrict amounts, float amount, float boost, int count)
{
    for (int t = 0; t < count; ++t)
        amounts[t] = amount * (1.0f + boost * amounts[t]);
}

/** out[t] = dry[t] + (wet[t] - dry[t]) * mix. */
void mixInto(float* __restrict out, const float* __restrict dry, const float* __restrict wet, float mix,
             int count)
{
    for (int t = 0; t < count; ++t)
        out[t] = dry[t] + (wet[t] - dry[t]) * mix;
}

/** How many of the values are above 0. */
int countPositive(const float* __restrict values, int count)
{
    int positive = 0;
    for (int t = 0; t < count; ++t)
        positive += values[t] > 0.0f ? 1 : 0;
    return positive;
}

/** The chunk's signal from frame from on. */
std::array<float*, Cascade::kChannels> signalFrom(const std::array<float*, Cascade::kChannels>& signal,
                                                  int channels, int from)
{
    return {signal[0] + from, channels == Cascade::kChannels ? signal[1] + from : nullptr};
}

/** Calls inGroup(group, n, length) for runs[0..size) in groups of at most kGroup that share a
    length (a run's count): the runs of a pass do but for the chunk's last, shorter run.
    member(run) gives what the group holds of a run. */
template <int kGroup, typename Run, typename ToMember, typename InGroup>
void inGroupsByLength(const Run* runs, int size, ToMember&& member, InGroup&& inGroup)
{
    using Member = decltype(member(runs[0]));
    std::array<bool, Cascade::kMaxStages * Cascade::kChannels> done{};
    std::array<Member, kGroup> group{};
    for (size_t r = 0; r < static_cast<size_t>(size); ++r)
    {
        if (done[r])
            continue;
        const int length = runs[r].count;
        int filled = 0;
        for (size_t q = r; q < static_cast<size_t>(size); ++q)
        {
            if (done[q] || runs[q].count != length)
                continue;
            done[q] = true;
            group[static_cast<size_t>(filled++)] = member(runs[q]);
            if (filled == kGroup)
            {
                inGroup(group.data(), filled, length);
                filled = 0;
            }
        }
        if (filled > 0)
            inGroup(group.data(), filled, length);
    }
}
} // namespace

bool Cascade::innerRidesAlong(int i, int channels) const
{
    bool rides = true;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
    {
        const Compressor& comp = fullBandCompressors[c][static_cast<size_t>(i)];
        rides = rides && FeedbackLanes::suits(comp) && comp.saturator.antialiasing == 0 &&
                comp.innerAmount * comp.channelWeight > 0.0f;
    }
    return rides;
}

bool Cascade::stageHasFeedback(int i, int channels) const
{
    bool feedback = false;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
        feedback = feedback || fullBandCompressors[c][static_cast<size_t>(i)].stage.feedback > 0.0f;
    return feedback;
}

void Cascade::runFullBandStagesInChunk(const std::array<float*, kChannels>& signal, int channels, int count)
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    // The compressors' settings stand still through the chunk, not beyond it.
    feedbackLaneCache.clear();
    std::array<bool, kMaxStages> feedback{};
    int feedbackStages = 0;
    for (int i = 0; i < n; ++i)
    {
        feedback[static_cast<size_t>(i)] = stageHasFeedback(i, channels);
        feedbackStages += feedback[static_cast<size_t>(i)] ? 1 : 0;
    }

    // A stage with feedback steps frame by frame, one long chain of latencies. With several such
    // stages the chunk runs as a wavefront of shorter runs: while stage i works on run j, stage
    // i + 1 works on run j - 1, whose input stage i has finished, and the control steps of all
    // of them share one loop, so their chains overlap. Each stage still sees its own frames in
    // order, so nothing but the timing changes.
    const int runFrames = feedbackStages >= 2 ? std::min(kWavefrontFrames, count) : count;
    const int runs = (count + runFrames - 1) / runFrames;
    for (int pass = 0; pass < runs + n - 1; ++pass)
    {
        const int first = std::max(0, pass - runs + 1);
        const int last = std::min(n - 1, pass);
        struct PendingControl
        {
            Compressor::ControlRun run;
            int count;
        };
        std::array<PendingControl, kMaxStages> controls{};
        int controlCount = 0;
        std::array<StageSpan, kMaxStages> spans{};
        int spanCount = 0;
        for (int i = first; i <= last; ++i)
        {
            const int from = (pass - i) * runFrames;
            const int frames = std::min(runFrames, count - from);
            spans[static_cast<size_t>(spanCount++)] = {i, from, frames};
            if (feedback[static_cast<size_t>(i)])
                controls[static_cast<size_t>(controlCount++)] = {
                    beginControlByFrame(i, signal, channels, from, frames), frames};
            else
                controlChunkInPhases(i, signal, channels, from, frames);
        }
        inGroupsByLength<Compressor::kMaxControlRuns>(
            controls.data(), controlCount, [](const PendingControl& c) { return c.run; },
            [this, channels](const Compressor::ControlRun* group, int size, int length)
            { Compressor::controlFrameByFrame(group, size, channels, length, &feedbackLaneCache); });
        for (int k = 0; k < spanCount; ++k)
        {
            const StageSpan& span = spans[static_cast<size_t>(k)];
            if (feedback[static_cast<size_t>(span.stage)])
                endControlByFrame(span.stage, signal, channels, span.from, span.count);
        }
        finishStageRuns(spans.data(), spanCount, signal, channels);
    }
}

void Cascade::finishStageRuns(const StageSpan* spans, int spanCount,
                              const std::array<float*, kChannels>& chunkSignal, int channels)
{
    const auto channelCount = static_cast<size_t>(channels);
    // The audio after the gain depends on nothing later: each saturator runs over the whole run,
    // and the saturators of every stage of the pass run their filters side by side: first the
    // inner ones, then (after make-up) the stage ends'. Each run's gain and gain-reduction rows
    // are spent by now, and hold its saturators' products and amounts.
    for (int k = 0; k < spanCount; ++k)
    {
        const StageSpan& span = spans[k];
        const auto si = static_cast<size_t>(span.stage);
        StageRun& run = stageRuns[si];
        for (size_t c = 0; c < channelCount; ++c)
        {
            Compressor& comp = fullBandCompressors[c][si];
            if (run.innerRode)
            {
                // Shaped and filtered along the control steps; the run's last input (the dry
                // signal at the gain) and amount leave the saturator's history.
                const auto last = static_cast<size_t>(span.count - 1);
                comp.saturator.endShapedRun(run.dry[c][last] * run.gain[c][last], run.innerAmounts[c][last]);
            }
            else if (comp.innerAmount * comp.channelWeight > 0.0f)
            {
                ChunkValues& amounts = run.stepGr[c];
                for (size_t t = 0; t < static_cast<size_t>(span.count); ++t)
                    amounts[t] = comp.innerSaturationAmount(amounts[t]);
                saturateChunk(comp.saturator, run.wet[c], amounts, comp.innerShape, span.count, run.gain[c],
                              pendingProducts, threeBandRun.saturatorRows());
            }
            else
            {
                // Every amount is 0 (innerSaturationAmount): the saturator rests throughout.
                comp.saturator.restFor(span.count);
            }
        }
    }
    pendingProducts.finish();

    // The stage ends' saturation, its drive raised on bass: the bass tracking reads only the wet
    // signal, so it runs ahead of the shaping, in lanes too. A drive boost below 0 could take an
    // amount to 0, where shaping rests and decays the tracker too: such a saturator runs sample
    // by sample.
    struct BassTracking
    {
        SaturatorRunLanes::BassRun run;
        int count;
        size_t stage, channel;
        float amount;
    };
    std::array<BassTracking, kMaxStages * kChannels> tracking{};
    int trackingCount = 0;
    for (int k = 0; k < spanCount; ++k)
    {
        const StageSpan& span = spans[k];
        const auto si = static_cast<size_t>(span.stage);
        StageRun& run = stageRuns[si];
        const StageFinish& finish = stageFinishes[si];
        for (size_t c = 0; c < channelCount; ++c)
        {
            ChunkValues& y = run.wet[c];
            multiplyInPlace(y.data(), run.makeup.data(), span.count);
            Saturator& saturator = stageSaturators[c][si];
            // A mono cascade finishes its stages at full weight.
            const float amount = finish.outputAmount * (channels == kChannels ? focusWeights[si][c] : 1.0f);
            if (!(amount > 0.0f))
                saturator.restFor(span.count);
            else if (finish.bassDriveBoost < 0.0f)
                for (size_t t = 0; t < static_cast<size_t>(span.count); ++t)
                {
                    const float bassShare = saturator.trackBassShare(y[t]);
                    y[t] = saturator.shape(y[t], amount * (1.0f + finish.bassDriveBoost * bassShare),
                                           finish.outputShape);
                }
            else
                tracking[static_cast<size_t>(trackingCount++)] = {
                    {&saturator, y.data(), run.stepGr[c].data(), run.gain[c].data()},
                    span.count,
                    si,
                    c,
                    amount};
        }
    }
    inGroupsByLength<SaturatorRunLanes::kLanes>(
        tracking.data(), trackingCount, [](const BassTracking& t) { return t.run; },
        [](const SaturatorRunLanes::BassRun* lanes, int n, int length)
        { SaturatorRunLanes::trackBassEnvelopes(lanes, n, length); });

    // The tracked saturators' amounts from their bass shares (in the gain-reduction rows, their
    // full envelopes in the gain rows, where the products then go).
    for (size_t k = 0; k < static_cast<size_t>(trackingCount); ++k)
    {
        const BassTracking& tracked = tracking[k];
        StageRun& run = stageRuns[tracked.stage];
        const StageFinish& finish = stageFinishes[tracked.stage];
        ChunkValues& amounts = run.stepGr[tracked.channel];
        bassShareBlock(amounts.data(), run.gain[tracked.channel].data(), tracked.count);
        boostedAmounts(amounts.data(), tracked.amount, finish.bassDriveBoost, tracked.count);
        saturateChunk(stageSaturators[tracked.channel][tracked.stage], run.wet[tracked.channel], amounts,
                      finish.outputShape, tracked.count, run.gain[tracked.channel], pendingProducts,
                      threeBandRun.saturatorRows());
    }
    pendingProducts.finish();

    for (int k = 0; k < spanCount; ++k)
    {
        const StageSpan& span = spans[k];
        const auto si = static_cast<size_t>(span.stage);
        const StageRun& run = stageRuns[si];
        const bool rotated = rotationAmounts[si] > 0.0f;
        const std::array<float*, kChannels> signal = signalFrom(chunkSignal, channels, span.from);
        const float mix = stageFinishes[si].mix;
        for (size_t c = 0; c < channelCount; ++c)
        {
            mixInto(signal[c], run.dry[c].data(), run.wet[c].data(), mix, span.count);
            if (rotated)
            {
                PhaseRotator& post = postRotators[c][si];
                for (int t = 0; t < span.count; ++t)
                    signal[c][t] = post.process(signal[c][t]);
            }
        }
    }
}

Compressor::ControlRun Cascade::beginControlByFrame(int i, const std::array<float*, kChannels>& chunkSignal,
                                                    int channels, int from, int count)
{
    const auto si = static_cast<size_t>(i);
    StageRun& run = stageRuns[si];
    autoGain.fillDeterministicAutoGain(i, autoGainEnabled, run.makeup.data(), count);

    // The gain computers chain from frame to frame through their feedback; the audio around
    // them needs only their gains, so it runs over the run of frames on its own.
    const auto firstFrame = static_cast<size_t>(from);
    const auto frames = static_cast<size_t>(count);
    const bool rotated = rotationAmounts[si] > 0.0f;
    run.innerRode = innerRidesAlong(i, channels);
    Compressor::ControlRun control{};
    control.link = cachedStages[si].link;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
    {
        Compressor& comp = fullBandCompressors[c][si];
        control.compressors[c] = &comp;
        control.detector[c] = chunkSignal[c] + from;
        control.rows[c] = {run.gain[c].data(), run.stepGr[c].data(),
                           chunkMeters.downwardByStage[c][si].data() + firstFrame,
                           chunkMeters.upwardByStage[c][si].data() + firstFrame};

        // The look-ahead delay's output is the stage's dry signal: it needs no gain, so it is
        // ready before the steps, where the gain may meet it.
        ChunkValues& dry = run.dry[c];
        std::copy_n(chunkSignal[c] + from, frames, dry.begin());
        if (rotated)
            for (size_t t = 0; t < frames; ++t)
                dry[t] = preRotators[c][si].process(dry[t]);
        comp.audioDelay.processInPlace(dry.data(), count);
        comp.delayedDry = dry[frames - 1];
        if (run.innerRode)
            control.inner[c] = {dry.data(), run.wet[c].data(), run.innerAmounts[c].data()};
    }
    return control;
}

void Cascade::endControlByFrame(int i, const std::array<float*, kChannels>& chunkSignal, int channels,
                                int from, int count)
{
    const auto si = static_cast<size_t>(i);
    const auto frames = static_cast<size_t>(count);
    StageRun& run = stageRuns[si];
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
    {
        std::copy_n(chunkSignal[c] + from, frames, chunkMeters.inputByStage[c][si].begin() + from);
        std::copy_n(run.stepGr[c].begin(), frames, chunkMeters.grByStage[c][si].begin() + from);
        if (!run.innerRode)
            for (size_t t = 0; t < frames; ++t)
                run.wet[c][t] = run.dry[c][t] * run.gain[c][t];
    }
}

void Cascade::controlChunkInPhases(int i, const std::array<float*, kChannels>& chunkSignal, int channels,
                                   int from, int count)
{
    const auto si = static_cast<size_t>(i);
    const auto channelCount = static_cast<size_t>(channels);
    const Stage& s = cachedStages[si];
    const bool rotated = rotationAmounts[si] > 0.0f;
    const auto frames = static_cast<size_t>(count);
    const auto firstFrame = static_cast<size_t>(from);
    const std::array<float*, kChannels> signal = signalFrom(chunkSignal, channels, from);
    StageRun& run = stageRuns[si];

    autoGain.fillDeterministicAutoGain(i, autoGainEnabled, run.makeup.data(), count);

    // Each channel's detector and audio run through the chunk on their own: only their own
    // filters and delays carry from frame to frame, and the levels' logarithms are taken for the
    // whole chunk at once.
    ChunkChannels& audio = run.dry;
    ChunkChannels level{};
    for (size_t c = 0; c < channelCount; ++c)
    {
        for (size_t t = 0; t < frames; ++t)
        {
            const float x = signal[c][t];
            chunkMeters.inputByStage[c][si][firstFrame + t] = x;
            audio[c][t] = x;
            level[c][t] = x;
        }
        if (rotated)
            for (size_t t = 0; t < frames; ++t)
                audio[c][t] = preRotators[c][si].process(audio[c][t]);
    }
    if (channels == kChannels)
        Compressor::detectMagnitudesWithoutFeedback(fullBandCompressors[0][si], level[0].data(),
                                                    fullBandCompressors[1][si], level[1].data(), count);
    else
        fullBandCompressors[0][si].detectMagnitudesWithoutFeedback(level[0].data(), count);
    for (size_t c = 0; c < channelCount; ++c)
    {
        logBlock(level[c].data(), level[c].data(), count);
        for (size_t t = 0; t < frames; ++t)
            level[c][t] = kDbPerNeper * level[c][t];
    }
    // Link pulls each channel's level toward the louder one.
    if (channels == kChannels)
        for (size_t t = 0; t < frames; ++t)
        {
            const float loudest = std::max(level[0][t], level[1][t]);
            for (size_t c = 0; c < kChannels; ++c)
                level[c][t] = level[c][t] + (loudest - level[c][t]) * s.link;
        }

    // The ballistics are the only chain from frame to frame; the curve before them and the
    // outputs after them are worked out frame by frame on their own.
    ChunkChannels& stepGr = run.stepGr;
    for (size_t c = 0; c < channelCount; ++c)
        curveBlock(fullBandCompressors[c][si].curve, level[c].data(), stepGr[c].data(), count);
    if (channels == kChannels)
        Compressor::followTargets(fullBandCompressors[0][si], stepGr[0].data(), fullBandCompressors[1][si],
                                  stepGr[1].data(), count);
    else
        fullBandCompressors[0][si].followTargets(stepGr[0].data(), count);

    for (size_t c = 0; c < channelCount; ++c)
    {
        Compressor& comp = fullBandCompressors[c][si];
        ChunkValues& gain = run.gain[c];
        for (size_t t = 0; t < frames; ++t)
            gain[t] = -kDbToExponent * stepGr[c][t];
        expBlock(gain.data(), gain.data(), count);
        // The look-ahead delay: its output is the stage's dry signal.
        ChunkValues& dry = audio[c];
        comp.audioDelay.processInPlace(dry.data(), count);
        comp.delayedDry = dry[frames - 1];
        for (size_t t = 0; t < frames; ++t)
            run.wet[c][t] = dry[t] * gain[t];
        Compressor::ControlOutputs out{};
        for (size_t t = 0; t < frames; ++t)
        {
            out = comp.outputsOf(stepGr[c][t], level[c][t], gain[t]);
            chunkMeters.grByStage[c][si][firstFrame + t] = out.grDb;
            chunkMeters.downwardByStage[c][si][firstFrame + t] = out.downwardDb;
            chunkMeters.upwardByStage[c][si][firstFrame + t] = out.upwardDb;
        }
        // What the last frame's updateControl would have left behind.
        comp.levelDb = level[c][frames - 1];
        comp.grDb = out.grDb;
        comp.downwardDb = out.downwardDb;
        comp.upwardDb = out.upwardDb;
        comp.linearGain = out.linearGain;
    }
}

void Cascade::PendingProducts::add(Saturator& saturator, const Saturator::Settings& settings, float* x,
                                   const float* amounts, float* products, int count, bool antialiased)
{
    assert(size < static_cast<int>(runs.size()));
    runs[static_cast<size_t>(size++)] = {&saturator, &settings, x, amounts, products, count, antialiased};
}

void Cascade::PendingProducts::finish()
{
    inGroupsByLength<SaturatorRunLanes::kLanes>(
        runs.data(), size,
        [](const Run& run) {
            return SaturatorRunLanes::Run{run.saturator, run.settings, run.products};
        },
        [](const SaturatorRunLanes::Run* lanes, int n, int length)
        { SaturatorRunLanes::filterProducts(lanes, n, length); });
    for (size_t r = 0; r < static_cast<size_t>(size); ++r)
    {
        const Run& run = runs[r];
        if (run.antialiased)
            Saturator::addFilteredProductsOnly(run.x, run.amounts, run.products, run.count);
        else
            run.saturator->addFilteredProducts(run.x, run.amounts, run.products, run.count);
    }
    size = 0;
}

void Cascade::saturateChunk(Saturator& saturator, ChunkValues& x, const ChunkValues& amounts,
                            const Saturator::Settings& settings, int count, ChunkValues& products,
                            PendingProducts& pending, Saturator::AntialiasedRunRows runRows)
{
    const int shaped = countPositive(amounts.data(), count);
    if (shaped == 0)
    {
        saturator.restFor(count);
        return;
    }
    const bool antialiased = saturator.antialiasing != 0;
    if (shaped == count)
    {
        // Shaped throughout: the distortion products as one block (antialiased ones through the
        // run form, their antiderivatives worked out as a block too); the filters wait, to run
        // beside the other saturators' of the pass.
        if (antialiased)
            saturator.antialiasedProductsRun(x.data(), amounts.data(), settings, count,
                                             {runRows.driven, runRows.odd, runRows.even, products.data()});
        else
            shapeProductBlock(x.data(), amounts.data(), settings.oddMix, products.data(), count);
        pending.add(saturator, settings, x.data(), amounts.data(), products.data(), count, antialiased);
        return;
    }
    if (antialiased)
    {
        // Each antialiased step needs the one before, but not its result: each run of shaped
        // steps goes through the run form; a step whose amount is not above 0 rests.
        for (int t = 0; t < count;)
        {
            if (!(amounts[static_cast<size_t>(t)] > 0.0f))
            {
                saturator.rest();
                ++t;
                continue;
            }
            int end = t + 1;
            while (end < count && amounts[static_cast<size_t>(end)] > 0.0f)
                ++end;
            saturator.shapeAntialiasedRun(x.data() + t, amounts.data() + t, settings, end - t, runRows);
            t = end;
        }
        return;
    }
    shapeProductBlock(x.data(), amounts.data(), settings.oddMix, products.data(), count);
    for (size_t t = 0; t < static_cast<size_t>(count); ++t)
    {
        if (amounts[t] > 0.0f)
            x[t] = saturator.shapeWithProduct(x[t], amounts[t], products[t], settings);
        else
            saturator.rest();
    }
}

void Cascade::runStereo(float& left, float& right, float detectorLeft, float detectorRight, bool external)
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto si = static_cast<size_t>(i);
        inputByStage[0][si] = left;
        inputByStage[1][si] = right;

        if (!multiband)
        {
            const StereoStageMeters m =
                runStereoFullBandStage(i, left, right, detectorLeft, detectorRight, external);
            for (size_t c = 0; c < kChannels; ++c)
            {
                grByStage[c][si] = m.gr[c];
                downwardByStage[c][si] = m.downward[c];
                upwardByStage[c][si] = m.upward[c];
            }
        }
        else
        {
            const Stage& s = cachedStages[si];
            const std::array<float, kBands>& gains = autoGain.updateDeterministicAutoGain(i, autoGainEnabled);
            const bool rotated = rotationAmounts[si] > 0.0f;
            const float audioLeft = rotated ? preRotators[0][si].process(left) : left;
            const float audioRight = rotated ? preRotators[1][si].process(right) : right;
            processStageMbStereo(i, s, audioLeft, audioRight, left, right, detectorLeft, detectorRight,
                                 external, rotated, gains);
            if (rotated)
            {
                left = postRotators[0][si].process(left);
                right = postRotators[1][si].process(right);
            }
        }
        sum += std::max(grByStage[0][si], grByStage[1][si]);
    }
    totalGrDb = sum;
}

Cascade::SampleMeters Cascade::currentMeters() const
{
    return {totalGrDb, grByStage, downwardByStage, upwardByStage, inputByStage};
}

Cascade::SampleMeters Cascade::ChunkMeters::frame(int t) const
{
    const auto ti = static_cast<size_t>(t);
    SampleMeters m;
    m.totalGrDb = totalGrDb[ti];
    for (size_t c = 0; c < kChannels; ++c)
        for (size_t si = 0; si < kMaxStages; ++si)
        {
            m.grByStage[c][si] = grByStage[c][si][ti];
            m.downwardByStage[c][si] = downwardByStage[c][si][ti];
            m.upwardByStage[c][si] = upwardByStage[c][si][ti];
            m.inputByStage[c][si] = inputByStage[c][si][ti];
        }
    return m;
}

void Cascade::ChunkMeters::setFrame(int t, const SampleMeters& m)
{
    const auto ti = static_cast<size_t>(t);
    totalGrDb[ti] = m.totalGrDb;
    for (size_t c = 0; c < kChannels; ++c)
        for (size_t si = 0; si < kMaxStages; ++si)
        {
            grByStage[c][si][ti] = m.grByStage[c][si];
            downwardByStage[c][si][ti] = m.downwardByStage[c][si];
            upwardByStage[c][si][ti] = m.upwardByStage[c][si];
            inputByStage[c][si][ti] = m.inputByStage[c][si];
        }
}

void Cascade::processStereoChunk(float* left, float* right, int count)
{
    processChunk({left, right}, kChannels, count);
}

void Cascade::processMonoChunk(float* samples, int count)
{
    processChunk({samples, nullptr}, 1, count);
}

void Cascade::processStereoChunk(float* left, float* right, const float* detectorLeft,
                                 const float* detectorRight, int count)
{
    processChunk({left, right}, kChannels, count, {detectorLeft, detectorRight});
}

void Cascade::processChunk(const std::array<float*, kChannels>& signal, int channels, int count,
                           const std::array<const float*, kChannels>& detectors)
{
    assert(count >= 1 && count <= kChunkFrames);
    const bool stereo = channels == kChannels;
    const bool external = detectors[0] != nullptr;
    assert(!external || (detectors[1] != nullptr || !stereo));
    // The first frame's start may rebuild the cache or step a mix; after it, a steady start
    // means the stages stay as they are for every frame of the chunk.
    beginSample(stereo);
    const bool steady = sampleStartIsSteady(stereo);
    if (steady && multiband && stereo)
    {
        runThreeBandStagesInChunk(signal, detectors, count);
        finishChunkMeters(channels, count);
        return;
    }
    if (!steady || multiband || external)
    {
        for (int t = 0; t < count; ++t)
        {
            if (t > 0)
                beginSample(stereo);
            const float detectorLeft = external ? detectors[0][t] : 0.0f;
            if (stereo)
                runStereo(signal[0][t], signal[1][t], detectorLeft, external ? detectors[1][t] : 0.0f,
                          external);
            else
                signal[0][t] = runMono(signal[0][t], detectorLeft, external);
            chunkMeters.setFrame(t, currentMeters());
        }
        return;
    }

    runFullBandStagesInChunk(signal, channels, count);
    finishChunkMeters(channels, count);
}

void Cascade::finishChunkMeters(int channels, int count)
{
    const bool stereo = channels == kChannels;
    const int n = std::clamp(stageCount, 1, kMaxStages);
    // Each frame's total adds its stages in order, as the per-frame calls do.
    const auto frames = static_cast<size_t>(count);
    ChunkMeters::Row& total = chunkMeters.totalGrDb;
    std::fill_n(total.begin(), frames, 0.0f);
    for (size_t si = 0; si < static_cast<size_t>(n); ++si)
    {
        const ChunkMeters::Row& left = chunkMeters.grByStage[0][si];
        const ChunkMeters::Row& right = chunkMeters.grByStage[1][si];
        for (size_t t = 0; t < frames; ++t)
            total[t] += stereo ? std::max(left[t], right[t]) : left[t];
    }

    // The meter fields keep the entries of stages from N on (and in mono those of channel 1), as
    // the per-frame calls do.
    const size_t last = frames - 1;
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
        for (size_t si = 0; si < static_cast<size_t>(n); ++si)
        {
            grByStage[c][si] = chunkMeters.grByStage[c][si][last];
            downwardByStage[c][si] = chunkMeters.downwardByStage[c][si][last];
            upwardByStage[c][si] = chunkMeters.upwardByStage[c][si][last];
            inputByStage[c][si] = chunkMeters.inputByStage[c][si][last];
        }
    totalGrDb = total[last];
}
} // namespace vantor
