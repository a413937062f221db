#include "PluginProcessor.h"

#include "LookPlan.h"
#include "PluginEditor.h"
#include "RangedParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kUltraRateLimit = 88200.0;

bool isMonoOrStereo(const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

juce::AudioProcessor::BusesProperties VantorProcessor::makeBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true)
        .withInput("Sidechain", juce::AudioChannelSet::stereo(), true);
}

float decibelsToGain(float dB)
{
    return dB <= -100.0f ? 0.0f : std::pow(10.0f, dB / 20.0f);
}

VantorProcessor::VantorProcessor()
    : juce::AudioProcessor(makeBuses()), parameterTree(*this, nullptr, "PARAMETERS", createLayout())
{
    auto lookUp = [this](const char* id) { return parameterTree.getRawParameterValue(id); };
    raw.autoGain = lookUp("autoGain");
    raw.stageCount = lookUp("stageCount");
    raw.output = lookUp("output");
    raw.outputBalance = lookUp("outputBalance");
    raw.input = lookUp("input");
    raw.bypass = lookUp("bypass");
    raw.stereoMode = lookUp("stereoMode");
    raw.lookahead = lookUp("lookahead");
    raw.oversampling = lookUp("oversampling");
    raw.startLook = lookUp("startLook");
    raw.endLook = lookUp("endLook");
    raw.scGain = lookUp("scGain");
    raw.scAudition = lookUp("scAudition");
    raw.scExternal = lookUp("scExternal");
    bypassParameter = parameterTree.getParameter("bypass");

    startParams = vantor::BookendParams::lookUp(parameterTree, "start");
    endParams = vantor::BookendParams::lookUp(parameterTree, "end");
    for (int n = 1; n <= vantor::kSidechainBandCount; ++n)
    {
        const juce::String band = "scBand" + juce::String(n);
        auto& params = bandParams[static_cast<size_t>(n - 1)];
        params = {parameterTree.getRawParameterValue(band + "Shape"),
                  parameterTree.getRawParameterValue(band + "Freq"),
                  parameterTree.getRawParameterValue(band + "Gain"),
                  parameterTree.getRawParameterValue(band + "Q"),
                  parameterTree.getRawParameterValue(band + "Slope"),
                  parameterTree.getRawParameterValue(band + "Bypass")};
    }

    warmParameterListeners();
    user = std::make_unique<UserState>(*this, vantor::PresetStore::defaultFolder(), settingsFile());
    user->startUp();

    for (auto* ranged : vantor::rangedParameters(*this))
    {
        parameterTree.addParameterListener(ranged->getParameterID(), this);
        parameterIds.add(ranged->getParameterID());
    }
}

/** JUCE's parameter tree allocates a listener list's iteration state the first time the
    list notifies, which would otherwise happen on the audio thread, the first time a host
    automates each parameter. An adapter notifies only when it has a listener and the value
    moves, so each parameter is moved away and back under a stand-in listener, before the
    current preset sets the values and before anyone else listens. */
void VantorProcessor::warmParameterListeners()
{
    struct Nobody : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String&, float) override {}
    } nobody;
    for (auto* ranged : vantor::rangedParameters(*this))
    {
        const float value = ranged->getValue();
        parameterTree.addParameterListener(ranged->getParameterID(), &nobody);
        ranged->setValueNotifyingHost(value < 0.5f ? 1.0f : 0.0f);
        ranged->setValueNotifyingHost(value);
        parameterTree.removeParameterListener(ranged->getParameterID(), &nobody);
    }
}

juce::File VantorProcessor::settingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Brenlow")
        .getChildFile("Vantor")
        .getChildFile("settings.xml");
}

VantorProcessor::~VantorProcessor()
{
    for (const auto& id : parameterIds)
        parameterTree.removeParameterListener(id, this);
    sidechainFft.stop();
}

juce::AudioProcessorEditor* VantorProcessor::createEditor()
{
    return new VantorEditor(*this);
}

