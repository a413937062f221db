// Three-band stereo stages over a settled chunk: stage by stage, each over every frame of the
// chunk, so that a stage's states stay in registers through its steps and its independent work
// runs in SIMD lanes. Every value is the one the frame-by-frame path (MultibandStage.cpp) works
// out, in the same order of operations.
#include "Cascade.h"

#include "ChunkKernels.h"
#include "ControlLanes.h"
#include "DspMath.h"
#include "SaturatorLanes.h"
#include "SaturatorRunLanes.h"

#include <algorithm>

namespace vantor
{
namespace
{
constexpr int kLanes = Cascade::ThreeBandRun::kLanes;
constexpr int kBandLanes = Cascade::ThreeBandRun::kBandLanes;

/** Band lane of band k on channel ch. */
constexpr size_t bandLane(size_t k, size_t ch)
{
    return k * Cascade::kChannels + ch;
}

/** Value of lane at frame t in a lane row. */
float& laneAt(Cascade::ThreeBandRun::LaneRows& rows, size_t t, size_t lane)
{
    return rows[t * kLanes + lane];
}

/** values, lane by lane, into rows[lane] (frame t of lane i at rows[i][t]). */
void toRows(const Cascade::ThreeBandRun::LaneRows& values, const std::array<float*, kLanes>& rows, int count)
{
    lanesToRowsBlock(values.data(), rows.data(), count);
}

/** The run's own rows for toRows. */
std::array<float*, kLanes> laneRowsOf(Cascade::ThreeBandRun& run)
{
    std::array<float*, kLanes> rows{};
    for (size_t lane = 0; lane < kLanes; ++lane)
        rows[lane] = run.laneRows[lane].data();
    return rows;
}

/** The eight lanes' compressors of stereo stage i, as processStageMbStereo lays them out. */
std::array<Compressor*, kLanes>
laneCompressors(Cascade::PerChannel<std::array<Compressor, Cascade::kBands>>& bands, size_t si)
{
    auto& left = bands[0][si];
    auto& right = bands[1][si];
    return {&left[0], &right[0], &left[1], &right[1], &left[2], &right[2], &left[2], &right[2]};
}

/** One frame's levels of the eight lanes from the band detectors' own levels (lanes 0 to 5) and
    the channels' full-band levels: each band's level blended toward the full-band one by the
    independence, then linked per band, so that a loud band on one side does not duck other bands
    on the other (processStageMbStereo's arithmetic). */
void linkBandLevels(const float* own, const std::array<float, Cascade::kChannels>& full, float independence,
                    float link, float* levels)
{
    for (size_t k = 0; k < Cascade::kBands; ++k)
    {
        std::array<float, Cascade::kChannels> level{};
        for (size_t ch = 0; ch < Cascade::kChannels; ++ch)
        {
            const float band = own[bandLane(k, ch)];
            level[ch] = independence >= 1.0f ? band : full[ch] + (band - full[ch]) * independence;
        }
        const float loudest = std::max(level[0], level[1]);
        for (size_t ch = 0; ch < Cascade::kChannels; ++ch)
            levels[bandLane(k, ch)] = level[ch] + (loudest - level[ch]) * link;
    }
    levels[6] = levels[4];
    levels[7] = levels[5];
}
} // namespace

void Cascade::runThreeBandStagesInChunk(const std::array<float*, kChannels>& signal,
                                        const std::array<const float*, kChannels>& detectors, int count)
{
    const int n = std::clamp(stageCount, 1, kMaxStages);
    for (int i = 0; i < n; ++i)
    {
        const auto si = static_cast<size_t>(i);
        bool feedback = false;
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            feedback = feedback || fullBandCompressors[ch][si].stage.feedback > 0.0f;
            for (const Compressor& c : bandCompressors[ch][si])
                feedback = feedback || c.stage.feedback > 0.0f;
        }
        runThreeBandStageInPhases(i, signal, detectors, count, feedback);
    }
}

