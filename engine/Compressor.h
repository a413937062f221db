#pragma once

#include "DelayLine.h"
#include "Saturator.h"
#include "SidechainEq.h"
#include "Stage.h"
#include "StaticCurve.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
struct FeedbackLaneCache;

/** Gain reduction (dB, positive reduces) and the matching linear gain of one control step. */
struct GainStep
{
    float grDb = 0.0f;
    float linearGain = 1.0f;
};

/** One gain computer with its detector (feedback, look-behind delay, equaliser, tilt, RMS), its
    ballistics, its look-ahead delay and its inner saturator. Driven one sample at a time:
    advanceDetector on the detector signal, updateControl on the detector level,
    processAudioSubsample on the audio. A plain record: copies carry every buffer and state. */
struct Compressor
{
    /** Hz, the rate the compressor runs at (oversampling included). */
    double sampleRate = 48000.0;
    /** The settings last applied by setStage. */
    Stage stage{};
    /** Realises look-ahead: delays the audio behind the detector. */
    DelayLine audioDelay;
    /** Realises look-behind: delays the detector behind the audio. */
    DelayLine detectorDelay;
    /** Filters the detector signal and carries the sidechain trim. */
    SidechainEq sidechainEq;
    /** Look-ahead in samples assigned by the cascade; floors the attack time. */
    float lookaheadSamples = 0.0f;

    // One-pole coefficients derived by setStage.
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float holdReleaseCoeff = 0.0f;
    float rmsStep = 1.0f;
    float holdReleaseLimit = 1.0f;
    float fastAttackCoeff = 0.0f;
    float averageAttackCoeff = 0.0f;
    float averageReleaseCoeff = 0.0f;
    float tiltGain = 1.0f;
    float tiltCoeff = 0.0f;
    float smoothAttackCoeff = 0.0f;
    float smoothReleaseCoeff = 0.0f;

    // Follower states: mean square (linear), the rest in dB.
    float meanSquare = 0.0f;
    float mainGr = 0.0f;
    float holdGr = 0.0f;
    float fastGr = 0.0f;
    float smoothGr = 0.0f;
    float averageDownward = 0.0f;

    Saturator saturator;
    float tiltState = 0.0f;

    // Outputs of the last sample.
    /** Signed gain reduction, dB (negative = upward gain). */
    float grDb = 0.0f;
    /** Downward part of grDb, dB >= 0. */
    float downwardDb = 0.0f;
    /** Upward gain, dB >= 0, faded out for detector levels below -85 dB (reporting only). */
    float upwardDb = 0.0f;
    /** Detector level last fed to updateControl, dB. */
    float levelDb = 0.0f;
    /** The audio delay's last output: the dry signal of the stage's mix. */
    float delayedDry = 0.0f;
    float linearGain = 1.0f;

    /** 0..1, set by the cascade from focus: scales gain reduction and inner saturation. */
    float channelWeight = 1.0f;
    /** Whether stage and the coefficients are valid; clear it to force the next setStage. */
    bool stageApplied = false;

    // Per-stage values worked out by setStage so the per-sample paths skip them.
    /** The static curve at the calibrated threshold. */
    StaticCurve curve;
    float detectorFeedbackWeight = 0.0f;
    /** 1 - detectorFeedbackWeight, 1 - rmsStep and 1 - the stage's peakWeight: the detector's
        steps take the form x s + y (1 - s), few operations in a row on the feedback chain. */
    float detectorFeedbackKeep = 1.0f;
    float rmsKeep = 0.0f;
    float peakKeep = 0.0f;
    /** Inner saturation amount before channelWeight. */
    float innerAmount = 0.0f;
    /** The inner saturator's odd share and tone emphases. */
    Saturator::Settings innerShape;
    float attackStep = 1.0f;
    float releaseStep = 1.0f;
    float holdReleaseStep = 1.0f;
    float fastAttackStep = 1.0f;
    float smoothAttackStep = 1.0f;
    float smoothReleaseStep = 1.0f;
    float averageAttackStep = 1.0f;
    float averageReleaseStep = 1.0f;
    float tiltStep = 1.0f;
    /** The tilt's output, tilt' + tiltGain (z - tilt') after the state's step tilt' = z tiltStep +
        tilt tiltCoeff, is z tiltInputWeight + tilt tiltStateWeight. */
    float tiltInputWeight = 1.0f;
    float tiltStateWeight = 0.0f;
    float adaptiveReleaseScale = 0.0f;
    /** 1 - the fast and the hold blend, and the weights of held and of the smooth follower in
        the output gain reduction, on attack and on release (see follow). */
    float fastKeep = 1.0f;
    float holdKeep = 1.0f;
    float heldWeightOnAttack = 1.0f;
    float heldWeightOnRelease = 1.0f;
    float smoothWeightOnAttack = 0.0f;
    float smoothWeightOnRelease = 0.0f;
    /** The release slows with the stage's own or its average reduction (otherwise the release
        steps stand as they are). */
    bool shapedRelease = false;
    /** Soft ceiling of the gain reduction, dB; 0 for none. */
    float ceilingDb = 0.0f;
    /** 1 / ceilingDb where there is a ceiling: a multiply in the gain loop instead of a division. */
    float inverseCeilingDb = 0.0f;
    /** Level calibration of the detector (peak/RMS blend and tilt) at a 1 kHz sine, dB. */
    float calibrationDb = 0.0f;
    /** The look-ahead and rate the coefficients were last derived for. */
    float derivedLookaheadSamples = 0.0f;
    double derivedSampleRate = 0.0;

