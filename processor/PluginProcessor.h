#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "FixedLatencyBypass.h"

#include <atomic>
#include <memory>

/** The audio processor the host creates, one per plug-in instance. */
class VantorProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    VantorProcessor();
    ~VantorProcessor() override;

    /** The 70 parameters in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    const juce::String getName() const override { return "Vantor"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    /** Reports the look plan's latency, plus the 2x oversampler's when Ultra is in force. */
    void updateLatency();

    /** True when "Ultra" is chosen and the host rate is below 88.2 kHz. */
    bool isUltraInForce() const;

    juce::AudioProcessorValueTreeState parameterTree;

    //==============================================================================
    // Instance state
    std::atomic<bool> applyingState{false};
    std::atomic<bool> presetDirty{false};

private:
    static BusesProperties makeBuses();
    void processChunk(juce::AudioBuffer<float>& buffer);
    void copyDryAndClearExtraOutputs(juce::AudioBuffer<float>& buffer, int numIn, int ch);
    void applyInputTrim(juce::AudioBuffer<float>& buffer, int ch);
    void runStereoBlend(int numSamples);
    void applyOutputTrimAndBalance(juce::AudioBuffer<float>& buffer, int numIn);
    void applyBypassCrossfade(juce::AudioBuffer<float>& buffer, int numIn);
    void buildOversamplers(int channels);
    void resetRamps();

    float readParameter(const std::atomic<float>* value, float fallback) const
    {
        return value != nullptr ? value->load(std::memory_order_acquire) : fallback;
    }

    juce::StringArray parameterIds;

    struct RawParameters
    {
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* stageCount = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* outputBalance = nullptr;
        std::atomic<float>* input = nullptr;
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* stereoMode = nullptr;
        std::atomic<float>* lookahead = nullptr;
        std::atomic<float>* oversampling = nullptr;
        std::atomic<float>* startLook = nullptr;
        std::atomic<float>* endLook = nullptr;
        std::atomic<float>* scGain = nullptr;
        std::atomic<float>* scAudition = nullptr;
        std::atomic<float>* scExternal = nullptr;
    } raw;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 2> sidechainOversamplers;

    double sampleRate = 0.0;
    vantor::FixedLatencyBypass bypassDelay;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 2> mainOversamplers;

    juce::SmoothedValue<float> outputGain, inputGain, balance;
    juce::SmoothedValue<float> bypassMix;
    juce::SmoothedValue<float> stereoBlend;

    /** Per-sample stereo blend of the current block, written by the driver and read
        by the output balance. */
    std::vector<float> stereoBlendTrace;

    juce::AudioBuffer<float> dryBuffer;
    int tapCapacity = 0;
    int maxChunk = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantorProcessor)
};

/** Decibels to gain, with -100 dB and below giving silence. */
float decibelsToGain(float dB);
