#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
struct HostedFormat
{
    const char* name;
    const char* bundle;
};

void PrintTo(const HostedFormat& format, std::ostream* os) { *os << format.name; }

using vantor::test::formatNamed;

class HostLoad : public testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        format = &formatNamed(GetParam().name);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, GetParam().bundle);
        ASSERT_EQ(found.size(), 1) << "no plug-in found in " << GetParam().bundle;
        description = *found[0];
        instance = createInstance();
        ASSERT_NE(instance, nullptr);
        // A first instance that lives as long as the process keeps the module loaded.
        static std::map<std::string, juce::AudioPluginInstance*> keepLoaded;
        if (keepLoaded.count(GetParam().name) == 0)
            keepLoaded[GetParam().name] = createInstance().release();
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto created = format->createInstanceFromDescription(description, 48000.0, 512, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return created;
    }

    juce::AudioProcessorParameter* findParameter(const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName(100) == name)
                return p;
        return nullptr;
    }

    void setPlain(const juce::String& name, float normalised)
    {
        auto* p = findParameter(name);
        ASSERT_NE(p, nullptr) << name;
        p->setValueNotifyingHost(normalised);
    }

    juce::AudioBuffer<float> process(const std::vector<float>& signal, int blockSize = 512)
    {
        const int channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, static_cast<int>(signal.size()));
        buffer.clear();
        for (int c = 0; c < instance->getMainBusNumInputChannels(); ++c)
            buffer.copyFrom(c, 0, signal.data(), static_cast<int>(signal.size()));
        juce::MidiBuffer midi;
        for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
        {
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, offset,
                                          std::min(blockSize, buffer.getNumSamples() - offset));
            instance->processBlock(view, midi);
        }
        return buffer;
    }

    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_P(HostLoad, IdentifiesItselfAsVantor)
{
    EXPECT_EQ(instance->getName(), "Vantor");
    EXPECT_EQ(description.manufacturerName, "Brenlow");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_TRUE(instance->hasEditor());
}

juce::StringArray layoutNames()
{
    juce::StringArray names{"Auto Gain",       "Stage Count",     "Stereo Mode",        "Lookahead",
                            "Quality Mode",    "Input Trim",      "Bypass",             "Sidechain Input",
                            "Sidechain Trim",  "Sidechain Audition", "Output Trim",     "Output Balance"};
    for (auto prefix : {"Start", "End"})
        for (auto suffix : {"Type", "Threshold", "Ratio", "Attack", "Release", "Knee", "Drive", "Link", "Focus",
                            "Look", "Mix"})
            names.add(juce::String(prefix) + " " + suffix);
    for (int n = 1; n <= 6; ++n)
        for (auto suffix : {"Shape", "Freq", "Gain", "Q", "Slope", "Bypass"})
            names.add("SC Band " + juce::String(n) + " " + suffix);
    return names;
}

TEST_P(HostLoad, ExposesTheSeventyParametersInLayoutOrder)
{
    // In VST3 our "bypass" is the host's bypass; LV2 adds its "enabled" port to our 70.
    const bool vst3 = juce::String(GetParam().name) == "VST3";
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), vst3 ? 70 : 71);
    juce::StringArray names;
    for (auto* p : parameters)
        names.add(p->getName(100));

    const auto expected = layoutNames();
    if (vst3)
    {
        // VST3 keeps the host's order; LV2 describes parameters as an unordered set.
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(names[i], expected[i]) << i;
    }
    else
    {
        auto remaining = names;
        for (const auto& name : expected)
        {
            const int index = remaining.indexOf(name);
            EXPECT_GE(index, 0) << name;
            remaining.remove(index);
        }
        ASSERT_EQ(remaining.size(), 1);
        EXPECT_TRUE(remaining[0].containsIgnoreCase("bypass"));
    }

    struct TextCase
    {
        const char* name;
        const char* text;
    };
    const std::vector<TextCase> defaults = {
        {"Stage Count", "3"},    {"Start Type", "Snappy"},   {"End Type", "Smooth"},
        {"Start Drive", "\xc3\x97" "1"}, {"End Focus", "even"}, {"Start Look", "0 ms"},
        {"Quality Mode", "Normal"}, {"SC Band 3 Shape", "Peak"}, {"SC Band 1 Slope", "12 dB/oct"},
    };
    // LV2 hosts show plain numbers; our texts travel through VST3 only.
    if (juce::String(GetParam().name) != "VST3")
        return;
    for (const auto& c : defaults)
    {
        auto* p = findParameter(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->getText(p->getValue(), 100), juce::String::fromUTF8(c.text)) << c.name;
    }
}

TEST_P(HostLoad, AcceptsAndRefusesBusLayouts)
{
    using juce::AudioChannelSet;
    auto layout = [](AudioChannelSet in, AudioChannelSet out, AudioChannelSet sidechain)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.inputBuses.add(sidechain);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_EQ(instance->getBusCount(true), 2);
    EXPECT_EQ(instance->getBusCount(false), 1);
    EXPECT_TRUE(instance->checkBusesLayoutSupported(
        layout(AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::stereo())));
    if (juce::String(GetParam().name) == "VST3")
    {
        // LV2 fixes its ports in the manifest; VST3 hosts may negotiate.
        EXPECT_TRUE(instance->checkBusesLayoutSupported(
            layout(AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::mono())));
        EXPECT_FALSE(instance->checkBusesLayoutSupported(
            layout(AudioChannelSet::mono(), AudioChannelSet::stereo(), AudioChannelSet::stereo())));
    }
}

