#include "../support/MessageLoop.h"
#include "AudioThreadAudit.h"
#include "BareXServer.h"
#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    /** The wrapper's process entry (mangled), which takes the framework's callback lock. */
    const char* wrapperEntry;
    /** Every instance runs with its editor open: the bridge's timer reads the analyser,
        the spectrum worker serves, and automation reaches the bridge's listener. */
    bool editorOpen;
};

std::string nameOf(const Format& format)
{
    return std::string(format.name) + (format.editorOpen ? "_EditorOpen" : "");
}

void PrintTo(const Format& format, std::ostream* os)
{
    *os << nameOf(format);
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
    /** Process calls as the plug-in sees them: a block longer than prepared reaches it in
        prepared-size slices. */
    std::size_t slices = 0;
    std::int64_t nonFinite = 0;
    std::int64_t subnormal = 0;
    float peak = 0.0f;

    void add(const Tally& other)
    {
        peak = std::max(peak, other.peak);
        audit += other.audit;
        slices += other.slices;
        nonFinite += other.nonFinite;
        subnormal += other.subnormal;
    }
};

/** The host's audio thread: one long-lived thread, as hosts have, which runs each job
    while the caller waits. Processing stays off the message thread, as in a host. */
class AudioThread
{
public:
    AudioThread() : thread([this] { serve(); }) {}

    ~AudioThread()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Runs `job` on the audio thread. Called on the message thread, it keeps dispatching
        messages meanwhile (timers, the editor), as a host's message thread does. */
    void run(std::function<void()> job)
    {
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        std::unique_lock lock(mutex);
        pending = std::move(job);
        wake.notify_all();
        while (pending)
        {
            if (onMessageThread)
            {
                lock.unlock();
                while (juce::detail::dispatchNextMessageOnSystemQueue(true))
                {
                }
                lock.lock();
            }
            wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return !pending; });
        }
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return stopping || pending; });
            if (stopping)
                return;
            lock.unlock();
            pending();
            lock.lock();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stopping = false;
    std::thread thread;
};

AudioThread& audioThread()
{
    static AudioThread thread;
    return thread;
}

class Validation : public testing::TestWithParam<Format>
{
protected:
    // The plug-in's windowing looks its atoms up once, when the first instance loads,
    // so they must exist on the bare X server before then.
    static void SetUpTestSuite() { vantor::test::defineWindowManagerAtoms(); }

    /** Closes an instance's editor before deleting the instance, as hosts must. */
    struct CloseEditorFirst
    {
        void operator()(juce::AudioPluginInstance* plugin) const
        {
            delete plugin->getActiveEditor();
            delete plugin;
        }
    };
    using Instance = std::unique_ptr<juce::AudioPluginInstance, CloseEditorFirst>;

    Instance load(double rate = 48000.0, int block = 512)
    {
        Instance plugin(vantor::test::loadPlugin(GetParam().name, GetParam().bundle, rate, block).release());
        prepared[plugin.get()] = {rate, block};
        excuseFrameworkLocks();
        if (plugin != nullptr && GetParam().editorOpen)
        {
            auto* editor = plugin->createEditorIfNeeded();
            if (editor == nullptr)
                ADD_FAILURE() << "no editor";
            else
            {
                editor->setVisible(true);
                editor->addToDesktop(0);
            }
        }
        return plugin;
    }

    /** Finds JUCE's functions that take the locks the audit keeps apart, in the loaded bundle. */
    void excuseFrameworkLocks() const
    {
        using vantor::test::FrameworkLock;
        const std::pair<const char*, FrameworkLock> functions[]{
            {GetParam().wrapperEntry, FrameworkLock::callback},
            {"_ZN4juce23AudioProcessorParameter34sendValueChangedMessageToListenersEf",
             FrameworkLock::notification},
            {"_ZN4juce28AudioProcessorValueTreeState16ParameterAdapter21parameterValueChangedEif",
             FrameworkLock::notification}};
        for (auto [symbol, kind] : functions)
        {
            const auto found = vantor::test::findLoadedFunction(std::string(GetParam().bundle) + "/", symbol);
            if (found)
                vantor::test::excuseLocksTakenBy(*found, kind);
            else
                ADD_FAILURE() << "no " << symbol << " in the loaded bundle (stripped?)";
        }
    }

