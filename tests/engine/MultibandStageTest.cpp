// Three-band stages inside the cascade, and external detector signals in both modes.
#include "Cascade.h"
#include "CascadeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace
{
/** A three-band stage that neither compresses nor saturates: its bands must sum back to the input's
    magnitude. */
Stage neutralThreeBandStage()
{
    Stage s = bookend(smash, 0.0f);
    s.upwardAmount = 0.002f; // just enough for three-band mode
    s.ratio = 1.0001f;
    s.drive = 0.0f;
    return s;
}
} // namespace

TEST(MultibandStage, NeutralStageKeepsLevelAndPhaseOfTheDryPath)
{
    // At mix 0.5 a dry path out of phase with the bands would comb-filter; the dry signal passes the
    // same crossover, so every frequency keeps its level.
    for (double frequency : {60.0, 120.0, 1000.0, 2500.0, 9000.0})
    {
        Stage s = neutralThreeBandStage();
        s.mix = 0.5f;
        for (bool stereo : {false, true})
        {
            auto cascade = preparedCascade(s, s, 2, false);
            double in = 0.0;
            double out = 0.0;
            for (long n = 0; n < 48000; ++n)
            {
                const float x = sineAt(n, frequency, 0.5);
                float y = x;
                float right = x;
                if (stereo)
                    cascade->processStereoSample(y, right);
                else
                    y = cascade->processSample(0, x);
                if (n >= 24000)
                {
                    in += static_cast<double>(x) * x;
                    out += static_cast<double>(y) * y;
                }
            }
            ASSERT_TRUE(cascade->multiband);
            EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.01)
                << frequency << " Hz" << (stereo ? " stereo" : "");
        }
    }
}

TEST(MultibandStage, BandIndependenceBlendsBandLevelsTowardTheFullBand)
{
    // A 100 Hz tone lives in the low band; the high band alone is near silent.
    for (float independence : {0.0f, 0.5f, 1.0f})
    {
        Stage s = bookend(smash, -30.0f);
        s.bandIndependence = independence;
        s.drive = 0.0f;
        auto cascade = preparedCascade(s, s, 1, false);
        for (long n = 0; n < 9600; ++n)
            cascade->processSample(0, sineAt(n, 100.0, 0.5));

        const auto& bands = cascade->bandCompressors[0][0];
        if (independence == 0.0f)
        {
            EXPECT_EQ(bands[0].levelDb, bands[2].levelDb);
            EXPECT_EQ(bands[0].grDb, bands[2].grDb) << "the same level drives the same ballistics";
        }
        else
        {
            EXPECT_GT(bands[0].levelDb - bands[2].levelDb, 20.0f * independence) << independence;
        }
        if (independence == 1.0f)
        {
            EXPECT_LT(bands[2].grDb, 0.0f) << "the quiet high band gets upward gain";
        }
        EXPECT_GT(bands[0].grDb, 5.0f) << independence;
        const float meanGr = (bands[0].grDb + bands[1].grDb + bands[2].grDb) / 3.0f;
        EXPECT_FLOAT_EQ(cascade->grByStage[0][0], meanGr);
    }
}

TEST(MultibandStage, ExternalDetectorDrivesEveryStage)
{
    // A quiet input that never reaches threshold, and a loud external detector signal.
    struct Case
    {
        const char* name;
        int type;
    };
    for (const Case& c : {Case{"full-band", pure}, Case{"three-band", smash}})
    {
        for (bool stereo : {false, true})
        {
            Stage s = bookend(c.type, -30.0f);
            s.drive = 0.0f;
            auto cascade = preparedCascade(s, s, 3, false);
            for (long n = 0; n < 9600; ++n)
            {
                const float x = sineAt(n, 1000.0, 0.001);
                const float d = sineAt(n, 1000.0, 0.5);
                if (stereo)
                {
                    float left = x;
                    float right = x;
                    cascade->processStereoSample(left, right, d, d);
                }
                else
                {
                    cascade->processSample(0, x, d);
                }
            }
            for (int i = 0; i < 3; ++i)
            {
                const auto si = static_cast<size_t>(i);
                EXPECT_GT(cascade->downwardByStage[0][si], 2.0f) << c.name << " stage " << i;
                if (stereo)
                {
                    EXPECT_EQ(cascade->downwardByStage[1][si], cascade->downwardByStage[0][si]) << c.name;
                }
            }
            // Three-band stages also lift their quiet low and high bands, which lowers the mean.
            EXPECT_GT(cascade->totalGrDb, c.type == pure ? 6.0f : 2.0f) << c.name;
        }
    }
}
