/*
 * Feeds the built plug-ins damaged state and overlong blocks through JUCE's hosting, and checks
 * parameter values and audio afterwards. The VST3 state test saves one intact state, takes the
 * component block out of the host's XML, and each round puts a damaged copy back before
 * processing. The LV2 test rewrites only the size declared in the state text and watches one
 * parameter. The block test runs two instances side by side and compares their output sample by
 * sample. Every test prepares its plug-in before processing, and the random seeds are fixed.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// What a host can hand the built plug-ins beyond our own code's reach: damaged
// state blocks, which the format wrappers read before the processor sees them,
// and blocks longer than the host announced.

namespace
{
using vantor::test::loadPlugin;

/** Damage of the kinds a project file suffers, from a fixed seed. */
class BlockDamage
{
public:
    explicit BlockDamage(unsigned seed) : random(seed) {}

    // Works on a copy, so damage never piles up from one call to the next. It makes one to three
    // moves and stops early once a truncation has emptied the block, because the moves need at
    // least one byte to index.
    juce::MemoryBlock apply(const juce::MemoryBlock& intact)
    {
        juce::MemoryBlock block(intact);
        const int moves = 1 + pick(3);
        for (int i = 0; i < moves && block.getSize() > 0; ++i)
            applyOne(block);
        return block;
    }

private:
    // Uniform in 0 to n - 1; an n of 0 or less gives 0, since the distribution needs its bounds in
    // order. The standard fixes the engine's sequence but not the distribution's mapping, so a
    // failing round may have another number under another standard library.
    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(random); }

    // The block must not be empty. Truncation and insertion can move its storage, so neither may
    // use the bytes pointer after resizing.
    void applyOne(juce::MemoryBlock& block)
    {
        static const char* const xmlText[] = {"<",
                                              "/>",
                                              "\"",
                                              "&amp;",
                                              "&#0;",
                                              "]]>",
                                              "<!--",
                                              "<PARAM id=\"x\"/>",
                                              " value=\"nan\"",
                                              " value=\"1e999\"",
                                              "</PARAMETERS>",
                                              "\xff\xfe"};
        auto* bytes = static_cast<juce::uint8*>(block.getData());
        const int size = static_cast<int>(block.getSize());
        switch (pick(5))
        {
        case 0: // bit flips anywhere
            // One to eight flips; two may hit the same bit and cancel, so a block can come out
            // unchanged.
            for (int n = 1 + pick(8); n > 0; --n)
                bytes[pick(size)] ^= static_cast<juce::uint8>(1 << pick(8));
            break;
        case 1: // truncation
            // The new size is 0 to size - 1, so at least one byte is lost.
            block.setSize(static_cast<size_t>(pick(size)));
            break;
        case 2: // a run of one byte value
        {
            // The run is cut at the block's end: starting at the last byte gives length 1 whatever
            // was drawn.
            const int at = pick(size), length = std::min(size - at, 1 + pick(64));
            std::memset(bytes + at, pick(2) == 0 ? 0 : pick(256), static_cast<size_t>(length));
            break;
        }
        case 3: // XML text inserted
        {
            const char* text = xmlText[pick(static_cast<int>(std::size(xmlText)))];
            // There are size + 1 places to insert, the last being the very end. The text goes in
            // without its terminating zero.
            block.insert(text, std::strlen(text), static_cast<size_t>(pick(size + 1)));
            break;
        }
        default: // the wrapper's tail: its zero marker, private data and their size
        {
            // With 200 bytes this hits one of 152 to 199; a block shorter than 48 bytes can be hit
            // anywhere.
            const int tail = std::min(size, 48);
            bytes[size - 1 - pick(tail)] = static_cast<juce::uint8>(pick(256));
            break;
        }
        }
    }

    // Runs on across calls, so a round's damage depends on every draw before it: starting the loop
    // at a later round would not reproduce that round.
    std::mt19937 random;
};

/** JUCE's VST3 hosting wraps the plug-in's own block (the component state) in XML;
    these reach that block. */
juce::MemoryBlock componentState(const juce::XmlElement& hostState)
{
    // Stays empty when the XML has no such child; the caller's size check catches that.
    // MemoryBlock's text encoding is its own form of base64, so it must be read and written by the
    // matching pair of calls.
    juce::MemoryBlock block;
    if (auto* component = hostState.getChildByName("IComponent"))
        block.fromBase64Encoding(component->getAllSubText());
    return block;
}

// Takes the XML by value, so the caller's intact copy survives for the next round. The IComponent
// child must exist, which the caller has shown by reading a block out of it.
void restoreComponentState(juce::AudioPluginInstance& plugin, juce::XmlElement hostState,
                           const juce::MemoryBlock& block)
{
    auto* component = hostState.getChildByName("IComponent");
    // The old text has to go first, or the new block would be appended to it and both would be
    // read as one.
    component->deleteAllTextElements();
    component->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(hostState, wrapped);
    plugin.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

// Every sample of every channel is drawn separately, from -0.5 up to 0.5.
void fillWithNoise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

// Processing is in place, so the buffer needs as many channels as the larger side, sidechain
// inputs included.
juce::AudioBuffer<float> hostBuffer(juce::AudioPluginInstance& plugin, int samples)
{
    return juce::AudioBuffer<float>(
        std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), samples);
}

