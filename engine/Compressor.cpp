#include "Compressor.h"

#include "DspMath.h"
#include "FeedbackLanes.h"
#include "LaneMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
/** 2 pi 900: the detector tilt's one-pole corner in rad/s. */
constexpr double kTiltCornerRadians = 5654.8667;

float delaySmoothStep(double rate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
}
} // namespace

void Compressor::prepare(double rate)
{
    assert(rate > 0.0);
    sampleRate = rate;
    audioDelay.prepare(rate);
    detectorDelay.prepare(rate);
    // The equaliser's coefficients are redesigned by the owner's next apply; its rate must
    // already be the new one then.
    sidechainEq.setSampleRate(rate);
    sidechainEq.reset();
    saturator.prepare(rate);

    meanSquare = mainGr = holdGr = fastGr = smoothGr = averageDownward = 0.0f;
    tiltState = 0.0f;
    grDb = downwardDb = upwardDb = levelDb = delayedDry = 0.0f;
    linearGain = 1.0f;
    stageApplied = false;
}

void Compressor::setSampleRate(double rate)
{
    assert(rate > 0.0);
    sampleRate = rate;
    audioDelay.smoothStep = delaySmoothStep(rate);
    detectorDelay.smoothStep = delaySmoothStep(rate);
    sidechainEq.setSampleRate(rate);
    saturator.setSampleRate(rate);
    stageApplied = false;
}

void Compressor::setStage(const Stage& s)
{
    if (stageApplied && s == stage)
        return;
    // After a new rate or look-ahead nothing derived can be kept.
    const Stage previous = stage;
    const bool keepUnchanged =
        stageApplied && derivedLookaheadSamples == lookaheadSamples && derivedSampleRate == sampleRate;
    stage = s;
    stageApplied = true;
    derivedLookaheadSamples = lookaheadSamples;
    derivedSampleRate = sampleRate;
    deriveCoefficients(keepUnchanged ? &previous : nullptr);
}

float Compressor::attackTimeMs(float baseAttackMs) const
{
    const float lookaheadMs = lookaheadSamples > 0.0f && sampleRate > 0.0
                                  ? static_cast<float>(lookaheadSamples / (0.001 * sampleRate))
                                  : std::max(-stage.look, 0.0f);
    // Attacking faster than a third of the look-ahead would audibly pre-duck the transient.
    const float floorMs = 0.3f * lookaheadMs;
    return lookaheadMs > 0.0f && baseAttackMs < floorMs ? floorMs : baseAttackMs;
}

namespace
{
/** The fields the one-pole ballistics are derived from (with the rate and the look-ahead). */
bool sameBallisticsInputs(const Stage& a, const Stage& b)
{
    return a.attack == b.attack && a.release == b.release && a.look == b.look && a.feedback == b.feedback &&
           a.releaseAdaptivity == b.releaseAdaptivity && a.fastBlend == b.fastBlend &&
           a.holdBlend == b.holdBlend && a.smoothingBlend == b.smoothingBlend;
}
} // namespace

void Compressor::deriveCoefficients(const Stage* previous)
{
    const Stage& s = stage;
    if (previous == nullptr)
    {
        // These depend on the rate alone.
        rmsStep = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * sampleRate)));
        tiltCoeff = static_cast<float>(std::exp(-kTiltCornerRadians / sampleRate));
        tiltStep = 1.0f - tiltCoeff;
        rmsKeep = 1.0f - rmsStep;
    }
    if (previous == nullptr || !sameBallisticsInputs(*previous, s))
        deriveBallistics();
    if (previous == nullptr || previous->peakWeight != s.peakWeight ||
        previous->detectorTilt != s.detectorTilt)
        deriveDetectorCalibration();
    if (previous == nullptr || previous->feedback != s.feedback || previous->ratio != s.ratio)
    {
        detectorFeedbackWeight = s.feedback > 0.0f ? feedbackWeight(s) : 0.0f;
        detectorFeedbackKeep = 1.0f - detectorFeedbackWeight;
    }

    // Cheap, and depending on many fields: always worked out.
    curve = StaticCurve::fromStage(s, s.threshold + calibrationDb);
    innerAmount = s.innerDrive * (clampf(s.drive, 0.0f, 1.0f) * 4.0f) * s.stageShare;
    innerShape = Saturator::Settings::of(s.innerOddMix, s.midEmphasis, s.highEmphasis);
    peakKeep = 1.0f - s.peakWeight;
    tiltInputWeight = tiltGain + (1.0f - tiltGain) * tiltStep;
    tiltStateWeight = (1.0f - tiltGain) * tiltCoeff;
    ceilingDb = softCeilingOf(s.grSoftLimit);
    inverseCeilingDb = ceilingDb > 0.0f ? 1.0f / ceilingDb : 0.0f;
}

