#include "Saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;

Saturator prepared(bool antialiasing = false)
{
    Saturator s;
    s.antialiasing = antialiasing ? 1 : 0;
    s.prepare(kRate);
    return s;
}

/** Magnitude of harmonic h of a signal whose fundamental has `period` samples, over whole periods. */
double harmonicMagnitude(const std::vector<float>& x, int period, int h)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double phase = 2.0 * kPi * h * static_cast<double>(n) / period;
        re += x[n] * std::cos(phase);
        im -= x[n] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

/** The distortion product (output minus input) of a steady sine of `period` samples (48 = 1 kHz),
    after the DC block has settled. */
std::vector<float> productOfSine(float oddMix, float midEmphasis = 0.5f, float highEmphasis = 0.5f,
                                 int period = 48)
{
    Saturator s = prepared();
    std::vector<float> product;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = 0.6f * static_cast<float>(std::sin(2.0 * kPi * n / period));
        const float y = s.shape(x, 1.0f, oddMix, midEmphasis, highEmphasis);
        if (n >= 48000 - 100 * period)
            product.push_back(y - x);
    }
    return product;
}

TEST(Saturator, ZeroAmountPassesTheSignalAndLetsStatesDecay)
{
    Saturator s = prepared(true);
    for (int n = 0; n < 1000; ++n)
        s.shape(0.8f * static_cast<float>(std::sin(n * 0.01)), 2.0f, 0.3f, 0.9f, 0.1f);
    const float dcBefore = s.dcState;
    const float highBefore = s.highState2;
    ASSERT_NE(dcBefore, 0.0f);
    ASSERT_NE(highBefore, 0.0f);

    const int restSamples = static_cast<int>(0.02 * kRate); // one 20 ms time constant
    for (int n = 0; n < restSamples; ++n)
    {
        const float x = 0.5f * static_cast<float>(std::sin(n * 0.3));
        ASSERT_EQ(s.shape(x, 0.0f, 0.3f, 0.9f, 0.1f), x);
    }
    EXPECT_NEAR(s.dcState / dcBefore, std::exp(-1.0), 1e-3);
    EXPECT_NEAR(s.highState2 / highBefore, std::exp(-1.0), 1e-3);
    EXPECT_FALSE(s.hasPrevious);
    EXPECT_EQ(s.previousInput, 0.0f);
    EXPECT_EQ(s.antialiasing, 1);
}

TEST(Saturator, FullAmountOddShapeIsTanhOfTheDrive)
{
    // At amount 1 with the odd shape the output is tanh(5x)/5, apart from the DC block's first step.
    Saturator s = prepared();
    const float x = 0.5f;
    EXPECT_NEAR(s.shape(x, 1.0f, 1.0f, 0.5f, 0.5f), std::tanh(5.0f * x) / 5.0f, 1e-3f);
}

TEST(Saturator, EvenMixAddsOnlyEvenHarmonics)
{
    const auto product = productOfSine(0.0f);
    const double second = harmonicMagnitude(product, 48, 2);
    EXPECT_GT(second, 1e-3);
    for (int h : {1, 3, 5})
        EXPECT_LT(harmonicMagnitude(product, 48, h), second * 1e-4) << "harmonic " << h;
}

TEST(Saturator, OddMixAddsOnlyOddHarmonics)
{
    const auto product = productOfSine(1.0f);
    const double third = harmonicMagnitude(product, 48, 3);
    EXPECT_GT(third, 1e-3);
    for (int h : {2, 4})
        EXPECT_LT(harmonicMagnitude(product, 48, h), third * 1e-4) << "harmonic " << h;
}

