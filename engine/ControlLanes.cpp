// Eight-float vectors never cross a call here (everything on them is inlined into the kernels),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ControlLanes.h"

#include "BallisticsLanes.h"
#include "CurveLanes.h"
#include "DspMath.h"
#include "LaneMath.h"
#include "ProcessorFeatures.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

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
          fastBlend(splat<V>(c.stage.fastBlend)), fastKeep(splat<V>(c.fastKeep)),
          holdBlend(splat<V>(c.stage.holdBlend)), holdKeep(splat<V>(c.holdKeep)),
          smoothAttackStep(splat<V>(c.smoothAttackStep)), smoothReleaseStep(splat<V>(c.smoothReleaseStep)),
          heldWeightOnAttack(splat<V>(c.heldWeightOnAttack)),
          heldWeightOnRelease(splat<V>(c.heldWeightOnRelease)),
          smoothWeightOnAttack(splat<V>(c.smoothWeightOnAttack)),
          smoothWeightOnRelease(splat<V>(c.smoothWeightOnRelease)),
          averageAttackStep(splat<V>(c.averageAttackStep)),
          averageReleaseStep(splat<V>(c.averageReleaseStep)), anyShapedRelease(c.shapedRelease),
          curve(c.curve), grSoftLimit(c.stage.grSoftLimit), upwardAmount(c.stage.upwardAmount),
          innerAmount(c.innerAmount), innerGrDriveBoost(c.stage.innerGrDriveBoost)
    {
    }

    V releaseGrSlowdown, adaptiveReleaseScale, releaseStep, holdReleaseStep, holdReleaseLimit, attackStep,
        fastAttackStep, fastBlend, fastKeep, holdBlend, holdKeep, smoothAttackStep, smoothReleaseStep,
        heldWeightOnAttack, heldWeightOnRelease, smoothWeightOnAttack, smoothWeightOnRelease,
        averageAttackStep, averageReleaseStep;
    bool anyShapedRelease;
    // Copies, not references into the compressor: a run's stores into its rows could otherwise
    // be stores into these fields for all the compiler knows, and it would reload and spread
    // them over the lanes again at every step.
    StaticCurve curve;
    float grSoftLimit, upwardAmount, innerAmount, innerGrDriveBoost;
};

/** Compressor::innerSaturationAmount lane by lane, for the channel weights weight and the gain
    reductions gr. */
template <typename V, typename Coefficients>
VANTOR_LANE_INLINE V innerSaturationAmounts(const Coefficients& k, V weight, V gr)
{
    const V amount = k.innerAmount * weight;
    const V boosted =
        amount *
        (1.0f + k.innerGrDriveBoost * lanes::min(lanes::max(gr, zero<V>()) * (1.0f / 12.0f), splat<V>(1.0f)));
    return amount > 0.0f ? boosted : zero<V>();
}

template <typename V>
VANTOR_LANE_INLINE void detectorLevels(Compressor* const* c, const float* z, float* levels)
{
    const Compressor& shared = *c[0];
    V w = lanes::abs(lanes::load<V>(z));
    if (shared.stage.peakWeight < 1.0f)
    {
        const V rms = lanes::sqrt(lanes::max(lanes::gather<V, &Compressor::meanSquare>(c), zero<V>()));
        w = rms * shared.peakKeep + (w * shared.stage.peakWeight + 1e-9f);
    }
    else
        w = w + 1e-9f;
    const V level = kDbPerNeper * lanes::log(w);
    lanes::store(levels, level);
}

/** The ballistics states of the lanes' compressors, held in registers through a run of steps. */
template <typename V> struct ControlStates
{
    V mainGr, holdGr, fastGr, smoothGr, averageDownward;

    VANTOR_LANE_INLINE static ControlStates gather(Compressor* const* c)
    {
        return {lanes::gather<V, &Compressor::mainGr>(c), lanes::gather<V, &Compressor::holdGr>(c),
                lanes::gather<V, &Compressor::fastGr>(c), lanes::gather<V, &Compressor::smoothGr>(c),
                lanes::gather<V, &Compressor::averageDownward>(c)};
    }

    VANTOR_LANE_INLINE void scatter(Compressor* const* c) const
    {
        lanes::scatter<V, &Compressor::mainGr>(c, mainGr);
        lanes::scatter<V, &Compressor::holdGr>(c, holdGr);
        lanes::scatter<V, &Compressor::fastGr>(c, fastGr);
        lanes::scatter<V, &Compressor::smoothGr>(c, smoothGr);
        lanes::scatter<V, &Compressor::averageDownward>(c, averageDownward);
    }

    /** The states a run taken frame by frame keeps between its steps. */
    VANTOR_LANE_INLINE static ControlStates load(const ControlLanes::RunStates& run)
    {
        return {lanes::load<V>(run.mainGr.data()), lanes::load<V>(run.holdGr.data()),
                lanes::load<V>(run.fastGr.data()), lanes::load<V>(run.smoothGr.data()),
                lanes::load<V>(run.averageDownward.data())};
    }

    VANTOR_LANE_INLINE void store(ControlLanes::RunStates& run) const
    {
        lanes::store(run.mainGr.data(), mainGr);
        lanes::store(run.holdGr.data(), holdGr);
        lanes::store(run.fastGr.data(), fastGr);
        lanes::store(run.smoothGr.data(), smoothGr);
        lanes::store(run.averageDownward.data(), averageDownward);
    }
};