void Compressor::deriveBallistics()
{
    const Stage& s = stage;
    const float attackMs = std::max(s.attack, 0.02f) * 0.38f;
    const float releaseMs = std::max(s.release, 1.0f) * 0.47f;

    attackCoeff = onePoleCoeffMs(attackTimeMs(attackMs), sampleRate);
    releaseCoeff = onePoleCoeffMs(releaseMs, sampleRate);

    const float holdMs = std::min(8.0f * releaseMs, 6000.0f);
    holdReleaseCoeff = onePoleCoeffMs(holdMs, sampleRate);
    holdReleaseLimit = std::max(6000.0f / holdMs, 1.0f);

    // Strong feedback with fast and hold blending lets the fast follower slide toward release speed.
    const float o = clampf((s.feedback - 0.3f) * 4.0f, 0.0f, 1.0f);
    const float u = clampf((s.releaseAdaptivity - 0.35f) * 10.0f, 0.0f, 1.0f);
    const float p = o * clampf((s.fastBlend - 0.05f) / 0.45f, 0.0f, 1.0f) *
                    clampf((s.holdBlend - 0.2f) * 4.0f, 0.0f, 1.0f);
    fastAttackCoeff =
        onePoleCoeffMs(120.0f * attackMs + p * (10.0f * releaseMs - 120.0f * attackMs), sampleRate);

    averageAttackCoeff = onePoleCoeffMs(250.0f - 70.0f * u, sampleRate);
    averageReleaseCoeff = onePoleCoeffMs(250.0f + 850.0f * u, sampleRate);

    const float smoothing = clampf(s.smoothingBlend, 0.0f, 1.0f);
    smoothAttackCoeff = onePoleCoeffMs(0.02f + attackMs * smoothing, sampleRate);
    smoothReleaseCoeff = onePoleCoeffMs(0.02f + releaseMs * smoothing, sampleRate);

    // The per-sample paths use the steps, 1 - coefficient.
    attackStep = 1.0f - attackCoeff;
    releaseStep = 1.0f - releaseCoeff;
    holdReleaseStep = 1.0f - holdReleaseCoeff;
    fastAttackStep = 1.0f - fastAttackCoeff;
    smoothAttackStep = 1.0f - smoothAttackCoeff;
    smoothReleaseStep = 1.0f - smoothReleaseCoeff;
    averageAttackStep = 1.0f - averageAttackCoeff;
    averageReleaseStep = 1.0f - averageReleaseCoeff;
    adaptiveReleaseScale = 4.0f * s.releaseAdaptivity;
    fastKeep = 1.0f - s.fastBlend;
    holdKeep = 1.0f - s.holdBlend;
    // The output, held + (smooth' - held) b with the smooth follower's step smooth' = held s +
    // smooth (1 - s), is held (1 - b + b s) + smooth b (1 - s).
    const float b = s.smoothingBlend;
    heldWeightOnAttack = (1.0f - b) + b * smoothAttackStep;
    heldWeightOnRelease = (1.0f - b) + b * smoothReleaseStep;
    smoothWeightOnAttack = b * (1.0f - smoothAttackStep);
    smoothWeightOnRelease = b * (1.0f - smoothReleaseStep);
    shapedRelease = s.releaseGrSlowdown != 0.0f || adaptiveReleaseScale != 0.0f;
}

void Compressor::deriveDetectorCalibration()
{
    tiltGain = detectorTiltGain(stage.detectorTilt);
    calibrationDb = detectorCalibrationDb(stage.peakWeight, tiltGain);
}

[[gnu::always_inline]] inline float Compressor::stepDetector(float x)
{
    assert(stageApplied);
    if (stage.feedback > 0.0f)
        x = x * detectorFeedbackKeep + (x * detectorFeedbackWeight) * linearGain;
    return filterDetector(detectorDelay.process(x), tiltState, meanSquare);
}

