// Three-band stage processing: a crossover, one compressor per band whose detector blends between
// its band and the full band, and the bands summed with their make-up gains.
#include "Cascade.h"

#include "ControlLanes.h"
#include "DspMath.h"
#include "SaturatorLanes.h"

#include <algorithm>

namespace vantor
{
namespace
{
/** What one channel of a three-band stage feeds its detectors with. */
struct DetectorInputs
{
    LinkwitzRiley3::Bands bands{};
    float fullBand = 0.0f;
};

/** External detector samples and rotated audio need their own split; otherwise the audio bands
    serve as detector bands. */
bool needsDetectorSplit(bool external, bool rotated)
{
    return external || rotated;
}

/** The sample a channel's detectors follow. */
float detectorSample(float audio, float unrotated, float detector, bool external, bool rotated)
{
    return external ? detector : (rotated ? unrotated : audio);
}

/** Band k of one lane of a split. */
LinkwitzRiley3::Bands laneBands(const CrossoverLanes::Bands& split, int lane)
{
    const auto l = static_cast<size_t>(lane);
    return {split[0][l], split[1][l], split[2][l]};
}

/** Channel ch's detector inputs from the stage's split: its detector lane when the detector signal
    was split, its audio lane otherwise. */
DetectorInputs detectorInputsFor(const CrossoverLanes::Bands& split, int ch, float fullBand,
                                 bool detectorSplit)
{
    return {
        laneBands(split, detectorSplit ? CrossoverLanes::detectorLane(ch) : CrossoverLanes::signalLane(ch)),
        fullBand};
}

/** Detector level (dB) of one band: its own level blended toward the full-band level by the
    stage's band independence (1 = own band only). */
float blendedBandLevel(float bandLevel, float fullBandLevel, float independence)
{
    return independence >= 1.0f ? bandLevel : fullBandLevel + (bandLevel - fullBandLevel) * independence;
}

/** Runs the full-band compressor's detector, which keeps its delay and equaliser current, and
    returns its level when the bands blend toward it (independence below 1). */
float fullBandLevel(Compressor& c, float fullBand, float independence)
{
    const float z = c.advanceDetector(fullBand);
    return independence < 1.0f ? c.detectorLevelDb(z) : 0.0f;
}

/** Band means of one channel's gain reduction meters. */
void writeBandMeters(const std::array<Compressor, Cascade::kBands>& bands, float& gr, float& down, float& up)
{
    gr = (bands[0].grDb + bands[1].grDb + bands[2].grDb) / 3.0f;
    down = (bands[0].downwardDb + bands[1].downwardDb + bands[2].downwardDb) / 3.0f;
    up = (bands[0].upwardDb + bands[1].upwardDb + bands[2].upwardDb) / 3.0f;
}
} // namespace

float Cascade::processStageMb(int i, const Stage& s, float audio, float unrotated, float detector,
                              bool external, bool rotated, const std::array<float, kBands>& gains, float& dry)
{
    const auto si = static_cast<size_t>(i);
    const bool detectorSplit = needsDetectorSplit(external, rotated);
    const float key = detectorSample(audio, unrotated, detector, external, rotated);
    const unsigned active = CrossoverLanes::laneBit(CrossoverLanes::signalLane(0)) |
                            (detectorSplit ? CrossoverLanes::laneBit(CrossoverLanes::detectorLane(0)) : 0u);
    const CrossoverLanes::Bands split = crossovers[si].split({audio, 0.0f, key, 0.0f}, active);
    const LinkwitzRiley3::Bands audioBands = laneBands(split, CrossoverLanes::signalLane(0));
    // The dry path passes the same crossover, so dry and wet stay in phase for the mix.
    dry = dryDelays[0][si].process(audioBands[0] + audioBands[1] + audioBands[2]);

    const DetectorInputs inputs = detectorInputsFor(split, 0, key, detectorSplit);
    const float independence = clampf(s.bandIndependence, 0.0f, 1.0f);
    const float full = fullBandLevel(fullBandCompressors[0][si], inputs.fullBand, independence);

    std::array<Compressor, kBands>& bands = bandCompressors[0][si];
    float sum = 0.0f;
    for (size_t k = 0; k < kBands; ++k)
    {
        Compressor& c = bands[k];
        const float own = c.detectorLevelDb(c.advanceDetector(inputs.bands[k]));
        const GainStep step = c.updateControl(blendedBandLevel(own, full, independence));
        sum += c.processAudioSubsample(audioBands[k], step.linearGain, step.grDb) * gains[k];
    }
    writeBandMeters(bands, grByStage[0][si], downwardByStage[0][si], upwardByStage[0][si]);
    return sum;
}

void Cascade::processStageMbStereo(int i, const Stage& s, float audioLeft, float audioRight, float& left,
                                   float& right, float detectorLeft, float detectorRight, bool external,
                                   bool rotated, const std::array<float, kBands>& gains)
{
    const auto si = static_cast<size_t>(i);
    const std::array<float, kChannels> audio{audioLeft, audioRight};
    const std::array<float, kChannels> unrotated{left, right};
    const std::array<float, kChannels> detector{detectorLeft, detectorRight};
    const float independence = clampf(s.bandIndependence, 0.0f, 1.0f);

    const bool detectorSplit = needsDetectorSplit(external, rotated);
    std::array<float, kChannels> key{};
    for (size_t ch = 0; ch < kChannels; ++ch)
        key[ch] = detectorSample(audio[ch], unrotated[ch], detector[ch], external, rotated);
    const CrossoverLanes::Bands split =
        crossovers[si].split({audio[0], audio[1], key[0], key[1]},
                             detectorSplit ? CrossoverLanes::kAllLanes
                                           : CrossoverLanes::laneBit(CrossoverLanes::signalLane(0)) |
                                                 CrossoverLanes::laneBit(CrossoverLanes::signalLane(1)));

    std::array<LinkwitzRiley3::Bands, kChannels> audioBands{};
    std::array<float, kChannels> dry{};
    std::array<DetectorInputs, kChannels> inputs{};
    std::array<float, kChannels> full{};
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        const int c = static_cast<int>(ch);
        audioBands[ch] = laneBands(split, CrossoverLanes::signalLane(c));
        // The dry path passes the same crossover, so dry and wet stay in phase for the mix.
        dry[ch] = dryDelays[ch][si].process(audioBands[ch][0] + audioBands[ch][1] + audioBands[ch][2]);
        inputs[ch] = detectorInputsFor(split, c, key[ch], detectorSplit);
        full[ch] = fullBandLevel(fullBandCompressors[ch][si], inputs[ch].fullBand, independence);
    }

