// Faults a DAW user would meet, checked through the built VST3 as a host loads it.
#include "PluginUnderTest.h"
#include "../support/MessageLoop.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using vantor::test::Format;
using vantor::test::HostedPlugin;
using vantor::test::noise;

float stageCount(int n) { return static_cast<float>(n - 1) / 5.0f; }
float look(float ms) { return (ms + 5.0f) / 10.0f; }

/** Noise hits four to a second, each fading over about 50 ms, over a quiet bed. */
std::vector<float> hits(int length, double rate)
{
    auto out = noise(length, 0.9f, 7);
    const int beat = static_cast<int>(rate / 4);
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] *= static_cast<float>(std::exp(-20.0 * (i % beat) / rate) + 0.01);
    return out;
}

float rmsDb(const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return juce::Decibels::gainToDecibels(buffer.getRMSLevel(channel, start, length), -200.0f);
}

/** Index of the lag (0..maxLag) at which output best matches input. */
int bestLag(const std::vector<float>& input, const float* output, int length, int maxLag)
{
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (int i = maxLag; i < length; ++i)
            score += static_cast<double>(input[static_cast<size_t>(i - lag)]) * output[i];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

bool allFinite(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            if (! std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

TEST(Vst3Settings, TheSameSettingsSoundTheSameWhateverWhenTheyArrived)
{
    // Five stages, Start -30 dB at 8:1, End -36 dB of type Glue: deep enough that a
    // make-up computed from a ramp's first step is several dB off.
    auto apply = [](const HostedPlugin& plugin)
    {
        plugin.set("Stage Count", stageCount(5));
        plugin.set("Start Threshold", 18.0f / 48.0f);
        plugin.set("Start Ratio", 0.75f);
        plugin.set("End Threshold", 12.0f / 48.0f);
        plugin.set("End Type", 0.5f);
    };
    const auto signal = hits(4 * 48000, 48000.0);
    const auto lead = hits(48000, 48000.0);
    const int tail = 2 * 48000;
    auto steadyLevel = [&](const juce::AudioBuffer<float>& out)
    { return rmsDb(out, 0, out.getNumSamples() - tail, tail); };

    HostedPlugin before;
    ASSERT_TRUE(before.loaded());
    apply(before);
    before->prepareToPlay(48000.0, 512);
    const float reference = steadyLevel(before.process(signal));

    for (int blockSize : {64, 512})
    {
        HostedPlugin during;
        during->prepareToPlay(48000.0, 512);
        during.process(lead, blockSize);
        apply(during);
        EXPECT_NEAR(steadyLevel(during.process(signal, blockSize)), reference, 0.1f) << "block " << blockSize;

        juce::MemoryBlock state;
        during->getStateInformation(state);
        HostedPlugin restored;
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        restored->prepareToPlay(48000.0, 512);
        EXPECT_NEAR(steadyLevel(restored.process(signal)), reference, 0.1f) << "restored, block " << blockSize;
    }
}

TEST(Vst3Bypass, NullsAgainstTheInputDelayedByTheReportedLatencyForLongLooks)
{
    struct Case
    {
        double rate;
        int stages;
        float quality; // normalised: 0 Normal, 1 Ultra
    };
    for (const auto& c : {Case{48000.0, 3, 0.0f}, Case{48000.0, 6, 0.0f}, Case{44100.0, 6, 1.0f},
                          Case{192000.0, 6, 0.0f}})
    {
        HostedPlugin plugin(c.rate);
        ASSERT_TRUE(plugin.loaded());
        plugin.set("Stage Count", stageCount(c.stages));
        plugin.set("Start Look", look(-5.0f));
        plugin.set("End Look", look(-5.0f));
        plugin.set("Quality Mode", c.quality);
        plugin.set("Bypass", 1.0f);
        plugin.process(std::vector<float>(512, 0.0f)); // the values arrive with audio
        plugin->prepareToPlay(c.rate, 512);
        const int latency = plugin->getLatencySamples();
        ASSERT_GE(latency, static_cast<int>(c.stages * 0.005 * c.rate)) << c.rate << " Hz, " << c.stages << " stages";

        const auto input = noise(latency + 4096);
        const auto out = plugin.process(input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ(out.getSample(ch, i), i < latency ? 0.0f : input[static_cast<size_t>(i - latency)])
                    << c.rate << " Hz, " << c.stages << " stages, channel " << ch << ", sample " << i;
    }
}

TEST(HostBypass, IsTheLatencyMatchedBypassInEveryFormat)
{
    for (auto format : {Format::vst3, Format::lv2})
    {
        const char* name = format == Format::vst3 ? "VST3" : "LV2";
        HostedPlugin plugin(48000.0, 512, format);
        ASSERT_TRUE(plugin.loaded());
        auto* hostBypass = plugin->getBypassParameter();
        ASSERT_NE(hostBypass, nullptr) << name;
        if (format == Format::vst3)
        {
            // VST3 hosts see our 70 parameters, the host bypass among them.
            EXPECT_EQ(plugin->getParameters().size(), 70);
            EXPECT_EQ(hostBypass->getName(100), "Bypass");
        }

        plugin.set("Stage Count", stageCount(6));
        plugin.set("Start Look", look(-5.0f));
        plugin.set("End Look", look(-5.0f));
        plugin.process(std::vector<float>(512, 0.0f));
        plugin->prepareToPlay(48000.0, 512);
        // LV2 reads the latency from a port written at every block, once the plug-in's message
        // thread has taken in the change the block before delivered.
        plugin.process(std::vector<float>(512, 0.0f));
        juce::Thread::sleep(100);
        plugin.process(std::vector<float>(512, 0.0f));
        const int latency = plugin->getLatencySamples();
        ASSERT_EQ(latency, 6 * 240) << name;

        hostBypass->setValueNotifyingHost(1.0f);
        const auto input = noise(48000);
        const auto out = plugin.process(input);
        // After the 5 ms crossfade the output is the input, exactly as late as reported.
        for (int i = 2 * latency; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(0, i), input[static_cast<size_t>(i - latency)]) << name << ", sample " << i;
    }
}

TEST(Vst3Latency, AutomatedLatencyReachesTheHostOnceTheMessageLoopRuns)
{
    HostedPlugin plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin->prepareToPlay(48000.0, 512);
    ASSERT_EQ(plugin->getLatencySamples(), 0);

    // Automation arrives with the audio, on the host's audio thread.
    plugin.set("Stage Count", stageCount(2));
    plugin.set("Start Look", look(-5.0f));
    plugin.set("End Look", look(-2.0f));
    std::thread audio([&plugin] { plugin.process(std::vector<float>(2048, 0.0f)); });
    audio.join();

    const int expected = 240 + 96;
    for (int tries = 0; tries < 100 && plugin->getLatencySamples() != expected; ++tries)
        vantor::test::runMessageLoop(10);
    EXPECT_EQ(plugin->getLatencySamples(), expected);
}

TEST(Vst3Latency, UltraReportsTheDelayThatAligns)
{
    for (double rate : {44100.0, 48000.0})
        for (float lookMs : {0.0f, -2.0f})
        {
            HostedPlugin plugin(rate);
            ASSERT_TRUE(plugin.loaded());
            plugin.set("Quality Mode", 1.0f);
            plugin.set("Start Look", look(lookMs));
            plugin.set("End Look", look(lookMs));
            plugin.set("Start Mix", 0.0f);
            plugin.set("End Mix", 0.0f);
            plugin.process(std::vector<float>(512, 0.0f));
            plugin->prepareToPlay(rate, 512);

            const auto input = noise(16384);
            const auto out = plugin.process(input);
            EXPECT_EQ(bestLag(input, out.getReadPointer(0), out.getNumSamples(), 2000), plugin->getLatencySamples())
                << rate << " Hz, look " << lookMs << " ms";
        }
}

TEST(Vst3Input, OneNonFiniteBlockCostsOnlyThatBlock)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        HostedPlugin plugin(rate);
        ASSERT_TRUE(plugin.loaded());
        plugin->prepareToPlay(rate, 512);
        const auto input = hits(static_cast<int>(rate), rate);
        juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels(), static_cast<int>(input.size()));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, input.data(), buffer.getNumSamples());
        // Block 4 carries a NaN on the left and an infinity on the right, and the sidechain
        // bus gets the same, as an upstream glitch would deliver them.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample(c, 4 * 512 + 100 + c, c % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                : std::numeric_limits<float>::infinity());
        plugin.processInPlace(buffer);
        EXPECT_TRUE(allFinite(buffer, 5 * 512, buffer.getNumSamples() - 5 * 512)) << rate << " Hz";
        EXPECT_GT(buffer.getRMSLevel(0, buffer.getNumSamples() / 2, buffer.getNumSamples() / 2), 0.01f)
            << rate << " Hz";
    }
}

