// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ControlLanes.h"

#include "DspMath.h"
#include "LaneMath.h"

namespace vantor
{
namespace
{
using lanes::F8;
using V = F8;
using Mask = lanes::Mask<F8>;

// Every function here is inlined into the two kernels at the bottom, which are compiled twice:
// for the x86-64 baseline and for AVX2.
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline

VANTOR_LANE_INLINE V splat(float x)
{
    return lanes::splat<V>(x);
}

VANTOR_LANE_INLINE V zero()
{
    return V{};
}

/** One float field of the eight lanes' compressors as a vector. */
template <float Compressor::*field> VANTOR_LANE_INLINE V gather(Compressor* const* c)
{
    return V{c[0]->*field, c[1]->*field, c[2]->*field, c[3]->*field,
             c[4]->*field, c[5]->*field, c[6]->*field, c[7]->*field};
}

template <float Compressor::*field> VANTOR_LANE_INLINE void scatter(Compressor* const* c, V x)
{
    for (int i = 0; i < ControlLanes::kLanes; ++i)
        c[i]->*field = x[i];
}

VANTOR_LANE_INLINE V load(const float* values)
{
    V v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
}
/** softRectify lane by lane. */
VANTOR_LANE_INLINE V softRectify(V x, V knee)
{
    const V half = 0.5f * knee;
    const V shifted = x + half;
    const V quadratic = shifted * shifted / (2.0f * knee);
    return x <= -half ? zero() : (x >= half ? x : quadratic);
}

/** StaticCurve::grDb lane by lane. */
VANTOR_LANE_INLINE V curveGrDb(const StaticCurve& c, V level)
{
    const V threshold = splat(c.threshold);
    const V knee = splat(c.knee);
    const V over = level - threshold;
    const V slopeHere = lanes::clamp(c.slope + c.progressionPerDb * lanes::clamp(over, zero(), splat(40.0f)),
                                     zero(), splat(1.0f));

    const V h = (over + 0.5f * knee) / knee;
    const V q = h * (1.0f - h);
    const V inKnee = knee * slopeHere * (0.5f * h * h + q * q * c.kneeShapeTerm);
    const V twiceOver = 2.0f * over;
    const V down = twiceOver <= -knee ? zero() : (twiceOver >= knee ? over * slopeHere : inKnee);
    if (!(c.upwardAmount > 0.0f))
        return down;

    const V raw = c.upwardSlope * softRectify((threshold - level) - 12.0f, knee);
    const V cap = softRectify(raw - 13.0f, splat(c.upwardKnee));
    const V upward = down - c.upwardScale * (c.upwardAmount * (raw - cap));
    return level < threshold ? upward : down;
}

/** The reported upward gain's level gate, lane by lane. */
VANTOR_LANE_INLINE V upwardReportGate(V level)
{
    const V s = (level + 100.0f) / 15.0f;
    const V ramp = s * s * (3.0f - 2.0f * s);
    return level >= -85.0f ? splat(1.0f) : (level <= -100.0f ? zero() : ramp);
}

/** The settings and coefficients a stage's compressors share, spread over the lanes. */
struct SharedCoefficients
{
    VANTOR_LANE_INLINE explicit SharedCoefficients(const Compressor& c)
        : releaseGrSlowdown(splat(c.stage.releaseGrSlowdown)),
          adaptiveReleaseScale(splat(c.adaptiveReleaseScale)), releaseStep(splat(c.releaseStep)),
          holdReleaseStep(splat(c.holdReleaseStep)), holdReleaseLimit(splat(c.holdReleaseLimit)),
          attackStep(splat(c.attackStep)), fastAttackStep(splat(c.fastAttackStep)),
          fastBlend(splat(c.stage.fastBlend)), holdBlend(splat(c.stage.holdBlend)),
          smoothAttackStep(splat(c.smoothAttackStep)), smoothReleaseStep(splat(c.smoothReleaseStep)),
          smoothingBlend(splat(c.stage.smoothingBlend)), averageAttackStep(splat(c.averageAttackStep)),
          averageReleaseStep(splat(c.averageReleaseStep))
    {
    }

