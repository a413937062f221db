/*
 * Checks the per-type table of character values, the defaults and equality of a Stage, and the
 * interpolation that spreads a chain of stages between a start and an end bookend. The table tests
 * come first because later expectations reuse their values, such as upwardAmount 0.9 for type 6.
 * Several tests treat Stage as a flat run of 35 floats, the 20 of its Character base followed by
 * 15 settings, so adding or reordering a field means updating them too.
 */
#include "Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vantor
{
namespace
{
// The table is transcribed here per field (one row per field, one column per type), the other
// way round from the code, so a slip in either transcription shows up.
struct FieldRow
{
    const char* name;
    // A member pointer lets one loop read the same field from each type's record.
    float Character::*field;
    // Indexed by stage type, so column 0 is the character a default Stage carries.
    float values[kTypeCount];
};

const std::vector<FieldRow> kTable = {
    {"peakWeight", &Character::peakWeight, {1, 0.95f, 0.82f, 0.8816f, 0.1538f, 0.9f, 0.8f}},
    {"releaseGrSlowdown", &Character::releaseGrSlowdown, {0, 0.35f, 0.18f, 0.1087f, 1, 0.1f, 0}},
    {"kneeShape", &Character::kneeShape, {0, 0.28f, 0.3f, 0.388f, 0.9965f, 0.62f, 0.3f}},
    {"ratioProgression", &Character::ratioProgression, {0, 0.25f, 0.15f, 0.1711f, 0.9905f, 0, 0}},
    {"holdBlend", &Character::holdBlend, {0, 0.25f, 0.5f, 0.2f, 0.003468f, 0.15f, 0.1f}},
    {"fastBlend", &Character::fastBlend, {0, 0.15f, 0, 0.000301f, 0.3238f, 0.25f, 0}},
    {"smoothingBlend", &Character::smoothingBlend, {0, 0.05f, 0.02f, 0.01026f, 0.06434f, 0.08f, 0.1f}},
    {"upwardAmount", &Character::upwardAmount, {0, 0, 0, 0, 0, 0, 0.9f}},
    {"innerDrive", &Character::innerDrive, {0, 0.06f, 0.3f, 0.07f, 0.28f, 0.04f, 0.25f}},
    {"innerOddMix", &Character::innerOddMix, {0, 0.75f, 0.9f, 0.45f, 0.85f, 0.35f, 0.15f}},
    {"innerGrDriveBoost", &Character::innerGrDriveBoost, {0, 0.6f, 0.9f, 1, 0.9f, 0.75f, 1}},
    {"outputDrive", &Character::outputDrive, {0, 0.11f, 0.06f, 0.03f, 0.12f, 0.05f, 0.35f}},
    {"outputOddMix", &Character::outputOddMix, {0, 0.55f, 0.3f, 0.3f, 0.25f, 0.35f, 0.9f}},
    {"outputBassDriveBoost", &Character::outputBassDriveBoost, {0, 0.4f, 0.2f, 0.5f, 0.7f, 0.25f, 0}},
    {"midEmphasis", &Character::midEmphasis, {0.5f, 0.525f, 0.4625f, 0.5f, 0.55f, 0.5f, 0.5f}},
    {"highEmphasis", &Character::highEmphasis, {0.5f, 0.575f, 0.7475f, 0.5f, 0.5f, 0.5f, 0.725f}},
    {"detectorTilt", &Character::detectorTilt, {0.5f, 0.4774f, 0.5f, 0.6977f, 0.5f, 0.5f, 0.5f}},
    {"feedback", &Character::feedback, {0, 0.55f, 0.55f, 0.01954f, 0.8893f, 0.05f, 0}},
    {"releaseAdaptivity", &Character::releaseAdaptivity, {0, 0.4f, 0.4f, 0.07487f, 0.002216f, 0.05f, 0}},
    {"grSoftLimit", &Character::grSoftLimit, {0, 0.1f, 0.2f, 0, 0.4532f, 0, 0}},
};

TEST(CharacterTable, EveryFieldOfEveryTypeMatchesTheTable)
{
    // Twenty rows of four bytes must fill Character exactly, so a field added there without a row
    // here stops the test before the comparison.
    ASSERT_EQ(kTable.size() * sizeof(float), sizeof(Character));
    for (const auto& row : kTable)
        for (int type = 0; type < kTypeCount; ++type)
            EXPECT_EQ(kTypes[static_cast<size_t>(type)].*row.field, row.values[type])
                << row.name << " of type " << type;
}

TEST(CharacterTable, DefaultStageIsPureWithTheDefaultSettings)
{
    const Stage s;
    EXPECT_EQ(static_cast<const Character&>(s), kTypes[0]);
    const float expected[] = {-18, 4, 5, 100, 6, 0.25f, 1, 0, 0, 0, 0, 0, 1, 1, 0};
    // Walks the settings as an array from threshold on, which relies on 15 adjacent floats in
    // declaration order; a field moved within Stage changes which expected value it meets.
    const float* settings = &s.threshold;
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(settings[i], expected[i]) << "setting " << i;
}

TEST(CharacterTable, ApplyStageTypeSetsTheTypeDependentSettings)
{
    for (int type = 0; type < kTypeCount; ++type)
    {
        Stage s;
        // Differs from the default of -18, so the check below proves that applying a type leaves
        // the threshold alone.
        s.threshold = -30.0f;
        applyStageType(s, type);
        EXPECT_EQ(static_cast<const Character&>(s), kTypes[static_cast<size_t>(type)]);
        EXPECT_EQ(s.bandIndependence, type == 6 ? 1.0f : 0.0f) << type;
        EXPECT_EQ(s.phaseRotation, type == 5 ? 0.75f : 0.0f) << type;
        EXPECT_EQ(s.threshold, -30.0f);
    }
    // An index past the last type is clamped: 9 gives type 6.
    Stage outOfRange;
    applyStageType(outOfRange, 9);
    EXPECT_EQ(static_cast<const Character&>(outOfRange), kTypes[6]);
}

TEST(StageEquality, AnyOneBitChangeOfAnyFieldMakesRecordsUnequal)
{
    const Stage reference;
    for (int field = 0; field < 35; ++field)
    {
        Stage changed = reference;
        float* values = reinterpret_cast<float*>(&changed);
        std::uint32_t bits;
        std::memcpy(&bits, &values[field], sizeof bits);
        // Flips the lowest bit of the float, the smallest possible change: 0 becomes the tiniest
        // denormal, 1 becomes about 1.0000001. A comparison with any tolerance, or one that skips
        // a field, would fail here.
        bits ^= 1u;
        std::memcpy(&values[field], &bits, sizeof bits);
        EXPECT_FALSE(changed == reference) << "field " << field;
        EXPECT_TRUE(changed != reference) << "field " << field;
    }
    EXPECT_TRUE(Stage{} == reference);
}

TEST(StageEquality, NanFieldNeverEquals)
{
    Stage a;
    a.grSoftLimit = std::nanf("");
    // The copy holds the same NaN, so comparing the raw bytes would call the two equal; comparing
    // as floats does not.
    const Stage b = a;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(static_cast<const Character&>(a) == static_cast<const Character&>(b));
}

// Settings not passed in, such as knee and mix, keep their defaults, so two bookends differ only
// in the type and these four values unless a test changes more.
Stage bookend(int type, float threshold, float ratio, float attack, float release)
{
    Stage s;
    applyStageType(s, type);
    s.threshold = threshold;
    s.ratio = ratio;
    s.attack = attack;
    s.release = release;
    return s;
}

TEST(StageInterpolation, SingleStageIsTheStartBookend)
{
    const Stage start = bookend(1, -20, 3, 2, 150);
    // Differs from start in type and in all four settings, so anything leaking in from the end
    // bookend shows.
    const Stage end = bookend(6, -30, 8, 50, 900);
    const Stage s = interpolateStage(start, end, 0, 1, -2.0f, 1.0f);
    Stage expected = start;
    expected.fullRatio = start.ratio;
    expected.look = -2.0f;
    EXPECT_EQ(s, expected);
}

TEST(StageInterpolation, TwoStagesAreTheBookendsWithUnsplitRatios)
{
    const Stage start = bookend(2, -20, 3, 2, 150);
    const Stage end = bookend(4, -30, 8, 50, 900);
    for (int i = 0; i < 2; ++i)
    {
        Stage expected = i == 0 ? start : end;
        // fullRatio keeps the ratio before it is split among the stages. With two stages the split
        // exponent 2 / count is 1, so ratio itself stays whole.
        expected.fullRatio = expected.ratio;
        expected.stageShare = 0.5f;
        EXPECT_EQ(interpolateStage(start, end, i, 2, 0.0f, 1.0f), expected) << i;
    }
}

TEST(StageInterpolation, FourStagesOfRatioFourEachApplyRatioTwo)
{
    const Stage s4 = bookend(0, -18, 4, 5, 100);
    for (int i = 0; i < 4; ++i)
    {
        // Equal bookends take interpolation out of the result and leave only the split: 4^(2/4) =
        // 2 for each stage.
        const Stage s = interpolateStage(s4, s4, i, 4, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(s.fullRatio, 4.0f);
        EXPECT_FLOAT_EQ(s.ratio, 2.0f);
        EXPECT_EQ(s.stageShare, 0.25f);
    }
}

TEST(StageInterpolation, RatioIsInterpolatedThroughSlopes)
{
    // Slopes 0.75 and 0.0001: the middle of three has slope 0.37505, not ratio (4 + 1.0001) / 2.
    const Stage start = bookend(0, -18, 4, 5, 100);
    const Stage end = bookend(0, -18, 1.0001f, 5, 100);
    const Stage middle = interpolateStage(start, end, 1, 3, 0.0f, 1.0f);
    // Slope is 1 - 1/ratio. The mean 0.37505 turns back into a full ratio of about 1.6, which the
    // three-stage split then reduces to 1.6^(2/3), about 1.37.
    const double slope = 0.5 * (0.75 + (1.0 - 1.0 / 1.0001));
    EXPECT_NEAR(middle.fullRatio, 1.0 / (1.0 - slope), 1e-5);
    EXPECT_NEAR(middle.ratio, std::pow(1.0 / (1.0 - slope), 2.0 / 3.0), 1e-5);
}

TEST(StageInterpolation, AttackAndReleaseAreGeometric)
{
    const Stage start = bookend(0, -18, 4, 1, 10);
    const Stage end = bookend(0, -18, 4, 100, 1000);
    // Halfway is the square root of the product: sqrt(1 * 100) = 10 and sqrt(10 * 1000) = 100. A
    // linear blend would give 50.5 and 505.
    const Stage middle = interpolateStage(start, end, 1, 3, 0.0f, 1.0f);
    EXPECT_NEAR(middle.attack, 10.0f, 1e-4f);
    EXPECT_NEAR(middle.release, 100.0f, 1e-3f);
}

TEST(StageInterpolation, CharacterAndPlainFieldsAreLinear)
{
    Stage start = bookend(0, -10, 4, 5, 100);
    Stage end = bookend(6, -40, 4, 5, 100);
    start.mix = 0.2f;
    end.focus = -1.0f;
    // Stage 1 of 4 sits a third of the way.
    const Stage s = interpolateStage(start, end, 1, 4, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(s.upwardAmount, 0.3f);
    EXPECT_FLOAT_EQ(s.bandIndependence, 1.0f / 3.0f);
    // Type 0 has 1 and type 6 has 0.8, so a third of the way takes off 0.2 / 3.
    EXPECT_FLOAT_EQ(s.peakWeight, 1.0f - 0.2f / 3.0f);
    EXPECT_FLOAT_EQ(s.threshold, -20.0f);
    // The end bookend keeps the default mix of 1, hence the rise of 0.8 / 3 from 0.2.
    EXPECT_FLOAT_EQ(s.mix, 0.2f + 0.8f / 3.0f);
    EXPECT_FLOAT_EQ(s.focus, -1.0f / 3.0f);
    // Not interpolated: it is the last argument passed through.
    EXPECT_EQ(s.upwardBudgetScale, 0.5f);
}

TEST(StageInterpolation, PositionClampsTheIndex)
{
    EXPECT_EQ(stagePosition(0, 1), 0.0f);
    // With one stage, index / (count - 1) would divide by zero, so the position is 0 whatever the
    // index.
    EXPECT_EQ(stagePosition(5, 1), 0.0f);
    EXPECT_EQ(stagePosition(-1, 3), 0.0f);
    EXPECT_EQ(stagePosition(1, 3), 0.5f);
    EXPECT_EQ(stagePosition(7, 3), 1.0f);
}

TEST(StageInterpolation, NonPositiveTimesStayFinite)
{
    // A geometric blend starting from 0 would stay at 0; the expected 5 is the linear midpoint
    // instead.
    EXPECT_FLOAT_EQ(interpolateGeometric(0.0f, 10.0f, 0.5f), 5.0f);
    EXPECT_TRUE(std::isfinite(interpolateGeometric(10.0f, 0.0f, 0.25f)));
}
} // namespace
} // namespace vantor