/** What one step reports besides the ballistics states: the values Compressor::updateControl
    stores for it. */
template <typename V> struct ControlOutputs
{
    V gr, down, up, linearGain, innerAmount;

    /** Frame t of a run's rows. */
    VANTOR_LANE_INLINE static ControlOutputs load(const ControlLanes::RunRows& rows, int t)
    {
        const std::size_t at = static_cast<std::size_t>(t * lanes::kWidth<V>);
        return {lanes::load<V>(rows.gr + at), lanes::load<V>(rows.down + at), lanes::load<V>(rows.up + at),
                lanes::load<V>(rows.linearGain + at), lanes::load<V>(rows.innerAmount + at)};
    }

    /** Into frame t of a run's rows. */
    VANTOR_LANE_INLINE void store(const ControlLanes::RunRows& rows, int t) const
    {
        const std::size_t at = static_cast<std::size_t>(t * lanes::kWidth<V>);
        lanes::store(rows.linearGain + at, linearGain);
        lanes::store(rows.innerAmount + at, innerAmount);
        lanes::store(rows.gr + at, gr);
        lanes::store(rows.down + at, down);
        lanes::store(rows.up + at, up);
    }
};

/** The part of a Compressor::updateControl step that waits for the step before: the followers
    toward the curve's target, the ceiling and the channel weights, and the average of the
    downward reduction. Returns the gain reductions. */
template <typename V>
VANTOR_LANE_INLINE V stepBallistics(const SharedCoefficients<V>& k, V weight, V target,
                                    ControlStates<V>& states)
{
    V gr = lanes::followToward(k, target, states.mainGr, states.holdGr, states.fastGr, states.smoothGr,
                               states.averageDownward);
    if (k.grSoftLimit > 0.0f)
    {
        const float ceiling = 60.0f - 54.0f * clampf(k.grSoftLimit, 0.0f, 1.0f);
        gr = lanes::select(gr > 0.0f, ceiling * lanes::tanh(gr / ceiling), gr);
    }
    gr = gr * weight;

    const V down = lanes::max(gr, zero<V>());
    states.averageDownward =
        states.averageDownward +
        (down - states.averageDownward) *
            lanes::select(down > states.averageDownward, k.averageAttackStep, k.averageReleaseStep);
    return gr;
}

/** One Compressor::updateControl step of every lane for the detector levels level. */
template <typename V>
VANTOR_LANE_INLINE ControlOutputs<V> stepControl(const SharedCoefficients<V>& k, V weight, V level,
                                                 ControlStates<V>& states)
{
    const V gr = stepBallistics(k, weight, lanes::curveGrDb(k.curve, level), states);
    V up = lanes::max(-gr, zero<V>());
    if (k.upwardAmount > 0.0f)
        up = up * lanes::upwardReportGate(level);
    return {gr, lanes::max(gr, zero<V>()), up, lanes::exp(-kDbToExponent * gr),
            innerSaturationAmounts(k, weight, gr)};
}

/** Stores what a step leaves in the compressors besides the ballistics states. */
template <typename V>
VANTOR_LANE_INLINE void scatterOutputs(Compressor* const* c, V level, const ControlOutputs<V>& out)
{
    lanes::scatter<V, &Compressor::levelDb>(c, level);
    lanes::scatter<V, &Compressor::grDb>(c, out.gr);
    lanes::scatter<V, &Compressor::downwardDb>(c, out.down);
    lanes::scatter<V, &Compressor::upwardDb>(c, out.up);
    lanes::scatter<V, &Compressor::linearGain>(c, out.linearGain);
}

