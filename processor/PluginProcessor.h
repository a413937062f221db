#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AnalyzerFrames.h"
#include "Bookends.h"
#include "Cascade.h"
#include "FixedLatencyBypass.h"
#include "LatencyReporter.h"
#include "RawParameter.h"
#include "SidechainEq.h"
#include "SidechainFft.h"
#include "UserState.h"

#include <array>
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
    /** The one program hosts list (and the LV2 manifest's one preset) needs a name. */
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass is our "bypass": latency-matched and crossfaded. Not in LV2, whose
        wrapper would write the host's enabled port into it at every block and so override
        the editor's button; there the host's bypass arrives through processBlockBypassed. */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    /** A block with the host's bypass engaged: our bypass, whatever "bypass" says. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    /** Reports the look plan's latency, plus the 2x oversampler's when Ultra is in force.
        Call on the message thread (or from prepareToPlay). */
    void updateLatency();

    /** The latency in host samples that the current settings give. Reads only atomics:
        safe on any thread, also while prepareToPlay rebuilds the oversamplers. */
    int computeLatencySamples() const;

    /** True when "Ultra" is chosen and the host rate is below 88.2 kHz. */
    bool isUltraInForce() const;
    bool isUltraAt(double rate) const;

    /** The running cascade, for the audio thread's readers (curves, tests). */
    const vantor::Cascade& runningCascade() const { return cascade; }
    /** Processed samples left in the stage-count crossfade; 0 when none runs. */
    int forkSamplesRemaining() const { return forkRemaining; }

    juce::AudioProcessorValueTreeState parameterTree;

    /** The user's state: history and A/B, presets, band mask and settings. The one
        door through which the editor, the host's state calls and tests reach it. */
    UserState& userState() { return *user; }
    const UserState& userState() const { return *user; }

    /** The machine-wide settings file: "Brenlow/Vantor/settings.xml" in the user's
        application-data folder. */
    static juce::File settingsFile();

private:
    static BusesProperties makeBuses();
    void warmParameterListeners();
    /** What one block decided about the sidechain. */
    struct SidechainBlock
    {
        vantor::SidechainBands bands{};
        bool externalActive = false;
        bool auditionActive = false;
        float trimGain = 1.0f;
    };

    void processChunk(juce::AudioBuffer<float>& buffer);
    void silenceNonFiniteInput(juce::AudioBuffer<float>& buffer) const;
    void copyDryAndClearExtraOutputs(juce::AudioBuffer<float>& buffer, int numIn, int ch);
    void applyInputTrim(juce::AudioBuffer<float>& buffer, int ch);
    void applyOutputTrimAndBalance(juce::AudioBuffer<float>& buffer, int numIn);

    // The cascade driver
    int osFactor() const { return isUltraInForce() ? 2 : 1; }
    void prepareCascades();
    void prepareFork();
    /** 1 when the quality mode asks for antialiased saturation (High or Ultra), else 0. */
    int antialiasingFlag() const;
    void updateCascadeRate();
    void updateStageCount();
    bool isAutoGainOn() const;
    void updateAutoGainSwitch();
    void runCascade(juce::AudioBuffer<float>& buffer, int numIn, int ch, const SidechainBlock& sidechain);
    void driveCascade(float* left, float* right, const float* detectorLeft, const float* detectorRight,
                      int numSamples, int factor, bool externalActive);
    /** The external sidechain's trim into the detector equalisers of the cascade (and the fork). */
    void applyDetectorTrim(float trimDb);
    /** The rest of a block from sample first with no mid/side, no detector input, no fork
        and settled bookends: the cascade and the meter taps only. */
    void drivePlainCascade(float* left, float* right, int first, int numSamples, int factor);
    /** The rest of a stereo block from sample first with a detector input (the external
        samples blended in by keyBlend) and the mid/side blend midSideBlend standing still, a
        steady trim, no fork and settled bookends: the cascade in chunks and the meter taps. */
    void driveKeyedCascade(float* left, float* right, const float* detectorLeft, const float* detectorRight,
                           int first, int numSamples, int factor, float midSideBlend, float keyBlend);
    /** The meter taps of the count frames from sample first of the cascade's last chunk. */
    void tapChunk(int first, int count, int channels, int factor);
    void rebuildBookends(bool& bookendsDirty, bool& firstRebuild);
    bool forkRunning() const { return forkRemaining > 0; }

    // Sidechain routing
    vantor::SidechainBands currentSidechainBands() const;
    bool isExternalSidechainActive() const;
    SidechainBlock updateSidechainSettings();
    void applySidechainToCascade(vantor::Cascade& target, const SidechainBlock& sidechain, bool& received);
    void copyExternalSidechain(const juce::AudioBuffer<float>& buffer, int ch,
                               const SidechainBlock& sidechain);
    void runSidechainPass(const juce::AudioBuffer<float>& buffer, int ch, const SidechainBlock& sidechain);
    void applyAuditionOutput(juce::AudioBuffer<float>& buffer, int ch, const SidechainBlock& sidechain);
    void applyBypassCrossfade(juce::AudioBuffer<float>& buffer, int numIn);
    void buildOversamplers(int channels);
    void resetRamps();

    float readParameter(const std::atomic<float>* value, float fallback) const
    {
        return vantor::loadRaw(value, fallback);
    }

    juce::StringArray parameterIds;
    std::unique_ptr<UserState> user;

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

    juce::SmoothedValue<float> externalBlend, sidechainTrimDb;

    vantor::BookendParams startParams, endParams;
    vantor::BookendSmoothed startSmoothed, endSmoothed;

    /** Raw values of the six sidechain bands: shape, frequency, gain, q, slope, bypass. */
    struct BandParams
    {
        std::atomic<float>* shape = nullptr;
        std::atomic<float>* frequency = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* q = nullptr;
        std::atomic<float>* slope = nullptr;
        std::atomic<float>* bypass = nullptr;
    };
    std::array<BandParams, vantor::kSidechainBandCount> bandParams;

    vantor::Cascade cascade;
    vantor::Cascade forkCascade;
    int lastStageCount = 3;
    int forkRemaining = 0;
    int forkLength = 0;
    bool cascadeHasSidechain = false;
    bool forkHasSidechain = false;

    juce::AudioBuffer<float> sidechainBuffer, auditionBuffer;
    std::array<vantor::SidechainEq, 2> auditionEq;

public:
    /** Meters and analyser frames, written by the audio thread. */
    vantor::AnalyzerFrames analyzerFrames;
    /** The sidechain source's spectrum, computed on its own thread. */
    vantor::SidechainFft sidechainFft;

private:
    juce::AudioBuffer<float> dryBuffer;
    /** Per-sample values of the gain ramps that move during a block (output trim, balance). */
    juce::AudioBuffer<float> rampScratch;
    int tapCapacity = 0;
    int maxChunk = 0;

    /** The host's bypass for this block (see processBlockBypassed). */
    bool hostBypass = false;
    /** Our "bypass", looked up once: hosts ask for it at every block. */
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    /** What the latency report reads, published by prepareToPlay: the host rate and the
        delay of the 2x oversampler in host samples. */
    std::atomic<double> latencyRate{0.0};
    std::atomic<double> ultraOversamplerLatency{0.0};
    /** Last, so that its timer stops before anything it reports from goes. */
    vantor::LatencyReporter latencyReporter{[this] { updateLatency(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantorProcessor)
};

/** Decibels to gain, with -100 dB and below giving silence. */
float decibelsToGain(float dB);
