#include "AudioThreadAudit.h"
#include "BareXServer.h"
#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Drives the built VST3 and LV2 bundles the way hosts do, and the ways hosts get
// it wrong: every common rate and block size, automation from two threads, state
// restores, layout changes and second prepares mid-stream, hostile input. Seeds are
// fixed so every run processes the same samples.

namespace
{
using vantor::test::AudioThreadAudit;
using vantor::test::AuditCounts;

struct Format
{
    const char* name;
    const char* bundle;
};

void PrintTo(const Format& format, std::ostream* os)
{
    *os << format.name;
}

enum class Signal
{
    silence,
    square,
    dc,
    denormal,
    nonFinite,
    music
};

/** Fills channel data with one of the test signals, continuing from sample index `start`. */
void generate(Signal signal, juce::AudioBuffer<float>& buffer, int channels, std::int64_t start, double rate)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto n = start + i;
            const double t = static_cast<double>(n) / rate;
            float v = 0.0f;
            switch (signal)
            {
            case Signal::silence:
                v = 0.0f;
                break;
            case Signal::square:
                v = std::fmod(t * 110.0, 1.0) < 0.5 ? 1.0f : -1.0f;
                break;
            case Signal::dc:
                v = 0.5f;
                break;
            case Signal::denormal:
                v = (n % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f;
                break;
            case Signal::nonFinite:
                v = n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                               : (n % 3 == 1 ? std::numeric_limits<float>::infinity()
                                             : -std::numeric_limits<float>::infinity());
                break;
            case Signal::music:
            {
                // Two detuned tones under a 4 Hz pulse: compresses audibly, repeats exactly.
                const double pulse = 0.3 + 0.7 * std::pow(0.5 + 0.5 * std::sin(2.0 * M_PI * 4.0 * t), 4.0);
                v = static_cast<float>(pulse * (0.6 * std::sin(2.0 * M_PI * 220.0 * t) +
                                                0.3 * std::sin(2.0 * M_PI * (331.0 + c) * t)));
                break;
            }
            }
            buffer.setSample(c, i, v);
        }
}

struct Tally
{
    AuditCounts audit;
    std::int64_t nonFinite = 0;
    std::int64_t subnormal = 0;

    void add(const AuditCounts& counts)
    {
        audit.allocations += counts.allocations;
        audit.frees += counts.frees;
        audit.locks += counts.locks;
    }
};

class Validation : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(double rate = 48000.0, int block = 512)
    {
        return vantor::test::loadPlugin(GetParam().name, GetParam().bundle, rate, block);
    }

    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin,
                                                         const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        static juce::AudioParameterFloat dummy(juce::ParameterID{"dummy", 1}, "dummy", 0.0f, 1.0f, 0.0f);
        return &dummy;
    }

    /** Our 70 parameters, without the wrapper's own bypass and ours (tested on their own). */
    static std::vector<juce::AudioProcessorParameter*> automatable(juce::AudioPluginInstance& plugin)
    {
        std::vector<juce::AudioProcessorParameter*> list;
        for (auto* p : plugin.getParameters())
            if (!p->getName(100).containsIgnoreCase("bypass") || p->getName(100).startsWith("SC Band"))
                list.push_back(p);
        return list;
    }

    /** Processes `samples` of a signal in blocks of `block` on the calling thread, auditing
        each processBlock call; `beforeBlock` runs first, outside the audit. */
    template <typename BeforeBlock>
    Tally run(
        juce::AudioPluginInstance& plugin, Signal signal, int samples, int block, std::int64_t& clock,
        std::vector<float>* keep = nullptr, BeforeBlock&& beforeBlock = [](int) {})
    {
        Tally tally;
        const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        const int mainIn = plugin.getMainBusNumInputChannels();
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        const double rate = plugin.getSampleRate();
        for (int done = 0, index = 0; done < samples; done += block, ++index)
        {
            const int n = std::min(block, samples - done);
            buffer.setSize(channels, n, false, false, true);
            buffer.clear();
            generate(signal, buffer, mainIn, clock, rate);
            beforeBlock(index);
            {
                const AudioThreadAudit audit;
                plugin.processBlock(buffer, midi);
                tally.add(audit.counts());
            }
            for (int c = 0; c < plugin.getMainBusNumOutputChannels(); ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    tally.nonFinite += std::isfinite(v) ? 0 : 1;
                    tally.subnormal += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
                    if (keep != nullptr && c == 0)
                        keep->push_back(v);
                }
            clock += n;
        }
        return tally;
    }

    Tally run(juce::AudioPluginInstance& plugin, Signal signal, int samples, int block, std::int64_t& clock,
              std::vector<float>* keep = nullptr)
    {
        return run(plugin, signal, samples, block, clock, keep, [](int) {});
    }
};