float Compressor::advanceDetector(float x)
{
    return stepDetector(x);
}

void Compressor::detectMagnitudesWithoutFeedback(float* __restrict samples, int count)
{
    assert(stageApplied && !(stage.feedback > 0.0f));
    detectorDelay.processInPlace(samples, count);
    // The states run in locals: stores into samples cannot be taken for stores into them.
    float tilt = tiltState;
    float squareMean = meanSquare;
    for (int t = 0; t < count; ++t)
    {
        // The magnitude takes the mean square after the step: the step comes first, in its own
        // statement (a call's arguments have no order of evaluation).
        const float z = filterDetector(samples[t], tilt, squareMean);
        samples[t] = detectorMagnitude(z, squareMean);
    }
    tiltState = tilt;
    meanSquare = squareMean;
}

void Compressor::detectMagnitudesWithoutFeedback(Compressor& a, float* __restrict samplesA, Compressor& b,
                                                 float* __restrict samplesB, int count)
{
    assert(a.stageApplied && !(a.stage.feedback > 0.0f) && b.stageApplied && !(b.stage.feedback > 0.0f));
    a.detectorDelay.processInPlace(samplesA, count);
    b.detectorDelay.processInPlace(samplesB, count);
    // Two independent chains in one loop, as in followTargets.
    float tiltA = a.tiltState;
    float squareMeanA = a.meanSquare;
    float tiltB = b.tiltState;
    float squareMeanB = b.meanSquare;
    if (a.detectorOnlyScales() && b.detectorOnlyScales())
    {
        // What filterDetector leaves of itself without bands, crossfade or tilt: with nothing
        // stored into the compressors, their settings stay in registers through the loop.
        const float trimA = a.sidechainEq.trim;
        const float trimB = b.sidechainEq.trim;
        for (int t = 0; t < count; ++t)
        {
            const float zA = trimA * samplesA[t];
            const float zB = trimB * samplesB[t];
            squareMeanA = (zA * zA) * a.rmsStep + squareMeanA * a.rmsKeep;
            squareMeanB = (zB * zB) * b.rmsStep + squareMeanB * b.rmsKeep;
            samplesA[t] = a.detectorMagnitude(zA, squareMeanA);
            samplesB[t] = b.detectorMagnitude(zB, squareMeanB);
        }
    }
    else
    {
        for (int t = 0; t < count; ++t)
        {
            // Each magnitude takes the mean square after its step (see above).
            const float zA = a.filterDetector(samplesA[t], tiltA, squareMeanA);
            const float zB = b.filterDetector(samplesB[t], tiltB, squareMeanB);
            samplesA[t] = a.detectorMagnitude(zA, squareMeanA);
            samplesB[t] = b.detectorMagnitude(zB, squareMeanB);
        }
    }
    a.tiltState = tiltA;
    a.meanSquare = squareMeanA;
    b.tiltState = tiltB;
    b.meanSquare = squareMeanB;
}

float Compressor::detectorLevelDb(float z) const
{
    return detectorLevelDb(z, meanSquare);
}

float Compressor::detectorLevelDb(float z, float meanSquareAfterZ) const
{
    return amplitudeToDb(detectorMagnitude(z, meanSquareAfterZ));
}