    static juce::AudioProcessorParameter*
    parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name,
                   const juce::AudioProcessorParameter* except = nullptr)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == name && p != except)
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

    /** Processes `samples` of a signal in blocks of `block` on the audio thread, auditing
        each processBlock call; `beforeBlock` runs first on the same thread, outside the
        audit. */
    template <typename BeforeBlock>
    Tally run(
        juce::AudioPluginInstance& plugin, Signal signal, int samples, int block, std::int64_t& clock,
        std::vector<float>* keep = nullptr, BeforeBlock&& beforeBlock = [](int) {})
    {
        Tally tally;
        audioThread().run([&] { tally = process(plugin, signal, samples, block, clock, keep, beforeBlock); });
        return tally;
    }

    /** Prepares as a host does, and remembers the rate and block size: JUCE's LV2 hosting
        reports neither. */
    void prepare(juce::AudioPluginInstance& plugin, double rate, int block)
    {
        plugin.prepareToPlay(rate, block);
        prepared[&plugin] = {rate, block};
    }

    std::map<const juce::AudioPluginInstance*, std::pair<double, int>> prepared;

    /** While set, run() calls processBlockBypassed, as a host does for a bypassed plug-in. */
    bool hostBypassed = false;

    template <typename BeforeBlock>
    Tally process(juce::AudioPluginInstance& plugin, Signal signal, int samples, int block,
                  std::int64_t& clock, std::vector<float>* keep, BeforeBlock& beforeBlock) const
    {
        Tally tally;
        const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        const int mainIn = plugin.getMainBusNumInputChannels();
        const auto [rate, preparedBlock] = prepared.at(&plugin);
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        for (int done = 0, index = 0; done < samples; done += block, ++index)
        {
            const int n = std::min(block, samples - done);
            buffer.setSize(channels, n, false, false, true);
            buffer.clear();
            generate(signal, buffer, mainIn, clock, rate);
            beforeBlock(index);
            {
                const AudioThreadAudit audit;
                if (hostBypassed)
                    plugin.processBlockBypassed(buffer, midi);
                else
                    plugin.processBlock(buffer, midi);
                tally.audit += audit.counts();
            }
            tally.slices += static_cast<std::size_t>((n + preparedBlock - 1) / preparedBlock);
            for (int c = 0; c < plugin.getMainBusNumOutputChannels(); ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    tally.nonFinite += std::isfinite(v) ? 0 : 1;
                    tally.subnormal += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
                    tally.peak = std::max(tally.peak, std::isfinite(v) ? std::abs(v) : 0.0f);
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
    EXPECT_LE(tally.audit.callbackLocks, tally.slices) << where;
    // The loader allocates on a thread's first use of a module's thread-locals: the block,
    // and the thread's table of modules when it must grow.
    EXPECT_LE(tally.audit.loaderAllocations, 2u) << where;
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
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        auto plugin = load(rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (int block : {1, 7, 64, 512, 4096})
        {
            plugin->releaseResources();
            prepare(*plugin, rate, block);
            std::int64_t clock = 0;
            // Short segments with block size 1 (a call per sample) keep the run time down.
            const int segment = block == 1 ? static_cast<int>(rate / 50) : static_cast<int>(rate / 5);
            for (auto signal : sequence)
            {
                const auto tally = run(*plugin, signal, segment, block, clock);
                if (signal != Signal::nonFinite)
                    expectClean(tally, describe(rate, block, signal));
                if (signal == Signal::music)
                {
                    EXPECT_GT(tally.peak, 0.01f) << "silent: " << describe(rate, block, signal);
                }
            }
        }
        // A host that sends more than it announced gets the whole block processed.
        prepare(*plugin, rate, 64);
        std::int64_t clock = 0;
        const auto oversized = run(*plugin, Signal::music, 4 * 4096, 4096, clock);
        expectClean(oversized, describe(rate, 4096, Signal::music) + " over 64");
        EXPECT_GT(oversized.peak, 0.01f) << "silent: " << describe(rate, 4096, Signal::music) << " over 64";
    }
}

/** Two outputs of the same settings agree. Some settings (slow releases, long character
    memories) are still converging after 6 s, by well under a percent of the level. */
void expectConverged(const std::vector<float>& a, const std::vector<float>& b, const std::string& where)
{
    ASSERT_EQ(a.size(), b.size());
    float peak = 0.0f;
    for (float v : a)
        peak = std::max(peak, std::abs(v));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-4f + 5e-3f * peak) << where << ", sample " << i;
}

/** Left off when settings must converge. Ultra: its oversampler's state depends on when it
    was switched. The external key: the test feeds the sidechain bus silence, under which
    the detectors only release, for seconds, rather than follow the programme. */
bool heldOff(const juce::AudioProcessorParameter& p)
{
    return p.getName(100) == "Quality Mode" || p.getName(100) == "Sidechain Input";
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
    // match.
    float loudest = 0.0f;
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::vector<std::vector<float>> outputs;
        for (unsigned order : {10u, 20u})
        {
            auto plugin = load();
            ASSERT_NE(plugin, nullptr);
            prepare(*plugin, 48000.0, 64);
            auto settings = randomSettings(automatable(*plugin), seed);
            std::shuffle(settings.begin(), settings.end(), std::mt19937(order));
            std::int64_t clock = 0;
            const auto tally =
                run(*plugin, Signal::music, 64 * static_cast<int>(settings.size()), 64, clock, nullptr,
                    [&](int block)
                    {
                        auto [p, v] = settings[static_cast<size_t>(block)];
                        p->setValueNotifyingHost(heldOff(*p) ? 0.0f : v);
                    });
            expectClean(tally, "automation from the audio thread, seed " + std::to_string(seed));
            std::vector<float> out;
            loudest = std::max(loudest, run(*plugin, Signal::music, 6 * 48000, 512, clock, &out).peak);
            outputs.emplace_back(out.end() - 4800, out.end());
        }
        // Some settings (slow releases, long character memories) still converge after 6 s,
        // by well under a percent of the level.
        float peak = 0.0f;
        for (float v : outputs[0])
            peak = std::max(peak, std::abs(v));
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-4f + 5e-3f * peak)
                << "seed " << seed << ", sample " << i;
    }
    EXPECT_GT(loudest, 0.01f) << "every setting silent";
}

