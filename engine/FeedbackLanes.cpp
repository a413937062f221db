// Eight-float vectors never cross a call here (everything on them is inlined into the kernel),
// so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "FeedbackLanes.h"

#include "BallisticsLanes.h"
#include "BlockLogExp.h"
#include "CurveLanes.h"
#include "DspMath.h"
#include "FusedLogExp.h"
#include "LaneMath.h"
#include "Saturator.h"
#include "ShapeLanes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <type_traits>

namespace vantor
{
namespace
{
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline
using V = lanes::F8;
using Mask = lanes::Mask<V>;
constexpr int kLanes = FeedbackLanes::kLanes;
/** Frames one kernel call steps: its rows stay small on the audio thread's stack. */
constexpr int kSliceFrames = 32;
using LaneRows = float[kSliceFrames][kLanes];

/** A static curve per lane: StaticCurve's fields as vectors. */
struct LaneCurve
{
    V threshold, knee, slope, progressionPerDb, kneeShapeTerm, upwardAmount, upwardSlope, upwardKnee,
        upwardScale;
};

/** What a step reads of each lane's compressor and never changes. */
struct LaneSettings
{
    V feedbackWeight, feedbackKeep, trim, tiltStep, tiltCoeff, tiltInputWeight, tiltStateWeight, tiltGain,
        rmsStep, rmsKeep, peakWeight, peakKeep, link;
    LaneCurve curve;
    V attackStep, fastAttackStep, releaseStep, holdReleaseStep, holdReleaseLimit, releaseGrSlowdown,
        adaptiveReleaseScale, fastBlend, fastKeep, holdBlend, holdKeep, smoothAttackStep, smoothReleaseStep,
        heldWeightOnAttack, heldWeightOnRelease, smoothWeightOnAttack, smoothWeightOnRelease;
    /** The gain ceiling and its inverse where there is one, 1 elsewhere (so they stay finite). */
    V ceilingDb, inverseCeilingDb;
    V channelWeight, averageAttackStep, averageReleaseStep;
    /** The lanes that tilt the detector, blend the peak toward the RMS, limit the gain
        reduction with a ceiling, and gate the reported upward gain. */
    Mask tilted, peakBlended, ceilinged, upwardGated;
    /** Whether any lane gates its reported upward gain (only then is the gate worked out). */
    bool anyUpwardGated;
    /** Whether any lane slows its release (Compressor::shapedRelease). */
    bool anyShapedRelease;
    /** The inner saturators whose shaping rides along (Compressor::innerDrive's amount and
        boost, and the odd share; an amount of 0 in the other lanes), and whether any does. */
    V innerAmount, innerGrDriveBoost, innerOddMix;
    lanes::ProductFilterSettings<V> innerFilter;
    bool anyInner;
};

/** What a step carries to the next, and what the last step leaves in the compressor. */
struct LaneStates
{
    V linearGain, tiltState, meanSquare, mainGr, holdGr, fastGr, smoothGr, averageDownward;
    V levelDb, grDb, downwardDb, upwardDb;
    /** The inner saturators' filters, where they ride along. */
    lanes::ProductFilterStates<V> innerFilter;
};

template <typename Field> V lanesOf(const std::array<Compressor*, kLanes>& c, Field&& field)
{
    V v;
    for (size_t i = 0; i < kLanes; ++i)
        v[i] = field(*c[i]);
    return v;
}

using InnerShaping = Compressor::ControlRun::InnerShaping;

LaneSettings settingsOf(const std::array<Compressor*, kLanes>& c, const std::array<float, kLanes>& link,
                        const std::array<const InnerShaping*, kLanes>& inner)
{
    LaneSettings k;
    k.feedbackWeight = lanesOf(c, [](const Compressor& x) { return x.detectorFeedbackWeight; });
    k.feedbackKeep = lanesOf(c, [](const Compressor& x) { return x.detectorFeedbackKeep; });
    k.rmsKeep = lanesOf(c, [](const Compressor& x) { return x.rmsKeep; });
    k.peakKeep = lanesOf(c, [](const Compressor& x) { return x.peakKeep; });
    k.trim = lanesOf(c, [](const Compressor& x) { return x.sidechainEq.trim; });
    k.tiltStep = lanesOf(c, [](const Compressor& x) { return x.tiltStep; });
    k.tiltCoeff = lanesOf(c, [](const Compressor& x) { return x.tiltCoeff; });
    k.tiltInputWeight = lanesOf(c, [](const Compressor& x) { return x.tiltInputWeight; });
    k.tiltStateWeight = lanesOf(c, [](const Compressor& x) { return x.tiltStateWeight; });
    k.tiltGain = lanesOf(c, [](const Compressor& x) { return x.tiltGain; });
    k.rmsStep = lanesOf(c, [](const Compressor& x) { return x.rmsStep; });
    k.peakWeight = lanesOf(c, [](const Compressor& x) { return x.stage.peakWeight; });
    k.link = lanes::load<V>(link.data());
    k.curve.threshold = lanesOf(c, [](const Compressor& x) { return x.curve.threshold; });
    k.curve.knee = lanesOf(c, [](const Compressor& x) { return x.curve.knee; });
    k.curve.slope = lanesOf(c, [](const Compressor& x) { return x.curve.slope; });
    k.curve.progressionPerDb = lanesOf(c, [](const Compressor& x) { return x.curve.progressionPerDb; });
    k.curve.kneeShapeTerm = lanesOf(c, [](const Compressor& x) { return x.curve.kneeShapeTerm; });
    k.curve.upwardAmount = lanesOf(c, [](const Compressor& x) { return x.curve.upwardAmount; });
    k.curve.upwardSlope = lanesOf(c, [](const Compressor& x) { return x.curve.upwardSlope; });
    k.curve.upwardKnee = lanesOf(c, [](const Compressor& x) { return x.curve.upwardKnee; });
    k.curve.upwardScale = lanesOf(c, [](const Compressor& x) { return x.curve.upwardScale; });
    k.attackStep = lanesOf(c, [](const Compressor& x) { return x.attackStep; });
    k.fastAttackStep = lanesOf(c, [](const Compressor& x) { return x.fastAttackStep; });
    k.releaseStep = lanesOf(c, [](const Compressor& x) { return x.releaseStep; });
    k.holdReleaseStep = lanesOf(c, [](const Compressor& x) { return x.holdReleaseStep; });
    k.holdReleaseLimit = lanesOf(c, [](const Compressor& x) { return x.holdReleaseLimit; });
    // Without a shaped release the slowdown these make is exactly 1, as the scalar step's is.
    k.releaseGrSlowdown = lanesOf(c, [](const Compressor& x) { return x.stage.releaseGrSlowdown; });
    k.adaptiveReleaseScale = lanesOf(c, [](const Compressor& x) { return x.adaptiveReleaseScale; });
    k.fastBlend = lanesOf(c, [](const Compressor& x) { return x.stage.fastBlend; });
    k.holdBlend = lanesOf(c, [](const Compressor& x) { return x.stage.holdBlend; });
    k.smoothAttackStep = lanesOf(c, [](const Compressor& x) { return x.smoothAttackStep; });
    k.smoothReleaseStep = lanesOf(c, [](const Compressor& x) { return x.smoothReleaseStep; });
    k.fastKeep = lanesOf(c, [](const Compressor& x) { return x.fastKeep; });
    k.holdKeep = lanesOf(c, [](const Compressor& x) { return x.holdKeep; });
    k.heldWeightOnAttack = lanesOf(c, [](const Compressor& x) { return x.heldWeightOnAttack; });
    k.heldWeightOnRelease = lanesOf(c, [](const Compressor& x) { return x.heldWeightOnRelease; });
    k.smoothWeightOnAttack = lanesOf(c, [](const Compressor& x) { return x.smoothWeightOnAttack; });
    k.smoothWeightOnRelease = lanesOf(c, [](const Compressor& x) { return x.smoothWeightOnRelease; });
    k.ceilingDb = lanesOf(c, [](const Compressor& x) { return x.ceilingDb > 0.0f ? x.ceilingDb : 1.0f; });
    k.inverseCeilingDb =
        lanesOf(c, [](const Compressor& x) { return x.ceilingDb > 0.0f ? x.inverseCeilingDb : 1.0f; });
    k.channelWeight = lanesOf(c, [](const Compressor& x) { return x.channelWeight; });
    k.averageAttackStep = lanesOf(c, [](const Compressor& x) { return x.averageAttackStep; });
    k.averageReleaseStep = lanesOf(c, [](const Compressor& x) { return x.averageReleaseStep; });
    k.tilted = k.tiltGain != 1.0f;
    k.peakBlended = k.peakWeight < 1.0f;
    k.ceilinged = lanesOf(c, [](const Compressor& x) { return x.ceilingDb; }) > 0.0f;
    k.upwardGated = lanesOf(c, [](const Compressor& x) { return x.stage.upwardAmount; }) > 0.0f;
    k.anyUpwardGated = lanes::any<V>(k.upwardGated);
    k.anyShapedRelease =
        std::any_of(c.begin(), c.end(), [](const Compressor* x) { return x->shapedRelease; });
    k.anyInner = false;
    for (size_t lane = 0; lane < kLanes; ++lane)
    {
        const bool rides = inner[lane] != nullptr;
        k.anyInner = k.anyInner || rides;
        k.innerAmount[lane] = rides ? c[lane]->innerAmount * c[lane]->channelWeight : 0.0f;
        k.innerGrDriveBoost[lane] = c[lane]->stage.innerGrDriveBoost;
        k.innerOddMix[lane] = c[lane]->innerShape.oddMix;
        lanes::setFilterLane(k.innerFilter, lane, c[lane]->saturator, c[lane]->innerShape);
    }
    return k;
}

LaneStates statesOf(const std::array<Compressor*, kLanes>& c)
{
    LaneStates s;
    s.linearGain = lanesOf(c, [](const Compressor& x) { return x.linearGain; });
    s.tiltState = lanesOf(c, [](const Compressor& x) { return x.tiltState; });
    s.meanSquare = lanesOf(c, [](const Compressor& x) { return x.meanSquare; });
    s.mainGr = lanesOf(c, [](const Compressor& x) { return x.mainGr; });
    s.holdGr = lanesOf(c, [](const Compressor& x) { return x.holdGr; });
    s.fastGr = lanesOf(c, [](const Compressor& x) { return x.fastGr; });
    s.smoothGr = lanesOf(c, [](const Compressor& x) { return x.smoothGr; });
    s.averageDownward = lanesOf(c, [](const Compressor& x) { return x.averageDownward; });
    s.levelDb = lanesOf(c, [](const Compressor& x) { return x.levelDb; });
    s.grDb = lanesOf(c, [](const Compressor& x) { return x.grDb; });
    s.downwardDb = lanesOf(c, [](const Compressor& x) { return x.downwardDb; });
    s.upwardDb = lanesOf(c, [](const Compressor& x) { return x.upwardDb; });
    for (size_t lane = 0; lane < kLanes; ++lane)
        lanes::loadFilterLane(s.innerFilter, lane, c[lane]->saturator);
    return s;
}

void storeStates(const LaneStates& s, Compressor& c, size_t lane, bool innerRode)
{
    if (innerRode)
        lanes::storeFilterLane(s.innerFilter, lane, c.saturator);
    c.linearGain = s.linearGain[lane];
    c.tiltState = s.tiltState[lane];
    c.meanSquare = s.meanSquare[lane];
    c.mainGr = s.mainGr[lane];
    c.holdGr = s.holdGr[lane];
    c.fastGr = s.fastGr[lane];
    c.smoothGr = s.smoothGr[lane];
    c.averageDownward = s.averageDownward[lane];
    c.levelDb = s.levelDb[lane];
    c.grDb = s.grDb[lane];
    c.downwardDb = s.downwardDb[lane];
    c.upwardDb = s.upwardDb[lane];
}

/** floatTanh of the gain reduction over the ceiling, lane by lane where ceilinged holds. The
    reduction rarely nears the ceiling, so its odd polynomial alone mostly serves: the exponential
    form only joins the chain when some lane needs it. */
VANTOR_LANE_INLINE V underCeiling(const LaneSettings& k, Mask ceilinged, V g)
{
    const V ratio = g * k.inverseCeilingDb;
    // Ceilinged lanes hold a positive reduction, so a positive ratio.
    const bool beyondSeries = lanes::any<V>(ceilinged & ~(ratio < lanes::kTanhSeriesLimit));
    const V limited = beyondSeries ? lanes::tanh(ratio) : lanes::tanhSeries(ratio);
    return lanes::select(ceilinged, k.ceilingDb * limited, g);
}

/** The library's logarithm (glibc's logf) of each lane: inline where this processor has FMA
    (kFused: the kernel is built for it), through logBlock elsewhere. */
template <bool kFused> VANTOR_LANE_INLINE V log(V x)
{
    if constexpr (kFused)
    {
        const lanes::F4 low = logFused4(__builtin_shufflevector(x, x, 0, 1, 2, 3));
        const lanes::F4 high = logFused4(__builtin_shufflevector(x, x, 4, 5, 6, 7));
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    alignas(32) float values[kLanes];
    lanes::store(values, x);
    logBlock(values, values, kLanes);
    return lanes::load<V>(values);
}

#if !defined(__clang__)
/** The square root of each lane in one eight-lane instruction, for the kernel built for AVX2. */
template <typename W> [[gnu::target("avx2,fma")]] inline W sqrtFused(W x)
{
    return _mm256_sqrt_ps(x);
}
#endif

/** The square root of each lane, correctly rounded: one eight-lane instruction where the kernel
    is built for AVX2, two four-lane halves elsewhere (and in clang's builds, the sanitizers', where
    a 32-byte vector may not cross into the AVX2 function: the same values, a little slower). */
template <bool kFused, typename W> VANTOR_LANE_INLINE W sqrt(W x)
{
#if !defined(__clang__)
    if constexpr (kFused)
        return sqrtFused(x);
#endif
    return lanes::sqrt(x);
}

/** The library's exponential (glibc's expf) of each lane, as log. */
template <bool kFused> VANTOR_LANE_INLINE V exp(V x)
{
    if constexpr (kFused)
    {
        const lanes::F4 low = expFused4(__builtin_shufflevector(x, x, 0, 1, 2, 3));
        const lanes::F4 high = expFused4(__builtin_shufflevector(x, x, 4, 5, 6, 7));
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    alignas(32) float values[kLanes];
    lanes::store(values, x);
    expBlock(values, values, kLanes);
    return lanes::load<V>(values);
}

/** count control steps of every lane; detector holds each frame's detector sample by lane, and
    the steps leave in recorded what each look-behind delay takes in (after the feedback) and
    in the other rows each frame's outputs. Compressor::stepDetector, detectorMagnitude,
    amplitudeToDb, the link, then Compressor::stepControl, lane by lane. */
/** The rows of the inner saturators that ride along: the dry signal in, the shaped signal and
    the amounts out. */
struct InnerLaneRows
{
    LaneRows dry, wet, amounts;
};

template <bool kFused>
VANTOR_LANE_INLINE void stepLanes(const LaneSettings& k, LaneStates& s, const LaneRows& detector,
                                  LaneRows& recorded, LaneRows& gain, LaneRows& gr, LaneRows& down,
                                  LaneRows& up, InnerLaneRows& inner, int count, bool linked)
{
    V linearGain = s.linearGain;
    V tiltState = s.tiltState;
    V meanSquare = s.meanSquare;
    V mainGr = s.mainGr;
    V holdGr = s.holdGr;
    V fastGr = s.fastGr;
    V smoothGr = s.smoothGr;
    V averageDownward = s.averageDownward;
    V level = s.levelDb;
    V g = s.grDb;
    V downward = s.downwardDb;
    V upward = s.upwardDb;
    lanes::ProductFilterStates<V> innerFilter = s.innerFilter;
    const V zero{};
    for (int t = 0; t < count; ++t)
    {
        // The detector: feedback from the previous gain, the (standing) look-behind delay, the
        // equaliser's trim, the tilt, the mean square, the magnitude and its level.
        V x = lanes::load<V>(detector[t]);
        x = x * k.feedbackKeep + (x * k.feedbackWeight) * linearGain;
        lanes::store(recorded[t], x);
        V z = k.trim * x;
        const V tilt = z * k.tiltStep + tiltState * k.tiltCoeff;
        z = lanes::select(k.tilted, z * k.tiltInputWeight + tiltState * k.tiltStateWeight, z);
        tiltState = lanes::select(k.tilted, tilt, tiltState);
        meanSquare = (z * z) * k.rmsStep + meanSquare * k.rmsKeep;
        const V peak = lanes::abs(z);
        const V rms = sqrt<kFused>(lanes::max(meanSquare, zero));
        const V w =
            lanes::select(k.peakBlended, rms * k.peakKeep + (peak * k.peakWeight + 1e-9f), peak + 1e-9f);
        level = kDbPerNeper * log<kFused>(w);
        if (linked)
        {
            // Each pair of lanes is a stage's two channels, pulled toward the louder.
            const V first = __builtin_shufflevector(level, level, 0, 0, 2, 2, 4, 4, 6, 6);
            const V second = __builtin_shufflevector(level, level, 1, 1, 3, 3, 5, 5, 7, 7);
            const V loudest = lanes::max(first, second);
            level = level + (loudest - level) * k.link;
        }

        // The ballistics (Compressor::follow).
        g = lanes::followToward(k, lanes::curveGrDb(k.curve, level), mainGr, holdGr, fastGr, smoothGr,
                                averageDownward);
        g = underCeiling(k, k.ceilinged & (g > 0.0f), g);
        g = g * k.channelWeight;
        downward = lanes::max(g, zero);
        averageDownward = averageDownward + (downward - averageDownward) *
                                                lanes::select(downward > averageDownward, k.averageAttackStep,
                                                              k.averageReleaseStep);

        // The outputs (Compressor::outputsOf).
        upward = lanes::max(-g, zero);
        if (k.anyUpwardGated)
            upward = lanes::select(k.upwardGated, upward * lanes::upwardReportGate(level), upward);
        linearGain = exp<kFused>(-kDbToExponent * g);
        lanes::store(gain[t], linearGain);
        lanes::store(gr[t], g);
        lanes::store(down[t], downward);
        lanes::store(up[t], upward);

        // The inner saturators (Cascade's wet signal, Compressor::innerSaturationAmount, then
        // Saturator::shape's product, its filters and its share): nothing in the chain waits for
        // them, so they fill the chain's gaps.
        if (k.anyInner)
        {
            const V wet = lanes::load<V>(inner.dry[t]) * linearGain;
            const V boost = lanes::min(lanes::max(g, zero) * (1.0f / 12.0f), lanes::splat<V>(1.0f));
            const V amount = lanes::select(k.innerAmount > 0.0f,
                                           k.innerAmount * (1.0f + k.innerGrDriveBoost * boost), zero);
            const V filtered = lanes::filterProduct(k.innerFilter, innerFilter,
                                                    lanes::shapeProduct(wet, amount, k.innerOddMix));
            lanes::store(inner.wet[t], lanes::addFilteredProduct(wet, amount, filtered));
            lanes::store(inner.amounts[t], amount);
        }
    }
    s = {linearGain,      tiltState, meanSquare, mainGr,   holdGr, fastGr,     smoothGr,
         averageDownward, level,     g,          downward, upward, innerFilter};
}

/** Where one slice's frames come from and go to: each lane's rows from the slice's first
    frame (lanes beyond the runs write into a scratch row). */
struct SliceRows
{
    std::array<const float*, kLanes> detector, dry;
    std::array<float*, kLanes> recorded, gain, gr, down, up, wet, amounts;
};

/** stepLanes over one slice, from the detector rows to the output rows: the rows turned into
    lanes and back eight frames at a time. */
template <bool kFused>
VANTOR_LANE_INLINE void stepSlice(const LaneSettings& k, LaneStates& s, const SliceRows& rows, int count,
                                  bool linked)
{
    alignas(32) LaneRows detector;
    alignas(32) LaneRows recorded;
    alignas(32) LaneRows gain;
    alignas(32) LaneRows gr;
    alignas(32) LaneRows down;
    alignas(32) LaneRows up;
    alignas(32) InnerLaneRows inner;
    lanes::rowsToLanes(rows.detector.data(), detector, count);
    if (k.anyInner)
        lanes::rowsToLanes(rows.dry.data(), inner.dry, count);
    stepLanes<kFused>(k, s, detector, recorded, gain, gr, down, up, inner, count, linked);
    lanes::lanesToRows(recorded, rows.recorded.data(), count);
    lanes::lanesToRows(gain, rows.gain.data(), count);
    lanes::lanesToRows(gr, rows.gr.data(), count);
    lanes::lanesToRows(down, rows.down.data(), count);
    lanes::lanesToRows(up, rows.up.data(), count);
    if (k.anyInner)
    {
        lanes::lanesToRows(inner.wet, rows.wet.data(), count);
        lanes::lanesToRows(inner.amounts, rows.amounts.data(), count);
    }
}

/** stepSlice for processors with AVX2 and FMA, the logarithms and exponentials inline. Built
    without contracting the other steps' multiplies and adds into fused ones (the scalar steps
    round each). */
[[gnu::target("avx2,fma")]] void stepSliceFused(const LaneSettings& k, LaneStates& s, const SliceRows& rows,
                                                int count, bool linked)
{
    stepSlice<true>(k, s, rows, count, linked);
}

/** stepSlice for other processors, the logarithms and exponentials the library's own. */
void stepSlicePortable(const LaneSettings& k, LaneStates& s, const SliceRows& rows, int count, bool linked)
{
    stepSlice<false>(k, s, rows, count, linked);
}
#undef VANTOR_LANE_INLINE
} // namespace

bool FeedbackLanes::suits(const Compressor& c)
{
    return c.stageApplied && c.stage.feedback > 0.0f && c.sidechainEq.scalesOnly() &&
           c.detectorDelay.currentDelay == 0.0f && c.detectorDelay.targetDelay == 0.0f;
}

namespace
{
static_assert(sizeof(LaneSettings) <= FeedbackLaneCache::kSettingsBytes && alignof(LaneSettings) <= 32 &&
                  std::is_trivially_copyable_v<LaneSettings>,
              "a cache entry holds the lanes' settings");

/** The lanes' settings for these lanes: from cache where it holds them, else gathered (and kept
    there while it has room). */
const LaneSettings& settingsFor(FeedbackLaneCache* cache, LaneSettings& gathered,
                                const std::array<Compressor*, kLanes>& c,
                                const std::array<float, kLanes>& link,
                                const std::array<const InnerShaping*, kLanes>& inner)
{
    if (cache == nullptr)
        return gathered = settingsOf(c, link, inner);
    std::array<const Compressor*, kLanes> compressors{};
    std::array<bool, kLanes> innerRides{};
    for (size_t lane = 0; lane < kLanes; ++lane)
    {
        compressors[lane] = c[lane];
        innerRides[lane] = inner[lane] != nullptr;
    }
    for (int e = 0; e < cache->size; ++e)
    {
        const FeedbackLaneCache::Entry& entry = cache->entries[static_cast<size_t>(e)];
        if (entry.compressors == compressors && entry.innerRides == innerRides && entry.link == link)
            return *std::launder(reinterpret_cast<const LaneSettings*>(entry.settings));
    }
    if (cache->size == FeedbackLaneCache::kEntries)
        return gathered = settingsOf(c, link, inner);
    FeedbackLaneCache::Entry& entry = cache->entries[static_cast<size_t>(cache->size++)];
    entry.compressors = compressors;
    entry.innerRides = innerRides;
    entry.link = link;
    return *new (entry.settings) LaneSettings(settingsOf(c, link, inner));
}
} // namespace

void FeedbackLanes::controlFrameByFrame(const Compressor::ControlRun* runs, int runCount, int channels,
                                        int count, FeedbackLaneCache* cache)
{
    const auto used = static_cast<size_t>(runCount * channels);
    assert(used >= 1 && used <= kLanes && (channels == 1 || channels == 2));

    // Lane r * channels + c is channel c of run r. The lanes beyond repeat the first run's, and
    // nothing of theirs is written back.
    std::array<Compressor*, kLanes> compressors{};
    std::array<const float*, kLanes> detector{};
    std::array<const Compressor::ControlRows*, kLanes> rows{};
    std::array<const InnerShaping*, kLanes> inner{};
    std::array<float, kLanes> link{};
    for (size_t lane = 0; lane < kLanes; ++lane)
    {
        const size_t from = lane < used ? lane : lane % static_cast<size_t>(channels);
        const Compressor::ControlRun& run = runs[from / static_cast<size_t>(channels)];
        const size_t c = from % static_cast<size_t>(channels);
        compressors[lane] = run.compressors[c];
        detector[lane] = run.detector[c];
        rows[lane] = &run.rows[c];
        inner[lane] = lane < used && run.inner[c].dry != nullptr ? &run.inner[c] : nullptr;
        link[lane] = run.link;
    }
    LaneSettings gathered;
    const LaneSettings& settings = settingsFor(cache, gathered, compressors, link, inner);
    LaneStates states = statesOf(compressors);

    for (int first = 0; first < count; first += kSliceFrames)
    {
        const int frames = std::min(kSliceFrames, count - first);
        const auto at = static_cast<size_t>(first);
        float recorded[kLanes][kSliceFrames];
        float unused[kSliceFrames];
        SliceRows slice{};
        for (size_t lane = 0; lane < kLanes; ++lane)
        {
            slice.detector[lane] = detector[lane] + at;
            slice.recorded[lane] = lane < used ? recorded[lane] : unused;
            slice.gain[lane] = lane < used ? rows[lane]->linearGain + at : unused;
            slice.gr[lane] = lane < used ? rows[lane]->grDb + at : unused;
            slice.down[lane] = lane < used ? rows[lane]->downwardDb + at : unused;
            slice.up[lane] = lane < used ? rows[lane]->upwardDb + at : unused;
            // Lanes without shaping read the detector as their dry signal (anything finite).
            slice.dry[lane] = inner[lane] != nullptr ? inner[lane]->dry + at : detector[lane] + at;
            slice.wet[lane] = inner[lane] != nullptr ? inner[lane]->wet + at : unused;
            slice.amounts[lane] = inner[lane] != nullptr ? inner[lane]->amounts + at : unused;
        }
        if (fusedLogExpAvailable())
            stepSliceFused(settings, states, slice, frames, channels == 2);
        else
            stepSlicePortable(settings, states, slice, frames, channels == 2);
        // The look-behind delay stands at zero: it only records what went in.
        for (size_t lane = 0; lane < used; ++lane)
            compressors[lane]->detectorDelay.processInPlace(recorded[lane], frames);
    }
    for (size_t lane = 0; lane < used; ++lane)
        storeStates(states, *compressors[lane], lane, inner[lane] != nullptr);
}
} // namespace vantor
