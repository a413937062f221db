#pragma once

#include "Compressor.h"

namespace vantor
{
/** The control steps of up to eight compressors with feedback, frame by frame, as the lanes of
    one vector: the channels of several full-band stages side by side. Each step of a stage with
    feedback needs the gain of the step before, so one chain runs at the speed of its latencies;
    in lanes, the chains of all the stages take one step together, with the logarithms and
    exponentials of a step taken as one block.

    The values and states are Compressor::controlFrameByFrame's to the bit: every operation is the
    scalar step's, lane by lane, with each branch worked out and the scalar form's choice taken,
    and the logarithms, exponentials and gain-ceiling tanh are the library's and the scalar
    step's own (logBlock, expBlock, lanes::tanh). */
struct FeedbackLanes
{
    static constexpr int kLanes = 8;

    /** Whether c's control steps can run in a lane: it has feedback, its detector's equaliser
        only scales (no bands, no crossfade), and its look-behind delay stands at zero with none
        to glide to. */
    static bool suits(const Compressor& c);

    /** Compressor::controlFrameByFrame over runs whose compressors all suit, with at most kLanes
        of them (runCount times channels). */
    static void controlFrameByFrame(const Compressor::ControlRun* runs, int runCount, int channels,
                                    int count);
};
} // namespace vantor