    // Lanes: low left, low right, mid left, mid right, high left, high right, and the high band
    // again where the last two lanes would be idle.
    auto& bandsLeft = bandCompressors[0][si];
    auto& bandsRight = bandCompressors[1][si];
    const ControlLanes bands{{&bandsLeft[0], &bandsRight[0], &bandsLeft[1], &bandsRight[1], &bandsLeft[2],
                              &bandsRight[2], &bandsLeft[2], &bandsRight[2]}};
    ControlLanes::Values z{};
    for (size_t k = 0; k < kBands; ++k)
        for (size_t ch = 0; ch < kChannels; ++ch)
            z[k * kChannels + ch] = bandCompressors[ch][si][k].advanceDetector(inputs[ch].bands[k]);
    z[6] = z[4];
    z[7] = z[5];
    ControlLanes::Values levels = bands.detectorLevelsDb(z);
    for (size_t lane = 0; lane < ControlLanes::kLanes; lane += kChannels)
    {
        for (size_t ch = 0; ch < kChannels; ++ch)
            levels[lane + ch] = blendedBandLevel(levels[lane + ch], full[ch], independence);
        // Linked per band, so a loud band on one side does not duck other bands on the other.
        const float loudest = std::max(levels[lane], levels[lane + 1]);
        for (size_t ch = 0; ch < kChannels; ++ch)
            levels[lane + ch] += (loudest - levels[lane + ch]) * s.link;
    }
    const ControlLanes::Steps steps = bands.updateControl(levels);

    // The inner saturations in the same lanes.
    const SaturatorLanes saturators{{&bandsLeft[0].saturator, &bandsRight[0].saturator,
                                     &bandsLeft[1].saturator, &bandsRight[1].saturator,
                                     &bandsLeft[2].saturator, &bandsRight[2].saturator,
                                     &bandsLeft[2].saturator, &bandsRight[2].saturator},
                                    true};
    SaturatorLanes::Values gained{};
    const SaturatorLanes::Values& amounts = steps.innerAmount;
    // The repeated high band lanes must not run their delays twice.
    for (size_t k = 0; k < kBands; ++k)
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            const size_t lane = k * kChannels + ch;
            gained[lane] =
                bandCompressors[ch][si][k].delayAndApplyGain(audioBands[ch][k], steps.linearGain[lane]);
        }
    gained[6] = gained[4];
    gained[7] = gained[5];
    SaturatorLanes::Values shaped = gained;
    if (saturators.canShape(amounts))
        shaped = saturators.shape(gained, amounts, s.innerOddMix, s.midEmphasis, s.highEmphasis);
    else
        for (size_t lane = 0; lane < kChannels * kBands; ++lane)
            shaped[lane] = bands.compressors[lane]->saturateInner(gained[lane], amounts[lane]);

    std::array<float, kChannels> wet{};
    for (size_t k = 0; k < kBands; ++k)
        for (size_t ch = 0; ch < kChannels; ++ch)
            wet[ch] += shaped[k * kChannels + ch] * gains[k];

    const std::array<float, kChannels>& w = focusWeights[si];
    left = finishStage(0, i, stageFinishes[static_cast<size_t>(i)], wet[0], dry[0], w[0]);
    right = finishStage(1, i, stageFinishes[static_cast<size_t>(i)], wet[1], dry[1], w[1]);
    for (size_t ch = 0; ch < kChannels; ++ch)
        writeBandMeters(bandCompressors[ch][si], grByStage[ch][si], downwardByStage[ch][si],
                        upwardByStage[ch][si]);
}
} // namespace vantor
