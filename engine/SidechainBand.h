#pragma once

#include <array>
#include <cstdint>

namespace vantor
{
/** One band of the detector equaliser, as the processor builds it from the
    band's parameters and the band mask. */
struct SidechainBand
{
    /** Shape codes of `shape`. */
    enum Shape : std::int32_t
    {
        highPass = 0,
        lowShelf = 1,
        peak = 2,
        highShelf = 3,
        lowPass = 4
    };

    /** 0 high-pass, 1 low shelf, 2 peak, 3 high shelf, 4 low-pass. */
    std::int32_t shape = peak;
    /** Hz. Designs clamp it to 10 Hz..0.45 x rate. */
    float frequency = 1000.0f;
    /** dB; used by the shelves and the peak only. */
    float gain = 0.0f;
    /** Quality factor; 1 is the neutral (Butterworth or 0.7071 shelf) value. */
    float q = 1.0f;
    /** dB per octave of the cut shapes: 6, 12, 18, 24, 30, 36 or 48. */
    std::int32_t slope = 12;
    /** Switched off by the user. */
    bool bypass = false;
    /** The band exists (its bit in the band mask). */
    bool active = false;

    /** A band filters only when it exists and is not bypassed. */
    bool isEffective() const { return active && !bypass; }

    /** True for the high-pass and low-pass shapes, whose slope matters. */
    bool isCut() const { return shape == highPass || shape == lowPass; }
};

/** Number of detector-equaliser bands. */
inline constexpr int kSidechainBandCount = 6;

/** The six bands of one equaliser. */
using SidechainBands = std::array<SidechainBand, kSidechainBandCount>;

/** Factory band set: a bypassed 100 Hz high-pass, a 0 dB peak at 1 kHz, and
    four peaks that do not exist yet. Filters nothing. */
inline constexpr SidechainBands kDefaultSidechainBands{{
    {SidechainBand::highPass, 100.0f, 0.0f, 1.0f, 12, true, true},
    {SidechainBand::peak, 1000.0f, 0.0f, 1.0f, 12, false, true},
    {SidechainBand::peak, 1000.0f, 0.0f, 1.0f, 12, false, false},
    {SidechainBand::peak, 1000.0f, 0.0f, 1.0f, 12, false, false},
    {SidechainBand::peak, 1000.0f, 0.0f, 1.0f, 12, false, false},
    {SidechainBand::peak, 1000.0f, 0.0f, 1.0f, 12, false, false},
}};

/** Slope choice index 0..6 to dB per octave. */
inline constexpr std::array<std::int32_t, 7> kSlopeDb{6, 12, 18, 24, 30, 36, 48};
} // namespace vantor