TEST(Saturator, EmphasisTiltsTheProductBetweenMidAndHigh)
{
    // The 9th harmonic of a 1 kHz sine sits above 4 kHz; the 5th of a 200 Hz sine (1 kHz) in the
    // 400 Hz..4 kHz band, where a mid gain of -1 (emphasis 0.25) nearly cancels the product.
    const double ninth = harmonicMagnitude(productOfSine(1.0f), 48, 9);
    EXPECT_GT(harmonicMagnitude(productOfSine(1.0f, 0.5f, 1.0f), 48, 9), 2.0 * ninth);
    EXPECT_NEAR(harmonicMagnitude(productOfSine(1.0f, 0.25f, 0.5f), 48, 9), ninth, 0.3 * ninth);

    const double fifth = harmonicMagnitude(productOfSine(1.0f, 0.5f, 0.5f, 240), 240, 5);
    EXPECT_LT(harmonicMagnitude(productOfSine(1.0f, 0.25f, 0.5f, 240), 240, 5), 0.5 * fifth);
    EXPECT_GT(harmonicMagnitude(productOfSine(1.0f, 0.75f, 0.5f, 240), 240, 5), 1.5 * fifth);
}

TEST(SaturatorAntialiasing, EqualInputsUseTheMidpointForm)
{
    // The midpoint of two equal inputs is the input itself, so the result must match the plain
    // shape bit for bit; a difference quotient would divide 0 by 0 here.
    Saturator a = prepared(false);
    Saturator b = prepared(true);
    for (int n = 0; n < 4; ++n)
        ASSERT_EQ(b.shape(0.25f, 1.5f, 0.4f, 0.5f, 0.5f), a.shape(0.25f, 1.5f, 0.4f, 0.5f, 0.5f)) << n;

    // Inputs closer than the switch also take the midpoint and stay finite.
    const float nearby = b.shape(0.25f + 1e-6f, 1.5f, 0.4f, 0.5f, 0.5f);
    EXPECT_NEAR(nearby, a.shape(0.25f + 1e-6f, 1.5f, 0.4f, 0.5f, 0.5f), 1e-6f);
}

TEST(SaturatorAntialiasing, QuotientJoinsTheMidpointFormAtTheSwitch)
{
    // Just above the 1e-4 switch the difference quotient must agree with the midpoint value.
    const float drive = 5.0f; // amount 1
    for (float u0 : {0.0f, 0.7f, -2.0f, 9.0f})
    {
        Saturator below = prepared(true);
        Saturator above = prepared(true);
        below.shape(u0 / drive, 1.0f, 0.5f, 0.5f, 0.5f);
        above.shape(u0 / drive, 1.0f, 0.5f, 0.5f, 0.5f);
        const float yBelow = below.shape((u0 + 0.9e-4f) / drive, 1.0f, 0.5f, 0.5f, 0.5f);
        const float yAbove = above.shape((u0 + 3e-4f) / drive, 1.0f, 0.5f, 0.5f, 0.5f);
        EXPECT_NEAR(yAbove, yBelow, 1e-4f) << "u0 " << u0;
    }
}

TEST(SaturatorAntialiasing, ReusedAntiderivativesGiveTheSameResult)
{
    // Each step reuses the antiderivatives of the step before; recomputing them every time must
    // give the same samples, also across rests, repeated inputs and amount changes.
    Saturator reusing = prepared(true);
    Saturator recomputing = prepared(true);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = n % 300 < 20 ? 0.4f : 0.9f * static_cast<float>(std::sin(n * 0.031));
        const float amount = n % 500 < 50 ? 0.0f : 0.5f + 0.002f * static_cast<float>(n % 500);
        recomputing.hasPreviousIntegrals = false;
        ASSERT_EQ(reusing.shape(x, amount, 0.6f, 0.7f, 0.3f), recomputing.shape(x, amount, 0.6f, 0.7f, 0.3f))
            << n;
    }
}

TEST(SaturatorAntialiasing, HugeDriveStaysFiniteAndBounded)
{
    // Amount 4 gives drive 17: |v| reaches 85, past the ln(cosh) overflow region.
    Saturator s = prepared(true);
    for (int n = 0; n < 200; ++n)
    {
        const float x = (n % 2 == 0 ? 5.0f : -5.0f) + 0.01f * static_cast<float>(n % 7);
        const float y = s.shape(x, 4.0f, 0.5f, 0.5f, 0.5f);
        ASSERT_TRUE(std::isfinite(y)) << n;
        ASSERT_LT(std::abs(y), 6.0f) << n;
    }
}

