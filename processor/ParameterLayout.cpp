/*
 * Builds the set of parameters a host sees. Global controls go in ungrouped, followed by one group
 * for each of the two compressors and a sidechain group that holds a subgroup per band. The make
 * helpers pair each JUCE parameter with its range, default and text conversion, and the add
 * functions call them with IDs joined from a prefix and a suffix. createLayout runs in the
 * processor's initialiser list, and the constructor body then looks values up by the same ID
 * strings, so an ID must change on both sides together.
 */
#include "DefinedRanges.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include "SidechainBand.h"

namespace vantor
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Group = juce::AudioProcessorParameterGroup;

// A choice parameter's value is the index into its list, so inserting or reordering names changes
// what existing values mean. The defaults 1 and 2 that createLayout passes select "Snappy" and
// "Smooth".
const juce::StringArray kStageTypeNames{"Pure", "Snappy", "Smooth", "Glue", "Thick", "Punchy", "Smash"};
const juce::StringArray kBandShapeNames{"HPF", "Low Shelf", "Peak", "High Shelf", "LPF"};
// The steps are uneven: index 5 is 36 dB/oct but index 6 is 48, so a slope can't be computed as 6
// * (index + 1).
const juce::StringArray kSlopeNames{"6 dB/oct",  "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                    "30 dB/oct", "36 dB/oct", "48 dB/oct"};

juce::NormalisableRange<float> linear(float min, float max, float step) { return {min, max, step}; }

juce::NormalisableRange<float> skewed(float min, float max, float step, float skew)
{
    // A skew below 1 gives the low end more travel: value = min + (max - min) * p^(1/skew). With
    // 20..20000 and skew 0.25, p = 0.5 gives 20 + 19980 * 0.0625, about 1269. A step of 0 leaves
    // the value continuous.
    return {min, max, step, skew};
}

std::unique_ptr<juce::AudioParameterBool> makeBool(const juce::String& id, int version, const juce::String& name,
                                                   bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, version}, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterInt> makeInt(const juce::String& id, int version, const juce::String& name,
                                                 int min, int max, int defaultValue)
{
    // The default appears twice: first as a float for DefinedParameter, then as the last of JUCE's
    // own constructor arguments. The two must agree.
    return std::make_unique<DefinedParameter<juce::AudioParameterInt>>(
        static_cast<float>(defaultValue), juce::ParameterID{id, version}, name, min, max, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const juce::String& id, int version, const juce::String& name,
                                                       const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<DefinedParameter<juce::AudioParameterChoice>>(
        static_cast<float>(defaultIndex), juce::ParameterID{id, version}, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const juce::String& id, int version, const juce::String& name,
                                                     juce::NormalisableRange<float> range, float defaultValue,
                                                     std::function<juce::String(float, int)> toText = nullptr,
                                                     std::function<float(const juce::String&)> fromText = nullptr)
{
    auto attributes = juce::AudioParameterFloatAttributes();
    // An empty function must not reach the attributes as a converter; skipping the call keeps
    // JUCE's own number formatting.
    if (toText)
        attributes = attributes.withStringFromValueFunction(std::move(toText));
    if (fromText)
        attributes = attributes.withValueFromStringFunction(std::move(fromText));
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, version}, name,
                                                       withDefinedValues(range, defaultValue), defaultValue, attributes);
}

void addGlobalParameters(Layout& layout)
{
    // Choice order matters to the processor as well: isUltraAt compares the oversampling index
    // with 2, which is "Ultra" here. Of these IDs, stageCount, lookahead and oversampling are also
    // listed in changesLatency, which decides whether a change triggers a new latency report.
    layout.add(makeBool("autoGain", 1, "Auto Gain", true),
               makeInt("stageCount", 1, "Stage Count", 1, 6, 3),
               makeChoice("stereoMode", 1, "Stereo Mode", juce::StringArray{"L/R", "M/S"}, 0),
               makeChoice("lookahead", 1, "Lookahead",
                                                juce::StringArray{"Off", "1 ms", "2 ms", "5 ms", "10 ms"}, 0),
               makeChoice("oversampling", 1, "Quality Mode",
                                                juce::StringArray{"Normal", "High", "Ultra"}, 0),
               makeFloat("input", 1, "Input Trim", linear(-24.0f, 24.0f, 0.01f), 0.0f),
               makeBool("bypass", 1, "Bypass", false),
               makeChoice("scExternal", 2, "Sidechain Input",
                                                juce::StringArray{"Internal", "External"}, 0),
               makeFloat("scGain", 2, "Sidechain Trim", linear(-24.0f, 24.0f, 0.01f), 0.0f),
               makeBool("scAudition", 2, "Sidechain Audition", false),
               makeFloat("output", 1, "Output Trim", linear(-24.0f, 24.0f, 0.01f), 0.0f),
               makeFloat("outputBalance", 1, "Output Balance", linear(-1.0f, 1.0f, 0.001f), 0.0f));
}

void addStageGroup(const juce::String& idPrefix, const juce::String& namePrefix, int defaultType,
                   float defaultThreshold, float defaultAttack, float defaultRelease, Group& group)
{
    auto id = [&](const char* suffix) { return idPrefix + suffix; };
    auto name = [&](const char* suffix) { return namePrefix + " " + suffix; };
    // These converters live on inside the parameters after this call returns, so they must capture
    // nothing local. The id and name lambdas above capture by reference, which works because they
    // are used only during the call.
    auto drive = [](float v, int) { return driveToText(v); };
    auto focus = [](float v, int) { return focusToText(v); };
    auto look = [](float v, int) { return lookToText(v); };
    auto parseLook = [](const juce::String& text) { return lookFromText(text); };

    // IDs come out as "startType" or "endLook", names as "Start Type". The default ratio of 4 sits
    // at the middle of its control, and the release skew puts 250 ms there: 10 + 2490 *
    // 0.5^(1/0.2963). Only Look brings its own text parser.
    group.addChild(makeChoice(id("Type"), 1, name("Type"), kStageTypeNames, defaultType),
                   makeFloat(id("Threshold"), 1, name("Threshold"), linear(-48.0f, 0.0f, 0.01f), defaultThreshold),
                   makeFloat(id("Ratio"), 1, name("Ratio"), makeRatioRange(), 4.0f),
                   makeFloat(id("Attack"), 1, name("Attack"), makeAttackRange(), defaultAttack),
                   makeFloat(id("Release"), 1, name("Release"), skewed(10.0f, 2500.0f, 0.01f, 0.29629284f),
                             defaultRelease),
                   makeFloat(id("Knee"), 1, name("Knee"), linear(0.0f, 24.0f, 0.01f), 6.0f),
                   makeFloat(id("Drive"), 1, name("Drive"), linear(0.0f, 1.0f, 0.001f), 0.25f, drive),
                   makeFloat(id("Link"), 1, name("Link"), linear(0.0f, 1.0f, 0.001f), 1.0f),
                   makeFloat(id("Focus"), 1, name("Focus"), linear(-1.0f, 1.0f, 0.001f), 0.0f, focus),
                   makeFloat(id("Look"), 1, name("Look"), linear(-5.0f, 5.0f, 0.01f), 0.0f, look, parseLook),
                   makeFloat(id("Mix"), 1, name("Mix"), linear(0.0f, 1.0f, 0.001f), 1.0f));
}

std::unique_ptr<Group> makeBandGroup(int n)
{
    // Bands count from 1 in IDs and names but from 0 in the table. n must be at least 1, since 0
    // would wrap to a huge index, and at most the table's size.
    const auto& band = kDefaultSidechainBands[static_cast<size_t>(n - 1)];
    const juce::String id = "scBand" + juce::String(n);
    const juce::String name = "SC Band " + juce::String(n) + " ";
    auto group = std::make_unique<Group>(id, "Band " + juce::String(n), " | ");
    // band.shape is an index into kBandShapeNames. The slope default isn't taken from the table:
    // each band starts at index 1, 12 dB/oct. The suffixes must match those the processor's
    // constructor appends to "scBand" and the band number.
    group->addChild(makeChoice(id + "Shape", 3, name + "Shape", kBandShapeNames, band.shape),
                    makeFloat(id + "Freq", 3, name + "Freq", skewed(20.0f, 20000.0f, 0.0f, 0.25f), band.frequency),
                    makeFloat(id + "Gain", 3, name + "Gain", linear(-18.0f, 18.0f, 0.01f), band.gain),
                    makeFloat(id + "Q", 3, name + "Q", skewed(0.1f, 10.0f, 0.0f, 0.4f), band.q),
                    makeChoice(id + "Slope", 3, name + "Slope", kSlopeNames, 1),
                    makeBool(id + "Bypass", 3, name + "Bypass", band.bypass));
    return group;
}
} // namespace
} // namespace vantor

juce::AudioProcessorValueTreeState::ParameterLayout VantorProcessor::createLayout()
{
    using namespace vantor;
    Layout layout;
    addGlobalParameters(layout);

    // The prefix passed to addStageGroup must equal the one given to BookendParams::lookUp,
    // "start" or "end", or the stage's values won't be found.
    auto start = std::make_unique<Group>("start", "Start Compressor", " | ");
    addStageGroup("start", "Start", 1, -16.0f, 1.0f, 100.0f, *start);
    auto end = std::make_unique<Group>("end", "End Compressor", " | ");
    addStageGroup("end", "End", 2, -22.0f, 10.0f, 200.0f, *end);

    auto sidechain = std::make_unique<Group>("sidechain", "Sidechain", " | ");
    for (int n = 1; n <= kSidechainBandCount; ++n)
        sidechain->addChild(makeBandGroup(n));

    // The layout takes ownership here, so the groups have to be filled first; the three pointers
    // are empty afterwards.
    layout.add(std::move(start), std::move(end), std::move(sidechain));
    return layout;
}
