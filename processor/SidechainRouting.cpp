// Sidechain routing: the detector equaliser's bands and trim, the external
// sidechain copy, audition and the feed of the spectrum analyser.
#include "PluginProcessor.h"

#include "RawParameter.h"

using vantor::loadRaw;

namespace
{
/** The mean of the source's ch channels at sample i: what the spectrum analyses. */
float sourceMix(const juce::AudioBuffer<float>& source, int ch, int i)
{
    float sum = 0.0f;
    for (int c = 0; c < ch; ++c)
        sum += source.getSample(c, i);
    return sum / static_cast<float>(ch);
}
} // namespace

// Builds the bands from the defaults, so a band value whose raw parameter is missing keeps its
// default; slope is the exception and falls back to index 1.
vantor::SidechainBands VantorProcessor::currentSidechainBands() const
{
    vantor::SidechainBands bands = vantor::kDefaultSidechainBands;
    const int mask = user->scBandMask();
    for (size_t n = 0; n < bands.size(); ++n)
    {
        const auto& params = bandParams[n];
        auto& band = bands[n];
        band.shape =
            juce::jlimit(0, 4, static_cast<int>(loadRaw(params.shape, static_cast<float>(band.shape))));
        band.frequency = loadRaw(params.frequency, band.frequency);
        band.gain = loadRaw(params.gain, band.gain);
        band.q = loadRaw(params.q, band.q);
        // The slope parameter is an index into kSlopeDb, and the limit to 0..6 keeps the lookup
        // within that range.
        band.slope =
            vantor::kSlopeDb[(size_t)juce::jlimit(0, 6, static_cast<int>(loadRaw(params.slope, 1.0f)))];
        band.bypass = loadRaw(params.bypass, band.bypass ? 1.0f : 0.0f) >= 0.5f;
        // Bit n of the mask switches band n on: a mask of 5 (binary 101) activates bands 0 and 2.
        band.active = (mask >> n) & 1;
    }
    return bands;
}

// The switch alone is not enough: the host must also have enabled a second input bus with at least
// one channel.
bool VantorProcessor::isExternalSidechainActive() const
{
    if (readParameter(raw.scExternal, 0.0f) < 0.5f || getBusCount(true) < 2)
        return false;
    const auto* bus = getBus(true, 1);
    return bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0;
}

// Decides the block's sidechain settings once and passes them to the cascade, and to the fork
// while a stage-count crossfade runs. The returned block is what the copy, audition and output
// steps take, so they all agree on the source.
VantorProcessor::SidechainBlock VantorProcessor::updateSidechainSettings()
{
    SidechainBlock block;
    block.bands = currentSidechainBands();
    block.externalActive = isExternalSidechainActive();
    block.auditionActive = readParameter(raw.scAudition, 0.0f) >= 0.5f;

    // Only the ramp targets are set here; nothing in this method advances the ramps.
    externalBlend.setTargetValue(block.externalActive ? 1.0f : 0.0f);
    sidechainTrimDb.setTargetValue(readParameter(raw.scGain, 0.0f));
    // Reads the ramp's current value rather than its target, so the trim follows the ramp from
    // block to block. A value of 6 dB gives 10^(6/20), about 1.995; internal detection gets 1
    // whatever the trim parameter says.
    block.trimGain = block.externalActive ? std::pow(10.0f, sidechainTrimDb.getCurrentValue() / 20.0f) : 1.0f;

    applySidechainToCascade(cascade, block, cascadeHasSidechain);
    if (forkRunning())
        applySidechainToCascade(forkCascade, block, forkHasSidechain);
    return block;
}

// Calls applySidechain only when the bands or the trim differ from what the target holds. The
// received flag forces the first application, even if the target's values already match; the
// cascade and the fork each have their own flag.
void VantorProcessor::applySidechainToCascade(vantor::Cascade& target, const SidechainBlock& sidechain,
                                              bool& received)
{
    if (received && vantor::Cascade::sidechainParamsEqual(sidechain.bands, target.sidechainBands) &&
        std::abs(sidechain.trimGain - target.sidechainTrim) <= 1e-7f)
        return;
    target.sidechainBands = sidechain.bands;
    target.sidechainTrim = sidechain.trimGain;
    target.applySidechain();
    received = true;
}