TEST(DamagedState, MutatedVst3BlocksLeaveParametersInRangeAndAudioFinite)
{
    auto plugin = loadPlugin("VST3", VANTOR_VST3_BUNDLE);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);
    for (const auto* name : {"Start Ratio", "End Threshold", "Stage Count", "Start Look"})
    {
        auto* p = parameterNamed(*plugin, name);
        ASSERT_NE(p, nullptr) << name;
        p->setValueNotifyingHost(0.7f);
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto hostState =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(hostState, nullptr);
    const auto intact = componentState(*hostState);
    // An empty or tiny block would let the loop below pass without testing much.
    ASSERT_GT(intact.getSize(), 100u);

    BlockDamage damage(20261215);
    juce::Random noise(3);
    auto audio = hostBuffer(*plugin, 128);
    juce::MidiBuffer midi;
    // One instance takes all the rounds without a reset, so each damaged state loads over whatever
    // the last one left.
    for (int round = 0; round < 2000; ++round)
    {
        restoreComponentState(*plugin, *hostState, damage.apply(intact));
        for (auto* p : plugin->getParameters())
        {
            const float value = p->getValue();
            // NaN fails both comparisons, so this catches it as well as values out of range.
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f)
                << "round " << round << ": " << p->getName(100) << " = " << value;
        }
        fillWithNoise(audio, noise);
        plugin->processBlock(audio, midi);
        ASSERT_TRUE(allFinite(audio)) << "round " << round;
    }
}

/** JUCE's LV2 hosting keeps the plug-in's state as Turtle text; the plug-in's own
    block is a string in it, "<decoded size>.<base64>". */
juce::String withDeclaredSize(const juce::String& hostState, const juce::String& size)
{
    // Finds the first quote after the key, then the first dot after that quote, and replaces what
    // lies between: "120.abc" with size "-1" becomes "-1.abc". The data after the dot is
    // untouched, so only the declared size is wrong. The key must be present.
    const int key = hostState.indexOf("StateString");
    const int open = hostState.indexOfChar(key, '"');
    const int dot = hostState.indexOfChar(open, '.');
    return hostState.substring(0, open + 1) + size + hostState.substring(dot);
}

TEST(DamagedState, Lv2StateWhoseSizeTheTextCannotHoldIsRefused)
{
    auto plugin = loadPlugin("LV2", VANTOR_LV2_BUNDLE);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);
    auto* ratio = parameterNamed(*plugin, "Start Ratio");
    ASSERT_NE(ratio, nullptr);
    auto audio = hostBuffer(*plugin, 512);
    juce::MidiBuffer midi;
    // The LV2 plug-in reports parameter values to the host as it processes.
    auto restore = [&](const juce::String& text)
    {
        plugin->setStateInformation(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()));
        audio.clear();
        plugin->processBlock(audio, midi);
        return ratio->getValue();
    };

    ratio->setValueNotifyingHost(0.8f);
    plugin->processBlock(audio, midi);
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto text = saved.toString();
    ASSERT_TRUE(text.contains("StateString")) << text;

    // 0.2 differs from the saved 0.8, so a refused state leaves 0.2 and an accepted one would show
    // 0.8. The last check restores the unaltered text, which proves that the refusals come from
    // the size alone.
    for (const auto* size : {"-1", "-2147483648", "2147483647", "99999999"})
    {
        ratio->setValueNotifyingHost(0.2f);
        plugin->processBlock(audio, midi);
        EXPECT_NEAR(restore(withDeclaredSize(text, size)), 0.2f, 1e-6f) << size;
    }

    // The same text with its true size restores.
    EXPECT_NEAR(restore(text), 0.8f, 1e-6f);
}

TEST(HostBlocks, Vst3BlockLongerThanPreparedSoundsLikeThePreparedBlocks)
{
    constexpr int prepared = 256, length = 16 * prepared;
    // Two instances, because each carries its own history from block to block.
    auto whole = loadPlugin("VST3", VANTOR_VST3_BUNDLE, 48000.0, prepared);
    auto sliced = loadPlugin("VST3", VANTOR_VST3_BUNDLE, 48000.0, prepared);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(sliced, nullptr);
    whole->prepareToPlay(48000.0, prepared);
    sliced->prepareToPlay(48000.0, prepared);

    juce::Random noise(5);
    auto input = hostBuffer(*whole, length);
    fillWithNoise(input, noise);
    juce::MidiBuffer midi;

    for (int pass = 0; pass < 2; ++pass)
    {
        auto oneBlock = input;
        whole->processBlock(oneBlock, midi);

        auto inSteps = input;
        // The length is 16 times the prepared size, so each step is a full block and the view
        // never passes the end.
        for (int offset = 0; offset < length; offset += prepared)
        {
            juce::AudioBuffer<float> view(inSteps.getArrayOfWritePointers(), inSteps.getNumChannels(), offset,
                                          prepared);
            sliced->processBlock(view, midi);
        }

        for (int c = 0; c < whole->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(oneBlock.getSample(c, i), inSteps.getSample(c, i))
                    << "pass " << pass << " channel " << c << " sample " << i;

        // A second prepare reallocates the wrapper's buffers: heap damage from the first pass would show
        // here.
        whole->prepareToPlay(48000.0, prepared);
        // Both are prepared again, so the second pass also starts from matching histories.
        sliced->prepareToPlay(48000.0, prepared);
    }
}
} // namespace