template <typename V>
VANTOR_LANE_INLINE void updateControl(Compressor* const* c, const float* levels, float* linearGains,
                                      float* innerAmounts)
{
    const Compressor& shared = *c[0];
    const SharedCoefficients<V> k(shared);
    const V level = lanes::load<V>(levels);
    ControlStates<V> states = ControlStates<V>::gather(c);
    const ControlOutputs<V> out =
        stepControl(k, lanes::gather<V, &Compressor::channelWeight>(c), level, states);
    states.scatter(c);
    scatterOutputs(c, level, out);
    lanes::store(linearGains, out.linearGain);
    lanes::store(innerAmounts, out.innerAmount);
}

/** W (a whole number of frames of V lanes) repeating the lanes of v. */
template <typename W, typename V> VANTOR_LANE_INLINE W repeated(V v)
{
    W w{};
    for (int i = 0; i < lanes::kWidth<W>; ++i)
        w[i] = v[i % lanes::kWidth<V>];
    return w;
}

/** The curve's targets for count frames of levels, into targets: nothing in them waits for
    another frame, so they are worked out before the frame-by-frame steps, W lanes at a time. */
template <typename V, typename W>
VANTOR_LANE_INLINE void curveTargets(const StaticCurve& curve, const float* levels, float* targets, int count)
{
    const std::size_t end = static_cast<std::size_t>(count * lanes::kWidth<V>);
    std::size_t at = 0;
    for (; at + lanes::kWidth<W> <= end; at += lanes::kWidth<W>)
        lanes::store(targets + at, lanes::curveGrDb(curve, lanes::load<W>(levels + at)));
    for (; at < end; at += lanes::kWidth<V>)
        lanes::store(targets + at, lanes::curveGrDb(curve, lanes::load<V>(levels + at)));
}

/** What each step reports besides its gain reduction, from the reductions in rows.gr and the
    levels, W lanes at a time after the frame-by-frame steps. */
template <typename V, typename W>
VANTOR_LANE_INLINE void outputsFromReductions(const SharedCoefficients<V>& k, V weight, const float* levels,
                                              const ControlLanes::RunRows& rows, int count)
{
    const auto outputsAt = [&](auto gr, auto level, auto weights, std::size_t at)
    {
        using U = decltype(gr);
        U up = lanes::max(-gr, zero<U>());
        if (k.upwardAmount > 0.0f)
            up = up * lanes::upwardReportGate(level);
        lanes::store(rows.down + at, lanes::max(gr, zero<U>()));
        lanes::store(rows.up + at, up);
        lanes::store(rows.linearGain + at, lanes::exp(-kDbToExponent * gr));
        lanes::store(rows.innerAmount + at, innerSaturationAmounts(k, weights, gr));
    };
    const W weights = repeated<W>(weight);
    const std::size_t end = static_cast<std::size_t>(count * lanes::kWidth<V>);
    std::size_t at = 0;
    for (; at + lanes::kWidth<W> <= end; at += lanes::kWidth<W>)
        outputsAt(lanes::load<W>(rows.gr + at), lanes::load<W>(levels + at), weights, at);
    for (; at < end; at += lanes::kWidth<V>)
        outputsAt(lanes::load<V>(rows.gr + at), lanes::load<V>(levels + at), weight, at);
}

/** updateControl over count frames of levels: the curve's targets first, then the ballistics
    frame by frame (the states in registers between the steps), then the outputs; the first and
    last W lanes at a time. */
template <typename V, typename W>
VANTOR_LANE_INLINE void updateControlRun(Compressor* const* c, const float* levels,
                                         const ControlLanes::RunRows& rows, int count)
{
    const Compressor& shared = *c[0];
    const SharedCoefficients<V> k(shared);
    const V weight = lanes::gather<V, &Compressor::channelWeight>(c);
    // The linear gains' row holds the targets until the outputs replace them.
    float* const targets = rows.linearGain;
    curveTargets<V, W>(k.curve, levels, targets, count);
    ControlStates<V> states = ControlStates<V>::gather(c);
    float* const grRow = rows.gr;
    for (int t = 0; t < count; ++t)
    {
        const std::size_t at = static_cast<std::size_t>(t * lanes::kWidth<V>);
        lanes::store(grRow + at, stepBallistics(k, weight, lanes::load<V>(targets + at), states));
    }
    outputsFromReductions<V, W>(k, weight, levels, rows, count);
    states.scatter(c);
    const int last = count - 1;
    scatterOutputs(c, lanes::load<V>(levels + static_cast<std::size_t>(last * lanes::kWidth<V>)),
                   ControlOutputs<V>::load(rows, last));
}

