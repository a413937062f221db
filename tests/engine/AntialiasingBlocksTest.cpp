#include "AntialiasingBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vantor
{
namespace
{
/** Driven inputs that reach every branch: ordinary steps, held inputs (the midpoint's branch),
    steps below the quotient's threshold, and values past the antiderivatives' asymptote. */
std::vector<float> drivenInputsOfEveryKind(int count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> ordinary(-6.0f, 6.0f);
    std::vector<float> v(static_cast<size_t>(count));
    for (size_t t = 0; t < v.size(); ++t)
    {
        switch (t % 11)
        {
        case 3:
            v[t] = t > 0 ? v[t - 1] : 0.0f;
            break;
        case 5:
            v[t] = t > 0 ? v[t - 1] + 5e-5f : 0.0f;
            break;
        case 7:
            v[t] = (t % 2 == 0 ? 1.0f : -1.0f) * (16.0f + ordinary(random));
            break;
        default:
            v[t] = ordinary(random);
        }
    }
    return v;
}

bool sameBits(const void* a, const void* b, size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

/** Eight double lanes give what four give, bit for bit, for runs of every length around the
    vectors' widths and groups (their tails included). */
TEST(AntialiasingBlocks, EveryWidthGivesTheSameValues)
{
    if (widestDoubleLanes() != DoubleLanes::eight)
        GTEST_SKIP() << "this processor has no AVX-512";
    for (const int count : {1, 2, 3, 5, 8, 9, 15, 31, 32, 33, 40, 63, 64, 100})
    {
        SCOPED_TRACE(testing::Message() << count << " steps");
        const std::vector<float> v = drivenInputsOfEveryKind(count);
        const std::vector<float> amounts(v.size(), 0.6f);
        std::vector<double> odd4(v.size()), even4(v.size()), odd8(v.size()), even8(v.size());
        antiderivativesOfBlock(v.data(), odd4.data(), even4.data(), count, DoubleLanes::four);
        antiderivativesOfBlock(v.data(), odd8.data(), even8.data(), count, DoubleLanes::eight);
        EXPECT_TRUE(sameBits(odd4.data(), odd8.data(), odd4.size() * sizeof(double)));
        EXPECT_TRUE(sameBits(even4.data(), even8.data(), even4.size() * sizeof(double)));

        std::vector<float> products4(v.size()), products8(v.size());
        antialiasedProductsOfBlock(v.data(), odd4.data(), even4.data(), amounts.data(), 0.3f,
                                   products4.data(), 1, count, DoubleLanes::four);
        antialiasedProductsOfBlock(v.data(), odd4.data(), even4.data(), amounts.data(), 0.3f,
                                   products8.data(), 1, count, DoubleLanes::eight);
        EXPECT_TRUE(sameBits(products4.data() + 1, products8.data() + 1, (v.size() - 1) * sizeof(float)));
    }
}

/** The quotients are the shapes' means over each step: for a small step, close to the shapes at
    its midpoint, tanh(m) - m (odd) blended with the even shape; checked through the odd share 1,
    where the product is the odd shape over the drive. */
TEST(AntialiasingBlocks, QuotientsAreTheShapesMeansOverEachStep)
{
    const std::vector<float> v = {0.3f, 0.31f, 0.33f, -1.2f, -1.19f, 2.5f, 2.502f, 2.504f, 4.0f};
    const int count = static_cast<int>(v.size());
    const std::vector<float> amounts(v.size(), 0.25f); // drive 2
    std::vector<double> odd(v.size()), even(v.size());
    std::vector<float> products(v.size());
    for (const DoubleLanes width : {DoubleLanes::four, widestDoubleLanes()})
    {
        antiderivativesOfBlock(v.data(), odd.data(), even.data(), count, width);
        antialiasedProductsOfBlock(v.data(), odd.data(), even.data(), amounts.data(), 1.0f, products.data(),
                                   1, count, width);
        for (size_t t = 1; t < v.size(); ++t)
        {
            if (std::abs(v[t] - v[t - 1]) > 0.05f)
                continue; // a long step's mean is not its midpoint's value
            const double m = 0.5 * (static_cast<double>(v[t]) + v[t - 1]);
            EXPECT_NEAR(products[t], (std::tanh(m) - m) / 2.0, 1e-4) << "step " << t;
        }
    }
}
} // namespace
} // namespace vantor
