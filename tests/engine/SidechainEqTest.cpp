/*
 * Checks the sidechain equaliser from its coefficient design up to its running behaviour. The
 * helpers build band sets and a designed equaliser, and the frequency response computed from the
 * resulting coefficients is compared with analogue formulas worked out here independently. Other
 * tests call the section design directly, or change the bands of a running equaliser to tell apart
 * changes that crossfade to a new chain from those that keep the filter states. The running tests
 * feed the same samples to separate equaliser copies, so the moment at which a copy is taken
 * matters.
 */
#include "SidechainEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace vantor;

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

/** The digital response of the counted sections of a chain at frequency f. */
Complex chainResponse(const Chain& chain, double f, double fs)
{
    // One sample of delay at frequency f, as a point on the unit circle. Sections run in series,
    // so their responses multiply.
    const Complex zInv = std::polar(1.0, -2.0 * kPi * f / fs);
    Complex h = 1.0;
    for (size_t band = 0; band < chain.sections.size(); ++band)
        for (int k = 0; k < chain.sectionCount[band]; ++k)
        {
            // The a coefficients are taken as already divided by a0, with plus signs in the
            // denominator. A Biquad with the opposite sign convention would need this formula
            // changed.
            const Biquad& s = chain.sections[band][static_cast<size_t>(k)];
            h *= (Complex(s.b0) + Complex(s.b1) * zInv + Complex(s.b2) * zInv * zInv) /
                 (1.0 + Complex(s.a1) * zInv + Complex(s.a2) * zInv * zInv);
        }
    return h;
}

/** Analogue prototype of a band, evaluated at the bilinear-warped frequency,
    which the designs reproduce exactly up to coefficient rounding. */
double prototypeMagnitude(const SidechainBand& band, double f, double fs)
{
    // Warped frequency relative to the band's own, so w is 1 at the band frequency whatever the
    // sample rate.
    const double w = std::tan(kPi * f / fs) / std::tan(kPi * band.frequency / fs);
    const Complex s(0.0, w);
    // Half the gain in decibels, as a factor. In the peak formula at w = 1, s * s + 1 vanishes and
    // a * a remains: 9 dB gives a = 1.679 and a magnitude of 2.818, which is 9 dB again.
    const double a = std::pow(10.0, band.gain / 40.0);
    switch (band.shape)
    {
    case SidechainBand::highPass:
    case SidechainBand::lowPass:
    {
        // Butterworth: |H|^2 = 1 / (1 + (wc / w)^2n) for the high-pass.
        const double n = band.slope / 6.0;
        const double ratio = band.shape == SidechainBand::highPass ? 1.0 / w : w;
        return 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * n));
    }
    case SidechainBand::peak:
    {
        const double q = band.q;
        return std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
    }
    case SidechainBand::lowShelf:
    {
        // With q = 1 this is the Butterworth value. The magnitude goes from a * a far below the
        // band frequency to 1 far above it, and is a at w = 1, so a 6 dB shelf has 3 dB there.
        const double q = 0.70710678 * band.q;
        return std::abs(a * (s * s + s * (std::sqrt(a) / q) + a) /
                        (a * s * s + s * (std::sqrt(a) / q) + 1.0));
    }
    case SidechainBand::highShelf:
    default:
    {
        // Mirror image of the low shelf: 1 far below the band frequency and a * a far above it.
        const double q = 0.70710678 * band.q;
        return std::abs(a * (a * s * s + s * (std::sqrt(a) / q) + 1.0) /
                        (s * s + s * (std::sqrt(a) / q) + a));
    }
    }
}

double toDb(double x)
{
    return 20.0 * std::log10(x);
}

SidechainBands singleBand(const SidechainBand& band)
{
    // The other bands keep their default values. The flags are set last so that they win over
    // whatever the given band carries.
    SidechainBands bands{};
    bands[0] = band;
    bands[0].active = true;
    bands[0].bypass = false;
    return bands;
}

SidechainEq designedEq(const SidechainBands& bands, double fs, float trim = 1.0f)
{
    SidechainEq eq;
    // The rate is set before the bands are applied, because the coefficients depend on it.
    eq.setSampleRate(fs);
    eq.apply(bands, trim);
    return eq;
}

std::vector<float> noise(size_t count, unsigned seed)
{
    // The fixed seed repeats the same samples on each run. The distribution's exact values may
    // differ between standard libraries, so tests should compare two filters on this input rather
    // than expect stored numbers.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

SidechainBand band(int shape, float frequency, float gain, float q, int slope)
{
    SidechainBand b;
    b.shape = shape;
    b.frequency = frequency;
    b.gain = gain;
    b.q = q;
    b.slope = slope;
    b.active = true;
    return b;
}
} // namespace

