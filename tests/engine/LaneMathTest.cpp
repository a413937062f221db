#include "LaneMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
struct LaneFunctionCase
{
    const char* name;
    lanes::F4 (*vector)(lanes::F4);
    double (*exact)(double);
    double from;
    double to;
    /** Relative error allowed: a few float ulps. */
    double tolerance;
    /** Below this magnitude of the exact value the error is judged absolutely. */
    double absoluteBelow;
    bool negativeArguments;
};

/** Worst relative error over a geometric sweep of each sign, four inputs per call so that every
    lane is exercised with a different value. */
double worstError(const LaneFunctionCase& c)
{
    double worst = 0.0;
    float batch[lanes::kWidth]{};
    int filled = 0;
    auto check = [&] {
        const lanes::F4 out = c.vector(lanes::make(batch[0], batch[1], batch[2], batch[3]));
        for (int i = 0; i < lanes::kWidth; ++i)
        {
            const double exact = c.exact(static_cast<double>(batch[i]));
            const double error = std::abs(static_cast<double>(lanes::lane(out, i)) - exact);
            worst = std::max(worst, error / std::max(std::abs(exact), c.absoluteBelow));
        }
        filled = 0;
    };
    for (double x = c.from; x < c.to; x *= 1.0001)
    {
        for (const double v : {x, -x})
        {
            if (v < 0.0 && !c.negativeArguments)
                continue;
            batch[filled++] = static_cast<float>(v);
            if (filled == lanes::kWidth)
                check();
        }
    }
    return worst;
}

TEST(LaneMath, ExpLogAndTanhStayWithinAFewUlpsOverTheEngineRanges)
{
    // exp: gains of +-200 dB and the saturator's doubled drive; log: the detector's 1e-9..1e3;
    // tanh: both branches and the saturated tail.
    const LaneFunctionCase cases[] = {
        {"exp", [](lanes::F4 v) { return lanes::exp(v); }, [](double v) { return std::exp(v); }, 1e-8, 87.0,
         3e-7, 0.0, true},
        {"log", [](lanes::F4 v) { return lanes::log(v); }, [](double v) { return std::log(v); }, 1e-9, 1e3,
         3e-7, 1.0, false},
        {"tanh", [](lanes::F4 v) { return lanes::tanh(v); }, [](double v) { return std::tanh(v); }, 1e-9, 40.0,
         3e-7, 0.0, true},
    };
    for (const LaneFunctionCase& c : cases)
        EXPECT_LE(worstError(c), c.tolerance) << c.name;
}

TEST(LaneMath, EdgesOfTheRanges)
{
    using namespace lanes;
    EXPECT_EQ(lane(tanh(make(0.0f, 1e4f, -1e4f, 30.0f)), 0), 0.0f);
    EXPECT_EQ(lane(tanh(make(0.0f, 1e4f, -1e4f, 30.0f)), 1), 1.0f);
    EXPECT_EQ(lane(tanh(make(0.0f, 1e4f, -1e4f, 30.0f)), 2), -1.0f);
    EXPECT_EQ(lane(exp(zero()), 0), 1.0f);
    EXPECT_EQ(lane(log(splat(1.0f)), 0), 0.0f);
    // Far beyond the float range exp clamps instead of wrapping its exponent.
    EXPECT_LT(lane(exp(splat(-1e4f)), 0), 1e-37f);
    EXPECT_GT(lane(exp(splat(1e4f)), 0), 1e38f);
    EXPECT_TRUE(std::isfinite(lane(exp(splat(1e4f)), 0)));
}

TEST(LaneMath, MinMaxAndClampChooseLikeTheScalarForms)
{
    using namespace lanes;
    const F4 a = make(1.0f, -2.0f, 3.0f, -0.0f);
    const F4 b = make(2.0f, -3.0f, 3.0f, 0.0f);
    for (int i = 0; i < kWidth; ++i)
    {
        const float x = lane(a, i);
        const float y = lane(b, i);
        EXPECT_EQ(std::signbit(lane(min(a, b), i)), std::signbit(std::min(x, y))) << i;
        EXPECT_EQ(lane(min(a, b), i), std::min(x, y)) << i;
        EXPECT_EQ(lane(max(a, b), i), std::max(x, y)) << i;
        EXPECT_EQ(lane(clamp(a, splat(-1.0f), splat(2.0f)), i), std::clamp(x, -1.0f, 2.0f)) << i;
    }
    EXPECT_TRUE(std::isnan(lane(clamp(splat(NAN), zero(), splat(1.0f)), 0)));
}
} // namespace
} // namespace vantor
