/*
 * Feeds a different tone mix to each lane of a CrossoverLanes and to one LinkwitzRiley3 per lane,
 * and asserts exactly equal bands for the lanes that run. Each case goes through three segments of
 * 600 samples: a lane mask at 96 kHz, the same mask at 192 kHz, then every lane at 192 kHz. A
 * reference filter advances only when its lane is in the mask, so both sides should hold the same
 * states when the last segment starts.
 */
#include "CrossoverLanes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor;

namespace
{
/** A different tone mix in each lane, so a lane that reads another's state shows. */
float laneInput(int lane, int n)
{
    const double t = static_cast<double>(n);
    return static_cast<float>(0.6 * std::sin(0.003 * (lane + 1) * t) + 0.3 * std::sin(0.21 * (lane + 2) * t) +
                              0.1 * std::sin(1.9 + 0.05 * lane * t));
}
} // namespace

TEST(CrossoverLanes, EachLaneMatchesItsOwnCrossoverBitForBitAndIdleLanesKeepTheirStates)
{
    using C = CrossoverLanes;
    const struct
    {
        const char* name;
        unsigned active;
    } cases[] = {
        {"all lanes", C::kAllLanes},
        {"stereo audio only", C::laneBit(C::signalLane(0)) | C::laneBit(C::signalLane(1))},
        {"mono audio and detector", C::laneBit(C::signalLane(0)) | C::laneBit(C::detectorLane(0))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CrossoverLanes lanes;
        lanes.reset(96000.0);
        std::array<LinkwitzRiley3, C::kLanes> reference;
        for (LinkwitzRiley3& r : reference)
            r.reset(96000.0);

        // A rate change halfway carries the states on; then every lane runs, so a lane that was
        // idle matches only if it kept its states.
        int n = 0;
        // The sample counter lives outside this loop, so the input runs on unbroken through
        // samples 0 to 1799 and a jump in state cannot hide behind a restarted signal.
        for (const auto& [rate, active, samples] :
             {std::tuple{96000.0, c.active, 600}, std::tuple{192000.0, c.active, 600},
              std::tuple{192000.0, C::kAllLanes, 600}})
        {
            lanes.setSampleRate(rate);
            for (LinkwitzRiley3& r : reference)
                r.setSampleRate(rate);
            for (int end = n + samples; n < end; ++n)
            {
                // Idle lanes get real input too. One that filtered it despite the mask would enter
                // the last segment with changed states and fail there.
                C::Values x{};
                for (int lane = 0; lane < C::kLanes; ++lane)
                    x[static_cast<size_t>(lane)] = laneInput(lane, n);
                const C::Bands bands = lanes.split(x, active);
                for (int lane = 0; lane < C::kLanes; ++lane)
                {
                    // Skipping the reference freezes its states, and what an idle lane outputs is
                    // left unchecked.
                    if ((active & C::laneBit(lane)) == 0)
                        continue;
                    const auto l = static_cast<size_t>(lane);
                    const LinkwitzRiley3::Bands expected = reference[l].split(x[l]);
                    for (size_t band = 0; band < 3; ++band)
                        ASSERT_EQ(bands[band][l], expected[band])
                            << "lane " << lane << ", band " << band << ", sample " << n;
                }
            }
        }
    }
}