TEST(SidechainEq, DefaultBandSetPassesTheSignalUnchanged)
{
    SidechainEq eq = designedEq(kDefaultSidechainBands, 48000.0);
    // Copied before any sample is processed, so this chain starts with the states left by the
    // design.
    Chain designedChain = eq.activeChain;

    for (float x : noise(2000, 1))
    {
        EXPECT_EQ(eq.process(x), x);
        // The design itself, run section by section, must be a pass-through too.
        EXPECT_EQ(designedChain.process(x), x);
    }
}

TEST(SidechainEq, EachShapeMatchesItsAnaloguePrototype)
{
    // Slopes 6, 18 and 30 give odd orders, 12, 36 and 48 even ones. The cuts keep q at 1, as the
    // prototype needs.
    const SidechainBand cases[] = {
        band(SidechainBand::highPass, 200.0f, 0.0f, 1.0f, 6),
        band(SidechainBand::highPass, 200.0f, 0.0f, 1.0f, 12),
        band(SidechainBand::highPass, 500.0f, 0.0f, 1.0f, 18),
        band(SidechainBand::highPass, 1000.0f, 0.0f, 1.0f, 48),
        band(SidechainBand::lowPass, 2000.0f, 0.0f, 1.0f, 6),
        band(SidechainBand::lowPass, 3000.0f, 0.0f, 1.0f, 30),
        band(SidechainBand::lowPass, 5000.0f, 0.0f, 1.0f, 36),
        band(SidechainBand::peak, 1000.0f, 9.0f, 1.0f, 12),
        band(SidechainBand::peak, 3000.0f, -12.0f, 4.0f, 12),
        band(SidechainBand::lowShelf, 300.0f, 6.0f, 1.0f, 12),
        band(SidechainBand::lowShelf, 300.0f, -10.0f, 2.0f, 12),
        band(SidechainBand::highShelf, 4000.0f, 8.0f, 1.0f, 12),
        band(SidechainBand::highShelf, 4000.0f, -6.0f, 0.5f, 12),
    };
    const double rates[] = {44100.0, 48000.0, 96000.0};
    // The highest frequency tested is 4 * 5000 = 20000 Hz, still below half the lowest rate, 22050
    // Hz. A higher band frequency or multiple could pass that limit, where the warping no longer
    // holds.
    const double multiples[] = {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0};

    for (double fs : rates)
        for (const SidechainBand& b : cases)
        {
            const SidechainEq eq = designedEq(singleBand(b), fs);
            for (double m : multiples)
            {
                const double f = b.frequency * m;
                const double expected = toDb(prototypeMagnitude(b, f, fs));
                const double actual = toDb(std::abs(chainResponse(eq.activeChain, f, fs)));
                // The tolerance is in decibels, so it is just as strict deep in the stop band: the
                // 48 dB high-pass is about 96 dB down at a quarter of its frequency.
                EXPECT_NEAR(actual, expected, 0.02)
                    << "shape " << b.shape << " slope " << b.slope << " at " << f << " Hz, rate " << fs;
            }
        }
}

TEST(SidechainEq, CutSlopesGiveTheirSectionCounts)
{
    const int slopes[] = {6, 12, 18, 24, 30, 36, 48};
    // A section covers up to two orders, so the count is slope / 12 rounded up: slope 30 is order
    // 5 and takes 3 sections.
    const int expectedCounts[] = {1, 1, 2, 2, 3, 3, 4};
    SidechainEq eq;
    Biquad sections[Chain::kMaxSections];
    for (size_t i = 0; i < std::size(slopes); ++i)
    {
        EXPECT_EQ(eq.designPass(sections, 1000.0f, slopes[i], 1.0f, true), expectedCounts[i]) << slopes[i];
        EXPECT_EQ(eq.designPass(sections, 1000.0f, slopes[i], 1.0f, false), expectedCounts[i]) << slopes[i];
    }
}

TEST(SidechainEq, FortyEightDbCutHasButterworthQsWithTheFirstScaledByQ)
{
    const double fs = 48000.0;
    const double f = 1000.0;
    const double sinW = std::sin(2.0 * kPi * f / fs);
    for (float q : {1.0f, 2.0f})
    {
        // No sample rate is set here, so the expected values rely on the equaliser starting out at
        // 48 kHz, the rate used for sinW.
        SidechainEq eq;
        Biquad sections[Chain::kMaxSections];
        ASSERT_EQ(eq.designPass(sections, static_cast<float>(f), 48, q, true), 4);

        // Only the first section follows q: with q = 2 it becomes 5.126 and the other three stay.
        // The table is rounded to three decimals, which the tolerance allows for.
        const double expectedQ[] = {2.563 * q, 0.900, 0.601, 0.510};
        for (int k = 0; k < 4; ++k)
        {
            // a2 = (1 - alpha) / (1 + alpha) and alpha = sin w / (2 Q).
            const double a2 = sections[k].a2;
            // Solves the a2 formula for alpha. For Q = 2.563, sinW is about 0.1305, alpha 0.0255
            // and a2 0.950.
            const double alpha = (1.0 - a2) / (1.0 + a2);
            EXPECT_NEAR(sinW / (2.0 * alpha), expectedQ[k], 2e-3) << "section " << k << ", q " << q;
        }
    }
}