void expectClean(const Tally& tally, const std::string& where)
{
    EXPECT_EQ(tally.nonFinite, 0) << where;
    EXPECT_EQ(tally.subnormal, 0) << where;
    EXPECT_EQ(tally.audit.allocations, 0u) << where;
    EXPECT_EQ(tally.audit.frees, 0u) << where;
    EXPECT_EQ(tally.audit.locks, 0u) << where;
}

std::string describe(double rate, int block, Signal signal)
{
    return "rate " + std::to_string(rate) + ", block " + std::to_string(block) + ", signal " +
           std::to_string(static_cast<int>(signal));
}

TEST_P(Validation, EveryRateAndBlockSizeRunsCleanOnEverySignal)
{
    // Each combination is prepared afresh and fed every signal in turn: the tails of
    // squares and DC decay through silence and the denormal range, and clean music
    // follows the non-finite block.
    const std::vector<Signal> sequence{Signal::music,    Signal::square,    Signal::silence, Signal::dc,
                                       Signal::denormal, Signal::nonFinite, Signal::music,   Signal::silence};
    int combinations = 0;
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        auto plugin = load(rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (int block : {1, 7, 64, 512, 4096})
        {
            plugin->releaseResources();
            plugin->prepareToPlay(rate, block);
            std::int64_t clock = 0;
            // Short segments with block size 1 (a call per sample) keep the run time down.
            const int segment = block == 1 ? static_cast<int>(rate / 50) : static_cast<int>(rate / 5);
            for (auto signal : sequence)
            {
                const auto tally = run(*plugin, signal, segment, block, clock);
                if (signal != Signal::nonFinite)
                    expectClean(tally, describe(rate, block, signal));
            }
            ++combinations;
        }
        // A host that sends more than it announced gets the whole block processed.
        plugin->prepareToPlay(rate, 64);
        std::int64_t clock = 0;
        expectClean(run(*plugin, Signal::music, 4 * 4096, 4096, clock),
                    describe(rate, 4096, Signal::music) + " over 64");
    }
    EXPECT_EQ(combinations, 30);
}

/** Sets every automatable parameter to a random value, in a random order. */
std::vector<std::pair<juce::AudioProcessorParameter*, float>>
randomSettings(const std::vector<juce::AudioProcessorParameter*>& parameters, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> settings;
    for (auto* p : parameters)
        settings.emplace_back(p, value(random));
    return settings;
}

TEST_P(Validation, SteadyOutputDoesNotDependOnTheOrderParametersArrive)
{
    // Two instances reach the same random settings one parameter per 64-sample block
    // in different orders, during processing; once everything has settled their outputs
    // match. Ultra is left out: its oversampler's state depends on when it was switched.
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::vector<std::vector<float>> outputs;
        for (unsigned order : {10u, 20u})
        {
            auto plugin = load();
            ASSERT_NE(plugin, nullptr);
            plugin->prepareToPlay(48000.0, 64);
            auto settings = randomSettings(automatable(*plugin), seed);
            std::shuffle(settings.begin(), settings.end(), std::mt19937(order));
            std::int64_t clock = 0;
            const auto tally =
                run(*plugin, Signal::music, 64 * static_cast<int>(settings.size()), 64, clock, nullptr,
                    [&](int block)
                    {
                        auto [p, v] = settings[static_cast<size_t>(block)];
                        p->setValueNotifyingHost(p->getName(100) == "Quality Mode" ? 0.0f : v);
                    });
            EXPECT_EQ(tally.nonFinite, 0);
            EXPECT_EQ(tally.audit.allocations, 0u) << "automation from the audio thread allocates";
            std::vector<float> out;
            run(*plugin, Signal::music, 6 * 48000, 512, clock, &out);
            outputs.emplace_back(out.end() - 4800, out.end());
        }
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-4f) << "seed " << seed << ", sample " << i;
    }
}