TEST_P(HostLoad, ReportsTheLookAheadAsLatency)
{
    // Start look -5 ms over one stage: 240 samples at 48 kHz.
    setPlain("Stage Count", 0.0f);
    setPlain("Start Look", 0.0f);
    instance->prepareToPlay(48000.0, 512);
    // Hosts deliver parameter changes with the audio; the report follows the next block.
    process(std::vector<float>(512, 0.0f));
    instance->prepareToPlay(48000.0, 512);
    // LV2 reads the latency from a port written at every block, once the plug-in's message
    // thread has taken in the change the block before delivered.
    juce::Thread::sleep(100);
    process(std::vector<float>(512, 0.0f));
    EXPECT_EQ(instance->getLatencySamples(), 240);
}

TEST_P(HostLoad, PassesAudioThroughTrimsBalanceAndBypass)
{
    // Fully dry stages leave only the frame around the cascade.
    setPlain("Start Mix", 0.0f);
    setPlain("End Mix", 0.0f);
    instance->prepareToPlay(48000.0, 512);
    // Output trim +6 dB (normalised 30/48) and balance fully right (left silenced).
    setPlain("Output Trim", 30.0f / 48.0f);
    setPlain("Output Balance", 1.0f);
    auto out = process(std::vector<float>(4096, 0.25f));
    EXPECT_NEAR(out.getSample(1, 4000), 0.25f * juce::Decibels::decibelsToGain(6.0f), 1e-3f);
    EXPECT_NEAR(out.getSample(0, 4000), 0.0f, 1e-6f);

    setPlain("Bypass", 1.0f);
    out = process(std::vector<float>(4096, 0.25f));
    EXPECT_NEAR(out.getSample(0, 4000), 0.25f, 1e-6f);
    EXPECT_NEAR(out.getSample(1, 4000), 0.25f, 1e-6f);
}

/** Kick-like thumps and noisy snare-like hits, four to a second, over a quiet bed. */
std::vector<float> drumLoop(int length, double rate)
{
    std::vector<float> out(static_cast<size_t>(length));
    juce::Random random(7);
    const int beat = static_cast<int>(rate / 4);
    for (int i = 0; i < length; ++i)
    {
        const int inBeat = i % beat;
        const bool snare = (i / beat) % 2 == 1;
        const double t = inBeat / rate;
        const double envelope = std::exp(-t * (snare ? 30.0 : 18.0));
        const double body = snare ? (random.nextFloat() * 2.0f - 1.0f) : std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * t);
        out[(size_t) i] = static_cast<float>(0.9 * envelope * body + 0.01 * (random.nextFloat() * 2.0f - 1.0f));
    }
    return out;
}

/** Level in dB of 5 ms windows. */
std::vector<float> windowLevels(const float* samples, int length, int window)
{
    std::vector<float> levels;
    for (int start = 0; start + window <= length; start += window)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += samples[i] * samples[i];
        levels.push_back(juce::Decibels::gainToDecibels(static_cast<float>(std::sqrt(sum / window)), -120.0f));
    }
    return levels;
}

TEST_P(HostLoad, DefaultSettingsCompressDrumsAndKeepACentredImageCentred)
{
    instance->prepareToPlay(48000.0, 512);
    const int latency = instance->getLatencySamples();
    const auto drums = drumLoop(4 * 48000, 48000.0);
    const auto out = process(drums);

    // Compare the input and output levels window by window, aligned by the latency:
    // how much more the hits are turned down than the quiet bed is the gain reduction.
    const int window = 240;
    const auto in = windowLevels(drums.data(), static_cast<int>(drums.size()) - latency, window);
    const auto result = windowLevels(out.getReadPointer(0) + latency, out.getNumSamples() - latency, window);
    float loudest = -1000.0f, quietest = 1000.0f;
    for (size_t w = 200; w < in.size(); ++w) // skip the first second: attack and make-up settle
    {
        if (in[w] < -40.0f)
            continue;
        const float gain = result[w] - in[w];
        loudest = std::max(loudest, gain);
        quietest = std::min(quietest, gain);
    }
    const float reduction = loudest - quietest;
    std::cout << "[ host " << GetParam().name << " ] drum loop gain reduction " << reduction << " dB, latency "
              << latency << " samples" << std::endl;
    EXPECT_GT(reduction, 3.0f);

    for (int i = 0; i < out.getNumSamples(); i += 7)
        ASSERT_NEAR(out.getSample(0, i), out.getSample(1, i), 1e-6f) << i;
}

TEST_P(HostLoad, DeliversTheLatencyItReports)
{
    // Start look -2 ms over one stage: the output must lag by the reported latency.
    setPlain("Stage Count", 0.0f);
    setPlain("Start Look", 3.0f / 10.0f);
    setPlain("Start Mix", 0.0f);
    setPlain("End Mix", 0.0f);
    instance->prepareToPlay(48000.0, 512);
    process(std::vector<float>(512, 0.0f));
    instance->prepareToPlay(48000.0, 512);
    // LV2 reads the latency from a port written at every block, once the plug-in's message
    // thread has taken in the change the block before delivered.
    juce::Thread::sleep(100);
    process(std::vector<float>(512, 0.0f));
    const int latency = instance->getLatencySamples();
    ASSERT_EQ(latency, 96);

    // The look-ahead delay glides in after a prepare; the impulse comes once it has settled.
    std::vector<float> impulse(48000, 0.0f);
    impulse[24000] = 1.0f;
    const auto out = process(impulse);
    int peak = 0;
    for (int i = 1; i < out.getNumSamples(); ++i)
        if (std::abs(out.getSample(0, i)) > std::abs(out.getSample(0, peak)))
            peak = i;
    EXPECT_EQ(peak, 24000 + latency);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostLoad,
                         testing::Values(HostedFormat{"VST3", VANTOR_VST3_BUNDLE},
                                         HostedFormat{"LV2", VANTOR_LV2_BUNDLE}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
} // namespace