[[gnu::always_inline]] inline float Compressor::follow(float target, float& main, float& hold, float& fast,
                                                       float& smooth, float& averageDown) const
{
    // Each follower steps as x s + y (1 - s), the lanes' form: fewer operations in a row on the
    // chain that feedback closes every frame.
    if (target > main)
    {
        main = target * attackStep + main * (1.0f - attackStep);
        fast = target * fastAttackStep + fast * (1.0f - fastAttackStep);
    }
    else
    {
        // Release slows with the stage's own reduction and with its long-term average.
        constexpr float kPerTwelveDb = 1.0f / 12.0f;
        const float slowdown =
            shapedRelease ? 1.0f + stage.releaseGrSlowdown * clampf(main * kPerTwelveDb, 0.0f, 1.0f) +
                                adaptiveReleaseScale * clampf(averageDown * kPerTwelveDb, 0.0f, 1.0f)
                          : 1.0f;
        // Without a slowdown (exactly 1) the divisions are skipped.
        const bool plainRelease = slowdown == 1.0f;
        const float k1 = plainRelease ? releaseStep : releaseStep / slowdown;
        const float k2 =
            plainRelease ? holdReleaseStep : holdReleaseStep / std::min(holdReleaseLimit, slowdown);
        main = target * k1 + main * (1.0f - k1);
        hold = main * k2 + hold * (1.0f - k2);
        fast = target * k1 + fast * (1.0f - k1);
    }

    const float blended = main * fastKeep + fast * stage.fastBlend;
    const float held = blended * holdKeep + std::max(blended, hold) * stage.holdBlend;

    // held blended toward the smooth follower after its step, written as a weighted sum of held
    // and the follower before it.
    const bool rising = target > main;
    float gr = held * (rising ? heldWeightOnAttack : heldWeightOnRelease) +
               smooth * (rising ? smoothWeightOnAttack : smoothWeightOnRelease);
    const float smoothStep = rising ? smoothAttackStep : smoothReleaseStep;
    smooth = held * smoothStep + smooth * (1.0f - smoothStep);

    if (ceilingDb > 0.0f && gr > 0.0f)
        gr = ceilingDb * floatTanh(gr * inverseCeilingDb);
    gr *= channelWeight;

    const float down = std::max(gr, 0.0f);
    averageDown += (down - averageDown) * (down > averageDown ? averageAttackStep : averageReleaseStep);
    return gr;
}

[[gnu::always_inline]] inline void Compressor::stepControl(float level)
{
    assert(stageApplied);
    levelDb = level;
    const float gr = follow(curve.grDb(level), mainGr, holdGr, fastGr, smoothGr, averageDownward);
    const ControlOutputs out = outputsOf(gr, level, gainFromReductionDb(gr));
    grDb = out.grDb;
    downwardDb = out.downwardDb;
    upwardDb = out.upwardDb;
    linearGain = out.linearGain;
}

GainStep Compressor::updateControl(float level)
{
    stepControl(level);
    return {grDb, linearGain};
}

namespace
{
/** Compressor::controlFrameByFrame for a fixed number of runs and channels: with the counts
    known, the loops over them unroll and every chain's step sits in one loop body. */
template <int kRuns, int kChannels> struct FrameByFrameControl
{
    template <typename DetectorStep, typename ControlStep>
    static void run(const Compressor::ControlRun* runs, int count, DetectorStep&& detectorStep,
                    ControlStep&& controlStep)
    {
        for (int t = 0; t < count; ++t)
        {
            float level[kRuns][kChannels];
            for (int r = 0; r < kRuns; ++r)
                for (int c = 0; c < kChannels; ++c)
                    level[r][c] = detectorStep(*runs[r].compressors[c], runs[r].detector[c][t]);
            if constexpr (kChannels == 2)
                for (int r = 0; r < kRuns; ++r)
                {
                    const float loudest = std::max(level[r][0], level[r][1]);
                    for (int c = 0; c < kChannels; ++c)
                        level[r][c] = level[r][c] + (loudest - level[r][c]) * runs[r].link;
                }
            for (int r = 0; r < kRuns; ++r)
                for (int c = 0; c < kChannels; ++c)
                    controlStep(*runs[r].compressors[c], level[r][c], runs[r].rows[c], t);
        }
    }
};

template <int kChannels, typename DetectorStep, typename ControlStep>
void controlRunsFrameByFrame(const Compressor::ControlRun* runs, int runCount, int count,
                             DetectorStep&& detectorStep, ControlStep&& controlStep)
{
    switch (runCount)
    {
    case 1:
        FrameByFrameControl<1, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    case 2:
        FrameByFrameControl<2, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    case 3:
        FrameByFrameControl<3, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    case 4:
        FrameByFrameControl<4, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    case 5:
        FrameByFrameControl<5, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    default:
        FrameByFrameControl<6, kChannels>::run(runs, count, detectorStep, controlStep);
        break;
    }
}
} // namespace

