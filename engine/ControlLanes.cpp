#include "ControlLanes.h"

#include "DspMath.h"

namespace vantor
{
namespace
{
using lanes::F4;
using lanes::Mask;
using lanes::splat;

/** One float field of the compressors of lanes 4v..4v+3 as a vector. */
template <float Compressor::*field, typename Pointers>
F4 gather(const Pointers& c, size_t v)
{
    const size_t at = v * lanes::kWidth;
    return lanes::make(c[at]->*field, c[at + 1]->*field, c[at + 2]->*field, c[at + 3]->*field);
}

template <float Compressor::*field, typename Pointers>
void scatter(const Pointers& c, size_t v, F4 x)
{
    alignas(16) float values[lanes::kWidth];
    _mm_store_ps(values, x);
    for (size_t i = 0; i < lanes::kWidth; ++i)
        c[v * lanes::kWidth + i]->*field = values[i];
}

/** softRectify lane by lane. */
F4 softRectify(F4 x, F4 knee)
{
    const F4 half = splat(0.5f) * knee;
    const F4 shifted = x + half;
    const F4 quadratic = shifted * shifted / (splat(2.0f) * knee);
    return lanes::select(lanes::lessEqual(x, -half), lanes::zero(),
                         lanes::select(lanes::greaterEqual(x, half), x, quadratic));
}

/** StaticCurve::grDb lane by lane. */
[[gnu::always_inline]] inline F4 curveGrDb(const StaticCurve& c, F4 level)
{
    const F4 threshold = splat(c.threshold);
    const F4 knee = splat(c.knee);
    const F4 over = level - threshold;
    const F4 slopeHere =
        lanes::clamp(splat(c.slope) + splat(c.progressionPerDb) * lanes::clamp(over, lanes::zero(), splat(40.0f)),
                     lanes::zero(), splat(1.0f));

    const F4 h = (over + splat(0.5f) * knee) / knee;
    const F4 q = h * (splat(1.0f) - h);
    const F4 inKnee = knee * slopeHere * (splat(0.5f) * h * h + q * q * splat(c.kneeShapeTerm));
    const F4 twiceOver = splat(2.0f) * over;
    const F4 down = lanes::select(lanes::lessEqual(twiceOver, -knee), lanes::zero(),
                                  lanes::select(lanes::greaterEqual(twiceOver, knee), over * slopeHere, inKnee));
    if (!(c.upwardAmount > 0.0f))
        return down;

    const F4 raw = splat(c.upwardSlope) * softRectify((threshold - level) - splat(12.0f), knee);
    const F4 cap = softRectify(raw - splat(13.0f), splat(c.upwardKnee));
    const F4 upward = down - splat(c.upwardScale) * (splat(c.upwardAmount) * (raw - cap));
    return lanes::select(lanes::less(level, threshold), upward, down);
}

/** The reported upward gain's level gate, lane by lane. */
F4 upwardReportGate(F4 level)
{
    const F4 s = (level + splat(100.0f)) / splat(15.0f);
    const F4 ramp = s * s * (splat(3.0f) - splat(2.0f) * s);
    return lanes::select(lanes::greaterEqual(level, splat(-85.0f)), splat(1.0f),
                         lanes::select(lanes::lessEqual(level, splat(-100.0f)), lanes::zero(), ramp));
}

/** The settings and coefficients a stage's compressors share, spread over the lanes. */
struct SharedCoefficients
{
    explicit SharedCoefficients(const Compressor& c)
        : releaseGrSlowdown(splat(c.stage.releaseGrSlowdown)), adaptiveReleaseScale(splat(c.adaptiveReleaseScale)),
          releaseStep(splat(c.releaseStep)), holdReleaseStep(splat(c.holdReleaseStep)),
          holdReleaseLimit(splat(c.holdReleaseLimit)), attackStep(splat(c.attackStep)),
          fastAttackStep(splat(c.fastAttackStep)), fastBlend(splat(c.stage.fastBlend)),
          holdBlend(splat(c.stage.holdBlend)), smoothAttackStep(splat(c.smoothAttackStep)),
          smoothReleaseStep(splat(c.smoothReleaseStep)), smoothingBlend(splat(c.stage.smoothingBlend)),
          averageAttackStep(splat(c.averageAttackStep)), averageReleaseStep(splat(c.averageReleaseStep))
    {
    }

