/*
 * Tests a three-band crossover through the sum of its bands for an impulse, each band's share of a
 * sine, the frequencies its coefficients encode and the states it holds over a rate change. The
 * expected responses are computed in double precision, apart from the filters. Each crossover gets
 * reset() with a rate before its first split().
 */
#include "LinkwitzRiley3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace vantor;

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

/** DTFT of a finite impulse response at frequency f. */
Complex responseAt(const std::vector<double>& impulse, double f, double fs)
{
    Complex sum = 0.0;
    for (size_t n = 0; n < impulse.size(); ++n)
        sum += impulse[n] * std::polar(1.0, -2.0 * kPi * f / fs * static_cast<double>(n));
    return sum;
}

/** Second-order Butterworth-Q all-pass (the sum LP4 + HP4) at fc, from first principles. */
Complex allPassAt(double fc, double f, double fs)
{
    // The numerator is the denominator with its coefficients mirrored, so the magnitude is 1 at
    // every f and only the phase turns, reaching -1 at f = fc. sin(w0) / sqrt(2) is sin(w0) / (2Q)
    // for Q = 1 / sqrt(2).
    const double w0 = 2.0 * kPi * fc / fs;
    const double alpha = std::sin(w0) / std::sqrt(2.0);
    const Complex z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const Complex num = (1.0 - alpha) - 2.0 * std::cos(w0) * z1 + (1.0 + alpha) * z1 * z1;
    const Complex den = (1.0 + alpha) - 2.0 * std::cos(w0) * z1 + (1.0 - alpha) * z1 * z1;
    return num / den;
}

/** Recovers a Butterworth section's design frequency: cos w = -a1 / (1 + a2). */
double sectionFrequency(const Biquad& s, double fs)
{
    // Normalized, a1 = -2 cos(w) / (1 + alpha) and 1 + a2 = 2 / (1 + alpha), so alpha cancels.
    // Low-pass, high-pass and all-pass share this denominator, so one formula serves all three.
    return std::acos(-s.a1 / (1.0 + s.a2)) * fs / (2.0 * kPi);
}
} // namespace

TEST(LinkwitzRiley3, BandsOfAnImpulseSumToTheTwoAllPasses)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        LinkwitzRiley3 crossover;
        crossover.reset(fs);
        // Even at 96 kHz this lasts 0.17 s, some 90 time constants of a 120 Hz section, so the
        // cut-off tail is negligible.
        std::vector<double> sum(16384);
        for (size_t n = 0; n < sum.size(); ++n)
        {
            const auto bands = crossover.split(n == 0 ? 1.0f : 0.0f);
            sum[n] = static_cast<double>(bands[0]) + bands[1] + bands[2];
        }
        for (double f : {20.0, 60.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0, 15000.0})
        {
            const Complex h = responseAt(sum, f, fs);
            // Single-precision coefficients near z = 1 leave about 0.005 dB at the lowest frequencies.
            EXPECT_NEAR(std::abs(h), 1.0, 1e-3) << f << " Hz at " << fs;
            // Magnitude 1 would accept any all-pass; the complex difference pins the phase too.
            const Complex expected = allPassAt(120.0, f, fs) * allPassAt(2500.0, f, fs);
            EXPECT_NEAR(std::abs(h - expected), 0.0, 1e-3) << f << " Hz at " << fs;
        }
    }
}

TEST(LinkwitzRiley3, ReferenceSharesOfAOneKilohertzTone)
{
    // A fourth-order Linkwitz-Riley low-pass has magnitude 1 / (1 + (f / fc)^4): at 1 kHz, fc =
    // 120 Hz leaves about 1 / 4800 = 0.0002. The high band gets 0.4^4 / (1 + 0.4^4) = 0.025 from
    // 2500 Hz.
    EXPECT_NEAR(std::abs(LinkwitzRiley3::targetBandTransfer(0)), 0.0002, 0.00002);
    EXPECT_NEAR(std::abs(LinkwitzRiley3::targetBandTransfer(1)), 0.975, 0.001);
    EXPECT_NEAR(std::abs(LinkwitzRiley3::targetBandTransfer(2)), 0.025, 0.001);
    EXPECT_EQ(LinkwitzRiley3::targetBandTransfer(-1), LinkwitzRiley3::targetBandTransfer(0));
    EXPECT_EQ(LinkwitzRiley3::targetBandTransfer(5), LinkwitzRiley3::targetBandTransfer(2));
}