void Compressor::controlFrameByFrame(const ControlRun* runs, int runCount, int channels, int count,
                                     FeedbackLaneCache* laneCache)
{
    assert(runCount >= 1 && runCount <= kMaxControlRuns && (channels == 1 || channels == 2));
    // advanceDetector then detectorLevelDb, inline.
    auto detectorStep = [](Compressor & c, float x) __attribute__((always_inline))
    {
        // The step first: the magnitude reads the mean square the step leaves.
        const float z = c.stepDetector(x);
        return amplitudeToDb(c.detectorMagnitude(z, c.meanSquare));
    };
    // updateControl, inline, with its outputs also into the rows.
    auto controlStep =
        [](Compressor & c, float level, const ControlRows& out, int t) __attribute__((always_inline))
    {
        c.stepControl(level);
        out.linearGain[t] = c.linearGain;
        out.grDb[t] = c.grDb;
        out.downwardDb[t] = c.downwardDb;
        out.upwardDb[t] = c.upwardDb;
    };
    const auto frameByFrame = [&](const ControlRun* some, int someCount)
    {
        if (someCount == 0)
            return;
        if (channels == 2)
            controlRunsFrameByFrame<2>(some, someCount, count, detectorStep, controlStep);
        else
            controlRunsFrameByFrame<1>(some, someCount, count, detectorStep, controlStep);
    };

    // The runs are independent of each other: those whose compressors all suit the lanes step
    // there, a vector of lanes at a time, the others in the loop above.
    ControlRun inLanes[kMaxControlRuns];
    ControlRun scalar[kMaxControlRuns];
    int laneRuns = 0;
    int scalarRuns = 0;
    for (int r = 0; r < runCount; ++r)
    {
        bool suits = true;
        for (int c = 0; c < channels; ++c)
            suits = suits && FeedbackLanes::suits(*runs[r].compressors[c]);
        (suits ? inLanes[laneRuns++] : scalar[scalarRuns++]) = runs[r];
    }
    const int runsPerVector = FeedbackLanes::kLanes / channels;
    for (int first = 0; first < laneRuns; first += runsPerVector)
        FeedbackLanes::controlFrameByFrame(inLanes + first, std::min(runsPerVector, laneRuns - first),
                                           channels, count, laneCache);
    frameByFrame(scalar, scalarRuns);
}

float Compressor::followTarget(float target)
{
    return follow(target, mainGr, holdGr, fastGr, smoothGr, averageDownward);
}

namespace
{
/** A compressor's followers held in locals through a run of steps: stores into the targets
    cannot be taken for stores into them. */
struct Followers
{
    explicit Followers(const Compressor& c)
        : main(c.mainGr), hold(c.holdGr), fast(c.fastGr), smooth(c.smoothGr), averageDown(c.averageDownward)
    {
    }

    void storeInto(Compressor& c) const
    {
        c.mainGr = main;
        c.holdGr = hold;
        c.fastGr = fast;
        c.smoothGr = smooth;
        c.averageDownward = averageDown;
    }

    float main, hold, fast, smooth, averageDown;
};
} // namespace

void Compressor::followTargets(float* __restrict targets, int count)
{
    Followers f(*this);
    for (int t = 0; t < count; ++t)
        targets[t] = follow(targets[t], f.main, f.hold, f.fast, f.smooth, f.averageDown);
    f.storeInto(*this);
}

void Compressor::followTargets(Compressor& a, float* __restrict targetsA, Compressor& b,
                               float* __restrict targetsB, int count)
{
    // Two independent chains in one loop: the processor runs each step of one while the other
    // waits on its latencies.
    Followers fa(a);
    Followers fb(b);
    for (int t = 0; t < count; ++t)
    {
        targetsA[t] = a.follow(targetsA[t], fa.main, fa.hold, fa.fast, fa.smooth, fa.averageDown);
        targetsB[t] = b.follow(targetsB[t], fb.main, fb.hold, fb.fast, fb.smooth, fb.averageDown);
    }
    fa.storeInto(a);
    fb.storeInto(b);
}

Compressor::ControlOutputs Compressor::outputsOf(float gr, float level) const
{
    return outputsOf(gr, level, gainFromReductionDb(gr));
}

float Compressor::processAudioSubsample(float x, float gain, float stepGrDb)
{
    return saturateInner(delayAndApplyGain(x, gain), innerSaturationAmount(stepGrDb));
}

} // namespace vantor