    /** Sets the rate (Hz, > 0); sizes (allocates) and clears both delay lines; clears the
        equaliser's filter states and ends its crossfade; prepares the saturator; zeroes every
        follower and output, linearGain = 1, and requires a setStage before the next sample. */
    void prepare(double rate);

    /** Changes the rate (Hz, > 0) without a reset: delay glides, equaliser rate, saturator
        coefficients; buffers and states carry on. Requires a setStage before the next sample. */
    void setSampleRate(double rate);

    /** Applies s and derives the coefficients; does nothing for a record equal to the applied one
        unless stageApplied was cleared. Reads lookaheadSamples and sampleRate. */
    void setStage(const Stage& s);

    /** One detector step on the detector sample x: feedback from the previous gain, look-behind
        delay, equaliser, tilt; updates the mean square and returns the filtered sample. */
    float advanceDetector(float x);

    /** Detector level in dB of a sample z returned by advanceDetector: its magnitude blended
        toward the 5 ms RMS by peakWeight below 1; silence reads -180 dB, never -infinity. */
    float detectorLevelDb(float z) const;

    /** detectorLevelDb with the mean square as it stood right after z's detector step. */
    float detectorLevelDb(float z, float meanSquareAfterZ) const;

    /** The magnitude whose level in dB detectorLevelDb reports (never 0), so that a block of
        levels can take its logarithms together. */
    float detectorMagnitude(float z, float meanSquareAfterZ) const
    {
        float w = std::abs(z);
        if (stage.peakWeight < 1.0f)
        {
            const float rms = std::sqrt(std::max(meanSquareAfterZ, 0.0f));
            return rms * peakKeep + (w * stage.peakWeight + 1e-9f);
        }
        return w + 1e-9f;
    }

    /** One gain-computer and ballistics step for the detector level levelDb (dB): the static
        curve, followTarget, then outputsOf, whose values it stores. */
    GainStep updateControl(float level);

    /** Where a run of control steps leaves each step's outputs, count values in each row. */
    struct ControlRows
    {
        float* linearGain;
        float* grDb;
        float* downwardDb;
        float* upwardDb;
    };

    /** One stage's compressors (1 or 2 channels) through a run of control steps: each
        channel's detector samples and the rows its outputs go to, and the link that pulls two
        channels' levels toward the louder one. */
    struct ControlRun
    {
        Compressor* compressors[2];
        const float* detector[2];
        ControlRows rows[2];
        float link;
        /** Where the inner saturator rides along the steps (the feedback lanes only, for
            saturators without antialiasing): each channel's dry rows, to take the step's gain,
            and the rows for that signal shaped by the saturator (its filters' states carried in
            the saturator) and the saturator's amounts (innerSaturationAmount of the step's
            reduction). Null where it does not ride. */
        struct InnerShaping
        {
            const float* dry;
            float* wet;
            float* amounts;
        } inner[2];
    };

    /** advanceDetector, detectorLevelDb and updateControl on each of count detector samples, for
        runCount stages side by side (each with channels compressors, 1 or 2, linked as the
        cascade links them). For stages with feedback, whose steps each need the gain of the step
        before: the same values and states as those calls frame by frame, in one loop where the
        stages' and channels' chains overlap and nothing is called but the library's log and exp.
        At most kMaxControlRuns runs. */
    static void controlFrameByFrame(const ControlRun* runs, int runCount, int channels, int count,
                                    FeedbackLaneCache* laneCache = nullptr);
    static constexpr int kMaxControlRuns = 6;

    /** What one control step puts out, from its gain reduction and detector level. */
    struct ControlOutputs
    {
        float grDb, downwardDb, upwardDb, linearGain;
    };

    /** The ballistics of one control step toward the static curve's target (dB): the followers,
        the gain ceiling, the channel weight and the long-term average. Returns the step's signed
        gain reduction (dB). The only part of a step that depends on the steps before. */
    float followTarget(float target);

    /** followTarget over count targets in place, each becoming its step's gain reduction. */
    void followTargets(float* targets, int count);

