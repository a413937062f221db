// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ControlLanes.h"

#include "BallisticsLanes.h"
#include "CurveLanes.h"
#include "DspMath.h"
#include "LaneMath.h"

namespace vantor
{
namespace
{
// Every function here is inlined into the kernels at the bottom, which are compiled twice: for the
// x86-64 baseline and for AVX2.
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline

template <typename V> VANTOR_LANE_INLINE V splat(float x)
{
    return lanes::splat<V>(x);
}

template <typename V> VANTOR_LANE_INLINE V zero()
{
    return V{};
}

/** The settings and coefficients a stage's compressors share, spread over the lanes. */
template <typename V> struct SharedCoefficients
{
    VANTOR_LANE_INLINE explicit SharedCoefficients(const Compressor& c)
        : releaseGrSlowdown(splat<V>(c.stage.releaseGrSlowdown)),
          adaptiveReleaseScale(splat<V>(c.adaptiveReleaseScale)), releaseStep(splat<V>(c.releaseStep)),
          holdReleaseStep(splat<V>(c.holdReleaseStep)), holdReleaseLimit(splat<V>(c.holdReleaseLimit)),
          attackStep(splat<V>(c.attackStep)), fastAttackStep(splat<V>(c.fastAttackStep)),
          fastBlend(splat<V>(c.stage.fastBlend)), holdBlend(splat<V>(c.stage.holdBlend)),
          smoothAttackStep(splat<V>(c.smoothAttackStep)), smoothReleaseStep(splat<V>(c.smoothReleaseStep)),
          smoothingBlend(splat<V>(c.stage.smoothingBlend)), averageAttackStep(splat<V>(c.averageAttackStep)),
          averageReleaseStep(splat<V>(c.averageReleaseStep))
    {
    }

    V releaseGrSlowdown, adaptiveReleaseScale, releaseStep, holdReleaseStep, holdReleaseLimit, attackStep,
        fastAttackStep, fastBlend, holdBlend, smoothAttackStep, smoothReleaseStep, smoothingBlend,
        averageAttackStep, averageReleaseStep;
};

template <typename V>
VANTOR_LANE_INLINE void detectorLevels(Compressor* const* c, const float* z, float* levels)
{
    const Compressor& shared = *c[0];
    V w = lanes::abs(lanes::load<V>(z));
    if (shared.stage.peakWeight < 1.0f)
    {
        const V rms = lanes::sqrt(lanes::max(lanes::gather<V, &Compressor::meanSquare>(c), zero<V>()));
        w = rms + (w - rms) * shared.stage.peakWeight;
    }
    const V level = kDbPerNeper * lanes::log(w + 1e-9f);
    lanes::store(levels, level);
}

/** Compressor::innerSaturationAmount lane by lane, for the channel weights weight and the gain
    reductions gr. */
template <typename V> VANTOR_LANE_INLINE V innerSaturationAmounts(const Compressor& shared, V weight, V gr)
{
    const V amount = shared.innerAmount * weight;
    const V boosted =
        amount * (1.0f + shared.stage.innerGrDriveBoost *
                             lanes::min(lanes::max(gr, zero<V>()) * (1.0f / 12.0f), splat<V>(1.0f)));
    return amount > 0.0f ? boosted : zero<V>();
}

template <typename V>
VANTOR_LANE_INLINE void updateControl(Compressor* const* c, const float* levels, float* linearGains,
                                      float* innerAmounts)
{
    const Compressor& shared = *c[0];
    const Stage& s = shared.stage;
    const SharedCoefficients<V> k(shared);
    const V level = lanes::load<V>(levels);

    V mainGr = lanes::gather<V, &Compressor::mainGr>(c);
    V holdGr = lanes::gather<V, &Compressor::holdGr>(c);
    V fastGr = lanes::gather<V, &Compressor::fastGr>(c);
    V smoothGr = lanes::gather<V, &Compressor::smoothGr>(c);
    V averageDownward = lanes::gather<V, &Compressor::averageDownward>(c);

    const V target = lanes::curveGrDb(shared.curve, level);
    V gr = lanes::followToward(k, target, mainGr, holdGr, fastGr, smoothGr, averageDownward);
    if (s.grSoftLimit > 0.0f)
    {
        const float ceiling = 60.0f - 54.0f * clampf(s.grSoftLimit, 0.0f, 1.0f);
        gr = lanes::select(gr > 0.0f, ceiling * lanes::tanh(gr / ceiling), gr);
    }
    const V weight = lanes::gather<V, &Compressor::channelWeight>(c);
    gr = gr * weight;

    const V down = lanes::max(gr, zero<V>());
    averageDownward =
        averageDownward + (down - averageDownward) * lanes::select(down > averageDownward,
                                                                   k.averageAttackStep, k.averageReleaseStep);
    V up = lanes::max(-gr, zero<V>());
    if (s.upwardAmount > 0.0f)
        up = up * lanes::upwardReportGate(level);

    lanes::scatter<V, &Compressor::mainGr>(c, mainGr);
    lanes::scatter<V, &Compressor::holdGr>(c, holdGr);
    lanes::scatter<V, &Compressor::fastGr>(c, fastGr);
    lanes::scatter<V, &Compressor::smoothGr>(c, smoothGr);
    lanes::scatter<V, &Compressor::averageDownward>(c, averageDownward);
    lanes::scatter<V, &Compressor::levelDb>(c, level);
    lanes::scatter<V, &Compressor::grDb>(c, gr);
    lanes::scatter<V, &Compressor::downwardDb>(c, down);
    lanes::scatter<V, &Compressor::upwardDb>(c, up);
    const V linearGain = lanes::exp(-kDbToExponent * gr);
    lanes::scatter<V, &Compressor::linearGain>(c, linearGain);
    lanes::store(linearGains, linearGain);
    lanes::store(innerAmounts, innerSaturationAmounts(shared, weight, gr));
}

VANTOR_LANE_KERNEL void detectorLevelsKernel(Compressor* const* c, const float* z, float* levels)
{
    detectorLevels<lanes::F8>(c, z, levels);
}

VANTOR_LANE_KERNEL void updateControlKernel(Compressor* const* c, const float* levels, float* linearGains,
                                            float* innerAmounts)
{
    updateControl<lanes::F8>(c, levels, linearGains, innerAmounts);
}
#undef VANTOR_LANE_INLINE
} // namespace

ControlLanes::Values ControlLanes::detectorLevelsDb(const Values& z) const
{
    Values levels{};
    detectorLevelsKernel(compressors.data(), z.data(), levels.data());
    return levels;
}

ControlLanes::Steps ControlLanes::updateControl(const Values& level) const
{
    Steps steps;
    updateControlKernel(compressors.data(), level.data(), steps.linearGain.data(), steps.innerAmount.data());
    return steps;
}

} // namespace vantor
