/*
 * Prepares, re-rates and configures the cascade, turning two bookend stages into settings for
 * every compressor, delay, rotator and make-up target. Setters only store values and raise dirty
 * or recomputeMakeup; beginSample later acts on them by calling updateCascadeCache, so several
 * changes cost one rebuild. That rebuild interpolates stages 0 to N-1 from the bookends with their
 * smoothed mixes, then pushes the results into the per-channel objects. The sample rate has to be
 * set before anything derives a stage, because the look plan depends on it.
 */
#include "Cascade.h"

#include "DspMath.h"
#include "LookPlan.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
constexpr double kPreRotatorHz = 70.0;
constexpr double kPostRotatorHz = 450.0;
// A mix step no larger than this counts as settled; the smoothed value then stays where it is, so
// a float remainder cannot force a rebuild on every sample.
constexpr float kMixTolerance = 1e-7f;
constexpr float kSidechainTolerance = 1e-7f;
constexpr float kLookaheadTolerance = 0.001f;

/** Every element of a [channel][stage] array, in order. */
template <typename T, typename F> void forEach(Cascade::PerChannel<T>& items, F&& f)
{
    for (auto& channel : items)
        for (auto& item : channel)
            f(item);
}

/** Every compressor of the cascade, full-band and band ones. */
template <typename F> void forEachCompressor(Cascade& c, F&& f)
{
    // f is handed on as an lvalue both times, since it is used again for the band compressors.
    forEach(c.fullBandCompressors, f);
    forEach(c.bandCompressors,
            [&f](std::array<Compressor, Cascade::kBands>& bands)
            {
                for (Compressor& band : bands)
                    f(band);
            });
}

// One-pole coefficient with a 5 ms time constant: at 48000 Hz, 0.005 * 48000 = 240 samples, giving
// 1 - exp(-1/240), about 0.00416.
float delaySmoothStep(double rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
}

// Linear step that crosses 0..1 in 5 ms: 1/240 at 48000 Hz. The floor under the divisor keeps a
// zero rate from dividing by zero.
float mixStepFor(double rate)
{
    return static_cast<float>(1.0 / std::max(0.005 * rate, 1e-9));
}

// Limits a requested delay to what the line holds, since look times come from the settings and not
// from the buffer size.
float clampDelay(float samples, const DelayLine& line)
{
    return clampf(samples, 0.0f, static_cast<float>(line.maxDelay));
}

/** Focus weights of channel 0 and 1: each channel's weight falls to 0 at its far end. */
std::array<float, Cascade::kChannels> focusWeightsOf(float focus)
{
    // Focus 0.5 gives {0.5, 1}, focus -0.25 gives {1, 0.75} and focus 0 gives {1, 1}, so at least
    // one channel keeps full weight.
    const float f = clampf(focus, -1.0f, 1.0f);
    return {f >= 0.0f ? 1.0f - f : 1.0f, f <= 0.0f ? f + 1.0f : 1.0f};
}

/** Moves value toward target by at most step. */
float stepToward(float value, float target, float step)
{
    return value + clampf(target - value, -step, step);
}
} // namespace

// Sets the rotator frequencies once, because prepare and setSampleRate hand the rotators only a
// rate.
Cascade::Cascade()
{
    for (auto& channel : postRotators)
        for (PhaseRotator& rotator : channel)
            rotator.frequency = kPostRotatorHz;
    for (auto& channel : preRotators)
        for (PhaseRotator& rotator : channel)
            rotator.frequency = kPreRotatorHz;
}

void Cascade::prepare(double rate)
{
    assert(rate > 0.0);
    sampleRate = rate;
    dirty = true;
    autoGain.setSampleRate(rate);
    mixStep = mixStepFor(rate);

    forEachCompressor(*this, [rate](Compressor& c) { c.prepare(rate); });
    for (CrossoverLanes& x : crossovers)
        x.reset(rate);
    forEach(dryDelays, [rate](DelayLine& d) { d.prepare(rate); });
    forEach(stageSaturators, [rate](Saturator& s) { s.prepare(rate); });
    forEach(preRotators, [rate](PhaseRotator& r) { r.prepare(rate); });
    forEach(postRotators, [rate](PhaseRotator& r) { r.prepare(rate); });

    // Starting at the bookends' mixes spares the first samples a ramp. The make-up reset below
    // derives its stages through stageAt, so it needs sampleRate already stored.
    smoothedStartMix = clampf(start.mix, 0.0f, 1.0f);
    smoothedEndMix = clampf(end.mix, 0.0f, 1.0f);
    resetAutoGain();
    applySidechain();
}