bool VantorProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto output = layout.getMainOutputChannelSet();
    if (!isMonoOrStereo(output))
        return false;
    if (layout.getMainInputChannelSet() != output)
        return false;
    if (layout.inputBuses.size() > 1)
    {
        const auto& sidechain = layout.inputBuses.getReference(1);
        if (sidechain.size() > 0 && !isMonoOrStereo(sidechain))
            return false;
    }
    return true;
}

bool VantorProcessor::isUltraAt(double rate) const
{
    return raw.oversampling != nullptr && juce::roundToInt(readParameter(raw.oversampling, 0.0f)) == 2 &&
           rate < kUltraRateLimit;
}

bool VantorProcessor::isUltraInForce() const
{
    return isUltraAt(sampleRate);
}

int VantorProcessor::computeLatencySamples() const
{
    const double rate = latencyRate.load();
    const int stages = raw.stageCount != nullptr ? juce::roundToInt(readParameter(raw.stageCount, 1.0f)) : 1;
    const auto plan = vantor::makeLookPlan(readParameter(raw.startLook, 0.0f),
                                           readParameter(raw.endLook, 0.0f), stages, rate);
    const double oversamplerLatency = isUltraAt(rate) ? ultraOversamplerLatency.load() : 0.0;
    return static_cast<int>(std::round(oversamplerLatency + plan.totalAheadSamples));
}

void VantorProcessor::updateLatency()
{
    setLatencySamples(computeLatencySamples());
}

namespace
{
bool changesLatency(const juce::String& parameterId)
{
    for (const char* id : {"lookahead", "oversampling", "startLook", "endLook", "stageCount"})
        if (parameterId == id)
            return true;
    return false;
}
} // namespace

void VantorProcessor::parameterChanged(const juce::String& parameterId, float)
{
    user->parameterChanged(parameterId);

    // Host automation calls this on the audio thread: the report itself waits for the message thread.
    if (changesLatency(parameterId))
        latencyReporter.request();
}

namespace
{
/** Where an impulse comes out of oversampler's round trip (up, then straight down), in host
    samples. JUCE reports the filters' phase delay at DC, which for our half-band design is a
    sample short of where impulses and broadband audio arrive; a dry copy aligned by the
    report would be off by a sample. Leaves the oversampler reset. */
int measureRoundTripDelay(juce::dsp::Oversampling<float>& oversampler, int channels, int maxBlock)
{
    constexpr int length = 64;
    juce::AudioBuffer<float> probe(channels, length);
    probe.clear();
    probe.setSample(0, 0, 1.0f);
    oversampler.reset();
    for (int offset = 0; offset < length; offset += maxBlock)
    {
        juce::dsp::AudioBlock<float> block(probe.getArrayOfWritePointers(), static_cast<size_t>(channels),
                                           static_cast<size_t>(offset),
                                           static_cast<size_t>(std::min(maxBlock, length - offset)));
        oversampler.processSamplesUp(block);
        oversampler.processSamplesDown(block);
    }
    oversampler.reset();

    const auto* out = probe.getReadPointer(0);
    const auto peak =
        std::max_element(out, out + length, [](float a, float b) { return std::abs(a) < std::abs(b); });
    return static_cast<int>(peak - out);
}
} // namespace

void VantorProcessor::buildOversamplers(int channels)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    auto makeTwice = [channels]
    {
        auto twice = std::make_unique<Oversampling>(static_cast<size_t>(channels));
        twice->addOversamplingStage(Oversampling::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.06f, -75.0f);
        return twice;
    };
    auto makeFourTimes = [channels]
    {
        return std::make_unique<Oversampling>(static_cast<size_t>(channels), 2,
                                              Oversampling::filterHalfBandPolyphaseIIR, true, true);
    };

    mainOversamplers[0] = makeTwice();
    sidechainOversamplers[0] = makeTwice();
    mainOversamplers[1] = makeFourTimes();
    sidechainOversamplers[1] = makeFourTimes();
    for (auto* oversampler : {mainOversamplers[0].get(), mainOversamplers[1].get(),
                              sidechainOversamplers[0].get(), sidechainOversamplers[1].get()})
    {
        oversampler->setUsingIntegerLatency(true);
        oversampler->initProcessing(static_cast<size_t>(maxChunk));
    }
}

void VantorProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    tapCapacity = std::max(maximumExpectedSamplesPerBlock, 8192);
    maxChunk = std::max(maximumExpectedSamplesPerBlock, 1);
    analyzerFrames.prepare(sampleRate, tapCapacity);

    const int channels = std::max(1, getMainBusNumInputChannels());
    dryBuffer.setSize(2, tapCapacity, false, true, false);
    dryBuffer.clear();
    rampScratch.setSize(2, tapCapacity, false, true, false);
    sidechainBuffer.setSize(channels, tapCapacity, false, true, false);
    sidechainBuffer.clear();
    auditionBuffer.setSize(channels, tapCapacity, false, true, false);
    auditionBuffer.clear();

    for (auto& eq : auditionEq)
    {
        eq.setSampleRate(sampleRate);
        eq.reset();
    }

    prepareCascades();
    sidechainFft.restart(sampleRate);
    buildOversamplers(channels);

    const double largestOversamplerLatency =
        std::max(mainOversamplers[0]->getLatencyInSamples(), mainOversamplers[1]->getLatencyInSamples());
    bypassDelay.prepare(sampleRate, largestOversamplerLatency);

    ultraOversamplerLatency.store(measureRoundTripDelay(*mainOversamplers[0], channels, maxChunk));
    latencyRate.store(sampleRate);
    updateLatency();
    prepareFork();
    resetRamps();
}

void VantorProcessor::resetRamps()
{
    const auto shortRamp = std::floor(0.005 * sampleRate) / sampleRate;
    const auto longRamp = std::floor(0.02 * sampleRate) / sampleRate;

    auto reset = [this](juce::SmoothedValue<float>& ramp, double seconds, float value)
    {
        ramp.reset(sampleRate, seconds);
        ramp.setCurrentAndTargetValue(value);
    };
    reset(bypassMix, shortRamp, readParameter(raw.bypass, 0.0f) >= 0.5f ? 1.0f : 0.0f);
    reset(stereoBlend, shortRamp, readParameter(raw.stereoMode, 0.0f) >= 0.5f ? 1.0f : 0.0f);
    reset(outputGain, longRamp, decibelsToGain(readParameter(raw.output, 0.0f)));
    reset(inputGain, longRamp, decibelsToGain(readParameter(raw.input, 0.0f)));
    reset(balance, longRamp, readParameter(raw.outputBalance, 0.0f));
    reset(externalBlend, shortRamp, isExternalSidechainActive() ? 1.0f : 0.0f);
    reset(sidechainTrimDb, shortRamp, readParameter(raw.scGain, 0.0f));
    startSmoothed.reset(sampleRate, startParams);
    endSmoothed.reset(sampleRate, endParams);
}

void VantorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Some hosts process before they prepare: nothing is sized yet, so the audio passes untouched.
    if (maxChunk < 1)
        return;

    const int n = buffer.getNumSamples();
    if (n > maxChunk)
    {
        for (int offset = 0; offset < n; offset += maxChunk)
        {
            juce::AudioBuffer<float> chunk(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                           std::min(maxChunk, n - offset));
            processChunk(chunk);
        }
        return;
    }
    processChunk(buffer);
}

juce::AudioProcessorParameter* VantorProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

void VantorProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypass = true;
    processBlock(buffer, midi);
    hostBypass = false;
}