void VantorProcessor::copyExternalSidechain(const juce::AudioBuffer<float>& buffer, int ch,
                                            const SidechainBlock& sidechain)
{
    if (!sidechain.externalActive && !externalBlend.isSmoothing())
        return;

    // Also while fading back to internal detection: the bus still carries the key.
    const int n = buffer.getNumSamples();
    const auto* bus = getBusCount(true) > 1 ? getBus(true, 1) : nullptr;
    const int busChannels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    const int firstBusChannel = busChannels > 0 ? getChannelIndexInProcessBlockBuffer(true, 1, 0) : 0;
    // Each detector channel is either copied or cleared, so no samples from an earlier block stay
    // behind.
    for (int c = 0; c < ch && c < sidechainBuffer.getNumChannels(); ++c)
    {
        // A bus with fewer channels repeats its last one: with a mono key, c = 1 gives min(1, 0) =
        // 0, so both sides hear the same signal. With no bus channels the index is meaningless,
        // and the test below checks busChannels first.
        const int source = firstBusChannel + std::min(c, busChannels - 1);
        if (busChannels > 0 && source < buffer.getNumChannels())
            sidechainBuffer.copyFrom(c, 0, buffer, source, 0, n);
        else
            sidechainBuffer.clear(c, 0, n);
    }
}

// Measures the source's peak, feeds the spectrum and, when audition is on, renders the equalised
// source into auditionBuffer. Peak and spectrum are taken ahead of the equaliser. The external
// source is read from sidechainBuffer, so copyExternalSidechain must have run for this block.
// There is one audition equaliser per channel, so ch may be at most 2.
void VantorProcessor::runSidechainPass(const juce::AudioBuffer<float>& buffer, int ch,
                                       const SidechainBlock& sidechain)
{
    const int n = buffer.getNumSamples();
    const auto& source = sidechain.externalActive ? sidechainBuffer : buffer;
    const bool audition = sidechain.auditionActive;
    const bool midSideAudition = audition && ch >= 2 && readParameter(raw.stereoMode, 0.0f) >= 0.5f;

    if (audition)
    {
        const float trim = sidechain.externalActive ? std::max(0.0f, sidechain.trimGain) : 1.0f;
        for (int c = 0; c < ch; ++c)
        {
            auditionBuffer.copyFrom(c, 0, source, c, 0, n);
            auto& eq = auditionEq[(size_t)c];
            eq.setSampleRate(sampleRate); // also ends a fade left over from the last block
            eq.apply(sidechain.bands, trim);
        }
    }

    // The spectrum is computed only while an editor shows it.
    const bool feedSpectrum = sidechainFft.hasViewers();
    float peak = 0.0f;
    // Without audition no sample needs filtering, so the peak comes from a vectorised search over
    // the whole block.
    if (!audition)
    {
        for (int c = 0; c < ch; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax(source.getReadPointer(c), n);
            // The minimum is negated to count negative swings: a range of -0.8 to 0.5 gives a peak
            // of 0.8.
            peak = std::max(peak, std::max(-range.getStart(), range.getEnd()));
        }
        if (feedSpectrum)
            for (int i = 0; i < n; ++i)
                sidechainFft.push(sourceMix(source, ch, i));
    }
    // The loop condition includes audition, so with audition off this does nothing and the
    // spectrum is not fed twice.
    for (int i = 0; i < n && audition; ++i)
    {
        float sum = 0.0f;
        if (midSideAudition)
        {
            for (int c = 0; c < ch; ++c)
            {
                const float x = source.getSample(c, i);
                peak = std::max(peak, std::abs(x));
                sum += x;
            }
            const float l = source.getSample(0, i), r = source.getSample(1, i);
            // The equalisers here work on mid and side instead of left and right. The factor 0.5
            // makes the round trip unity: l = 0.6 and r = 0.2 give mid 0.4 and side 0.2, which
            // with flat equalisers return as 0.6 and 0.2.
            const float mid = auditionEq[0].process(0.5f * (l + r));
            const float side = auditionEq[1].process(0.5f * (l - r));
            auditionBuffer.setSample(0, i, mid + side);
            auditionBuffer.setSample(1, i, mid - side);
        }
        else
        {
            for (int c = 0; c < ch; ++c)
            {
                const float x = source.getSample(c, i);
                peak = std::max(peak, std::abs(x));
                auditionBuffer.setSample(c, i, auditionEq[(size_t)c].process(x));
                sum += x;
            }
        }
        // The same channel mean as sourceMix, reusing the sum already gathered for this sample.
        if (feedSpectrum)
            sidechainFft.push(sum / static_cast<float>(ch));
    }
    // One value per block; relaxed order is enough for a lone meter value that publishes no other
    // data.
    analyzerFrames.sidechainMeter.store(vantor::AnalyzerFrames::blockMeterScale(peak),
                                        std::memory_order_relaxed);
}

// Replaces the output with what runSidechainPass rendered, so that pass must come first in the
// same block and with the same settings. Channels from ch upwards are left as they are.
void VantorProcessor::applyAuditionOutput(juce::AudioBuffer<float>& buffer, int ch,
                                          const SidechainBlock& sidechain)
{
    if (!sidechain.auditionActive)
        return;
    for (int c = 0; c < ch; ++c)
        buffer.copyFrom(c, 0, auditionBuffer, c, 0, buffer.getNumSamples());
}