void Cascade::setSampleRate(double rate)
{
    assert(rate > 0.0);
    if (std::abs(rate - sampleRate) <= 1e-6)
        return;

    sampleRate = rate;
    autoGain.setSampleRate(rate);
    mixStep = mixStepFor(rate);

    forEachCompressor(*this, [rate](Compressor& c) { c.setSampleRate(rate); });
    for (CrossoverLanes& x : crossovers)
        x.setSampleRate(rate);
    // Dry delays get only a new smoothing coefficient; the rebuild that dirty requests gives them
    // their delay lengths.
    const float dryStep = delaySmoothStep(rate);
    forEach(dryDelays, [dryStep](DelayLine& d) { d.smoothStep = dryStep; });
    forEach(stageSaturators, [rate](Saturator& s) { s.setSampleRate(rate); });
    forEach(preRotators, [rate](PhaseRotator& r) { r.setSampleRate(rate); });
    forEach(postRotators, [rate](PhaseRotator& r) { r.setSampleRate(rate); });

    applySidechain();
    dirty = true;
}

void Cascade::setBookends(const Stage& newStart, const Stage& newEnd, bool recomputeMakeupTargets)
{
    if (newStart == start && newEnd == end)
        return;
    start = newStart;
    end = newEnd;
    dirty = true;
    autoGain.unsettleAll();
    // The flag is only raised here, so a request still pending from an earlier call survives a
    // call that passes false.
    if (recomputeMakeupTargets)
        recomputeMakeup = true;
}

Stage Cascade::stageAt(int i) const
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    const int index = std::clamp(i, 0, n - 1);
    // The plan covers all N stages even though one is wanted; its entry supplies this stage's look
    // time.
    const LookPlan plan = makeLookPlan(start.look, end.look, n, sampleRate);
    return interpolateStage(start, end, index, n, plan.stages[static_cast<size_t>(index)].lookMs,
                            stageUpwardBudgetScale(start, end, n));
}

void Cascade::applySidechain()
{
    forEachCompressor(*this, [this](Compressor& c) { c.sidechainEq.apply(sidechainBands, sidechainTrim); });
}

void Cascade::setAntialiasing(int flag)
{
    forEachCompressor(*this, [flag](Compressor& c) { c.saturator.antialiasing = flag; });
    forEach(stageSaturators, [flag](Saturator& s) { s.antialiasing = flag; });
}

void Cascade::setDetectorTrim(float trim)
{
    sidechainTrim = std::max(trim, 0.0f);
    forEachCompressor(*this, [this](Compressor& c) { c.sidechainEq.trim = sidechainTrim; });
}

void Cascade::resetAutoGain()
{
    dirty = true;
    std::array<Stage, AutoGain::kStages> records{};
    // stageAt clamps the index, so with three stages records 3 to 5 repeat stage 2.
    for (int i = 0; i < AutoGain::kStages; ++i)
        records[static_cast<size_t>(i)] = stageAt(i);
    autoGain.resetAutoGain(records, autoGainEnabled);
}

bool Cascade::sidechainParamsEqual(const SidechainBands& a, const SidechainBands& b)
{
    for (size_t k = 0; k < a.size(); ++k)
    {
        const SidechainBand& x = a[k];
        const SidechainBand& y = b[k];
        if (x.shape != y.shape || x.slope != y.slope || x.bypass != y.bypass || x.active != y.active)
            return false;
        // Written as negations so that a NaN counts as a difference.
        if (!(std::abs(x.frequency - y.frequency) <= kSidechainTolerance) ||
            !(std::abs(x.gain - y.gain) <= kSidechainTolerance) ||
            !(std::abs(x.q - y.q) <= kSidechainTolerance))
            return false;
    }
    return true;
}

void Cascade::beginSample(bool stereo)
{
    // Handled before the mixes, so a mode change and a mix step on the same sample share one
    // rebuild.
    if (stereo != stereoRun)
    {
        // The make-up target of a stage differs between mono and stereo (focus weights).
        stereoRun = stereo;
        dirty = true;
        recomputeMakeup = true;
        autoGain.unsettleAll();
    }

    float newStartMix = 0.0f;
    float newEndMix = 0.0f;
    if (nextMixes(newStartMix, newEndMix))
    {
        smoothedStartMix = newStartMix;
        smoothedEndMix = newEndMix;
        dirty = true;
        autoGain.unsettleAll();
        updateCascadeCache();
    }
    else if (dirty)
    {
        updateCascadeCache();
    }
}

// Changes no member, which lets sampleStartIsSteady ask the same question without advancing the
// ramp.
bool Cascade::nextMixes(float& newStartMix, float& newEndMix) const
{
    newStartMix = stepToward(smoothedStartMix, clampf(start.mix, 0.0f, 1.0f), mixStep);
    newEndMix = stepToward(smoothedEndMix, clampf(end.mix, 0.0f, 1.0f), mixStep);
    return std::abs(newStartMix - smoothedStartMix) > kMixTolerance ||
           std::abs(newEndMix - smoothedEndMix) > kMixTolerance;
}

