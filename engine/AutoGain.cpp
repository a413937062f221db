/*
 * Works out the make-up gain that offsets each stage's gain reduction and moves the applied gain
 * towards it gradually. The target functions put a steady reference level through a stage's static
 * curve, with its feedback, channel link and band split, and turn the loss into dB. setTarget
 * stores such a value; updateDeterministicAutoGain then moves the dB value and the on/off blend
 * one step per call until both arrive, after which the stage is settled and its stored gain is
 * returned. A separate function scales upward gain to a budget set by the start and end stages.
 */
#include "AutoGain.h"

#include "DspMath.h"
#include "LinkwitzRiley3.h"
#include "StaticCurve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>

namespace vantor
{
namespace
{
constexpr float kReferenceLevelDb = -18.0f;
constexpr int kFeedbackIterations = 8;
constexpr float kTolerance = 1e-7f;

/** Make-up dB to linear gain (positive raises): 1 for 0 dB. */
float makeupGainFromDb(float db)
{
    return db == 0.0f ? 1.0f : std::exp(kDbToExponent * db);
}

/** Level change (dB) that feedback of weight fb brings to the detector at a gain reduction of grDb. */
float feedbackLevelDb(float fb, float grDb)
{
    // With fb 0.5 and 6 dB of reduction (gain about 0.5) the sum is 0.75, about -2.5 dB. With fb 0
    // it is 1, so 0 dB.
    return 20.0f * std::log10(std::max(fb * gainFromReductionDb(grDb) + (1.0f - fb), 1e-6f));
}

/** Upward gain (dB, before any budget scale) of the stage at position t
    between start and end for a level 24 dB below its threshold. */
float upwardGainBelowThreshold(const Stage& start, const Stage& end, float t)
{
    const float amount = interpolateLinear(start.upwardAmount, end.upwardAmount, t);
    if (!(amount > 0.0f))
        return 0.0f;
    const float knee = std::max(interpolateLinear(start.knee, end.knee, t), 0.01f);
    const float fullRatio = interpolateFullRatio(start.ratio, end.ratio, t);
    // Ratio 4 gives a slope of 0.75; a ratio below 1 counts as 1 and gives 0.
    const float slope = 1.0f - 1.0f / std::max(fullRatio, 1.0f);
    // 24 dB below threshold is 12 dB into the upward range, which starts 12 dB below.
    const float raw = slope * softRectify(24.0f - 12.0f, knee);
    const float cap = softRectify(raw - 13.0f, knee * slope);
    return amount * (raw - cap);
}

/** The three bands' reference responses and the gains one channel applies to them. */
std::complex<float> weightedBandSum(const std::array<float, 3>& gains)
{
    // The bands are added as complex values before any magnitude is taken, so their phase
    // differences count as they do in the summed output.
    std::complex<float> sum = 0.0f;
    for (int b = 0; b < AutoGain::kBands; ++b)
        sum += LinkwitzRiley3::targetBandTransfer(b) * gains[static_cast<size_t>(b)];
    return sum;
}

std::complex<float> unweightedBandSum()
{
    return weightedBandSum({1.0f, 1.0f, 1.0f});
}
} // namespace

void AutoGain::setSampleRate(double sampleRate)
{
    // Both steps are per call, so the times hold for one call per sample: at 48000 Hz the make-up
    // moves 0.00125 dB a call (60 dB a second) and the blend takes 2400 calls (50 ms).
    makeupSlewStep = static_cast<float>(60.0 / std::max(sampleRate, 1.0));
    blendStep = static_cast<float>(1.0 / std::max(0.05 * sampleRate, 1.0));
}

void AutoGain::unsettleAll()
{
    // A settled stage returns its stored gain without looking at enabled, and setTarget reacts to
    // a new target alone. After enabled changes, the flags have to be cleared for the blend to
    // move.
    for (StageMakeup& stage : stages)
        stage.settled = false;
}

void AutoGain::setTarget(int stage, float targetDb)
{
    assert(stage >= 0 && stage < kStages);
    StageMakeup& s = stages[static_cast<size_t>(stage)];
    if (std::abs(targetDb - s.makeupTarget) > kTolerance)
        s.settled = false;
    s.makeupTarget = targetDb;
}

const std::array<float, 3>& AutoGain::updateDeterministicAutoGain(int stage, bool enabled)
{
    assert(stage >= 0 && stage < kStages);
    StageMakeup& s = stages[static_cast<size_t>(stage)];
    if (s.settled)
        return s.makeupGain;

    // Moves at most one step towards the target, so 6 dB from rest takes 4800 calls at 48000 Hz.
    // The three bands share one value.
    const float m = s.makeupDb[0] + clampf(s.makeupTarget - s.makeupDb[0], -makeupSlewStep, makeupSlewStep);
    s.makeupDb.fill(m);

    const float goal = enabled ? 1.0f : 0.0f;
    s.blend += clampf(goal - s.blend, -blendStep, blendStep);
    // The blend scales the dB value, not the gain: half of 6 dB is 3 dB.
    s.makeupGain.fill(makeupGainFromDb(m * s.blend));

    if (std::abs(m - s.makeupTarget) <= kTolerance && std::abs(s.blend - goal) <= kTolerance)
        s.settled = true;
    return s.makeupGain;
}

void AutoGain::fillDeterministicAutoGain(int stage, bool enabled, float* gains, int count)
{
    const StageMakeup& s = stages[static_cast<size_t>(stage)];
    for (int t = 0; t < count; ++t)
    {
        if (s.settled)
        {
            std::fill(gains + t, gains + count, s.makeupGain[0]);
            return;
        }
        gains[t] = updateDeterministicAutoGain(stage, enabled)[0];
    }
}

void AutoGain::resetAutoGain(const std::array<Stage, kStages>& stageRecords, bool enabled)
{
    for (size_t i = 0; i < stages.size(); ++i)
    {
        // The mono reference, whatever the last run was: reset happens before any sample.
        const float makeup = makeupTargetDb(stageRecords[i], false, 1.0f, 1.0f);
        StageMakeup& s = stages[i];
        s.makeupDb.fill(makeup);
        s.blend = enabled ? 1.0f : 0.0f;
        s.makeupGain.fill(makeupGainFromDb(s.blend * makeup));
        s.settled = true;
    }
}

ReferenceGrPair targetReferencePairGrDb(const Stage& s, int band, float weightA, float weightB)
{
    const float calibration = detectorCalibrationDb(s.peakWeight, detectorTiltGain(s.detectorTilt));
    float reference = kReferenceLevelDb + calibration;
    const float independence = clampf(s.bandIndependence, 0.0f, 1.0f);
    if (independence > 0.0f)
    {
        // An independent band hears just its share of the reference: a share of 0.5 lowers the
        // level by about 6 dB at full independence and by 3 dB at half.
        const float share = std::abs(LinkwitzRiley3::targetBandTransfer(band));
        reference += independence * 20.0f * std::log10(std::max(share, 1e-6f));
    }

    const float fb = feedbackWeight(s);
    const float link = clampf(s.link, 0.0f, 1.0f);
    const float wA = clampf(weightA, 0.0f, 1.0f);
    const float wB = clampf(weightB, 0.0f, 1.0f);
    // The curve does not change over the iterations: work it out once.
    const StaticCurve curve = StaticCurve::fromStage(s, s.threshold + calibration);

    ReferenceGrPair gr;
    // With feedback the reduction depends on a level that it changes itself, so each pass feeds
    // the last result back in. With fb 0 the input stays the same on every pass.
    for (int i = 0; i < kFeedbackIterations; ++i)
    {
        const float inA = reference + feedbackLevelDb(fb, gr.grA);
        const float inB = reference + feedbackLevelDb(fb, gr.grB);
        const float loudest = std::max(inA, inB);
        // The link pulls the quieter channel towards the louder: inputs of -18 and -24 dB at link
        // 0.5 give the curve -18 and -21 dB.
        const float outA = softCeilingDb(curve.grDb(inA + (loudest - inA) * link), s.grSoftLimit);
        const float outB = softCeilingDb(curve.grDb(inB + (loudest - inB) * link), s.grSoftLimit);
        gr.grA = wA * outA;
        gr.grB = wB * outB;
    }
    return gr;
}

float targetReferenceSmashMakeupDb(const Stage& s)
{
    std::array<float, 3> gains{};
    for (int b = 0; b < AutoGain::kBands; ++b)
        gains[static_cast<size_t>(b)] = gainFromReductionDb(targetReferencePairGrDb(s, b, 1.0f, 1.0f).grA);

    const float compressed = std::abs(weightedBandSum(gains));
    const float unity = std::abs(unweightedBandSum());
    return -20.0f * std::log10(std::max(compressed / std::max(unity, 1e-6f), 1e-6f));
}

float makeupTargetDb(const Stage& s, bool stereo, float weightA, float weightB)
{
    if (!(clampf(s.mix, 0.0f, 1.0f) > 0.0f))
        return 0.0f;

    // Without band independence the band's share is not used, so band 0 stands for all three and
    // its reduction is the make-up.
    if (!stereo)
        return s.bandIndependence > 0.0f ? targetReferenceSmashMakeupDb(s)
                                         : targetReferencePairGrDb(s, 0, 1.0f, 1.0f).grA;

    if (!(s.bandIndependence > 0.0f))
    {
        const ReferenceGrPair gr = targetReferencePairGrDb(s, 0, weightA, weightB);
        const float gA = gainFromReductionDb(gr.grA);
        const float gB = gainFromReductionDb(gr.grB);
        // Gains of 1 and 0.5 have powers 1 and 0.25, so the make-up is 10 log10(2 / 1.25), about 2
        // dB.
        return 10.0f * std::log10(2.0f / std::max(gA * gA + gB * gB, 1e-12f));
    }

    // The power average of the two channels, each summing its bands with their responses.
    std::array<float, 3> gainsA{};
    std::array<float, 3> gainsB{};
    for (int b = 0; b < AutoGain::kBands; ++b)
    {
        const ReferenceGrPair gr = targetReferencePairGrDb(s, b, weightA, weightB);
        gainsA[static_cast<size_t>(b)] = gainFromReductionDb(gr.grA);
        gainsB[static_cast<size_t>(b)] = gainFromReductionDb(gr.grB);
    }
    const float unity = std::norm(unweightedBandSum());
    const float compressed = std::norm(weightedBandSum(gainsA)) + std::norm(weightedBandSum(gainsB));
    return 10.0f * std::log10(std::max(2.0f * unity, 1e-12f) / std::max(compressed, 1e-12f));
}

float stageUpwardBudgetScale(const Stage& start, const Stage& end, int stageCount)
{
    if (stageCount < 3)
        return 1.0f;

    const float budget =
        upwardGainBelowThreshold(start, end, 0.0f) + upwardGainBelowThreshold(start, end, 1.0f);
    if (budget <= 1e-6f)
        return 1.0f;

    // Five stages of 4 dB each sum to 20 dB against a budget of 8 dB, so each is scaled by 0.4.
    float sum = 0.0f;
    for (int i = 0; i < stageCount; ++i)
        sum += upwardGainBelowThreshold(start, end, stagePosition(i, stageCount));
    return sum > 1e-6f ? budget / sum : 1.0f;
}
} // namespace vantor
