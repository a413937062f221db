#pragma once

#include "LinkwitzRiley3.h"

#include <array>

namespace vantor
{
/** Four LinkwitzRiley3 crossovers side by side in SIMD lanes: a three-band stage's split of the
    audio and of the detector signal, each for two channels.

    The crossovers of a stage run at one rate, so they share one set of coefficients (the ones
    LinkwitzRiley3 designs); only the states are per lane. Each lane's bands equal, bit for bit,
    what LinkwitzRiley3::split returns for the same inputs: the same sections in the same order
    with the same arithmetic. A split advances only the lanes it is told to; the others keep
    their states, as a crossover that is not called does. A plain record: copies carry the
    states. */
struct CrossoverLanes
{
    static constexpr int kLanes = 4;
    using Values = std::array<float, kLanes>;
    /** Bands of one split: [0] low, [1] mid, [2] high, each with one value per lane. */
    using Bands = std::array<Values, 3>;

    /** Lane of channel ch's audio and of its detector signal. */
    static constexpr int signalLane(int ch) { return ch; }
    static constexpr int detectorLane(int ch) { return 2 + ch; }
    /** Masks of lanes for split: bit i advances lane i. */
    static constexpr unsigned kAllLanes = 0xFu;
    static constexpr unsigned laneBit(int lane) { return 1u << lane; }

    /** One second-order section: one state pair per lane, and the shared coefficients repeated
        in every lane, so that the filter step multiplies by them straight from memory. */
    struct Section
    {
        Values b0{1.0f, 1.0f, 1.0f, 1.0f}, b1{}, b2{}, a1{}, a2{};
        Values s1{}, s2{};
    };

    /** The sections in LinkwitzRiley3's order. */
    enum SectionIndex
    {
        lowPass1,
        lowPass2,
        highPass1,
        highPass2,
        upperLowPass1,
        upperLowPass2,
        allPass1,
        allPass2,
        kSections
    };

    /** Hz. */
    double sampleRate = 48000.0;
    std::array<Section, kSections> sections{};

    /** Working crossovers at 48 kHz with zero states. */
    CrossoverLanes() { reset(sampleRate); }

    /** Stores the rate (Hz, > 0) and takes LinkwitzRiley3's coefficients for it; the states
        survive, so running signals continue. */
    void setSampleRate(double newSampleRate);

    /** setSampleRate, then zeroes every state. */
    void reset(double newSampleRate);

    /** Splits x[i] into its three bands in every lane i; lanes whose bit is clear in active are
        computed but keep their states (their bands are meaningless). */
    Bands split(const Values& x, unsigned active);

    /** Where splitRun reads and writes: each lane's input row, and each band's row for each lane
        (bands[k][lane]; an inactive lane's bands mean nothing). */
    struct RunRows
    {
        std::array<const float*, kLanes> in;
        std::array<std::array<float*, kLanes>, 3> bands;
    };

    /** split over count frames of rows: the same values and states as count calls. */
    void splitRun(const RunRows& rows, unsigned active, int count);
};
} // namespace vantor