/** The start of a run taken frame by frame (ControlLanes::beginRun). */
template <typename V> VANTOR_LANE_INLINE void beginRun(Compressor* const* c, ControlLanes::RunStates& run)
{
    ControlStates<V>::gather(c).store(run);
    lanes::store(run.weight.data(), lanes::gather<V, &Compressor::channelWeight>(c));
}

/** One step of a run taken frame by frame (ControlLanes::stepInRun). */
template <typename V>
VANTOR_LANE_INLINE void stepInRun(Compressor* const* c, ControlLanes::RunStates& run, const float* levels,
                                  const ControlLanes::RunRows& rows, int t)
{
    const Compressor& shared = *c[0];
    const SharedCoefficients<V> k(shared);
    ControlStates<V> states = ControlStates<V>::load(run);
    const ControlOutputs<V> out =
        stepControl(k, lanes::load<V>(run.weight.data()), lanes::load<V>(levels), states);
    states.store(run);
    out.store(rows, t);
    lanes::scatter<V, &Compressor::linearGain>(c, out.linearGain);
}

/** The end of a run taken frame by frame (ControlLanes::endRun). */
template <typename V>
VANTOR_LANE_INLINE void endRun(Compressor* const* c, const ControlLanes::RunStates& run,
                               const float* lastLevels, const ControlLanes::RunRows& rows, int last)
{
    ControlStates<V>::load(run).scatter(c);
    scatterOutputs(c, lanes::load<V>(lastLevels), ControlOutputs<V>::load(rows, last));
}

VANTOR_LANE_KERNEL void beginRunKernel(Compressor* const* c, ControlLanes::RunStates& run)
{
    beginRun<lanes::F8>(c, run);
}

VANTOR_LANE_KERNEL void endRunKernel(Compressor* const* c, const ControlLanes::RunStates& run,
                                     const float* lastLevels, const ControlLanes::RunRows& rows, int last)
{
    endRun<lanes::F8>(c, run, lastLevels, rows, last);
}

VANTOR_LANE_KERNEL void stepInRunKernel(Compressor* const* c, ControlLanes::RunStates& run,
                                        const float* levels, const ControlLanes::RunRows& rows, int t)
{
    stepInRun<lanes::F8>(c, run, levels, rows, t);
}

VANTOR_LANE_KERNEL void detectorLevelsKernel(Compressor* const* c, const float* z, float* levels)
{
    detectorLevels<lanes::F8>(c, z, levels);
}

/** What a scaled detector step reads of each lane's compressor. */
template <typename V> struct ScaledDetectors
{
    V trim, rmsStep, rmsKeep, peakWeight, peakKeep;
    lanes::Mask<V> blended;

    /** The detector step after the delay (the equaliser's trim, the mean square) and
        detectorMagnitude, lane by lane, for the detector samples x. */
    VANTOR_LANE_INLINE V step(V x, V& meanSquare) const
    {
        const V z = trim * x;
        meanSquare = (z * z) * rmsStep + meanSquare * rmsKeep;
        const V peak = lanes::abs(z);
        const V rms = lanes::sqrt(lanes::max(meanSquare, zero<V>()));
        return lanes::select(blended, rms * peakKeep + (peak * peakWeight + 1e-9f), peak + 1e-9f);
    }
};

/** Compressor::detectMagnitudesWithoutFeedback's steps after the delays, for compressors whose
    detector filters only scale: frame t of lane i from rows[i][t], the mean squares in registers. */
template <typename V>
VANTOR_LANE_INLINE void scaledDetectorMagnitudes(Compressor* const* c, float* const* rows, int count)
{
    ScaledDetectors<V> detectors{};
    for (int i = 0; i < lanes::kWidth<V>; ++i)
    {
        detectors.trim[i] = c[i]->sidechainEq.trim;
        detectors.rmsStep[i] = c[i]->rmsStep;
        detectors.rmsKeep[i] = c[i]->rmsKeep;
        detectors.peakWeight[i] = c[i]->stage.peakWeight;
        detectors.peakKeep[i] = c[i]->peakKeep;
    }
    detectors.blended = detectors.peakWeight < 1.0f;
    V meanSquare = lanes::gather<V, &Compressor::meanSquare>(c);
    int t = 0;
    for (; t + 8 <= count; t += 8)
    {
        V block[8];
        for (int i = 0; i < 8; ++i)
            block[i] = lanes::load<V>(rows[i] + t);
        lanes::transpose8(block);
        for (int j = 0; j < 8; ++j)
            block[j] = detectors.step(block[j], meanSquare);
        lanes::transpose8(block);
        for (int i = 0; i < 8; ++i)
            lanes::store(rows[i] + t, block[i]);
    }
    for (; t < count; ++t)
    {
        V x;
        for (int i = 0; i < 8; ++i)
            x[i] = rows[i][t];
        const V magnitude = detectors.step(x, meanSquare);
        for (int i = 0; i < 8; ++i)
            rows[i][t] = magnitude[i];
    }
    lanes::scatter<V, &Compressor::meanSquare>(c, meanSquare);
}