TEST_P(Validation, AutomationFromAnotherThreadWhileProcessing)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    prepare(*plugin, 48000.0, 256);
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
        tally.add(run(*plugin, signal, 48000, 256, clock));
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
        if (!heldOff(*p))
            p->setValueNotifyingHost(v);
    prepare(*reference, 48000.0, 512);
    prepare(*restored, 48000.0, 512);
    std::int64_t referenceClock = 0, restoredClock = 0;
    run(*reference, Signal::music, 48000, 512, referenceClock);
    juce::MemoryBlock state;
    reference->getStateInformation(state);
    run(*restored, Signal::music, 48000, 512, restoredClock);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    std::vector<float> a, b;
    const auto heard = run(*reference, Signal::music, 6 * 48000, 512, referenceClock, &a);
    expectClean(heard, "reference");
    EXPECT_GT(heard.peak, 1e-3f) << "silent settings";
    expectClean(run(*restored, Signal::music, 6 * 48000, 512, restoredClock, &b), "restored");
    expectConverged({a.end() - 4800, a.end()}, {b.end() - 4800, b.end()}, "restored");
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
        prepare(*plugin, 44100.0, 512);
        expectClean(run(*plugin, Signal::music, 22050, 512, clock),
                    "layout " + main.getDescription().toStdString());
        // Hosts prepare again without releasing when the rate or block size changes.
        prepare(*plugin, 96000.0, 128);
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
        audioThread().run([&] { plugin->processBlock(buffer, midi); });
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, s)));
    }
    prepare(*plugin, 48000.0, 512);
    std::int64_t clock = 0;
    expectClean(run(*plugin, Signal::music, 48000, 512, clock), "after a late prepare");
}

