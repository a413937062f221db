// The per-sample paths of the cascade: the mono and stereo stage loops and the end of a stage.
#include "Cascade.h"

#include "ControlLanes.h"
#include "DspMath.h"
#include "SaturatorLanes.h"

#include <algorithm>
#include <cassert>

namespace vantor
{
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

namespace
{
/** The end of a saturation step: shape wet with amount, or rest when the amount is not positive. */
float saturateOrRest(Saturator& saturator, float wet, float amount, float oddMix, const Stage& s)
{
    if (!(amount > 0.0f))
    {
        saturator.rest();
        return wet;
    }
    return saturator.shape(wet, amount, oddMix, s.midEmphasis, s.highEmphasis);
}

using Pair = std::array<float, Cascade::kChannels>;

/** Both saturations of saturatePair side by side in lanes where they can run so, else one by one. */
[[gnu::noinline]] Pair shapePair(Saturator& left, Saturator& right, const Pair& wet, const Pair& amount,
                                 float oddMix, const Stage& s)
{
    // Lanes: left, right, and both again.
    const SaturatorLanes<4> pair{{&left, &right, &left, &right}};
    const SaturatorLanes<4>::Values amounts{amount[0], amount[1], amount[0], amount[1]};
    if (pair.canShape(amounts))
    {
        const SaturatorLanes<4>::Values y =
            pair.shape({wet[0], wet[1], wet[0], wet[1]}, amounts, oddMix, s.midEmphasis, s.highEmphasis);
        return {y[0], y[1]};
    }
    return {saturateOrRest(left, wet[0], amount[0], oddMix, s),
            saturateOrRest(right, wet[1], amount[1], oddMix, s)};
}

/** Saturates wet through the left and right saturators with their amounts, resting where an
    amount is not positive. */
inline Pair saturatePair(Saturator& left, Saturator& right, const Pair& wet, const Pair& amount, float oddMix,
                         const Stage& s)
{
    if (!(amount[0] > 0.0f) && !(amount[1] > 0.0f))
    {
        // Types without this saturation: nothing to shape.
        left.rest();
        right.rest();
        return wet;
    }
    return shapePair(left, right, wet, amount, oddMix, s);
}
} // namespace

inline float Cascade::outputSaturationAmount(int channel, int i, const Stage& s, float wet, float weight)
{
    assert(channel >= 0 && channel < kChannels && i >= 0 && i < kMaxStages);
    const float amount = s.outputDrive * (clampf(s.drive, 0.0f, 1.0f) * 4.0f) * s.stageShare * weight;
    if (!(amount > 0.0f))
        return 0.0f;
    // More drive on bass-heavy material, where the saturation is least audible.
    const float bassShare =
        stageSaturators[static_cast<size_t>(channel)][static_cast<size_t>(i)].trackBassShare(wet);
    return amount * (1.0f + 6.0f * s.outputBassDriveBoost * bassShare);
}

float Cascade::finishStage(int channel, int i, const Stage& s, float wet, float dry, float weight)
{
    const float amount = outputSaturationAmount(channel, i, s, wet, weight);
    Saturator& saturator = stageSaturators[static_cast<size_t>(channel)][static_cast<size_t>(i)];
    const float y = saturateOrRest(saturator, wet, amount, s.outputOddMix, s);
    return dry + (y - dry) * clampf(s.mix, 0.0f, 1.0f);
}

void Cascade::finishStagePair(int i, const Stage& s, const std::array<float, kChannels>& wet,
                              const std::array<float, kChannels>& dry,
                              const std::array<float, kChannels>& weight, float& left, float& right)
{
    const auto si = static_cast<size_t>(i);
    const float amountLeft = outputSaturationAmount(0, i, s, wet[0], weight[0]);
    const float amountRight = outputSaturationAmount(1, i, s, wet[1], weight[1]);
    const std::array<float, kChannels> y = saturatePair(stageSaturators[0][si], stageSaturators[1][si], wet,
                                                        {amountLeft, amountRight}, s.outputOddMix, s);
    const float mix = clampf(s.mix, 0.0f, 1.0f);
    left = dry[0] + (y[0] - dry[0]) * mix;
    right = dry[1] + (y[1] - dry[1]) * mix;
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
            y = finishStage(0, i, s, y * gains[0], c.delayedDry, 1.0f);
            grByStage[0][si] = c.grDb;
            downwardByStage[0][si] = c.downwardDb;
            upwardByStage[0][si] = c.upwardDb;
        }
        else
        {
            const float audio = rotated ? pre.process(x) : x;
            float dry = 0.0f;
            y = processStageMb(i, s, audio, x, detector, external, rotated, gains, dry);
            y = finishStage(0, i, s, y, dry, 1.0f);
        }
        if (rotated)
            y = post.process(y);
        x = y;
        sum += grByStage[0][si];
    }
    totalGrDb = sum;
    return x;
}