VANTOR_LANE_KERNEL void scaledDetectorMagnitudesKernel(Compressor* const* c, float* const* rows, int count)
{
    scaledDetectorMagnitudes<lanes::F8>(c, rows, count);
}

template <typename V> VANTOR_LANE_INLINE void magnitudesToLevels(float* values, int count)
{
    constexpr int w = lanes::kWidth<V>;
    int at = 0;
    for (; at + w <= count; at += w)
        lanes::store(values + at, kDbPerNeper * lanes::log(lanes::load<V>(values + at)));
    // The last part vector through a copy padded with ones.
    for (; at < count; at += w)
    {
        const int n = std::min(w, count - at);
        float part[w];
        std::fill_n(part, w, 1.0f);
        std::copy_n(values + at, n, part);
        lanes::store(part, kDbPerNeper * lanes::log(lanes::load<V>(part)));
        std::copy_n(part, n, values + at);
    }
}

VANTOR_LANE_KERNEL void magnitudesToLevelsKernel(float* values, int count)
{
    magnitudesToLevels<lanes::F8>(values, count);
}

VANTOR_AVX512_KERNEL void magnitudesToLevelsInSixteensKernel(float* values, int count)
{
    magnitudesToLevels<lanes::F16>(values, count);
}

VANTOR_LANE_KERNEL void updateControlKernel(Compressor* const* c, const float* levels, float* linearGains,
                                            float* innerAmounts)
{
    updateControl<lanes::F8>(c, levels, linearGains, innerAmounts);
}

VANTOR_LANE_KERNEL void updateControlRunKernel(Compressor* const* c, const float* levels,
                                               const ControlLanes::RunRows& rows, int count)
{
    updateControlRun<lanes::F8, lanes::F8>(c, levels, rows, count);
}

VANTOR_AVX512_KERNEL void updateControlRunInSixteensKernel(Compressor* const* c, const float* levels,
                                                           const ControlLanes::RunRows& rows, int count)
{
    updateControlRun<lanes::F8, lanes::F16>(c, levels, rows, count);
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

ControlLanes::RunStates ControlLanes::beginRun() const
{
    RunStates run{};
    beginRunKernel(compressors.data(), run);
    return run;
}

void ControlLanes::stepInRun(RunStates& states, const float* levels, const RunRows& rows, int t) const
{
    stepInRunKernel(compressors.data(), states, levels, rows, t);
}

void ControlLanes::endRun(const RunStates& states, const float* lastLevels, const RunRows& rows,
                          int last) const
{
    endRunKernel(compressors.data(), states, lastLevels, rows, last);
}

void ControlLanes::detectMagnitudesWithoutFeedback(const std::array<float*, kLanes>& rows, int count) const
{
    bool scaledOnly = true;
    for (Compressor* c : compressors)
    {
        assert(c->stageApplied && !(c->stage.feedback > 0.0f));
        scaledOnly = scaledOnly && c->detectorOnlyScales();
    }
    if (!scaledOnly)
    {
        for (int lane = 0; lane < kLanes; lane += 2)
            Compressor::detectMagnitudesWithoutFeedback(*compressors[lane], rows[lane],
                                                        *compressors[lane + 1], rows[lane + 1], count);
        return;
    }
    for (int lane = 0; lane < kLanes; ++lane)
        compressors[lane]->detectorDelay.processInPlace(rows[lane], count);
    scaledDetectorMagnitudesKernel(compressors.data(), rows.data(), count);
}

void ControlLanes::magnitudesToLevelsDb(float* values, int count)
{
    if (processorHasAvx512())
        magnitudesToLevelsInSixteensKernel(values, count);
    else
        magnitudesToLevelsKernel(values, count);
}

void ControlLanes::updateControlRun(const float* levels, const RunRows& rows, int count) const
{
    if (count <= 0)
        return;
    if (processorHasAvx512())
        updateControlRunInSixteensKernel(compressors.data(), levels, rows, count);
    else
        updateControlRunKernel(compressors.data(), levels, rows, count);
}

} // namespace vantor
