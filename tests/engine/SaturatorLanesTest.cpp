#include "SaturatorLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor
{
namespace
{
struct ShapeCase
{
    const char* name;
    float oddMix;
    float midEmphasis;
    float highEmphasis;
    int antialiasing;
};

/** Lanes against Saturator::shape on the same inputs, each lane with its own signal and amount
    (0.05 to 4.5, past the clamp at 4), for odd, even and tone-shaped blends, plain and antialiased.
    Every third sample repeats the one before, so the antialiased steps also take the midpoint
    and then start their antiderivatives afresh. */
TEST(SaturatorLanes, EveryLaneFollowsTheScalarShape)
{
    const ShapeCase cases[] = {
        {"odd, flat tone", 1.0f, 0.5f, 0.5f, 0},
        {"even, flat tone", 0.0f, 0.5f, 0.5f, 0},
        {"blend with mid and high emphasis", 0.6f, 0.8f, 0.2f, 0},
        {"antialiased odd", 1.0f, 0.5f, 0.5f, 1},
        {"antialiased blend with emphasis", 0.6f, 0.8f, 0.2f, 1},
    };
    for (const ShapeCase& c : cases)
    {
        std::array<Saturator, SaturatorLanes::kLanes> inLanes{};
        for (Saturator& s : inLanes)
        {
            s.prepare(48000.0);
            s.antialiasing = c.antialiasing;
        }
        std::array<Saturator, SaturatorLanes::kLanes> scalar = inLanes;
        SaturatorLanes lanes{};
        for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
            lanes.saturators[i] = &inLanes[i];

        double worst = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            SaturatorLanes::Values x{};
            SaturatorLanes::Values amount{};
            for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
            {
                const int held = n % 3 == 2 ? n - 1 : n;
                x[i] = 0.9f * static_cast<float>(std::sin(0.01 * static_cast<double>((i + 1) * held)));
                amount[i] = 0.05f + 0.6f * static_cast<float>(i);
            }
            ASSERT_TRUE(lanes.canShape(amount));
            const auto y = lanes.shape(x, amount, c.oddMix, c.midEmphasis, c.highEmphasis);
            for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
            {
                const float expected =
                    scalar[i].shape(x[i], amount[i], c.oddMix, c.midEmphasis, c.highEmphasis);
                worst = std::max(worst, std::abs(static_cast<double>(y[i]) - expected));
                worst = std::max(worst,
                                 std::abs(static_cast<double>(inLanes[i].highState2) - scalar[i].highState2));
                EXPECT_EQ(inLanes[i].previousInput, scalar[i].previousInput);
            }
        }
        EXPECT_LT(worst, 1e-6) << c.name;
    }
}

/** A three-band stage's layout, lanes 6 and 7 repeating lanes 4 and 5: with lastPairRepeats the
    outputs and every state stay bit for bit those of the plain lanes, through held samples (the
    midpoint and the fresh antiderivatives after it) and the first step without history. */
TEST(SaturatorLanes, ARepeatedLastPairSharesWorkWithoutChangingABit)
{
    constexpr size_t kDistinct = 6;
    std::array<Saturator, kDistinct> plain{};
    for (Saturator& s : plain)
    {
        s.prepare(192000.0);
        s.antialiasing = 1;
    }
    std::array<Saturator, kDistinct> sharing = plain;
    SaturatorLanes plainLanes{};
    SaturatorLanes sharingLanes{};
    sharingLanes.lastPairRepeats = true;
    for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
    {
        const size_t distinct = i < kDistinct ? i : i - 2;
        plainLanes.saturators[i] = &plain[distinct];
        sharingLanes.saturators[i] = &sharing[distinct];
    }

    for (int n = 0; n < 3000; ++n)
    {
        SaturatorLanes::Values x{};
        SaturatorLanes::Values amount{};
        for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
        {
            const size_t distinct = i < kDistinct ? i : i - 2;
            // Lanes 4 and 5 hold every few samples, the others at other moments.
            const int held = n % (3 + static_cast<int>(distinct)) == 2 ? n - 1 : n;
            x[i] = 0.8f * static_cast<float>(std::sin(0.003 * static_cast<double>((distinct + 1) * held)));
            amount[i] = 0.3f + 0.5f * static_cast<float>(distinct);
        }
        const auto expected = plainLanes.shape(x, amount, 0.6f, 0.8f, 0.2f);
        const auto y = sharingLanes.shape(x, amount, 0.6f, 0.8f, 0.2f);
        for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
            ASSERT_EQ(y[i], expected[i]) << "lane " << i << ", sample " << n;
        for (size_t i = 0; i < kDistinct; ++i)
        {
            ASSERT_EQ(sharing[i].previousOddIntegral, plain[i].previousOddIntegral) << i;
            ASSERT_EQ(sharing[i].previousEvenIntegral, plain[i].previousEvenIntegral) << i;
            ASSERT_EQ(sharing[i].hasPreviousIntegrals, plain[i].hasPreviousIntegrals) << i;
            ASSERT_EQ(sharing[i].highState2, plain[i].highState2) << i;
        }
    }
}

TEST(SaturatorLanes, LeavesRestingLanesAndMixedAntialiasingToTheScalarShape)
{
    std::array<Saturator, SaturatorLanes::kLanes> saturators{};
    SaturatorLanes lanes{};
    for (size_t i = 0; i < SaturatorLanes::kLanes; ++i)
    {
        saturators[i].prepare(48000.0);
        lanes.saturators[i] = &saturators[i];
    }
    SaturatorLanes::Values amounts{};
    amounts.fill(1.0f);
    EXPECT_TRUE(lanes.canShape(amounts));
    amounts[1] = 0.0f;
    EXPECT_FALSE(lanes.canShape(amounts));
    amounts[1] = NAN;
    EXPECT_FALSE(lanes.canShape(amounts));
    amounts[1] = 1.0f;
    saturators[3].antialiasing = 1;
    EXPECT_FALSE(lanes.canShape(amounts));
    for (Saturator& s : saturators)
        s.antialiasing = 1;
    EXPECT_TRUE(lanes.canShape(amounts));
}
} // namespace
} // namespace vantor