void VantorProcessor::processChunk(juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int numIn = getMainBusNumInputChannels();
    const int ch = std::min(std::max(1, numIn), buffer.getNumChannels());
    if (n == 0 || ch == 0)
        return;
    silenceNonFiniteInput(buffer);

    bypassMix.setTargetValue(hostBypass || readParameter(raw.bypass, 0.0f) >= 0.5f ? 1.0f : 0.0f);
    // The dry path follows the processed one at once; the host hears of it from the message thread.
    bypassDelay.setDelay(computeLatencySamples());

    if (!bypassMix.isSmoothing() && bypassMix.getCurrentValue() >= 0.999f)
    {
        for (int c = 0; c < std::min(ch, 2); ++c)
            bypassDelay.processBlock(c, buffer.getWritePointer(c), n);
        analyzerFrames.clearBlockMeters();
        return;
    }

    copyDryAndClearExtraOutputs(buffer, numIn, ch);

    updateCascadeRate();
    updateStageCount();
    updateAutoGainSwitch();
    const auto sidechain = updateSidechainSettings();
    startSmoothed.setTargets(startParams);
    endSmoothed.setTargets(endParams);

    outputGain.setTargetValue(decibelsToGain(readParameter(raw.output, 0.0f)));
    inputGain.setTargetValue(decibelsToGain(readParameter(raw.input, 0.0f)));
    balance.setTargetValue(readParameter(raw.outputBalance, 0.0f));

    applyInputTrim(buffer, ch);
    // Nobody reads the analyser while no editor is open: its work waits for a viewer.
    const bool analysed = analyzerFrames.hasViewers();
    if (analysed)
        analyzerFrames.recordInputLevels(buffer, ch, numIn);
    analyzerFrames.beginBlock(n, lastStageCount, cascade.stageCount, analysed);
    stereoBlend.setTargetValue(numIn < 2 ? 0.0f
                                         : (readParameter(raw.stereoMode, 0.0f) >= 0.5f ? 1.0f : 0.0f));

    copyExternalSidechain(buffer, ch, sidechain);
    runSidechainPass(buffer, ch, sidechain);
    runCascade(buffer, numIn, ch, sidechain);

    applyOutputTrimAndBalance(buffer, numIn);
    applyAuditionOutput(buffer, ch, sidechain);
    applyBypassCrossfade(buffer, numIn);

    if (analysed)
    {
        analyzerFrames.finishBlockMeters(numIn > 1 ? 2 : 1);
        analyzerFrames.accumulateFrames(buffer, ch, numIn);
    }
}

namespace
{
/** True when any of count samples is a NaN or an infinity. A branch-free scan the compiler
    vectorises, since nearly every block has none (a NaN fails every comparison). */
bool hasNonFinite(const float* samples, int count)
{
    int found = 0;
    for (int i = 0; i < count; ++i)
        found |= std::abs(samples[i]) <= std::numeric_limits<float>::max() ? 0 : 1;
    return found != 0;
}
} // namespace

void VantorProcessor::silenceNonFiniteInput(juce::AudioBuffer<float>& buffer) const
{
    // A NaN or infinity from upstream would stay in every filter and follower for good;
    // as silence it costs only the samples it replaces.
    const int channels = std::min(getTotalNumInputChannels(), buffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer(c);
        if (!hasNonFinite(samples, buffer.getNumSamples()))
            continue;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
}

void VantorProcessor::copyDryAndClearExtraOutputs(juce::AudioBuffer<float>& buffer, int numIn, int ch)
{
    const int n = buffer.getNumSamples();
    const int dryChannels = numIn > 1 && buffer.getNumChannels() > 1 ? 2 : 1;
    for (int c = 0; c < dryChannels; ++c)
    {
        auto* dry = dryBuffer.getWritePointer(c);
        juce::FloatVectorOperations::copy(dry, buffer.getReadPointer(c), n);
        bypassDelay.processBlock(c, dry, n);
    }
    for (int c = ch; c < std::min(getMainBusNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear(c, 0, n);
}

namespace
{
/** Fills gains with the ramp's next count values; false (and nothing written) when the ramp
    stands still, so the caller can apply its one value to the whole block. */
bool rampGains(juce::SmoothedValue<float>& ramp, float* gains, int count)
{
    if (!ramp.isSmoothing())
        return false;
    for (int i = 0; i < count; ++i)
        gains[i] = ramp.getNextValue();
    return true;
}
} // namespace

void VantorProcessor::applyInputTrim(juce::AudioBuffer<float>& buffer, int ch)
{
    const int n = buffer.getNumSamples();
    float* gains = rampScratch.getWritePointer(0);
    if (rampGains(inputGain, gains, n))
    {
        for (int c = 0; c < ch; ++c)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), gains, n);
        return;
    }
    const float g = inputGain.getTargetValue();
    if (g == 1.0f)
        return;
    for (int c = 0; c < ch; ++c)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), g, n);
}