TEST(LinkwitzRiley3, SplitOfAOneKilohertzSineMatchesTheReferenceResponses)
{
    // The references are analogue; at 96 kHz the bilinear warping at 1 kHz is
    // below 0.1 %, so the digital bands must agree in magnitude and phase.
    const double fs = 96000.0;
    LinkwitzRiley3 crossover;
    crossover.reset(fs);
    const int settle = 96000;
    const int measure = 9600; // ten whole periods
    Complex correlation[3] = {};
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * kPi * 1000.0 * n / fs;
        const auto bands = crossover.split(static_cast<float>(std::sin(phase)));
        // Once the transient is gone, multiplying by exp(-j phase) and averaging over whole
        // periods leaves the band's amplitude and phase. The factor 2 and the quarter turn make an
        // unchanged sine come out as exactly 1.
        if (n >= settle)
            for (int b = 0; b < 3; ++b)
                correlation[b] += static_cast<double>(bands[static_cast<size_t>(b)]) *
                                  std::polar(2.0 / measure, -phase + kPi / 2.0);
    }
    for (int b = 0; b < 3; ++b)
    {
        const Complex expected(LinkwitzRiley3::targetBandTransfer(b));
        EXPECT_LT(std::abs(correlation[b] - expected), 0.01 * std::abs(expected)) << "band " << b;
    }
}

TEST(LinkwitzRiley3, HighCrossoverIsClampedAtLowRates)
{
    struct Case
    {
        double rate;
        double low;
        double high;
    };
    // At 4 kHz the usual 2500 Hz would lie above the 2 kHz Nyquist limit; 1800 Hz is 0.45 of that
    // rate.
    for (const Case& c :
         {Case{48000.0, 120.0, 2500.0}, Case{16000.0, 120.0, 2500.0}, Case{4000.0, 120.0, 1800.0}})
    {
        LinkwitzRiley3 crossover;
        crossover.reset(c.rate);
        EXPECT_NEAR(sectionFrequency(crossover.lowPass1, c.rate), c.low, 0.01 * c.low) << c.rate;
        EXPECT_NEAR(sectionFrequency(crossover.highPass2, c.rate), c.low, 0.01 * c.low) << c.rate;
        EXPECT_NEAR(sectionFrequency(crossover.upperLowPass1, c.rate), c.high, 0.01 * c.high) << c.rate;
        EXPECT_NEAR(sectionFrequency(crossover.allPass2, c.rate), c.high, 0.01 * c.high) << c.rate;
    }
}

TEST(LinkwitzRiley3, ReRateKeepsStatesAndResetClearsThem)
{
    LinkwitzRiley3 crossover;
    crossover.reset(48000.0);
    for (int n = 0; n < 100; ++n)
        crossover.split(std::sin(0.05f * static_cast<float>(n)));
    const LinkwitzRiley3 running = crossover;
    // Guards the checks below: with a zero state, keeping and clearing would look the same.
    ASSERT_NE(running.lowPass1.s1, 0.0f);

    crossover.setSampleRate(96000.0);
    EXPECT_EQ(crossover.sampleRate, 96000.0);
    EXPECT_NE(crossover.lowPass1.a1, running.lowPass1.a1);
    EXPECT_EQ(crossover.lowPass1.s1, running.lowPass1.s1);
    EXPECT_EQ(crossover.allPass2.s2, running.allPass2.s2);

    // The rate is already 96 kHz, so a difference from the fresh crossover would come from
    // leftover state.
    crossover.reset(96000.0);
    LinkwitzRiley3 fresh;
    fresh.reset(96000.0);
    for (int n = 0; n < 50; ++n)
    {
        const float x = std::cos(0.3f * static_cast<float>(n));
        EXPECT_EQ(crossover.split(x), fresh.split(x)) << n;
    }
}
