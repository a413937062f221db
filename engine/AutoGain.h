#pragma once

#include "Stage.h"

#include <array>

namespace vantor
{
/** Make-up state of one stage. The three bands always carry the same value;
    full-band stages use only the first. */
struct StageMakeup
{
    /** Current make-up per band, dB (positive raises the level). */
    std::array<float, 3> makeupDb{};
    /** Current linear gains per band: the make-up scaled by blend. */
    std::array<float, 3> makeupGain{1.0f, 1.0f, 1.0f};
    /** The gains are final until the target, the blend goal or the rate of change changes. */
    bool settled = false;
    /** 0..1: fades the make-up in and out when auto gain is switched. */
    float blend = 0.0f;
    /** The make-up computed from the settings, dB. */
    float makeupTarget = 0.0f;
};

/** Make-up gain per stage that follows the settings, not the signal: the
    target is the gain reduction the stage's static curve gives a 1 kHz sine
    at -18 dB RMS; the make-up glides to it at 60 dB/s and fades in and out
    over 50 ms when auto gain is switched. A plain record, copyable as a whole. */
struct AutoGain
{
    static constexpr int kStages = 6;
    static constexpr int kBands = 3;

    std::array<StageMakeup, kStages> stages{};
    /** dB per sample: 60 dB per second. */
    float makeupSlewStep = 60.0f / 48000.0f;
    /** Blend change per sample: a full fade in 50 ms. */
    float blendStep = 1.0f / (0.05f * 48000.0f);

    /** Sets the glide and fade steps for a rate in Hz (rates below 1 Hz count as 1 Hz,
        fade lengths below one sample as one sample). */
    void setSampleRate(double sampleRate);

    /** Clears every stage's settled flag, so the next updates glide and fade again. */
    void unsettleAll();

    /** Stores stage's target (dB); clears its settled flag when the target
        moved by more than 1e-7 dB. */
    void setTarget(int stage, float targetDb);

    /** One sample of stage's make-up: glides makeupDb toward the target by at
        most makeupSlewStep, moves blend toward enabled by at most blendStep,
        and returns the three linear gains (all equal). A settled stage returns
        its stored gains without work. */
    const std::array<float, 3>& updateDeterministicAutoGain(int stage, bool enabled);

    /** count samples of updateDeterministicAutoGain, the first gain of each into gains; once the
        stage settles the rest are its stored gain. */
    void fillDeterministicAutoGain(int stage, bool enabled, float* gains, int count);

    /** Jumps every stage to the make-up of its stage record (stages[i] is the
        cascade's stage i, clamped to the last one for i >= N), with the blend
        at its end for enabled; every stage settles. Targets are left alone. */
    void resetAutoGain(const std::array<Stage, kStages>& stageRecords, bool enabled);
};

/** Gain reductions (dB, positive reduces) of the two channels of a reference. */
struct ReferenceGrPair
{
    float grA = 0.0f;
    float grB = 0.0f;
};

/** Gain reductions (dB) that stage s's static curve gives a 1 kHz sine at
    -18 dB RMS on two channels, as the detector reads it (peak/RMS and tilt
    calibration; in three-band stages the share of the tone in band 0..2,
    weighted by bandIndependence). Feedback is solved by eight fixed-point
    iterations, the channels are linked by s.link, the gain-reduction ceiling
    applies, and each result is scaled by its channel weight (clamped to 0..1). */
ReferenceGrPair targetReferencePairGrDb(const Stage& s, int band, float weightA, float weightB);

/** Make-up (dB) of a three-band stage: the level loss of the reference tone
    when each band takes its own reference gain reduction, the bands summed
    with their complex 1 kHz responses. */
float targetReferenceSmashMakeupDb(const Stage& s);

/** The make-up target (dB) of a derived stage: 0 for mix <= 0; mono uses
    weights 1; stereo averages the two channels' reference power with the focus
    weights weightA and weightB. Stages with bandIndependence > 0 use the
    three-band reference. */
float makeupTargetDb(const Stage& s, bool stereo, float weightA, float weightB);

/** Scale of the upward gain of every stage of an N-stage cascade between
    start and end, so that N stages together give the upward gain the two
    bookends give at 24 dB below threshold: 1 for N < 3 or when there is no
    upward gain. */
float stageUpwardBudgetScale(const Stage& start, const Stage& end, int stageCount);
} // namespace vantor
