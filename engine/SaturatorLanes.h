#pragma once

#include "Saturator.h"

#include <array>
#include <cstddef>

namespace vantor
{
/** The shape step of several saturators side by side in SIMD lanes: the two channels of a stage
    (Lanes = 4, each channel twice) or the six bands of a stereo three-band stage (Lanes = 8).

    The saturators share their rate (the cascade prepares and re-rates them together), so the
    filter steps come from the first one; states and inputs are per lane. Only a positive amount
    in every lane, and the same antialiasing switch in every lane, run here; canShape tells, and
    the caller runs Saturator::shape lane by lane otherwise. Outputs and states agree with Saturator::shape to
    float rounding (the vector tanh is within a few ulps of the scalar one). Lanes of 8 run as
    one vector on processors with AVX2, chosen when the plug-in is loaded. */
template <int Lanes> struct SaturatorLanes
{
    static constexpr int kLanes = Lanes;
    using Values = std::array<float, Lanes>;

    /** One saturator per lane, none null. A lane may repeat another lane's saturator when it is
        fed the same input and amount; the repeated results are equal. */
    std::array<Saturator*, Lanes> saturators{};

    /** True when every lane's amount is positive and the saturators agree on antialiasing. */
    bool canShape(const Values& amount) const
    {
        for (std::size_t i = 0; i < amount.size(); ++i)
            if (!(amount[i] > 0.0f) ||
                (saturators[i]->antialiasing != 0) != (saturators[0]->antialiasing != 0))
                return false;
        return true;
    }

    /** Saturator::shape(x, amount, oddMix, midEmphasis, highEmphasis) for every lane at once;
        requires canShape(amount). */
    Values shape(const Values& x, const Values& amount, float oddMix, float midEmphasis,
                 float highEmphasis) const;
};

extern template struct SaturatorLanes<4>;
extern template struct SaturatorLanes<8>;
} // namespace vantor
