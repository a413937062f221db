// Four-float vectors never cross a call here (everything on them is inlined into the kernel).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "CrossoverLanes.h"

#include "LaneMath.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace vantor
{
namespace
{
using lanes::F4;
using Mask4 = lanes::Mask<F4>;

/** Biquad::process in every lane, the same operations in the same order. With kSomeLanes, lanes
    outside active keep their states. */
template <bool kSomeLanes>
[[gnu::always_inline]] inline F4 step(CrossoverLanes::Section& s, F4 x, Mask4 active)
{
    const F4 s1 = lanes::load<F4>(s.s1.data());
    const F4 s2 = lanes::load<F4>(s.s2.data());
    const F4 y = lanes::load<F4>(s.b0.data()) * x + s1;
    F4 next1 = s2 + lanes::load<F4>(s.b1.data()) * x - lanes::load<F4>(s.a1.data()) * y;
    F4 next2 = lanes::load<F4>(s.b2.data()) * x - lanes::load<F4>(s.a2.data()) * y;
    if (kSomeLanes)
    {
        next1 = active ? next1 : s1;
        next2 = active ? next2 : s2;
    }
    lanes::store(s.s1.data(), next1);
    lanes::store(s.s2.data(), next2);
    return y;
}

template <bool kSomeLanes>
[[gnu::always_inline]] inline void splitLanes(CrossoverLanes::Section* s, const float* in, Mask4 active,
                                              float* low, float* mid, float* high)
{
    using C = CrossoverLanes;
    const F4 x = lanes::load<F4>(in);
    const F4 lowRaw = step<kSomeLanes>(s[C::lowPass2], step<kSomeLanes>(s[C::lowPass1], x, active), active);
    const F4 highRaw =
        step<kSomeLanes>(s[C::highPass2], step<kSomeLanes>(s[C::highPass1], x, active), active);
    const F4 midBand =
        step<kSomeLanes>(s[C::upperLowPass2], step<kSomeLanes>(s[C::upperLowPass1], highRaw, active), active);
    // All-pass minus LP4 is the HP4 at the high crossover, as in LinkwitzRiley3::split.
    lanes::store(high, step<kSomeLanes>(s[C::allPass1], highRaw, active) - midBand);
    lanes::store(low, step<kSomeLanes>(s[C::allPass2], lowRaw, active));
    lanes::store(mid, midBand);
}

VANTOR_LANE_KERNEL void splitKernel(CrossoverLanes::Section* s, const float* in, unsigned active, float* low,
                                    float* mid, float* high)
{
    if (active == CrossoverLanes::kAllLanes)
    {
        splitLanes<false>(s, in, Mask4{}, low, mid, high);
        return;
    }
    Mask4 mask{};
    for (int lane = 0; lane < CrossoverLanes::kLanes; ++lane)
        mask[lane] = (active & CrossoverLanes::laneBit(lane)) != 0 ? -1 : 0;
    splitLanes<true>(s, in, mask, low, mid, high);
}

using lanes::F8;
using Mask8 = lanes::Mask<F8>;

/** Two sections' coefficients and states side by side in registers for a run (Section holds them
    in memory): lanes 0-3 the first section's, 4-7 the second's. The two step together where
    neither waits for the other, half the instructions of stepping them one by one. */
struct SectionPair
{
    F8 b0, b1, b2, a1, a2, s1, s2;

    [[gnu::always_inline]] static F8 joined(const CrossoverLanes::Values& first,
                                            const CrossoverLanes::Values& second)
    {
        return lanes::join(lanes::load<F4>(first.data()), lanes::load<F4>(second.data()));
    }

    [[gnu::always_inline]] static SectionPair of(const CrossoverLanes::Section& first,
                                                 const CrossoverLanes::Section& second)
    {
        return {joined(first.b0, second.b0), joined(first.b1, second.b1), joined(first.b2, second.b2),
                joined(first.a1, second.a1), joined(first.a2, second.a2), joined(first.s1, second.s1),
                joined(first.s2, second.s2)};
    }

    [[gnu::always_inline]] void storeStates(CrossoverLanes::Section& first,
                                            CrossoverLanes::Section& second) const
    {
        lanes::store(first.s1.data(), lanes::lowHalf(s1));
        lanes::store(second.s1.data(), lanes::highHalf(s1));
        lanes::store(first.s2.data(), lanes::lowHalf(s2));
        lanes::store(second.s2.data(), lanes::highHalf(s2));
    }

    /** step's operations for both sections: x holds the first's input, then the second's. */
    template <bool kSomeLanes> [[gnu::always_inline]] F8 step(F8 x, Mask8 active)
    {
        const F8 y = b0 * x + s1;
        F8 next1 = s2 + b1 * x - a1 * y;
        F8 next2 = b2 * x - a2 * y;
        if (kSomeLanes)
        {
            next1 = active ? next1 : s1;
            next2 = active ? next2 : s2;
        }
        s1 = next1;
        s2 = next2;
        return y;
    }
};

/** splitKernel over count frames of per-lane rows, the sections in pairs that do not wait for
    each other (LinkwitzRiley3::split's order within each section), their states in registers
    from the first frame to the last (through memory, every step would wait for its own stores). */
template <bool kSomeLanes>
[[gnu::always_inline]] inline void splitRunLanes(CrossoverLanes::Section* sections,
                                                 const CrossoverLanes::RunRows& rows, Mask4 active4,
                                                 int count)
{
    using C = CrossoverLanes;
    // The row pointers in locals: stores into the rows cannot be taken for stores into them.
    std::array<const float*, C::kLanes> in = rows.in;
    std::array<std::array<float*, C::kLanes>, 3> out = rows.bands;
    const Mask8 active = lanes::join(active4, active4);
    SectionPair first = SectionPair::of(sections[C::lowPass1], sections[C::highPass1]);
    SectionPair second = SectionPair::of(sections[C::lowPass2], sections[C::highPass2]);
    SectionPair third = SectionPair::of(sections[C::upperLowPass1], sections[C::allPass2]);
    SectionPair fourth = SectionPair::of(sections[C::upperLowPass2], sections[C::allPass1]);
    for (int t = 0; t < count; ++t)
    {
        F4 x;
        for (size_t lane = 0; lane < C::kLanes; ++lane)
            x[lane] = in[lane][t];
        // Low and high pass, twice: the raw low and high bands.
        const F8 raw = second.step<kSomeLanes>(first.step<kSomeLanes>(lanes::join(x, x), active), active);
        const F4 lowRaw = lanes::lowHalf(raw);
        const F4 highRaw = lanes::highHalf(raw);
        // The high band's low pass beside the low band's all-pass; then its second low pass (the
        // mid band) beside the high band's all-pass.
        const F8 upperAndLow = third.step<kSomeLanes>(lanes::join(highRaw, lowRaw), active);
        const F8 midAndAllPass =
            fourth.step<kSomeLanes>(lanes::join(lanes::lowHalf(upperAndLow), highRaw), active);
        const F4 mid = lanes::lowHalf(midAndAllPass);
        // All-pass minus LP4 is the HP4 at the high crossover, as in LinkwitzRiley3::split.
        const F4 bands[3] = {lanes::highHalf(upperAndLow), mid, lanes::highHalf(midAndAllPass) - mid};
        for (size_t k = 0; k < 3; ++k)
            for (size_t lane = 0; lane < C::kLanes; ++lane)
                out[k][lane][t] = bands[k][lane];
    }
    first.storeStates(sections[C::lowPass1], sections[C::highPass1]);
    second.storeStates(sections[C::lowPass2], sections[C::highPass2]);
    third.storeStates(sections[C::upperLowPass1], sections[C::allPass2]);
    fourth.storeStates(sections[C::upperLowPass2], sections[C::allPass1]);
}

VANTOR_LANE_KERNEL void splitRunKernel(CrossoverLanes::Section* s, const CrossoverLanes::RunRows& rows,
                                       unsigned active, int count)
{
    if (active == CrossoverLanes::kAllLanes)
    {
        splitRunLanes<false>(s, rows, Mask4{}, count);
        return;
    }
    Mask4 mask{};
    for (int lane = 0; lane < CrossoverLanes::kLanes; ++lane)
        mask[lane] = (active & CrossoverLanes::laneBit(lane)) != 0 ? -1 : 0;
    splitRunLanes<true>(s, rows, mask, count);
}

/** Copies a designed section's coefficients, keeping the lanes' states. */
void retune(CrossoverLanes::Section& section, const Biquad& design)
{
    section.b0.fill(design.b0);
    section.b1.fill(design.b1);
    section.b2.fill(design.b2);
    section.a1.fill(design.a1);
    section.a2.fill(design.a2);
}
} // namespace

void CrossoverLanes::setSampleRate(double newSampleRate)
{
    assert(newSampleRate > 0.0);
    sampleRate = newSampleRate;
    LinkwitzRiley3 design;
    design.setSampleRate(newSampleRate);
    retune(sections[lowPass1], design.lowPass1);
    retune(sections[lowPass2], design.lowPass2);
    retune(sections[highPass1], design.highPass1);
    retune(sections[highPass2], design.highPass2);
    retune(sections[upperLowPass1], design.upperLowPass1);
    retune(sections[upperLowPass2], design.upperLowPass2);
    retune(sections[allPass1], design.allPass1);
    retune(sections[allPass2], design.allPass2);
}

void CrossoverLanes::reset(double newSampleRate)
{
    setSampleRate(newSampleRate);
    for (Section& s : sections)
    {
        s.s1.fill(0.0f);
        s.s2.fill(0.0f);
    }
}

void CrossoverLanes::splitRun(const RunRows& rows, unsigned active, int count)
{
    splitRunKernel(sections.data(), rows, active, count);
}

CrossoverLanes::Bands CrossoverLanes::split(const Values& x, unsigned active)
{
    Bands bands;
    splitKernel(sections.data(), x.data(), active, bands[0].data(), bands[1].data(), bands[2].data());
    return bands;
}
} // namespace vantor