void Cascade::runThreeBandStageInPhases(int i, const std::array<float*, kChannels>& signal,
                                        const std::array<const float*, kChannels>& detectors, int count,
                                        bool feedback)
{
    const auto si = static_cast<size_t>(i);
    const auto frames = static_cast<size_t>(count);
    const Stage& s = cachedStages[si];
    ThreeBandRun& run = threeBandRun;
    const bool external = detectors[0] != nullptr;
    const bool rotated = rotationAmounts[si] > 0.0f;
    // External detector samples and rotated audio need their own split; otherwise the audio
    // bands serve as detector bands.
    const bool detectorSplit = external || rotated;

    autoGain.fillDeterministicAutoGain(i, autoGainEnabled, run.makeup.data(), count);
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        std::copy_n(signal[ch], frames, chunkMeters.inputByStage[ch][si].begin());
        if (rotated)
            for (size_t t = 0; t < frames; ++t)
                run.audio[ch][t] = preRotators[ch][si].process(signal[ch][t]);
        else
            std::copy_n(signal[ch], frames, run.audio[ch].begin());
        std::copy_n(external ? detectors[ch] : signal[ch], frames, run.keys[ch].begin());
    }

    // The crossovers; the dry path passes them too, so dry and wet stay in phase for the mix.
    const unsigned active = detectorSplit ? CrossoverLanes::kAllLanes
                                          : CrossoverLanes::laneBit(CrossoverLanes::signalLane(0)) |
                                                CrossoverLanes::laneBit(CrossoverLanes::signalLane(1));
    CrossoverLanes::RunRows rows{};
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        const auto c = static_cast<int>(ch);
        const auto audioLane = static_cast<size_t>(CrossoverLanes::signalLane(c));
        const auto detectorLane = static_cast<size_t>(CrossoverLanes::detectorLane(c));
        rows.in[audioLane] = run.audio[ch].data();
        rows.in[detectorLane] = run.keys[ch].data();
        for (size_t k = 0; k < kBands; ++k)
        {
            rows.bands[k][audioLane] = run.audioBands[bandLane(k, ch)].data();
            rows.bands[k][detectorLane] = run.detectorBands[bandLane(k, ch)].data();
        }
    }
    crossovers[si].splitRun(rows, active, count);
    for (size_t ch = 0; ch < kChannels; ++ch)
        for (size_t t = 0; t < frames; ++t)
        {
            const auto band = [&](size_t k) { return run.audioBands[bandLane(k, ch)][t]; };
            run.dry[ch][t] = band(0) + band(1) + band(2);
        }
    if (!detectorSplit)
        run.detectorBands = run.audioBands;
    for (size_t ch = 0; ch < kChannels; ++ch)
        dryDelays[ch][si].processInPlace(run.dry[ch].data(), count);

    const std::array<Compressor*, kLanes> compressors = laneCompressors(bandCompressors, si);
    if (feedback)
        controlThreeBandStageByFrame(si, s, compressors, count);
    else
        controlThreeBandStageInPhases(si, s, compressors, count);

    // Each channel's meters are its bands' means, and each lane's gains a row: the lanes' rows
    // turned into rows so that the loops over frames read one after another.
    const std::array<float*, kLanes> laneRows = laneRowsOf(run);
    const auto bandMeans = [&](const ThreeBandRun::LaneRows& values, ChunkMeters::StageRows& meters)
    {
        toRows(values, laneRows, count);
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            const float* low = laneRows[bandLane(0, ch)];
            const float* mid = laneRows[bandLane(1, ch)];
            const float* high = laneRows[bandLane(2, ch)];
            ThreeBandRun::Row& mean = meters[ch][si];
            for (size_t t = 0; t < frames; ++t)
                mean[t] = (low[t] + mid[t] + high[t]) / 3.0f;
        }
    };
    bandMeans(run.gr, chunkMeters.grByStage);
    bandMeans(run.down, chunkMeters.downwardByStage);
    bandMeans(run.up, chunkMeters.upwardByStage);

    // Each band's audio through its look-ahead delay (Compressor::delayAndApplyGain), then its
    // gain.
    toRows(run.linearGain, laneRows, count);
    for (size_t lane = 0; lane < kBandLanes; ++lane)
    {
        Compressor& c = *compressors[lane];
        ThreeBandRun::Row& delayed = run.audioBands[lane];
        c.audioDelay.processInPlace(delayed.data(), count);
        c.delayedDry = delayed[frames - 1];
        const float* gain = laneRows[lane];
        for (size_t t = 0; t < frames; ++t)
            delayed[t] = delayed[t] * gain[t];
    }

    saturateInnerInChunk(s, compressors, count);

    // The bands summed with their make-up gains, the stage ends and the rotators after them.
    for (size_t ch = 0; ch < kChannels; ++ch)
        for (size_t t = 0; t < frames; ++t)
        {
            float sum = 0.0f;
            for (size_t k = 0; k < kBands; ++k)
                sum += run.audioBands[bandLane(k, ch)][t] * run.makeup[t];
            run.wet[ch][t] = sum;
        }
    finishThreeBandStageRuns(si, count);
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        if (rotated)
            for (size_t t = 0; t < frames; ++t)
                signal[ch][t] = postRotators[ch][si].process(run.wet[ch][t]);
        else
            std::copy_n(run.wet[ch].begin(), frames, signal[ch]);
    }
}