TEST_P(Validation, BypassTogglesNullAgainstTheDelayedInput)
{
    // Ours and the host's (which JUCE's hosting drives by processBlockBypassed, and for
    // LV2 through its bypass parameter). Look-ahead and Ultra give the dry path a
    // latency to match.
    for (const bool byHost : {false, true})
    {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        parameterNamed(*plugin, "Start Look")->setValueNotifyingHost(0.3f);   // 2 ms ahead
        parameterNamed(*plugin, "Quality Mode")->setValueNotifyingHost(1.0f); // Ultra
        prepare(*plugin, 48000.0, 512);
        std::int64_t clock = 0;
        // The latency is reported from the message thread; LV2 hosts read it from a port
        // the next block writes.
        run(*plugin, Signal::music, 4800, 512, clock);
        vantor::test::runMessageLoop(100);
        run(*plugin, Signal::music, 512, 512, clock);
        const int latency = plugin->getLatencySamples();
        EXPECT_GT(latency, 96);

        // In VST3 ours is the host's bypass; LV2's host bypass (its "enabled" port) is another
        // parameter called "Bypass".
        auto* ours = plugin->getBypassParameter();
        for (auto* p : plugin->getParameters())
            if (p->getName(100) == "Bypass" && p != plugin->getBypassParameter())
                ours = p;
        ASSERT_NE(ours, nullptr);
        Tally tally;
        for (int toggle = 0; toggle < 6; ++toggle)
        {
            const bool bypassed = toggle % 2 == 0;
            if (byHost && plugin->getBypassParameter() != nullptr)
                plugin->getBypassParameter()->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
            if (!byHost)
                ours->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
            hostBypassed = byHost && bypassed;
            const auto start = clock;
            std::vector<float> out;
            tally.add(run(*plugin, Signal::music, 9600, 512, clock, &out));
            hostBypassed = false;
            if (!bypassed)
                continue;
            // After the 5 ms fade, what comes out is what went in `latency` samples earlier.
            juce::AudioBuffer<float> input(1, 9600);
            generate(Signal::music, input, 1, start - latency, 48000.0);
            for (int i = 4800; i < 9600; ++i)
                ASSERT_NEAR(out[static_cast<size_t>(i)], input.getSample(0, i), 1e-6f)
                    << (byHost ? "host" : "our") << " bypass, toggle " << toggle << ", sample " << i
                    << ", latency " << latency;
        }
        expectClean(tally, byHost ? "host bypass" : "our bypass");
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
        prepare(*plugin, 48000.0, 4096);
        std::int64_t clock = 0;
        std::vector<float> out;
        EXPECT_GT(run(*plugin, Signal::music, 24000, block, clock, &out).peak, 0.01f)
            << "silent, block " << block;
        outputs.push_back(std::move(out));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[k][i], outputs[0][i], 1e-6f) << "case " << k << ", sample " << i;
}

TEST_P(Validation, AutomationFromTheMessageThreadWhileProcessing)
{
    // The host's layout: the message thread automates, as a user's mouse on a host's
    // control would, while the audio thread processes 2048-sample blocks.
    auto plugin = load(48000.0, 2048);
    ASSERT_NE(plugin, nullptr);
    prepare(*plugin, 48000.0, 2048);

    /** Moves a random parameter every few milliseconds. */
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
    Tally tally;
    std::int64_t clock = 0;
    for (auto signal : {Signal::music, Signal::square, Signal::music})
        tally.add(run(*plugin, signal, 2 * 48000, 2048, clock));
    automation.stopTimer();
    expectClean(tally, "automation from the message thread");
}

constexpr const char* kVst3Entry =
    "_ZN4juce17JuceVST3Component17processAudioSliceIfEEvRN9Steinberg3Vst11ProcessDataE";
constexpr const char* kLv2Entry = "_ZN4juce10lv2_client17LV2PluginInstance3runEj";

INSTANTIATE_TEST_SUITE_P(Bundles, Validation,
                         testing::Values(Format{"VST3", VANTOR_VST3_BUNDLE, kVst3Entry, false},
                                         Format{"VST3", VANTOR_VST3_BUNDLE, kVst3Entry, true},
                                         Format{"LV2", VANTOR_LV2_BUNDLE, kLv2Entry, false},
                                         Format{"LV2", VANTOR_LV2_BUNDLE, kLv2Entry, true}),
                         [](const auto& test) { return nameOf(test.param); });
} // namespace
