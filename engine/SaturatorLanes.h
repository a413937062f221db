#pragma once

#include "Saturator.h"

#include <array>
#include <cstddef>

namespace vantor
{
/** The shape step of eight saturators side by side in SIMD lanes: the inner saturators of the six
    bands of a stereo three-band stage (and two of them again).

    The saturators share their rate (the cascade prepares and re-rates them together), so the
    filter steps come from the first one; states and inputs are per lane. Only a positive amount
    in every lane, and the same antialiasing switch in every lane, run here; canShape tells, and
    the caller runs Saturator::shape lane by lane otherwise. Outputs and states agree with
    Saturator::shape to float rounding (the vector tanh is as close as fastTanh). The lanes run as
    one vector on processors with AVX2, chosen when the plug-in is loaded. */
struct SaturatorLanes
{
    static constexpr int kLanes = 8;
    using Values = std::array<float, kLanes>;

    /** One saturator per lane, none null. A lane may repeat another lane's saturator when it is
        fed the same input and amount; the repeated results are equal. */
    std::array<Saturator*, kLanes> saturators{};
    /** Lanes 6 and 7 repeat lanes 4 and 5: the same saturators, fed the same inputs and amounts.
        Their antialiased steps then share work; the results are the same either way. */
    bool lastPairRepeats = false;

    /** True when every lane's amount is positive and the saturators agree on antialiasing. */
    bool canShape(const Values& amount) const
    {
        // Repeated lanes have the amounts and saturators of the lanes they repeat.
        const std::size_t distinct = lastPairRepeats ? amount.size() - 2 : amount.size();
        const bool antialiased = saturators[0]->antialiasing != 0;
        bool all = true;
        for (std::size_t i = 0; i < distinct; ++i)
            all = all && amount[i] > 0.0f && (saturators[i]->antialiasing != 0) == antialiased;
        return all;
    }

    /** Saturator::shape(x, amount, oddMix, midEmphasis, highEmphasis) for every lane at once;
        requires canShape(amount). */
    Values shape(const Values& x, const Values& amount, float oddMix, float midEmphasis,
                 float highEmphasis) const;

    /** shape over count frames (kLanes values a frame, frame after frame, in x, amount and out):
        the same values and states as count calls, the states kept in registers between the
        steps. Every frame must satisfy canShape. */
    void shapeRun(const float* x, const float* amount, float oddMix, float midEmphasis, float highEmphasis,
                  float* out, int count) const;
};

} // namespace vantor