    V releaseGrSlowdown, adaptiveReleaseScale, releaseStep, holdReleaseStep, holdReleaseLimit, attackStep,
        fastAttackStep, fastBlend, holdBlend, smoothAttackStep, smoothReleaseStep, smoothingBlend,
        averageAttackStep, averageReleaseStep;
};

[[gnu::target_clones("avx2", "default")]] void detectorLevelsKernel(Compressor* const* c, const float* z,
                                                                    float* levels)
{
    const Compressor& shared = *c[0];
    V w = lanes::abs(load(z));
    if (shared.stage.peakWeight < 1.0f)
    {
        const V rms = lanes::sqrt(lanes::max(gather<&Compressor::meanSquare>(c), zero()));
        w = rms + (w - rms) * shared.stage.peakWeight;
    }
    const V level = 8.68588964f * lanes::log(w + 1e-9f);
    __builtin_memcpy(levels, &level, sizeof level);
}

[[gnu::target_clones("avx2", "default")]] void updateControlKernel(Compressor* const* c, const float* levels)
{
    const Compressor& shared = *c[0];
    const Stage& s = shared.stage;
    const SharedCoefficients k(shared);
    const V level = load(levels);

    V mainGr = gather<&Compressor::mainGr>(c);
    V holdGr = gather<&Compressor::holdGr>(c);
    V fastGr = gather<&Compressor::fastGr>(c);
    V smoothGr = gather<&Compressor::smoothGr>(c);
    V averageDownward = gather<&Compressor::averageDownward>(c);

    const V target = curveGrDb(shared.curve, level);
    const Mask attack = target > mainGr;

    // Release slows with the stage's own reduction and with its long-term average; a slowdown of
    // exactly 1 divides exactly, as the scalar path's shortcut does not divide at all.
    const V perTwelveDb = splat(1.0f / 12.0f);
    const V slowdown =
        1.0f + k.releaseGrSlowdown * lanes::clamp(mainGr * perTwelveDb, zero(), splat(1.0f)) +
        k.adaptiveReleaseScale * lanes::clamp(averageDownward * perTwelveDb, zero(), splat(1.0f));
    const V releaseStep = k.releaseStep / slowdown;
    const V holdStep = k.holdReleaseStep / lanes::min(k.holdReleaseLimit, slowdown);

    mainGr = mainGr + (target - mainGr) * lanes::select(attack, k.attackStep, releaseStep);
    holdGr = lanes::select(attack, holdGr, holdGr + (mainGr - holdGr) * holdStep);
    fastGr = fastGr + (target - fastGr) * lanes::select(attack, k.fastAttackStep, releaseStep);

    const V blended = mainGr + (fastGr - mainGr) * k.fastBlend;
    const V held = blended + (lanes::max(blended, holdGr) - blended) * k.holdBlend;

    smoothGr = smoothGr +
               (held - smoothGr) * lanes::select(target > mainGr, k.smoothAttackStep, k.smoothReleaseStep);
    V gr = held + (smoothGr - held) * k.smoothingBlend;
    if (s.grSoftLimit > 0.0f)
    {
        const float ceiling = 60.0f - 54.0f * clampf(s.grSoftLimit, 0.0f, 1.0f);
        gr = lanes::select(gr > 0.0f, ceiling * lanes::tanh(gr / ceiling), gr);
    }
    gr = gr * gather<&Compressor::channelWeight>(c);

    const V down = lanes::max(gr, zero());
    averageDownward =
        averageDownward + (down - averageDownward) * lanes::select(down > averageDownward,
                                                                   k.averageAttackStep, k.averageReleaseStep);
    V up = lanes::max(-gr, zero());
    if (s.upwardAmount > 0.0f)
        up = up * upwardReportGate(level);

    scatter<&Compressor::mainGr>(c, mainGr);
    scatter<&Compressor::holdGr>(c, holdGr);
    scatter<&Compressor::fastGr>(c, fastGr);
    scatter<&Compressor::smoothGr>(c, smoothGr);
    scatter<&Compressor::averageDownward>(c, averageDownward);
    scatter<&Compressor::levelDb>(c, level);
    scatter<&Compressor::grDb>(c, gr);
    scatter<&Compressor::downwardDb>(c, down);
    scatter<&Compressor::upwardDb>(c, up);
    scatter<&Compressor::linearGain>(c, lanes::exp(-kDbToExponent * gr));
}
#undef VANTOR_LANE_INLINE
} // namespace

ControlLanes::Values ControlLanes::detectorLevelsDb(const Values& z) const
{
    Values levels{};
    detectorLevelsKernel(compressors.data(), z.data(), levels.data());
    return levels;
}

void ControlLanes::updateControl(const Values& level) const
{
    updateControlKernel(compressors.data(), level.data());
}
} // namespace vantor
