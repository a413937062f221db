#pragma once

#include "Biquad.h"

#include <array>
#include <complex>

namespace vantor
{
/** Three-band Linkwitz-Riley crossover (fourth order) at 120 Hz and 2500 Hz.
    The bands sum to the input through the two crossovers' all-passes: flat in
    magnitude. The low band passes the upper crossover's all-pass so that its
    phase matches the two upper bands. */
struct LinkwitzRiley3
{
    /** Band signals of one split: [0] low, [1] mid, [2] high. */
    using Bands = std::array<float, 3>;

    /** Hz. */
    double sampleRate = 48000.0;
    /** Hz; fixed, and assumed by targetBandTransfer. */
    float lowCrossover = 120.0f;
    /** Hz; fixed, and assumed by targetBandTransfer. Designs clamp it to 0.45 x rate. */
    float highCrossover = 2500.0f;

    /** Low-pass at the low crossover, twice: LP4. */
    Biquad lowPass1{}, lowPass2{};
    /** High-pass at the low crossover, twice: HP4. */
    Biquad highPass1{}, highPass2{};
    /** Low-pass at the high crossover, twice: LP4 of the upper part. */
    Biquad upperLowPass1{}, upperLowPass2{};
    /** All-pass at the high crossover: 1 for the upper part, 2 for the low band. */
    Biquad allPass1{}, allPass2{};

    /** A working crossover at 48 kHz with zero states. */
    LinkwitzRiley3() { reset(sampleRate); }

    /** Stores the rate (Hz, > 0) and recomputes every coefficient; the states
        survive, so a running signal continues. */
    void setSampleRate(double newSampleRate);

    /** setSampleRate, then zeroes every state. */
    void reset(double newSampleRate);

    /** Splits one sample into its three bands. */
    Bands split(float x)
    {
        const float lowRaw = lowPass2.process(lowPass1.process(x));
        const float highRaw = highPass2.process(highPass1.process(x));
        const float mid = upperLowPass2.process(upperLowPass1.process(highRaw));
        // All-pass minus LP4 is the HP4 at the high crossover, without two more sections.
        const float high = allPass1.process(highRaw) - mid;
        const float low = allPass2.process(lowRaw);
        return {low, mid, high};
    }

    /** The analogue response at 1 kHz of band 0 (low), 1 (mid) or 2 (high) of
        a crossover at 120 Hz and 2500 Hz: each band's share of a 1 kHz tone.
        Bands below 0 read as low, above 2 as high. */
    static std::complex<float> targetBandTransfer(int band);
};
} // namespace vantor