void Cascade::runStereo(float& left, float& right, float detectorLeft, float detectorRight, bool external)
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto si = static_cast<size_t>(i);
        const Stage& s = cachedStages[si];
        inputByStage[0][si] = left;
        inputByStage[1][si] = right;
        const std::array<float, kBands>& gains = autoGain.updateDeterministicAutoGain(i, autoGainEnabled);

        const bool rotated = rotationAmounts[si] > 0.0f;
        const float audioLeft = rotated ? preRotators[0][si].process(left) : left;
        const float audioRight = rotated ? preRotators[1][si].process(right) : right;

        if (!multiband)
        {
            Compressor& cl = fullBandCompressors[0][si];
            Compressor& cr = fullBandCompressors[1][si];
            // Lanes: left, right, and both again.
            const ControlLanes<4> pair{{&cl, &cr, &cl, &cr}};
            const float zl = cl.advanceDetector(external ? detectorLeft : left);
            const float zr = cr.advanceDetector(external ? detectorRight : right);
            ControlLanes<4>::Values levels = pair.detectorLevelsDb({zl, zr, zl, zr});
            // Link pulls each channel's level toward the louder one.
            const float loudest = std::max(levels[0], levels[1]);
            const float levelLeft = levels[0] + (loudest - levels[0]) * s.link;
            const float levelRight = levels[1] + (loudest - levels[1]) * s.link;
            pair.updateControl({levelLeft, levelRight, levelLeft, levelRight});
            const GainStep stepLeft{cl.grDb, cl.linearGain};
            const GainStep stepRight{cr.grDb, cr.linearGain};
            const std::array<float, kChannels> gained{cl.delayAndApplyGain(audioLeft, stepLeft.linearGain),
                                                      cr.delayAndApplyGain(audioRight, stepRight.linearGain)};
            const std::array<float, kChannels> y = saturatePair(
                cl.saturator, cr.saturator, gained,
                {cl.innerSaturationAmount(stepLeft.grDb), cr.innerSaturationAmount(stepRight.grDb)},
                s.innerOddMix, s);
            finishStagePair(i, s, {y[0] * gains[0], y[1] * gains[0]}, {cl.delayedDry, cr.delayedDry},
                            focusWeights[si], left, right);
            grByStage[0][si] = cl.grDb;
            downwardByStage[0][si] = cl.downwardDb;
            upwardByStage[0][si] = cl.upwardDb;
            grByStage[1][si] = cr.grDb;
            downwardByStage[1][si] = cr.downwardDb;
            upwardByStage[1][si] = cr.upwardDb;
        }
        else
        {
            processStageMbStereo(i, s, audioLeft, audioRight, left, right, detectorLeft, detectorRight,
                                 external, rotated, gains);
        }
        if (rotated)
        {
            left = postRotators[0][si].process(left);
            right = postRotators[1][si].process(right);
        }
        sum += std::max(grByStage[0][si], grByStage[1][si]);
    }
    totalGrDb = sum;
}
} // namespace vantor