bool Cascade::sampleStartIsSteady(bool stereo) const
{
    float newStartMix = 0.0f;
    float newEndMix = 0.0f;
    return stereo == stereoRun && !dirty && !nextMixes(newStartMix, newEndMix);
}

void Cascade::syncRotators(int i)
{
    const auto si = static_cast<size_t>(i);
    const float amount = rotationAmounts[si];
    // Both channels are kept in step even in a mono run; the exact comparison skips the redesign
    // when the amount has not moved.
    for (size_t ch = 0; ch < kChannels; ++ch)
        for (PhaseRotator* rotator : {&preRotators[ch][si], &postRotators[ch][si]})
            if (rotator->amount != amount)
            {
                rotator->amount = amount;
                rotator->update();
            }
}

void Cascade::configureCompressor(Compressor& c, const Stage& s, float ahead, float behind, float weight)
{
    if (std::abs(ahead - c.lookaheadSamples) > kLookaheadTolerance)
    {
        // The attack floor depends on the look-ahead: force a re-derivation.
        c.lookaheadSamples = ahead;
        c.audioDelay.setTargetDelay(clampDelay(ahead, c.audioDelay));
        c.stageApplied = false;
    }
    c.detectorDelay.setTargetDelay(clampDelay(behind, c.detectorDelay));
    // Must follow the block above: clearing stageApplied makes this call derive the settings again
    // even when the record itself is unchanged.
    c.setStage(s);
    c.channelWeight = weight;
}

void Cascade::updateCascadeCache()
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    const LookPlan plan = makeLookPlan(start.look, end.look, n, sampleRate);
    const float budgetScale = stageUpwardBudgetScale(start, end, n);

    // Copies take the smoothed mixes, so start and end keep the mixes the ramp is heading for.
    Stage mixedStart = start;
    Stage mixedEnd = end;
    mixedStart.mix = smoothedStartMix;
    mixedEnd.mix = smoothedEndMix;

    for (int j = 0; j < n; ++j)
    {
        const auto sj = static_cast<size_t>(j);
        const StageLook& look = plan.stages[sj];
        cachedStages[sj] = interpolateStage(mixedStart, mixedEnd, j, n, look.lookMs, budgetScale);
        aheadSamples[sj] = look.aheadSamples;
        behindSamples[sj] = look.behindSamples;
    }

    // The mix plays no part in upwardAmount, so the cached stages decide as stageAt would.
    bool upward = start.upwardAmount > 0.001f || end.upwardAmount > 0.001f;
    // Inner stages are checked too, and one above 0.001 switches the whole cascade to three-band
    // processing.
    for (int j = 0; j < n && !upward; ++j)
        upward = cachedStages[static_cast<size_t>(j)].upwardAmount > 0.001f;
    multiband = upward;

    for (int j = 0; j < n; ++j)
    {
        const auto sj = static_cast<size_t>(j);
        const Stage& s = cachedStages[sj];
        const std::array<float, kChannels> weights = focusWeightsOf(s.focus);
        focusWeights[sj] = weights;
        stageFinishes[sj] = StageFinish::of(s);
        // Scaled by the mix, so a fully dry stage gets no rotation: phaseRotation 0.8 at mix 0.5
        // gives 0.4.
        rotationAmounts[sj] = clampf(s.phaseRotation * s.mix, 0.0f, 1.0f);
        // Here rather than per sample: the amount changes only with the cache.
        syncRotators(j);

        // Skipped on rebuilds caused only by a mix ramp, which can come on every sample; the
        // stored targets then stand.
        if (recomputeMakeup)
            autoGain.setTarget(j, makeupTargetDb(s, stereoRun, weights[0], weights[1]));

        for (int ch = 0; ch < kChannels; ++ch)
        {
            const auto sc = static_cast<size_t>(ch);
            const float weight = weights[sc];
            configureCompressor(fullBandCompressors[sc][sj], s, aheadSamples[sj], behindSamples[sj], weight);
            DelayLine& dry = dryDelays[sc][sj];
            // The dry path takes the same look-ahead as the compressors' audio, so dry and wet
            // line up when mixed.
            dry.setTargetDelay(clampDelay(aheadSamples[sj], dry));
            // Band compressors may hold old settings while full-band mode runs; multiband changes
            // only in this rebuild, so they are configured before their first use.
            if (multiband)
                for (Compressor& band : bandCompressors[sc][sj])
                    configureCompressor(band, s, aheadSamples[sj], behindSamples[sj], weight);
        }
    }

    totalLatency = plan.totalAheadSamples;
    dirty = false;
    recomputeMakeup = false;
}
} // namespace vantor
