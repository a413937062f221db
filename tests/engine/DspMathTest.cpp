#include "DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vantor
{
namespace
{
/** The float steps places above the positive float x. */
float nextFloatAfter(float x, std::uint32_t places)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits += places;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

/** About two float ulps, relative. */
constexpr double kTwoUlps = 2.4e-7;

/** Every 64th float of each sign from 1e-12 to 40 (about 12 million inputs): both branches of
    fastTanh and the saturated range that the antialiased saturators feed it. */
TEST(DspMath, FastTanhStaysWithinTwoUlpsOfTheExactTanh)
{
    double worst = 0.0;
    for (float x = 1e-12f; x < 40.0f; x = nextFloatAfter(x, 64))
    {
        for (const float v : {x, -x})
        {
            const double exact = std::tanh(static_cast<double>(v));
            worst = std::max(worst, std::abs(static_cast<double>(fastTanh(v)) - exact) / std::abs(exact));
        }
    }
    EXPECT_LE(worst, kTwoUlps);
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
    EXPECT_EQ(fastTanh(1e4f), 1.0f);
    EXPECT_EQ(fastTanh(-1e4f), -1.0f);
    EXPECT_TRUE(std::isnan(fastTanh(std::numeric_limits<float>::quiet_NaN())));
}

/** The detector's range, 1e-9 (silence) to 1e3, densely: relative error of 20 log10 within two
    ulps, except within a few ulps of the exact zero at 1 where it is judged absolutely. */
TEST(DspMath, AmplitudeToDbMatchesTwentyLog10)
{
    double worst = 0.0;
    for (double w = 1e-9; w < 1e3; w *= 1.00001)
    {
        const float x = static_cast<float>(w);
        const double exact = 20.0 * std::log10(static_cast<double>(x));
        const double error = std::abs(static_cast<double>(amplitudeToDb(x)) - exact);
        worst = std::max(worst, error / std::max(std::abs(exact), 1e-5));
    }
    EXPECT_LE(worst, kTwoUlps);
    EXPECT_EQ(amplitudeToDb(1.0f), 0.0f);
}
} // namespace
} // namespace vantor
