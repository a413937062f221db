#pragma once

#include "Compressor.h"
#include "LaneMath.h"

#include <array>

namespace vantor
{
/** The detector level, gain computer and ballistics of several compressors of one stage, side by
    side in SIMD lanes: the two channels of a full-band stage, or the six bands of a three-band one.

    The compressors of a stage share its settings and every coefficient derived from them (the
    cascade configures them alike); only their states, detector signals and channelWeight differ.
    So the shared values come from the first compressor, the rest per lane. Results are written
    back into each compressor exactly as Compressor::updateControl writes them, and agree with it
    to float rounding (the vector exp, log and tanh are within a few ulps of the library's).

    Vectors is the number of four-lane vectors: 1 for a stereo pair, 2 for the six bands of a
    stereo three-band stage (the shared coefficients are spread over the lanes once for both). */
template <int Vectors>
struct ControlLanes
{
    static constexpr int kLanes = Vectors * lanes::kWidth;
    /** One detector level or sample per lane. */
    struct Levels
    {
        lanes::F4 v[Vectors];
    };

    /** One compressor per lane, none null. A lane may repeat another lane's compressor when it is
        fed the same input: both compute the same values from the same state, so writing them
        back twice is harmless. That keeps the gathers and scatters free of lane counts. */
    std::array<Compressor*, kLanes> compressors{};

    /** Detector levels (dB) of the samples z that each lane's advanceDetector returned, as
        Compressor::detectorLevelDb computes them. */
    Levels detectorLevelsDb(const Levels& z) const;

    /** One updateControl step per lane for the detector levels (dB) in level. */
    void updateControl(const Levels& level) const;
};

extern template struct ControlLanes<1>;
extern template struct ControlLanes<2>;
} // namespace vantor
