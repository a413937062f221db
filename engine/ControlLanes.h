#pragma once

#include "Compressor.h"

#include <array>

namespace vantor
{
/** The detector level, gain computer and ballistics of eight compressors of one stage side by side
    in SIMD lanes: the six bands of a stereo three-band stage (and two of them again).

    The compressors of a stage share its settings and every coefficient derived from them (the
    cascade configures them alike); only their states, detector signals and channelWeight differ.
    So the shared values come from the first compressor, the rest per lane. Results are written
    back into each compressor exactly as Compressor::updateControl writes them, and agree with it
    to float rounding (the vector exp, log and tanh are within a few ulps of the library's).

    The lanes run as one vector on processors with AVX2 and as two SSE2 vectors on the others;
    the choice is made once, when the plug-in is loaded. The two channels of a full-band stage
    stay scalar: measured, two lanes ran slower than the two scalar chains the processor overlaps.
    A three-band stage's detectors (its two full-band ones and its six bands') fill the eight lanes. */
struct ControlLanes
{
    static constexpr int kLanes = 8;
    using Values = std::array<float, kLanes>;

    /** One compressor per lane, none null. A lane may repeat another lane's compressor when it is
        fed the same input: both compute the same values from the same state, so writing them
        back twice is harmless. That keeps the gathers and scatters free of lane counts. */
    std::array<Compressor*, kLanes> compressors{};

    /** Detector levels (dB) of the samples z that each lane's advanceDetector returned, as
        Compressor::detectorLevelDb computes them. */
    Values detectorLevelsDb(const Values& z) const;

    /** Compressor::detectMagnitudesWithoutFeedback of each lane's compressor over its row of
        count detector samples, in place: the same values and states, the eight mean squares
        stepped side by side. Each lane needs its own compressor (no repeats), of a stage without
        feedback. */
    void detectMagnitudesWithoutFeedback(const std::array<float*, kLanes>& rows, int count) const;

    /** The detector levels (dB) of count detector magnitudes (Compressor::detectorMagnitude's),
        in place: what detectorLevelsDb works out from the samples behind them. */
    static void magnitudesToLevelsDb(float* values, int count);

    /** What one step hands the audio path, lane by lane: the gain the compressor wrote back as
        linearGain, and its innerSaturationAmount for the step's gain reduction. */
    struct Steps
    {
        Values linearGain;
        Values innerAmount;
    };

    /** One updateControl step per lane for the detector levels (dB) in level. */
    Steps updateControl(const Values& level) const;

    /** Where updateControlRun writes each step's values: kLanes floats a frame, frame after
        frame. */
    struct RunRows
    {
        float* linearGain;
        float* innerAmount;
        /** The compressor's grDb, downwardDb and upwardDb after the step. */
        float* gr;
        float* down;
        float* up;
    };

    /** updateControl over count frames of levels (kLanes floats a frame): the same values, step
        by step, into rows, and the same states and fields left in the compressors as count
        calls. For compressors whose settings stay put through the run. */
    void updateControlRun(const float* levels, const RunRows& rows, int count) const;

    /** The lanes' ballistics states and channel weights between the steps of a run taken frame
        by frame (for compressors whose detectors need each step's gain). */
    struct RunStates
    {
        alignas(32) Values mainGr;
        alignas(32) Values holdGr;
        alignas(32) Values fastGr;
        alignas(32) Values smoothGr;
        alignas(32) Values averageDownward;
        alignas(32) Values weight;
    };

    /** A run taken frame by frame: beginRun gathers the states; each stepInRun is updateControl
        for the frame's levels (kLanes floats) into frame t of rows, keeping the states and
        writing only each compressor's linearGain (which its detector's feedback reads); endRun
        leaves in the compressors what the last of as many updateControl calls would. */
    RunStates beginRun() const;
    void stepInRun(RunStates& states, const float* levels, const RunRows& rows, int t) const;
    void endRun(const RunStates& states, const float* lastLevels, const RunRows& rows, int last) const;
};

} // namespace vantor