TEST(SidechainEq, FrequenciesOutsideTheDesignRangeAreClamped)
{
    const double fs = 48000.0;
    struct Case
    {
        int shape;
        float requested;
        float designedAt;
    };
    // The limits are 10 Hz and 21600 Hz, the latter being 0.45 of the 48 kHz rate.
    const Case cases[] = {
        {SidechainBand::highPass, 5.0f, 10.0f},  {SidechainBand::highPass, 30000.0f, 21600.0f},
        {SidechainBand::lowPass, 5.0f, 10.0f},   {SidechainBand::lowPass, 30000.0f, 21600.0f},
        {SidechainBand::peak, 5.0f, 10.0f},      {SidechainBand::peak, 30000.0f, 21600.0f},
        {SidechainBand::highShelf, 5.0f, 10.0f}, {SidechainBand::lowShelf, 30000.0f, 21600.0f},
    };
    for (const Case& c : cases)
    {
        const SidechainEq requested = designedEq(singleBand(band(c.shape, c.requested, 6.0f, 1.0f, 24)), fs);
        const SidechainEq reference = designedEq(singleBand(band(c.shape, c.designedAt, 6.0f, 1.0f, 24)), fs);
        // Stops the test on unequal counts, since the loop below indexes both chains by the first
        // one's count.
        ASSERT_EQ(requested.activeChain.sectionCount[0], reference.activeChain.sectionCount[0]);
        for (int k = 0; k < requested.activeChain.sectionCount[0]; ++k)
        {
            const Biquad& a = requested.activeChain.sections[0][static_cast<size_t>(k)];
            const Biquad& b = reference.activeChain.sections[0][static_cast<size_t>(k)];
            EXPECT_EQ(a.b0, b.b0) << "shape " << c.shape << " at " << c.requested;
            EXPECT_EQ(a.b1, b.b1);
            EXPECT_EQ(a.b2, b.b2);
            EXPECT_EQ(a.a1, b.a1);
            EXPECT_EQ(a.a2, b.a2);
        }
    }
}

TEST(SidechainEq, StructuralChangesAreBandPresenceShapeAndCutSlope)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(SidechainBands&);
        bool structural;
    };
    const Case cases[] = {
        {"high-pass bypass off", [](SidechainBands& b) { b[0].bypass = false; }, true},
        {"band 3 appears", [](SidechainBands& b) { b[2].active = true; }, true},
        {"band 2 removed", [](SidechainBands& b) { b[1].active = false; }, true},
        {"peak becomes high shelf", [](SidechainBands& b) { b[1].shape = SidechainBand::highShelf; }, true},
        {"peak frequency moves", [](SidechainBands& b) { b[1].frequency = 2500.0f; }, false},
        {"peak gain and q change",
         [](SidechainBands& b)
         {
             b[1].gain = 6.0f;
             b[1].q = 3.0f;
         },
         false},
        {"peak slope value changes", [](SidechainBands& b) { b[1].slope = 48; }, false},
        {"bypassed band changes shape", [](SidechainBands& b) { b[0].shape = SidechainBand::lowPass; },
         false},
        {"inactive band changes",
         [](SidechainBands& b)
         {
             b[4].shape = SidechainBand::highPass;
             b[4].slope = 6;
         },
         false},
    };
    const SidechainEq eq = designedEq(kDefaultSidechainBands, 48000.0);
    for (const Case& c : cases)
    {
        // Starts from the defaults again for each case, so that changes do not add up. The
        // equaliser itself is never given the changed bands.
        SidechainBands bands = kDefaultSidechainBands;
        c.change(bands);
        EXPECT_EQ(eq.isStructuralChange(bands), c.structural) << c.name;
    }

    // A cut's slope is structural once the cut is in use.
    SidechainBands cut = kDefaultSidechainBands;
    cut[0].bypass = false;
    const SidechainEq cutEq = designedEq(cut, 48000.0);
    // This is a change only as long as the default slope of the first band is not 24.
    cut[0].slope = 24;
    EXPECT_TRUE(cutEq.isStructuralChange(cut));
}

