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

/** A section's coefficients and states in registers for a run (Section holds them in memory). */
struct SectionInRegisters
{
    F4 b0, b1, b2, a1, a2, s1, s2;

    [[gnu::always_inline]] static SectionInRegisters of(const CrossoverLanes::Section& s)
    {
        return {lanes::load<F4>(s.b0.data()), lanes::load<F4>(s.b1.data()), lanes::load<F4>(s.b2.data()),
                lanes::load<F4>(s.a1.data()), lanes::load<F4>(s.a2.data()), lanes::load<F4>(s.s1.data()),
                lanes::load<F4>(s.s2.data())};
    }

    [[gnu::always_inline]] void storeStates(CrossoverLanes::Section& s) const
    {
        lanes::store(s.s1.data(), s1);
        lanes::store(s.s2.data(), s2);
    }

    /** step's operations, on the registers. */
    template <bool kSomeLanes> [[gnu::always_inline]] F4 step(F4 x, Mask4 active)
    {
        const F4 y = b0 * x + s1;
        F4 next1 = s2 + b1 * x - a1 * y;
        F4 next2 = b2 * x - a2 * y;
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

/** splitKernel over count frames of per-lane rows, the sections' states in registers from the
    first frame to the last (through memory, every step would wait for its own stores). */
template <bool kSomeLanes>
[[gnu::always_inline]] inline void splitRunLanes(CrossoverLanes::Section* sections,
                                                 const CrossoverLanes::RunRows& rows, Mask4 active, int count)
{
    using C = CrossoverLanes;
    // The row pointers in locals: stores into the rows cannot be taken for stores into them.
    std::array<const float*, CrossoverLanes::kLanes> in = rows.in;
    std::array<std::array<float*, CrossoverLanes::kLanes>, 3> out = rows.bands;
    SectionInRegisters s[C::kSections];
    for (int i = 0; i < C::kSections; ++i)
        s[i] = SectionInRegisters::of(sections[i]);
    for (int t = 0; t < count; ++t)
    {
        F4 x;
        for (size_t lane = 0; lane < CrossoverLanes::kLanes; ++lane)
            x[lane] = in[lane][t];
        // splitLanes' steps in its order.
        const F4 lowRaw = s[C::lowPass2].step<kSomeLanes>(s[C::lowPass1].step<kSomeLanes>(x, active), active);
        const F4 highRaw =
            s[C::highPass2].step<kSomeLanes>(s[C::highPass1].step<kSomeLanes>(x, active), active);
        const F4 midBand = s[C::upperLowPass2].step<kSomeLanes>(
            s[C::upperLowPass1].step<kSomeLanes>(highRaw, active), active);
        const F4 bands[3] = {s[C::allPass2].step<kSomeLanes>(lowRaw, active), midBand,
                             s[C::allPass1].step<kSomeLanes>(highRaw, active) - midBand};
        for (size_t k = 0; k < 3; ++k)
            for (size_t lane = 0; lane < CrossoverLanes::kLanes; ++lane)
                out[k][lane][t] = bands[k][lane];
    }
    for (int i = 0; i < C::kSections; ++i)
        s[i].storeStates(sections[i]);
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