void Cascade::controlThreeBandStageInPhases(size_t si, const Stage& s,
                                            const std::array<Compressor*, ThreeBandRun::kLanes>& compressors,
                                            int count)
{
    ThreeBandRun& run = threeBandRun;
    const auto frames = static_cast<size_t>(count);
    const float independence = clampf(s.bandIndependence, 0.0f, 1.0f);
    // The detectors: the full-band ones keep their delays and equalisers current and give the
    // level the bands blend toward; the bands' give their own levels.
    run.fullLevel = run.keys;
    const ControlLanes detectors{{&fullBandCompressors[0][si], &fullBandCompressors[1][si], compressors[0],
                                  compressors[1], compressors[2], compressors[3], compressors[4],
                                  compressors[5]}};
    detectors.detectMagnitudesWithoutFeedback({run.fullLevel[0].data(), run.fullLevel[1].data(),
                                               run.detectorBands[0].data(), run.detectorBands[1].data(),
                                               run.detectorBands[2].data(), run.detectorBands[3].data(),
                                               run.detectorBands[4].data(), run.detectorBands[5].data()},
                                              count);
    for (ChunkValues& row : run.fullLevel)
        for (size_t t = 0; t < frames; ++t)
            row[t] = independence < 1.0f ? amplitudeToDb(row[t]) : 0.0f;
    for (ChunkValues& row : run.detectorBands)
        ControlLanes::magnitudesToLevelsDb(row.data(), count);

    std::array<float*, kBandLanes> bandRows{};
    for (size_t lane = 0; lane < kBandLanes; ++lane)
        bandRows[lane] = run.detectorBands[lane].data();
    const std::array<const float*, kChannels> fullRows{run.fullLevel[0].data(), run.fullLevel[1].data()};
    linkedBandLevelsBlock(bandRows.data(), fullRows.data(), independence, s.link, run.levels.data(), count);

    const ControlLanes controls{compressors};
    controls.updateControlRun(
        run.levels.data(),
        {run.linearGain.data(), run.innerAmount.data(), run.gr.data(), run.down.data(), run.up.data()},
        count);
}

