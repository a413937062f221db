#pragma once

#include "Biquad.h"
#include "SidechainBand.h"

#include <array>
#include <cstddef>

namespace vantor
{
/** The filter sections of the six detector-equaliser bands: up to four
    sections per band, run band 1 to band 6 in series. */
struct Chain
{
    static constexpr int kMaxSections = 4;

    std::array<std::array<Biquad, kMaxSections>, kSidechainBandCount> sections{};
    /** Sections in use per band, 0..4; 0 passes the band through. */
    std::array<int, kSidechainBandCount> sectionCount{};

    /** Filters one sample through every band's counted sections in order. */
    float process(float x)
    {
        for (int band = 0; band < kSidechainBandCount; ++band)
        {
            auto& bandSections = sections[static_cast<std::size_t>(band)];
            const int count = sectionCount[static_cast<std::size_t>(band)];
            for (int k = 0; k < count; ++k)
                x = bandSections[static_cast<std::size_t>(k)].process(x);
        }
        return x;
    }

    /** Zeroes every section's states; the design stays. */
    void clearState()
    {
        for (auto& bandSections : sections)
            for (auto& section : bandSections)
                section.clearState();
    }

    /** True when every counted section passes its input unchanged with zero
        states, so process(x) returns x exactly. */
    bool isIdentity() const
    {
        for (int band = 0; band < kSidechainBandCount; ++band)
            for (int k = 0; k < sectionCount[static_cast<std::size_t>(band)]; ++k)
                if (!sections[static_cast<std::size_t>(band)][static_cast<std::size_t>(k)].isIdentity())
                    return false;
        return true;
    }
};
} // namespace vantor
