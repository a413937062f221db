#pragma once

#include "Biquad.h"
#include "Chain.h"
#include "SidechainBand.h"

namespace vantor
{
/** The six-band equaliser in front of a compressor's detector. A structural
    change of the bands (a band appearing or vanishing, a new shape, a new cut
    slope) crossfades from the old chain to the new one over 5 ms; frequency,
    gain and Q changes only retune the active chain. */
struct SidechainEq
{
    /** Hz. Set it with setSampleRate, then redesign with apply. */
    double sampleRate = 48000.0;
    /** The chain designed from designedBands. */
    Chain activeChain{};
    /** The chain faded out after a structural change. */
    Chain previousChain{};
    /** The band set activeChain was last designed from. */
    SidechainBands designedBands{};
    /** Whether apply has run at least once. */
    bool designed = false;
    /** Samples left of the crossfade; 0 when none runs. */
    int fadeRemaining = 0;
    /** Length of the running crossfade, samples. */
    int fadeLength = 0;
    /** Linear gain of the detector signal, >= 0. */
    float trim = 1.0f;
    /** Cached by apply and reset: activeChain passes its input unchanged, so
        process can skip it. Keeps the default band set free of filter work. */
    bool activeIsIdentity = true;

    /** Zeroes both chains' states and ends a crossfade; the design stays. */
    void reset();

    /** Stores the rate (Hz, > 0) and ends a crossfade. The coefficients keep
        the old rate until the next apply. */
    void setSampleRate(double newSampleRate);

    /** Takes a band set and trim: on a structural change of an already
        designed equaliser starts a round(5 ms) crossfade from the current
        chain (states included) to a new one with zeroed states; then designs
        the active chain, keeping its states on a plain retune. A negative
        trim counts as 0. */
    void apply(const SidechainBands& bands, float sidechainTrim);

    /** Computes every band's sections and counts into chain for this rate.
        Bands that are not effective get 0 sections. States are not touched. */
    void design(Chain& chain, const SidechainBands& bands) const;

    /** Designs a Butterworth cut of slope dB/oct (clamped to 6..48) at
        frequency Hz (clamped to 10 Hz..0.45 x rate) into sections; q scales
        the resonance of the first second-order section (1 = Butterworth).
        Returns the number of sections used: 1 for 6 and 12 dB/oct, 2 for 18
        and 24, 3 for 30 and 36, 4 for 48. */
    int designPass(Biquad* sections, float frequency, int slope, float q, bool highPass) const;

    /** True when bands differ structurally from designedBands: a band's
        effectiveness, an effective band's shape, or an effective cut's slope. */
    bool isStructuralChange(const SidechainBands& bands) const;

    /** process is trim * x just now: no bands and no crossfade. */
    bool scalesOnly() const { return activeIsIdentity && fadeRemaining <= 0; }

    /** Filters one detector sample, crossfading from the previous chain while a
        fade runs (its first sample is all previous chain), and applies trim. */
    float process(float x)
    {
        const float z = activeIsIdentity ? x : activeChain.process(x);
        if (fadeRemaining <= 0)
            return trim * z;

        const float old = previousChain.process(x);
        const float m =
            static_cast<float>(fadeRemaining) / static_cast<float>(fadeLength > 1 ? fadeLength : 1);
        --fadeRemaining;
        return trim * (old * m + z * (1.0f - m));
    }
};
} // namespace vantor