    F4 releaseGrSlowdown, adaptiveReleaseScale, releaseStep, holdReleaseStep, holdReleaseLimit, attackStep,
        fastAttackStep, fastBlend, holdBlend, smoothAttackStep, smoothReleaseStep, smoothingBlend,
        averageAttackStep, averageReleaseStep;
};
} // namespace

template <int Vectors>
typename ControlLanes<Vectors>::Levels ControlLanes<Vectors>::detectorLevelsDb(const Levels& z) const
{
    const Compressor& shared = *compressors[0];
    const bool blendsRms = shared.stage.peakWeight < 1.0f;
    const F4 peakWeight = splat(shared.stage.peakWeight);
    Levels levels{};
    for (size_t v = 0; v < Vectors; ++v)
    {
        F4 w = lanes::abs(z.v[v]);
        if (blendsRms)
        {
            const F4 rms = lanes::sqrt(lanes::max(gather<&Compressor::meanSquare>(compressors, v), lanes::zero()));
            w = rms + (w - rms) * peakWeight;
        }
        levels.v[v] = splat(8.68588964f) * lanes::log(w + splat(1e-9f));
    }
    return levels;
}

template <int Vectors>
void ControlLanes<Vectors>::updateControl(const Levels& levels) const
{
    const Compressor& shared = *compressors[0];
    const Stage& s = shared.stage;
    const SharedCoefficients k(shared);
    const bool softCeiling = s.grSoftLimit > 0.0f;
    const F4 ceiling = splat(60.0f - 54.0f * clampf(s.grSoftLimit, 0.0f, 1.0f));
    const bool gatesUpward = s.upwardAmount > 0.0f;

    for (size_t v = 0; v < Vectors; ++v)
    {
        const F4 level = levels.v[v];
        F4 mainGr = gather<&Compressor::mainGr>(compressors, v);
        F4 holdGr = gather<&Compressor::holdGr>(compressors, v);
        F4 fastGr = gather<&Compressor::fastGr>(compressors, v);
        F4 smoothGr = gather<&Compressor::smoothGr>(compressors, v);
        F4 averageDownward = gather<&Compressor::averageDownward>(compressors, v);

        const F4 target = curveGrDb(shared.curve, level);
        const Mask attack = lanes::greater(target, mainGr);

        // Release slows with the stage's own reduction and with its long-term average; a slowdown
        // of exactly 1 divides exactly, as the scalar path's shortcut does not divide at all.
        const F4 perTwelveDb = splat(1.0f / 12.0f);
        const F4 slowdown =
            splat(1.0f) + k.releaseGrSlowdown * lanes::clamp(mainGr * perTwelveDb, lanes::zero(), splat(1.0f)) +
            k.adaptiveReleaseScale * lanes::clamp(averageDownward * perTwelveDb, lanes::zero(), splat(1.0f));
        const F4 releaseStep = k.releaseStep / slowdown;
        const F4 holdStep = k.holdReleaseStep / lanes::min(k.holdReleaseLimit, slowdown);

        mainGr = mainGr + (target - mainGr) * lanes::select(attack, k.attackStep, releaseStep);
        holdGr = lanes::select(attack, holdGr, holdGr + (mainGr - holdGr) * holdStep);
        fastGr = fastGr + (target - fastGr) * lanes::select(attack, k.fastAttackStep, releaseStep);

        const F4 blended = mainGr + (fastGr - mainGr) * k.fastBlend;
        const F4 held = blended + (lanes::max(blended, holdGr) - blended) * k.holdBlend;

        smoothGr = smoothGr + (held - smoothGr) * lanes::select(lanes::greater(target, mainGr), k.smoothAttackStep,
                                                                k.smoothReleaseStep);
        F4 gr = held + (smoothGr - held) * k.smoothingBlend;
        if (softCeiling)
            gr = lanes::select(lanes::greater(gr, lanes::zero()), ceiling * lanes::tanh(gr / ceiling), gr);
        gr = gr * gather<&Compressor::channelWeight>(compressors, v);

        const F4 down = lanes::max(gr, lanes::zero());
        averageDownward =
            averageDownward + (down - averageDownward) * lanes::select(lanes::greater(down, averageDownward),
                                                                       k.averageAttackStep, k.averageReleaseStep);
        F4 up = lanes::max(-gr, lanes::zero());
        if (gatesUpward)
            up = up * upwardReportGate(level);

        scatter<&Compressor::mainGr>(compressors, v, mainGr);
        scatter<&Compressor::holdGr>(compressors, v, holdGr);
        scatter<&Compressor::fastGr>(compressors, v, fastGr);
        scatter<&Compressor::smoothGr>(compressors, v, smoothGr);
        scatter<&Compressor::averageDownward>(compressors, v, averageDownward);
        scatter<&Compressor::levelDb>(compressors, v, level);
        scatter<&Compressor::grDb>(compressors, v, gr);
        scatter<&Compressor::downwardDb>(compressors, v, down);
        scatter<&Compressor::upwardDb>(compressors, v, up);
        scatter<&Compressor::linearGain>(compressors, v, lanes::exp(splat(-kDbToExponent) * gr));
    }
}

template struct ControlLanes<1>;
template struct ControlLanes<2>;
} // namespace vantor