TEST_P(Validation, AutomationFromAnotherThreadWhileProcessing)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 256);
    const auto parameters = automatable(*plugin);
    std::atomic<bool> done{false};
    std::thread automation(
        [&]
        {
            std::mt19937 random(5);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            std::uniform_int_distribution<size_t> pick(0, parameters.size() - 1);
            while (!done.load())
            {
                parameters[pick(random)]->setValueNotifyingHost(value(random));
                std::this_thread::yield();
            }
        });
    std::int64_t clock = 0;
    Tally tally;
    for (auto signal : {Signal::music, Signal::square, Signal::silence, Signal::music})
    {
        const auto part = run(*plugin, signal, 48000, 256, clock);
        tally.nonFinite += part.nonFinite;
        tally.subnormal += part.subnormal;
        tally.add(part.audit);
    }
    done = true;
    automation.join();
    expectClean(tally, "automation from another thread");
}

TEST_P(Validation, StateRestoredMidStreamLandsOnTheSavedSettings)
{
    // One instance runs with the settings from the start; another runs on defaults and
    // has the first one's state restored mid-stream. They end up sounding the same.
    auto reference = load();
    auto restored = load();
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(restored, nullptr);
    for (auto [p, v] : randomSettings(automatable(*reference), 9))
        if (p->getName(100) != "Quality Mode")
            p->setValueNotifyingHost(v);
    reference->prepareToPlay(48000.0, 512);
    restored->prepareToPlay(48000.0, 512);
    std::int64_t referenceClock = 0, restoredClock = 0;
    run(*reference, Signal::music, 48000, 512, referenceClock);
    juce::MemoryBlock state;
    reference->getStateInformation(state);
    run(*restored, Signal::music, 48000, 512, restoredClock);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    std::vector<float> a, b;
    expectClean(run(*reference, Signal::music, 6 * 48000, 512, referenceClock, &a), "reference");
    const auto tally = run(*restored, Signal::music, 6 * 48000, 512, restoredClock, &b);
    EXPECT_EQ(tally.nonFinite, 0);
    for (size_t i = a.size() - 4800; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-4f) << "sample " << i;

    juce::MemoryBlock again;
    restored->getStateInformation(again);
    auto before = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    auto after = juce::AudioProcessor::getXmlFromBinary(again.getData(), static_cast<int>(again.getSize()));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(
        before->getChildByName("PARAMETERS") == nullptr ||
        before->getChildByName("PARAMETERS")->isEquivalentTo(after->getChildByName("PARAMETERS"), false));
}

TEST_P(Validation, LayoutChangesAndSecondPreparesMidStream)
{
    using juce::AudioChannelSet;
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::vector<std::array<AudioChannelSet, 2>> layouts{
        {AudioChannelSet::stereo(), AudioChannelSet::stereo()},
        {AudioChannelSet::stereo(), AudioChannelSet::disabled()},
        {AudioChannelSet::mono(), AudioChannelSet::mono()},
        {AudioChannelSet::mono(), AudioChannelSet::disabled()}};
    parameterNamed(*plugin, "Sidechain Input")->setValueNotifyingHost(1.0f);
    int applied = 0;
    std::int64_t clock = 0;
    for (auto [main, sidechain] : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(main);
        layout.inputBuses.add(sidechain);
        layout.outputBuses.add(main);
        plugin->releaseResources();
        if (!plugin->setBusesLayout(layout))
            continue; // LV2 fixes its ports in the manifest
        ++applied;
        plugin->prepareToPlay(44100.0, 512);
        expectClean(run(*plugin, Signal::music, 22050, 512, clock),
                    "layout " + main.getDescription().toStdString());
        // Hosts prepare again without releasing when the rate or block size changes.
        plugin->prepareToPlay(96000.0, 128);
        expectClean(run(*plugin, Signal::square, 48000, 128, clock), "second prepare");
    }
    EXPECT_GE(applied, 1);
}