/** A run of antialiased steps gives what the steps one by one give, bit for bit, output and every
    state: from no history and from a history with and without cached antiderivatives, through
    runs of every length around the blocks of 4, 8 and 32 steps the antiderivatives are worked out
    in, held inputs (the midpoint form), jumps, and
    toned and plain settings. */
TEST(SaturatorAntialiasing, RunsMatchStepByStep)
{
    // Each 40 samples: a held stretch (the midpoint form), a jump, steps just above the 1e-4 the
    // quotient needs (at the steady amount's drive of 2.6), then a sine under a moving amount.
    std::vector<float> signal;
    for (int n = 0; n < 200; ++n)
    {
        const int phase = n % 40;
        const float sine = 0.7f * static_cast<float>(std::sin(0.09 * n));
        signal.push_back(phase < 12   ? 0.3f
                         : phase < 14 ? -0.8f
                         : phase < 20 ? 0.1f + 0.00005f * static_cast<float>(phase)
                                      : sine);
    }
    const auto amountAt = [](int n) { return n % 40 < 20 ? 0.4f : 0.2f + 0.05f * static_cast<float>(n % 7); };
    for (const Saturator::Settings settings :
         {Saturator::Settings::of(0.7f, 0.5f, 0.5f), Saturator::Settings::of(0.3f, 0.8f, 0.2f)})
        for (int start : {0, 1, 13, 14})
            for (int count : {1, 2, 3, 4, 5, 8, 37, 150})
            {
                SCOPED_TRACE(testing::Message()
                             << "start " << start << ", count " << count << ", toned " << settings.toned);
                Saturator steps = prepared(true);
                // The history before the run: none (start 0), or the steps up to start.
                for (int n = 0; n < start; ++n)
                    steps.shape(signal[static_cast<size_t>(n)], amountAt(n), settings);
                Saturator run = steps;

                std::vector<float> x(signal.begin() + start, signal.begin() + start + count);
                std::vector<float> amounts;
                for (int n = start; n < start + count; ++n)
                    amounts.push_back(amountAt(n));
                std::vector<float> driven(static_cast<size_t>(count)), products(static_cast<size_t>(count));
                std::vector<double> odd(static_cast<size_t>(count)), even(static_cast<size_t>(count));
                run.shapeAntialiasedRun(x.data(), amounts.data(), settings, count,
                                        {driven.data(), odd.data(), even.data(), products.data()});
                for (int t = 0; t < count; ++t)
                    ASSERT_EQ(x[static_cast<size_t>(t)], steps.shape(signal[static_cast<size_t>(start + t)],
                                                                     amountAt(start + t), settings))
                        << "step " << t;
                EXPECT_EQ(run.previousInput, steps.previousInput);
                EXPECT_EQ(run.hasPrevious, steps.hasPrevious);
                EXPECT_EQ(run.hasPreviousIntegrals, steps.hasPreviousIntegrals);
                EXPECT_EQ(run.previousOddIntegral, steps.previousOddIntegral);
                EXPECT_EQ(run.previousEvenIntegral, steps.previousEvenIntegral);
                EXPECT_EQ(run.dcState, steps.dcState);
                EXPECT_EQ(run.lowMidState, steps.lowMidState);
                EXPECT_EQ(run.highState1, steps.highState1);
                EXPECT_EQ(run.highState2, steps.highState2);
                EXPECT_EQ(run.atRest, steps.atRest);
            }
}

TEST(Saturator, BassShareFollowsLowFrequencyContent)
{
    auto shareFor = [](double frequency)
    {
        Saturator s = prepared();
        float share = 0.0f;
        for (int n = 0; n < 24000; ++n)
            share = s.trackBassShare(static_cast<float>(std::sin(2.0 * kPi * frequency * n / kRate)));
        return share;
    };
    EXPECT_GT(shareFor(40.0), 0.8f);
    EXPECT_LT(shareFor(5000.0), 0.01f);
}
} // namespace
} // namespace vantor