TEST(Vst3Parameters, NonFiniteAndOutOfRangeValuesKeepThePluginWorking)
{
    HostedPlugin plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin->prepareToPlay(48000.0, 512);
    const auto input = hits(8192, 48000.0);
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -1.0f, 2.0f};

    for (float value : hostile)
    {
        for (auto* p : plugin->getParameters())
        {
            if (p == plugin->getBypassParameter())
                continue; // a bypassed plug-in would hide what the values do
            p->setValueNotifyingHost(value);
            EXPECT_FALSE(p->getText(value, 100).isEmpty()) << p->getName(100) << " at " << value;
        }
        const auto out = plugin.process(input);
        ASSERT_TRUE(allFinite(out, 0, out.getNumSamples())) << "every parameter at " << value;
    }

    // Typed texts that read as non-finite numbers map into the range too.
    for (auto* p : plugin->getParameters())
        for (const char* text : {"nan", "inf", "-inf", "1e999", "-1e999"})
        {
            const float normalised = p->getValueForText(text);
            EXPECT_TRUE(normalised >= 0.0f && normalised <= 1.0f) << p->getName(100) << " from " << text;
        }

    // The defaults bring the sound back.
    for (auto* p : plugin->getParameters())
        p->setValueNotifyingHost(p->getDefaultValue());
    const auto out = plugin.process(input);
    EXPECT_TRUE(allFinite(out, 0, out.getNumSamples()));
    EXPECT_GT(out.getRMSLevel(0, 4096, 4096), 0.01f);
}

TEST(Lv2Manifest, NamesTheOnePreset)
{
    // The one program is the manifest's one preset; a host lists it by this label.
    const auto manifest = juce::File(VANTOR_LV2_BUNDLE).getChildFile("manifest.ttl").loadFileAsString();
    ASSERT_TRUE(manifest.contains("pset:Preset"));
    EXPECT_TRUE(manifest.contains("rdfs:label \"Default\""));
}
} // namespace