void Cascade::controlThreeBandStageByFrame(size_t si, const Stage& s,
                                           const std::array<Compressor*, ThreeBandRun::kLanes>& compressors,
                                           int count)
{
    // With feedback each detector step needs its compressor's gain from the step before, so the
    // detectors and gain computers step frame by frame, as processStageMbStereo steps them.
    ThreeBandRun& run = threeBandRun;
    const float independence = clampf(s.bandIndependence, 0.0f, 1.0f);
    const ControlLanes controls{compressors};
    const ControlLanes::RunRows rows{run.linearGain.data(), run.innerAmount.data(), run.gr.data(),
                                     run.down.data(), run.up.data()};
    ControlLanes::RunStates states = controls.beginRun();
    for (size_t t = 0; t < static_cast<size_t>(count); ++t)
    {
        std::array<float, kChannels> full{};
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            Compressor& c = fullBandCompressors[ch][si];
            const float z = c.advanceDetector(run.keys[ch][t]);
            full[ch] = independence < 1.0f ? c.detectorLevelDb(z) : 0.0f;
        }
        ControlLanes::Values z{};
        for (size_t lane = 0; lane < kBandLanes; ++lane)
            z[lane] = compressors[lane]->advanceDetector(run.detectorBands[lane][t]);
        z[6] = z[4];
        z[7] = z[5];
        const ControlLanes::Values own = controls.detectorLevelsDb(z);
        float* levels = &laneAt(run.levels, t, 0);
        linkBandLevels(own.data(), full, independence, s.link, levels);
        controls.stepInRun(states, levels, rows, static_cast<int>(t));
    }
    if (count > 0)
        controls.endRun(states, &laneAt(run.levels, static_cast<size_t>(count - 1), 0), rows, count - 1);
}

void Cascade::saturateInnerInChunk(const Stage& s,
                                   const std::array<Compressor*, ThreeBandRun::kLanes>& compressors,
                                   int count)
{
    ThreeBandRun& run = threeBandRun;
    const auto frames = static_cast<size_t>(count);
    // Each lane's amounts into a row of its own (the two spare lanes' into scratch rows),
    // noting whether every one is above 0.
    std::array<float*, kLanes> amountRows = laneRowsOf(run);
    for (size_t lane = 0; lane < kBandLanes; ++lane)
        amountRows[lane] = run.innerAmounts[lane].data();
    toRows(run.innerAmount, amountRows, count);
    bool eachInOneRun = true;
    for (size_t lane = 0; lane < kBandLanes; ++lane)
    {
        eachInOneRun = eachInOneRun && compressors[lane]->saturator.antialiasing != 0;
        const ThreeBandRun::Row& amounts = run.innerAmounts[lane];
        bool positive = true;
        for (size_t t = 0; t < frames; ++t)
            positive &= amounts[t] > 0.0f;
        eachInOneRun = eachInOneRun && positive;
    }
    if (eachInOneRun)
    {
        // Antialiased throughout: each saturator over the whole chunk, its antiderivatives and
        // distortion products four steps at a time, then the filters of all six side by side.
        std::array<SaturatorRunLanes::Run, kBandLanes> filters{};
        for (size_t lane = 0; lane < kBandLanes; ++lane)
        {
            Compressor& c = *compressors[lane];
            Saturator::AntialiasedRunRows rows = run.saturatorRows();
            rows.products = run.innerProducts[lane].data();
            c.saturator.antialiasedProductsRun(run.audioBands[lane].data(), run.innerAmounts[lane].data(),
                                               c.innerShape, count, rows);
            filters[lane] = {&c.saturator, &c.innerShape, rows.products};
        }
        SaturatorRunLanes::filterProducts(filters.data(), kBandLanes, count);
        for (size_t lane = 0; lane < kBandLanes; ++lane)
            Saturator::addFilteredProductsOnly(run.audioBands[lane].data(), run.innerAmounts[lane].data(),
                                               run.innerProducts[lane].data(), count);
        return;
    }

    // In lanes wherever every lane saturates; a frame where one does not runs lane by lane.
    for (size_t t = 0; t < frames; ++t)
        for (size_t lane = 0; lane < kLanes; ++lane)
            laneAt(run.gained, t, lane) = run.audioBands[lane < kBandLanes ? lane : lane - 2][t];
    const SaturatorLanes saturators{{&compressors[0]->saturator, &compressors[1]->saturator,
                                     &compressors[2]->saturator, &compressors[3]->saturator,
                                     &compressors[4]->saturator, &compressors[5]->saturator,
                                     &compressors[6]->saturator, &compressors[7]->saturator},
                                    true};
    // The saturators' antialiasing switches stand for the chunk, so only the amounts vary.
    SaturatorLanes::Values positive{};
    positive.fill(1.0f);
    const bool agree = saturators.canShape(positive);
    const auto shapesInLanes = [&](size_t t)
    {
        bool all = agree;
        for (size_t lane = 0; lane < kBandLanes; ++lane)
            all = all && laneAt(run.innerAmount, t, lane) > 0.0f;
        return all;
    };
    for (size_t t = 0; t < frames;)
    {
        size_t runEnd = t;
        while (runEnd < frames && shapesInLanes(runEnd))
            ++runEnd;
        if (runEnd > t)
        {
            saturators.shapeRun(&laneAt(run.gained, t, 0), &laneAt(run.innerAmount, t, 0), s.innerOddMix,
                                s.midEmphasis, s.highEmphasis, &laneAt(run.shaped, t, 0),
                                static_cast<int>(runEnd - t));
            t = runEnd;
            continue;
        }
        for (size_t lane = 0; lane < kBandLanes; ++lane)
            laneAt(run.shaped, t, lane) = compressors[lane]->saturateInner(laneAt(run.gained, t, lane),
                                                                           laneAt(run.innerAmount, t, lane));
        ++t;
    }
    for (size_t lane = 0; lane < kBandLanes; ++lane)
        for (size_t t = 0; t < frames; ++t)
            run.audioBands[lane][t] = laneAt(run.shaped, t, lane);
}

