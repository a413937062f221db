#include "ProcessorTestHelpers.h"
#include "SilentEditorCommands.h"
#include "SilentWebView.h"
#include "WebViewBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// A host's threads at once, with the editor open: a second thread processes
// 2048-sample blocks with an external key and automates a parameter every block,
// the spectrum worker transforms the key, and the message thread automates every
// parameter, runs the bridge's timer (queued values, host state, analyser feed,
// curve preview), reads the block meters and the spectrum as the editor does, and
// saves and restores the state. Run under the thread and address sanitizers by
// scripts/sanitizers.sh; here it checks the output stays finite and every reader
// saw data.

namespace
{
using namespace vantor::test;

struct EditorSideReads
{
    int frames = 0;
    int spectra = 0;
    float checksum = 0.0f;
};

/** Reads what the editor's timers read beside the bridge; returns what it saw so
    nothing is optimised away. */
void readLikeTheEditor(VantorProcessor& processor, EditorSideReads& seen)
{
    auto& frames = processor.analyzerFrames;
    const int sequence = frames.frameSequence.load(std::memory_order_acquire);
    if (sequence > 0)
    {
        const auto& frame =
            frames.frameRing[static_cast<size_t>((sequence - 1) % vantor::AnalyzerFrames::kRingSize)];
        seen.checksum += frame.output + frame.chainDownward;
        ++seen.frames;
    }
    seen.checksum += frames.inStartMeter[0] + frames.sidechainMeter;
    vantor::SidechainFft::Spectrum spectrum;
    if (processor.sidechainFft.readSpectrum(spectrum))
        ++seen.spectra;
}

TEST(Concurrency, HostThreadsEditorReadersAndAutomationTogether)
{
    VantorProcessor processor;
    processor.setBusesLayout(makeLayout(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    setParameter(processor, "scExternal", 1.0f);
    processor.prepareToPlay(48000.0, 2048);
    // As an open editor does: the spectrum worker and the analyser run only then.
    processor.sidechainFft.addViewer();
    processor.analyzerFrames.addViewer();
    vantor::test::SilentWebView view;
    vantor::test::SilentEditorCommands editor;
    vantor::ui::WebViewBridge bridge(processor, view, editor);
    bridge.handleReady();
    bridge.handleAction(juce::JSON::parse(R"({"action":"compressionCurve","active":true})"));

    std::atomic<bool> finished{false};
    std::atomic<long> nonFinite{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, 2048);
            juce::MidiBuffer midi;
            std::mt19937 random(3);
            std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
            auto* automated = processor.parameterTree.getParameter("startRatio");
            for (int block = 0; block < 120; ++block)
            {
                // Host automation arrives on the audio thread, listeners and all.
                automated->setValueNotifyingHost(static_cast<float>(block % 10) / 10.0f);
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < 2048; ++i)
                        buffer.setSample(c, i, noise(random));
                processor.processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 2048; ++i)
                        nonFinite += std::isfinite(buffer.getSample(c, i)) ? 0 : 1;
            }
            finished = true;
        });

    auto* parameters = &processor.getParameters();
    std::mt19937 random(8);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    EditorSideReads seen;
    juce::MemoryBlock state;
    for (int round = 0; !finished.load(); ++round)
    {
        auto* p = (*parameters)[static_cast<int>(random() % static_cast<unsigned>(parameters->size()))];
        // Keep the key external so the spectrum worker keeps working.
        if (dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID() != "scExternal")
            p->setValueNotifyingHost(value(random));
        readLikeTheEditor(processor, seen);
        bridge.tick();
        view.completeEvaluations();
        if (round % 50 == 0)
        {
            processor.getStateInformation(state);
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    processor.sidechainFft.removeViewer();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(seen.frames, 0);
    EXPECT_GT(seen.spectra, 0);
    EXPECT_TRUE(std::isfinite(seen.checksum));
}
} // namespace