    /** followTargets for two compressors side by side, a on targetsA and b on targetsB: the
        same values, the two chains overlapping in time. */
    static void followTargets(Compressor& a, float* targetsA, Compressor& b, float* targetsB, int count);

    /** The outputs of a step with gain reduction gr at detector level (dB). */
    ControlOutputs outputsOf(float gr, float level) const;

    /** outputsOf with the linear gain of gr (gainFromReductionDb(gr)) already worked out. */
    ControlOutputs outputsOf(float gr, float level, float linearGainOfGr) const
    {
        float upward = std::max(-gr, 0.0f);
        if (stage.upwardAmount > 0.0f)
            upward *= upwardReportGate(level);
        return {gr, std::max(gr, 0.0f), upward, linearGainOfGr};
    }

    /** advanceDetector then detectorMagnitude over count detector samples, in place, for a stage
        without feedback (whose detector steps need no gain from the steps before). */
    void detectMagnitudesWithoutFeedback(float* samples, int count);

    /** detectMagnitudesWithoutFeedback for two compressors side by side, a on samplesA and b on
        samplesB: the same values, the two chains overlapping in time. */
    static void detectMagnitudesWithoutFeedback(Compressor& a, float* samplesA, Compressor& b,
                                                float* samplesB, int count);

    /** One audio step: look-ahead delay, gain, inner saturation (which grows with the step's
        gain reduction grDb). Returns the processed sample. The same as saturateInner(
        delayAndApplyGain(x, gain), innerSaturationAmount(stepGrDb)). */
    float processAudioSubsample(float x, float gain, float stepGrDb);

    /** The first part of an audio step: look-ahead delay (its output becomes delayedDry), then
        the gain. */
    float delayAndApplyGain(float x, float gain)
    {
        delayedDry = audioDelay.process(x);
        return delayedDry * gain;
    }

    /** The inner saturator's amount for a step with gain reduction stepGrDb: 0 when this stage
        and channel weight have none. */
    float innerSaturationAmount(float stepGrDb) const
    {
        const float amount = innerAmount * channelWeight;
        if (!(amount > 0.0f))
            return 0.0f;
        // More drive while the stage reduces more.
        return amount *
               (1.0f + stage.innerGrDriveBoost * std::min(std::max(stepGrDb, 0.0f) * (1.0f / 12.0f), 1.0f));
    }

    /** The last part of an audio step: the inner saturator shapes wet with amount, or rests when
        the amount is not positive. */
    float saturateInner(float wet, float amount)
    {
        if (!(amount > 0.0f))
        {
            saturator.rest();
            return wet;
        }
        return saturator.shape(wet, amount, innerShape);
    }

    /** The detector filters only scale their input just now: the equaliser has no bands and no
        crossfade, and the tilt is off. */
    bool detectorOnlyScales() const { return sidechainEq.scalesOnly() && tiltGain == 1.0f; }

private:
    /** The detector step after the look-behind delay: equaliser, tilt and mean square, on the
        filter states given (the members themselves, or locals through a run of samples). */
    float filterDetector(float delayed, float& tilt, float& squareMean)
    {
        float z = sidechainEq.process(delayed);
        if (tiltGain != 1.0f)
        {
            // The state's step and the tilted output as weighted sums of z and the state before
            // the step: only two operations follow z (see tiltInputWeight).
            const float before = tilt;
            tilt = z * tiltStep + before * tiltCoeff;
            z = z * tiltInputWeight + before * tiltStateWeight;
        }
        squareMean = (z * z) * rmsStep + squareMean * rmsKeep;
        return z;
    }

    /** advanceDetector's step and updateControl's, inline, in the source: the calls and the
        frame-by-frame loop of controlFrameByFrame share them. */
    inline float stepDetector(float x);
    inline void stepControl(float level);

    /** One ballistics step of followTarget on the followers given (the members themselves, or
        locals through a run of steps); inline, in the source. */
    inline float follow(float target, float& main, float& hold, float& fast, float& smooth,
                        float& averageDown) const;

    /** Fades the reported upward gain out between -85 and -100 dB of detector level. */
    static float upwardReportGate(float levelDb)
    {
        if (levelDb >= -85.0f)
            return 1.0f;
        if (levelDb <= -100.0f)
            return 0.0f;
        const float s = (levelDb + 100.0f) / 15.0f;
        return s * s * (3.0f - 2.0f * s);
    }

    /** Derives everything from stage. With previous (the record applied before, while the rate
        and look-ahead stayed), the groups whose inputs did not change are kept: a threshold ramp
        then costs no exponentials, powers or logarithms. */
    void deriveCoefficients(const Stage* previous);
    void deriveBallistics();
    void deriveDetectorCalibration();
    float attackTimeMs(float baseAttackMs) const;
};
} // namespace vantor
