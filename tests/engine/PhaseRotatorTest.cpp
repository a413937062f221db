/*
 * Tests a phase rotator built from first-order all-pass sections, whose number and frequencies
 * follow from amount, base frequency and sample rate. The tests read the coefficients back as
 * frequencies, then run signals through process() to check level, phase and state. The fields are
 * plain values: prepare() or update() follows each change before the results are read.
 */
#include "PhaseRotator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
constexpr double kPi = 3.141592653589793;

/** The frequency (Hz) at which a first-order all-pass with coefficient c shifts by 90 degrees. */
double sectionFrequency(float c, double rate)
{
    // Inverts c = (t - 1) / (t + 1) with t = tan(pi f / rate); c = 0 gives atan(1) = pi / 4, a
    // quarter of the rate.
    return std::atan((1.0 + c) / (1.0 - c)) * rate / kPi;
}

struct RotatorCase
{
    double rate;
    double base;
    float amount;
    std::vector<double> frequencies; // expected section frequencies, Hz
};

TEST(PhaseRotator, SectionCountsAndFrequencies)
{
    const std::vector<RotatorCase> cases = {
        {48000, 70, 0.0f, {}},
        {48000, 450, 0.0f, {}},
        {48000, 70, 0.5f, {70}},
        {48000, 70, 0.75f, {70, std::sqrt(2.0 * 70 * 20000)}},    // about 1673 Hz
        {48000, 450, 0.75f, {450, std::sqrt(2.0 * 450 * 20000)}}, // about 4243 Hz
        {48000, 70, 1.0f, {70, 70}},
        {48000, 450, 1.0f, {450, 450}},
        {192000, 450, 0.75f, {450, 4242.64}},
        // At a 3 kHz rate the fractional section wants 1673 Hz, above 0.499999 of the rate.
        {3000, 70, 0.75f, {70, 0.499999 * 3000}},
    };
    for (const auto& c : cases)
    {
        PhaseRotator r;
        r.frequency = c.base;
        r.amount = c.amount;
        r.prepare(c.rate);
        // Stops here on a wrong count, since the loop below indexes the coefficients by the
        // expected one.
        ASSERT_EQ(r.sectionCount, static_cast<int>(c.frequencies.size()))
            << c.base << " Hz, amount " << c.amount;
        for (size_t k = 0; k < c.frequencies.size(); ++k)
            EXPECT_NEAR(sectionFrequency(r.coefficients[k], c.rate), c.frequencies[k],
                        c.frequencies[k] * 1e-4)
                << c.base << " Hz, amount " << c.amount << ", section " << k;
    }
}

TEST(PhaseRotator, FractionalSectionSlidesDownToTheBaseFrequency)
{
    double previous = 1e12;
    for (double p : {0.05, 0.2, 0.5, 0.8, 1.0})
    {
        const double f = PhaseRotator::fractionalFrequency(70.0, p);
        EXPECT_LT(f, previous) << p;
        previous = f;
    }
    // At p = 1 the sliding section meets the base frequency, so it turns into a full section
    // without a jump.
    EXPECT_NEAR(previous, 70.0, 1e-9);
}

TEST(PhaseRotator, ZeroAmountPassesThroughAndSectionsKeepTheLevel)
{
    PhaseRotator r;
    r.frequency = 450.0;
    // The amount keeps its default here, which has to mean no sections at all.
    r.prepare(48000.0);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(r.process(0.1f * n), 0.1f * n);

    // An all-pass keeps the level of a steady sine while it shifts its phase.
    r.amount = 0.75f;
    r.update();
    double inEnergy = 0.0, outEnergy = 0.0, cross = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * n / 48000.0));
        const float y = r.process(x);
        // Skips the transient; the remaining 24000 samples hold 500 whole periods, so the sums are
        // true averages.
        if (n >= 24000)
        {
            inEnergy += x * x;
            outEnergy += y * y;
            cross += x * y;
        }
    }
    EXPECT_NEAR(outEnergy / inEnergy, 1.0, 1e-3);
    // For equal levels this ratio is the cosine of the phase shift, so below 0.9 means more than
    // about 26 degrees.
    EXPECT_LT(cross / inEnergy, 0.9); // the phase did move
}

TEST(PhaseRotator, LoweringTheAmountClearsUnusedSections)
{
    PhaseRotator r;
    r.amount = 1.0f;
    r.prepare(48000.0);
    for (int n = 0; n < 100; ++n)
        r.process(1.0f);
    ASSERT_NE(r.states[1], 0.0f);
    r.amount = 0.5f;
    // Unlike a fresh start, update() keeps the state of the section still in use and zeroes the
    // dropped one, so no stale value waits there if the amount rises again.
    r.update();
    EXPECT_EQ(r.sectionCount, 1);
    EXPECT_NE(r.states[0], 0.0f);
    EXPECT_EQ(r.states[1], 0.0f);
    EXPECT_EQ(r.states[2], 0.0f);
}
} // namespace
} // namespace vantor