TEST_P(Validation, ProcessingBeforePrepareIsHarmless)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        generate(Signal::music, buffer, 4, i * 512, 48000.0);
        plugin->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, s)));
    }
    plugin->prepareToPlay(48000.0, 512);
    std::int64_t clock = 0;
    expectClean(run(*plugin, Signal::music, 48000, 512, clock), "after a late prepare");
}

TEST_P(Validation, BypassTogglesNullAgainstTheDelayedInput)
{
    for (const char* bypassName : {"Bypass", "host"})
    {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 512);
        std::int64_t clock = 0;
        run(*plugin, Signal::music, 4800, 512, clock); // the latency follows the first block
        plugin->prepareToPlay(48000.0, 512);
        clock = 0;
        auto* bypass = juce::String(bypassName) == "host" ? plugin->getParameters().getLast()
                                                          : parameterNamed(*plugin, bypassName);
        const int latency = plugin->getLatencySamples();
        Tally tally;
        std::vector<float> out;
        for (int toggle = 0; toggle < 6; ++toggle)
        {
            bypass->setValueNotifyingHost(toggle % 2 == 0 ? 1.0f : 0.0f);
            auto part = run(*plugin, Signal::music, 9600, 512, clock, toggle % 2 == 0 ? &out : nullptr);
            tally.nonFinite += part.nonFinite;
            tally.add(part.audit);
            if (toggle % 2 == 0)
            {
                // After the 5 ms fade, what comes out is what went in `latency` samples earlier.
                juce::AudioBuffer<float> input(1, 9600);
                generate(Signal::music, input, 1, clock - 9600 - latency, 48000.0);
                for (int i = 4800; i < 9600; ++i)
                    ASSERT_NEAR(out[static_cast<size_t>(i)], input.getSample(0, i), 1e-6f)
                        << bypassName << " bypass, toggle " << toggle << ", sample " << i << ", latency "
                        << latency;
                out.clear();
            }
        }
        EXPECT_EQ(tally.nonFinite, 0);
        EXPECT_EQ(tally.audit.allocations, 0u);
    }
}

TEST_P(Validation, OutputDoesNotDependOnTheBlockSize)
{
    // Parameters held still: every sample is computed the same way however the host slices them.
    std::vector<std::vector<float>> outputs;
    for (int block : {4096, 1, 7, 64, 512})
    {
        auto plugin = load(48000.0, 4096);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 4096);
        std::int64_t clock = 0;
        std::vector<float> out;
        run(*plugin, Signal::music, 24000, block, clock, &out);
        outputs.push_back(std::move(out));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[k][i], outputs[0][i], 1e-6f) << "case " << k << ", sample " << i;
}

TEST_P(Validation, EditorOpenWhileAnotherThreadProcessesAndAutomates)
{
    // The host's layout: the message thread runs the editor (and automates, as a
    // user's mouse would), a second thread processes 2048-sample blocks.
    vantor::test::defineWindowManagerAtoms();
    auto plugin = load(48000.0, 2048);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 2048);
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setVisible(true);
    editor->addToDesktop(0);

    Tally tally;
    std::thread audio(
        [&]
        {
            std::int64_t clock = 0;
            for (auto signal : {Signal::music, Signal::square, Signal::music})
            {
                const auto part = run(*plugin, signal, 2 * 48000, 2048, clock);
                tally.nonFinite += part.nonFinite;
                tally.add(part.audit);
            }
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    /** Moves a random parameter every few milliseconds, as a user's mouse would. */
    struct Automation : juce::Timer
    {
        std::vector<juce::AudioProcessorParameter*> parameters;
        std::mt19937 random{11};
        void timerCallback() override
        {
            parameters[random() % parameters.size()]->setValueNotifyingHost(
                std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        }
    } automation;
    automation.parameters = automatable(*plugin);
    automation.startTimer(5);
    juce::MessageManager::getInstance()->runDispatchLoop();
    automation.stopTimer();
    audio.join();
    editor.reset();
    EXPECT_EQ(tally.nonFinite, 0);
    EXPECT_EQ(tally.audit.allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bundles, Validation,
                         testing::Values(Format{"VST3", VANTOR_VST3_BUNDLE},
                                         Format{"LV2", VANTOR_LV2_BUNDLE}),
                         [](const auto& test) { return std::string(test.param.name); });
} // namespace
