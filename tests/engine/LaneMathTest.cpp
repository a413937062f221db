// Vectors of four doubles never cross a call here (the lane functions are always inlined), so
// GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "LaneMath.h"
#include "DspMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
using lanes::F4;

struct LaneFunctionCase
{
    const char* name;
    F4 (*vector)(F4);
    double (*exact)(double);
    double from;
    double to;
    /** Relative error allowed: a few float ulps. */
    double tolerance;
    /** Below this magnitude of the exact value the error is judged absolutely. */
    double absoluteBelow;
    bool negativeArguments;
};

/** Worst relative error over a geometric sweep (of each sign where the function takes both),
    four inputs per call so that every lane meets different values. */
double worstError(const LaneFunctionCase& c)
{
    double worst = 0.0;
    F4 batch{};
    int filled = 0;
    for (double x = c.from; x < c.to; x *= 1.0001)
    {
        for (const double v : {x, -x})
        {
            if (v < 0.0 && !c.negativeArguments)
                continue;
            batch[filled++] = static_cast<float>(v);
            if (filled < lanes::kWidth<F4>)
                continue;
            const F4 out = c.vector(batch);
            for (int i = 0; i < lanes::kWidth<F4>; ++i)
            {
                const double exact = c.exact(static_cast<double>(batch[i]));
                const double error = std::abs(static_cast<double>(out[i]) - exact);
                worst = std::max(worst, error / std::max(std::abs(exact), c.absoluteBelow));
            }
            filled = 0;
        }
    }
    return worst;
}

TEST(LaneMath, ExpLogAndTanhStayWithinAFewUlpsOverTheEngineRanges)
{
    // exp: gains of +-200 dB and more; log: the detector's 1e-9..1e3 (absolute near its zero at
    // 1); tanh: both branches and the saturated tail.
    const LaneFunctionCase cases[] = {
        {"exp", [](F4 v) { return lanes::exp(v); }, [](double v) { return std::exp(v); }, 1e-8, 87.0, 3e-7,
         0.0, true},
        {"log", [](F4 v) { return lanes::log(v); }, [](double v) { return std::log(v); }, 1e-9, 1e3, 3e-7,
         1.0, false},
        {"tanh", [](F4 v) { return lanes::tanh(v); }, [](double v) { return std::tanh(v); }, 1e-9, 40.0, 3e-7,
         0.0, true},
        // The antialiased saturators' tanh: as close as fastTanh, whose place it takes.
        {"tanhRounded4", &lanes::tanhRounded4, [](double v) { return std::tanh(v); }, 1e-12, 40.0, 1.2e-7,
         0.0, true},
    };
    for (const LaneFunctionCase& c : cases)
        EXPECT_LE(worstError(c), c.tolerance) << c.name;
}

TEST(LaneMath, EdgesOfTheRanges)
{
    for (const F4 t :
         {lanes::tanh(F4{0.0f, 1e4f, -1e4f, NAN}), lanes::tanhRounded4(F4{0.0f, 1e4f, -1e4f, NAN})})
    {
        EXPECT_EQ(t[0], 0.0f);
        EXPECT_EQ(t[1], 1.0f);
        EXPECT_EQ(t[2], -1.0f);
    }
    const F4 e = lanes::exp(F4{0.0f, -1e4f, 1e4f, 1.0f});
    EXPECT_EQ(e[0], 1.0f);
    // Far beyond the float range exp clamps instead of wrapping its exponent.
    EXPECT_LT(e[1], 1e-37f);
    EXPECT_GT(e[2], 1e38f);
    EXPECT_TRUE(std::isfinite(e[2]));
    EXPECT_EQ(lanes::log(F4{1.0f, 2.0f, 4.0f, 8.0f})[0], 0.0f);
}

/** A block of samples may take the lanes' tanh while single samples take the scalar form (the
    saturators, and the gain ceiling of the feedback lanes against a single compressor's), and
    the antialiased saturators' double-precision tanh likewise: each pair must agree to the bit
    over both branches, the switch between them and the saturated tail. */
TEST(LaneMath, TanhLanesMatchTheScalarFormsBitForBit)
{
    struct Pair
    {
        const char* name;
        F4 (*lanesOf)(F4);
        float (*scalarOf)(float);
    };
    const Pair pairs[] = {{"tanh", [](F4 v) { return lanes::tanh(v); }, &floatTanh},
                          {"tanhRounded4", &lanes::tanhRounded4, &fastTanh}};
    for (const Pair& pair : pairs)
    {
        SCOPED_TRACE(pair.name);
        int mismatches = 0;
        F4 batch{};
        int filled = 0;
        for (double x = 1e-7; x < 40.0; x *= 1.00003)
            for (const double v : {x, -x})
            {
                batch[filled++] = static_cast<float>(v);
                if (filled < lanes::kWidth<F4>)
                    continue;
                const F4 out = pair.lanesOf(batch);
                for (int i = 0; i < lanes::kWidth<F4>; ++i)
                    mismatches += out[i] != pair.scalarOf(batch[i]) ? 1 : 0;
                filled = 0;
            }
        EXPECT_EQ(mismatches, 0);
        const F4 edges = pair.lanesOf(F4{0.0f, -0.0f, 1e4f, NAN});
        EXPECT_EQ(std::signbit(edges[1]), std::signbit(pair.scalarOf(-0.0f)));
        EXPECT_EQ(edges[2], pair.scalarOf(1e4f));
        EXPECT_TRUE(std::isnan(edges[3]) && std::isnan(pair.scalarOf(NAN)));
    }
}

TEST(LaneMath, SelectionsChooseLikeTheScalarForms)
{
    const F4 a{1.0f, -2.0f, 3.0f, -0.0f};
    const F4 b{2.0f, -3.0f, 3.0f, 0.0f};
    const F4 lo = lanes::splat<F4>(-1.0f);
    const F4 hi = lanes::splat<F4>(2.0f);
    for (int i = 0; i < lanes::kWidth<F4>; ++i)
    {
        EXPECT_EQ(std::signbit(lanes::min(a, b)[i]), std::signbit(std::min(a[i], b[i]))) << i;
        EXPECT_EQ(std::signbit(lanes::max(a, b)[i]), std::signbit(std::max(a[i], b[i]))) << i;
        EXPECT_EQ(lanes::min(a, b)[i], std::min(a[i], b[i])) << i;
        EXPECT_EQ(lanes::max(a, b)[i], std::max(a[i], b[i])) << i;
        EXPECT_EQ(lanes::clamp(a, lo, hi)[i], std::clamp(a[i], -1.0f, 2.0f)) << i;
        EXPECT_EQ(lanes::abs(a)[i], std::abs(a[i])) << i;
        EXPECT_EQ(lanes::floor(a * 0.7f)[i], std::floor(a[i] * 0.7f)) << i;
    }
    EXPECT_TRUE(std::isnan(lanes::clamp(lanes::splat<F4>(NAN), F4{}, hi)[0]));
}

TEST(LaneMath, SqrtIsTheLibrarysBitForBitInEveryLane)
{
    for (const F4 x : {F4{0.0f, 2.0f, 1e-30f, 3e38f}, F4{0.7f, 12345.678f, 1.0f / 3.0f, 5e-8f}})
    {
        const F4 root = lanes::sqrt(x);
        for (int i = 0; i < lanes::kWidth<F4>; ++i)
            EXPECT_EQ(root[i], std::sqrt(x[i])) << x[i];
    }
}
} // namespace
} // namespace vantor
