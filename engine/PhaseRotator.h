#pragma once

#include <array>

namespace vantor
{
/** Up to three first-order all-pass sections in series: whole sections at `frequency` and one
    fractional section that slides from far above the audio band down to `frequency` as the
    amount's fraction grows. A plain record: copies carry the states. */
struct PhaseRotator
{
    static constexpr int kMaxSections = 3;

    double sampleRate = 48000.0;
    /** Base frequency, Hz: 70 before the compressor, 450 after the stage. */
    double frequency = 70.0;
    /** 0..1: each half a whole section at the base frequency. */
    float amount = 0.0f;
    int sectionCount = 0;
    std::array<float, kMaxSections> coefficients{};
    std::array<float, kMaxSections> states{};

    /** Sets the rate (Hz, > 0), clears the states and redesigns the sections. */
    void prepare(double rate);

    /** Sets the rate (Hz, > 0) and redesigns; the states carry on. */
    void setSampleRate(double rate);

    /** Zeroes the states. */
    void reset() { states.fill(0.0f); }

    /** Redesigns the sections from frequency, amount (clamped to 0..1) and sampleRate; the
        states of sections no longer in use are zeroed. */
    void update();

    /** Passes x through the sections in use; with none it returns x. */
    float process(float x)
    {
        for (int k = 0; k < sectionCount; ++k)
        {
            const float c = coefficients[static_cast<std::size_t>(k)];
            float& s = states[static_cast<std::size_t>(k)];
            const float y = c * x + s;
            s = x - c * y;
            x = y;
        }
        return x;
    }

    /** Frequency (Hz) of the fractional section for a fraction p in (0, 1] of a section at base
        frequency f: far above the audio band for small p, exactly f at p = 1. */
    static double fractionalFrequency(double f, double p);

    /** All-pass coefficient (t - 1)/(t + 1), t = tan(pi f/rate), with f/rate capped at 0.499999. */
    static float allPassCoefficient(double f, double rate);
};
} // namespace vantor