TEST(SidechainEq, StructuralChangeCrossfadesFromThePreviousChain)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        // Must cover the 300 warm-up samples, the longest fade and 50 more: 300 + 480 + 50 = 830
        // at 96 kHz.
        const auto input = noise(1200, 7);
        SidechainBands before = kDefaultSidechainBands;
        before[1].gain = 9.0f; // a peak that really filters, so the two chains differ
        SidechainEq eq = designedEq(before, fs, 0.5f);
        // Gives the old chain non-zero states, so a fade that restarted it from zero would be
        // noticed.
        for (size_t i = 0; i < 300; ++i)
            eq.process(input[i]);

        SidechainBands after = before;
        after[0].bypass = false;                           // the high-pass comes in: structural
        // The copy has to be taken after the warm-up and before apply, so that it carries the old
        // states but no fade.
        SidechainEq oldOnly = eq;                          // the old chain, running on
        SidechainEq newOnly = designedEq(after, fs, 0.5f); // the new chain from zero states
        eq.apply(after, 0.5f);

        // 5 ms, rounded to whole samples: 240 at 48 kHz, and 220.5 becomes 221 at 44.1 kHz.
        const int length = static_cast<int>(std::lround(fs * 0.005));
        ASSERT_EQ(eq.fadeLength, length);
        ASSERT_EQ(eq.fadeRemaining, length);
        for (int n = 0; n < length + 50; ++n)
        {
            const float x = input[300 + static_cast<size_t>(n)];
            const float previous = oldOnly.process(x);
            const float next = newOnly.process(x);
            const float actual = eq.process(x);
            if (n == 0)
            {
                EXPECT_FLOAT_EQ(actual, previous) << "the first faded sample is all previous chain";
            }
            if (n < length)
            {
                // Weight of the old chain, falling linearly. With a length of 240 it is 1 at n =
                // 0, 0.5 at n = 120 and 1/240 at the last faded sample, n = 239.
                const float m = static_cast<float>(length - n) / static_cast<float>(length);
                EXPECT_NEAR(actual, previous * m + next * (1.0f - m), 1e-6f) << n;
            }
            else
            {
                // Past the fade only the new chain may be heard, so the match is exact rather than
                // within a tolerance.
                EXPECT_EQ(actual, next) << n;
            }
        }
        EXPECT_EQ(eq.fadeRemaining, 0);
    }
}

TEST(SidechainEq, RetuneKeepsStatesAndStartsNoFade)
{
    SidechainBands bands = kDefaultSidechainBands;
    bands[1].gain = 6.0f;
    SidechainEq eq = designedEq(bands, 48000.0);
    for (float x : noise(500, 3))
        eq.process(x);
    const Biquad before = eq.activeChain.sections[1][0];
    // With a zero state the comparison below would also hold for a chain that had been cleared.
    ASSERT_NE(before.s1, 0.0f);

    bands[1].frequency = 1800.0f;
    eq.apply(bands, 1.0f);
    EXPECT_EQ(eq.fadeRemaining, 0);
    EXPECT_EQ(eq.activeChain.sections[1][0].s1, before.s1);
    EXPECT_EQ(eq.activeChain.sections[1][0].s2, before.s2);
    // Shows that the new frequency reached the coefficients, so the kept states are not just the
    // result of an ignored change.
    EXPECT_NE(eq.activeChain.sections[1][0].b1, before.b1);
}

TEST(SidechainEq, TrimScalesTheOutputAndNegativeTrimMutes)
{
    SidechainEq eq = designedEq(kDefaultSidechainBands, 48000.0, 2.0f);
    EXPECT_EQ(eq.process(0.25f), 0.5f);
    // The bands are the same as before, so no fade starts and the new trim applies in full to the
    // next sample.
    eq.apply(kDefaultSidechainBands, -1.0f);
    EXPECT_EQ(eq.trim, 0.0f);
    EXPECT_EQ(eq.process(0.25f), 0.0f);
}

TEST(SidechainEq, ResetClearsStatesAndEndsTheFade)
{
    SidechainBands bands = kDefaultSidechainBands;
    bands[1].gain = 6.0f;
    SidechainEq eq = designedEq(bands, 48000.0);
    for (float x : noise(100, 5))
        eq.process(x);
    bands[0].bypass = false;
    eq.apply(bands, 1.0f);
    // One sample uses up only part of the 240-sample fade, so reset is called while both chains
    // are still in use.
    eq.process(0.5f);
    ASSERT_GT(eq.fadeRemaining, 0);

    eq.reset();
    EXPECT_EQ(eq.fadeRemaining, 0);
    // Designed directly with the changed bands, so a match means that reset kept the new design
    // and left nothing of the old chain or its states.
    const SidechainEq fresh = designedEq(bands, 48000.0);
    SidechainEq freshCopy = fresh;
    for (float x : noise(50, 9))
        EXPECT_EQ(eq.process(x), freshCopy.process(x));
}
