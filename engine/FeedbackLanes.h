#pragma once

#include "Compressor.h"

#include <array>
#include <cstddef>

namespace vantor
{
/** The lanes' settings that FeedbackLanes::controlFrameByFrame gathered from its compressors,
    kept for later calls with the same lanes (the passes of a wavefront repeat them). Its owner
    clears it whenever a compressor's settings may have changed: the cascade does at every
    chunk. */
struct FeedbackLaneCache
{
    void clear() noexcept { size = 0; }

    static constexpr int kEntries = 6;
    static constexpr std::size_t kSettingsBytes = 2560;
    struct Entry
    {
        /** What the settings were gathered from, lane by lane: the compressor, whether its
            inner saturator rides along, and the link. */
        std::array<const Compressor*, 8> compressors;
        std::array<bool, 8> innerRides;
        std::array<float, 8> link;
        alignas(32) unsigned char settings[kSettingsBytes];
    };
    std::array<Entry, kEntries> entries{};
    int size = 0;
};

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
        of them (runCount times channels). The lanes' settings come from cache where it holds
        them (a null cache gathers them afresh). */
    static void controlFrameByFrame(const Compressor::ControlRun* runs, int runCount, int channels, int count,
                                    FeedbackLaneCache* cache = nullptr);
};
} // namespace vantor