void Cascade::finishThreeBandStageRuns(size_t si, int count)
{
    ThreeBandRun& run = threeBandRun;
    const auto frames = static_cast<size_t>(count);
    const StageFinish& finish = stageFinishes[si];
    const std::array<float, kChannels>& weights = focusWeights[si];
    bool inRuns = true;
    for (size_t ch = 0; ch < kChannels; ++ch)
        inRuns =
            inRuns && finish.outputAmount * weights[ch] > 0.0f && stageSaturators[ch][si].antialiasing != 0;
    if (!inRuns)
    {
        for (size_t ch = 0; ch < kChannels; ++ch)
            for (size_t t = 0; t < frames; ++t)
                run.wet[ch][t] = finishStage(static_cast<int>(ch), static_cast<int>(si), finish,
                                             run.wet[ch][t], run.dry[ch][t], weights[ch]);
        return;
    }

    // finishStage over the run, both channels side by side: the bass shares first (they need
    // nothing of the shaping), then the antialiased steps' products, their filters, and the mix.
    std::array<SaturatorRunLanes::BassRun, kChannels> bass{};
    for (size_t ch = 0; ch < kChannels; ++ch)
        bass[ch] = {&stageSaturators[ch][si], run.wet[ch].data(), run.bassEnvelopes[ch].data(),
                    run.fullEnvelopes[ch].data()};
    SaturatorRunLanes::trackBassEnvelopes(bass.data(), kChannels, count);
    std::array<SaturatorRunLanes::Run, kChannels> filters{};
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        const float amount = finish.outputAmount * weights[ch];
        ThreeBandRun::Row& amounts = run.outputAmounts[ch];
        ThreeBandRun::Row& bassShares = run.bassEnvelopes[ch];
        bassShareBlock(bassShares.data(), run.fullEnvelopes[ch].data(), count);
        for (size_t t = 0; t < frames; ++t)
            amounts[t] = amount * (1.0f + finish.bassDriveBoost * bassShares[t]);
        Saturator::AntialiasedRunRows rows = run.saturatorRows();
        rows.products = run.outputProducts[ch].data();
        stageSaturators[ch][si].antialiasedProductsRun(run.wet[ch].data(), amounts.data(), finish.outputShape,
                                                       count, rows);
        filters[ch] = {&stageSaturators[ch][si], &finish.outputShape, rows.products};
    }
    SaturatorRunLanes::filterProducts(filters.data(), kChannels, count);
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        ThreeBandRun::Row& y = run.wet[ch];
        Saturator::addFilteredProductsOnly(y.data(), run.outputAmounts[ch].data(),
                                           run.outputProducts[ch].data(), count);
        for (size_t t = 0; t < frames; ++t)
            y[t] = run.dry[ch][t] + (y[t] - run.dry[ch][t]) * finish.mix;
    }
}
} // namespace vantor
