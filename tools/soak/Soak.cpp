// Long-running render: programme material at 48 kHz through six three-band stages
// in Ultra with an external key, as fast as it runs, while the editor-side readers
// (analyser ring, block meters, spectrum) run on the message thread and every
// bookend parameter is automated. Checks that memory stays flat and every output
// sample is finite; prints the time it took.
//
//   vantor_soak [--minutes N]   (default 60)

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** Resident memory in kB, from the kernel's own account. */
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

/** Drums, a bass line and a pad with sections that change every 8 s; the key is the kick alone. */
class Programme
{
public:
    void next(juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            const double t = static_cast<double>(n) / kRate;
            const double beat = std::fmod(t * 2.0, 1.0);
            const int section = static_cast<int>(t / 8.0) % 4;
            const double kick =
                std::exp(-beat * 18.0) * std::sin(2.0 * M_PI * (50.0 + 60.0 * std::exp(-beat * 30.0)) * beat);
            const double snare =
                std::fmod(t * 2.0 + 0.5, 2.0) < 1.0 ? 0.0 : std::exp(-beat * 25.0) * noise(random);
            const double bass = 0.3 * std::sin(2.0 * M_PI * (section == 2 ? 55.0 : 41.2) * t);
            const double pad =
                0.15 * (section % 2) * std::sin(2.0 * M_PI * 330.0 * t) * std::sin(2.0 * M_PI * 0.25 * t);
            const auto left = static_cast<float>(0.8 * kick + 0.4 * snare + bass + pad);
            const auto right = static_cast<float>(0.8 * kick + 0.3 * snare + bass - pad);
            buffer.setSample(0, i, left);
            buffer.setSample(1, i, right);
            buffer.setSample(2, i, static_cast<float>(kick));
            buffer.setSample(3, i, static_cast<float>(kick));
        }
    }

private:
    std::int64_t n = 0;
    std::mt19937 random{17};
    std::uniform_real_distribution<double> noise{-1.0, 1.0};
};

void set(VantorProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameterTree.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}
} // namespace

int main(int argc, char** argv)
{
    double minutes = 60.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--minutes")
            minutes = std::atof(argv[i + 1]);

    const juce::ScopedJuceInitialiser_GUI juce;
    VantorProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    processor.setBusesLayout(layout);
    set(processor, "stageCount", 6.0f);
    set(processor, "oversampling", 2.0f); // Ultra
    set(processor, "startType", 6.0f);    // Smash: every stage splits into three bands
    set(processor, "scExternal", 1.0f);
    processor.prepareToPlay(kRate, kBlock);

    const auto totalBlocks = static_cast<std::int64_t>(minutes * 60.0 * kRate / kBlock);
    std::atomic<std::int64_t> blocksDone{0};
    std::atomic<long> nonFinite{0};
    std::atomic<long> rssAfterWarmUp{0};
    // The spectrum and the analyser run only while someone watches them, as an open editor does.
    processor.sidechainFft.addViewer();
    processor.analyzerFrames.addViewer();
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(4, kBlock);
            juce::MidiBuffer midi;
            Programme programme;
            for (std::int64_t block = 0; block < totalBlocks; ++block)
            {
                programme.next(buffer);
                processor.processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        nonFinite += std::isfinite(buffer.getSample(c, i)) ? 0 : 1;
                if (block == static_cast<std::int64_t>(10.0 * kRate / kBlock))
                    rssAfterWarmUp = residentKb();
                blocksDone = block + 1;
            }
        });

    // The message thread: automation of the bookends, and the editor's reads.
    const char* automated[] = {"startThreshold", "endThreshold", "startRatio", "endRatio",   "startAttack",
                               "endRelease",     "startDrive",   "endLink",    "startFocus", "endMix",
                               "startLook",      "input",        "output",     "scGain"};
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const auto started = std::chrono::steady_clock::now();
    long framesRead = 0, spectraRead = 0;
    vantor::SidechainFft::Spectrum spectrum;
    while (blocksDone.load() < totalBlocks)
    {
        for (auto* id : automated)
            processor.parameterTree.getParameter(id)->setValueNotifyingHost(value(random));
        if (processor.analyzerFrames.frameSequence.load(std::memory_order_acquire) > 0)
            ++framesRead;
        spectraRead += processor.sidechainFft.readSpectrum(spectrum) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    audio.join();
    processor.sidechainFft.removeViewer();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long rssEnd = residentKb();
    const long growthKb = rssEnd - rssAfterWarmUp.load();
    const double audioSeconds = static_cast<double>(totalBlocks) * kBlock / kRate;

    std::printf("soak: %.1f min of audio in %.1f s (%.2fx real time); resident memory %ld kB after 10 s, %ld "
                "kB at the "
                "end (%+ld kB); %ld non-finite samples; %ld frame and %ld spectrum reads\n",
                audioSeconds / 60.0, seconds, audioSeconds / seconds, rssAfterWarmUp.load(), rssEnd, growthKb,
                nonFinite.load(), framesRead, spectraRead);
    // Flat: allow for the allocator's and the message queue's noise, nothing that grows with time.
    const bool flat = growthKb < 2048;
    return nonFinite.load() == 0 && flat && spectraRead > 0 ? 0 : 1;
}