namespace
{
/** The output balance of a stereo block, faded between left/right and mid/side by blend:
    in left/right mode a positive balance attenuates the left channel, in mid/side the mid. */
void applyBalance(float* __restrict left, float* __restrict right, const float* __restrict balances,
                  const float* __restrict blend, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float b = juce::jlimit(-1.0f, 1.0f, balances[i]);
        const float gL = b >= 0.0f ? 1.0f - b : 1.0f;
        const float gR = b <= 0.0f ? 1.0f + b : 1.0f;
        const float w = blend[i];
        const float l = left[i];
        const float r = right[i];
        const float mid = 0.5f * (l + r);
        const float side = 0.5f * (l - r);
        left[i] = w * (gL * mid + gR * side) + (1.0f - w) * gL * l;
        right[i] = w * (gL * mid - gR * side) + (1.0f - w) * gR * r;
    }
}

/** samples times the ramp's values, or times its settled value (nothing to do at unity). */
void applyGain(float* samples, const float* gains, bool ramping, float settled, int count)
{
    if (ramping)
        juce::FloatVectorOperations::multiply(samples, gains, count);
    else if (settled != 1.0f)
        juce::FloatVectorOperations::multiply(samples, settled, count);
}
} // namespace

void VantorProcessor::applyOutputTrimAndBalance(juce::AudioBuffer<float>& buffer, int numIn)
{
    const int n = buffer.getNumSamples();
    const bool stereo = numIn >= 2 && buffer.getNumChannels() >= 2;
    float* gains = rampScratch.getWritePointer(0);
    float* balances = rampScratch.getWritePointer(1);
    const bool gainRamps = rampGains(outputGain, gains, n);
    // A mono buffer ignores the balance, but its ramp still moves with host time.
    const bool balanceRamps = rampGains(balance, balances, n);

    auto* left = buffer.getWritePointer(0);
    applyGain(left, gains, gainRamps, outputGain.getTargetValue(), n);
    if (!stereo)
        return;
    auto* right = buffer.getWritePointer(1);
    applyGain(right, gains, gainRamps, outputGain.getTargetValue(), n);

    // The trace covers every block: blocks are split to at most the prepared size.
    const float* blend = analyzerFrames.stereoBlendTrace.data();
    jassert(static_cast<int>(analyzerFrames.stereoBlendTrace.size()) >= n);
    const auto blendRange = juce::FloatVectorOperations::findMinAndMax(blend, n);
    if (!balanceRamps && blendRange.getStart() == 0.0f && blendRange.getEnd() == 0.0f)
    {
        // Left/right all block: a settled balance is one gain per channel.
        const float b = juce::jlimit(-1.0f, 1.0f, balance.getTargetValue());
        applyGain(left, nullptr, false, b >= 0.0f ? 1.0f - b : 1.0f, n);
        applyGain(right, nullptr, false, b <= 0.0f ? 1.0f + b : 1.0f, n);
        return;
    }

    if (!balanceRamps)
        juce::FloatVectorOperations::fill(balances, balance.getTargetValue(), n);
    applyBalance(left, right, balances, blend, n);
}

void VantorProcessor::applyBypassCrossfade(juce::AudioBuffer<float>& buffer, int numIn)
{
    // Settled on the processed path: the dry signal adds nothing.
    if (!bypassMix.isSmoothing() && bypassMix.getTargetValue() <= 0.0001f)
        return;

    const int n = buffer.getNumSamples();
    const bool stereo = numIn > 1 && buffer.getNumChannels() > 1;
    auto* out0 = buffer.getWritePointer(0);
    auto* out1 = stereo ? buffer.getWritePointer(1) : nullptr;
    const auto* dry0 = dryBuffer.getReadPointer(0);
    const auto* dry1 = dryBuffer.getReadPointer(1);

    for (int i = 0; i < n; ++i)
    {
        const float m = bypassMix.getNextValue();
        if (m <= 0.0001f)
            continue;
        out0[i] = m * dry0[i] + (1.0f - m) * out0[i];
        if (stereo)
            out1[i] = m * dry1[i] + (1.0f - m) * out1[i];
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorProcessor();
}
