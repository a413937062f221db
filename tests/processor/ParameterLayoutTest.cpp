/*
 * Compares the processor's parameters with fixed tables: ids in host order, names, groups, version
 * hints and defaults, then the mapping from knob position to value and the text shown and parsed.
 * The range and text functions are mostly called directly with many values. A few checks then go
 * through a processor's own parameters, which proves that the functions are attached to them. An
 * intended change to the layout has to be made in these tables as well.
 */
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Throws on an unknown id, so GoogleTest reports a misspelt name as a failure of that test and no
// null pointer is dereferenced.
juce::RangedAudioParameter& parameter(VantorProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameterTree.getParameter(id);
    if (p == nullptr)
        throw std::runtime_error("no parameter " + id.toStdString());
    return *p;
}

TEST(ParameterLayout, HasSeventyParametersInHostOrder)
{
    VantorProcessor processor;
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add(dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID());

    juce::StringArray expected{"autoGain",     "stageCount", "stereoMode", "lookahead",
                               "oversampling", "input",      "bypass",     "scExternal",
                               "scGain",       "scAudition", "output",     "outputBalance"};
    // Both compressors use the same eleven suffixes in the same order. With 12 global parameters
    // and six bands of six that gives 12 + 22 + 36 = 70.
    for (auto prefix : {"start", "end"})
        for (auto suffix : {"Type", "Threshold", "Ratio", "Attack", "Release", "Knee", "Drive", "Link",
                            "Focus", "Look", "Mix"})
            expected.add(juce::String(prefix) + suffix);
    for (int n = 1; n <= 6; ++n)
        for (auto suffix : {"Shape", "Freq", "Gain", "Q", "Slope", "Bypass"})
            expected.add("scBand" + juce::String(n) + suffix);

    // Checks the count first, so a missing or extra parameter shows up as a plain number before
    // the long lists are compared.
    ASSERT_EQ(ids.size(), 70);
    EXPECT_EQ(ids, expected);
}

TEST(ParameterLayout, NamesGroupsAndVersionHints)
{
    VantorProcessor processor;
    EXPECT_EQ(parameter(processor, "oversampling").getName(100), "Quality Mode");
    EXPECT_EQ(parameter(processor, "endAttack").getName(100), "End Attack");
    EXPECT_EQ(parameter(processor, "scBand3Freq").getName(100), "SC Band 3 Freq");
    // JUCE uses version hints when it orders Audio Unit parameters, so the hint of an existing
    // parameter has to stay as it is.
    EXPECT_EQ(parameter(processor, "scGain").getVersionHint(), 2);
    EXPECT_EQ(parameter(processor, "scBand6Q").getVersionHint(), 3);
    EXPECT_EQ(parameter(processor, "startMix").getVersionHint(), 1);

    // Passing false lists direct children only. The six bands are therefore not among the three
    // groups here but one level down, where index 1 is Band 2.
    const auto& groups = processor.getParameterTree().getSubgroups(false);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0]->getName(), "Start Compressor");
    EXPECT_EQ(groups[1]->getID(), "end");
    EXPECT_EQ(groups[2]->getSubgroups(false)[1]->getName(), "Band 2");
}

TEST(ParameterLayout, DefaultsOfANewInstance)
{
    VantorProcessor processor;
    const std::vector<std::pair<const char*, float>> defaults = {
        {"autoGain", 1.0f},         {"stageCount", 3.0f},     {"startType", 1.0f},    {"endType", 2.0f},
        {"startThreshold", -16.0f}, {"endThreshold", -22.0f}, {"startAttack", 1.0f},  {"endAttack", 10.0f},
        {"startRelease", 100.0f},   {"endRelease", 200.0f},   {"startRatio", 4.0f},   {"endKnee", 6.0f},
        {"startDrive", 0.25f},      {"endLink", 1.0f},        {"startMix", 1.0f},     {"scBand1Bypass", 1.0f},
        {"scBand2Bypass", 0.0f},    {"scBand1Shape", 0.0f},   {"scBand4Shape", 2.0f}, {"scBand1Freq", 100.0f},
        {"scBand5Freq", 1000.0f},   {"scBand2Slope", 1.0f},   {"scBand6Q", 1.0f},     {"outputBalance", 0.0f},
    };
    // The raw values are in plain units, not normalised: decibels and milliseconds, or the index
    // for a choice.
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR(processor.parameterTree.getRawParameterValue(id)->load(), value, 1e-4f) << id;
}

TEST(ParameterLayout, CustomRangesMapQuartersAndHalves)
{
    const auto ratio = vantor::makeRatioRange();
    // The ratio doubles over each of the first three quarters, from 1 to 2, 4 and 8, and the last
    // quarter covers 8 to 100.
    const std::vector<std::pair<float, float>> ratioPoints = {
        {0.0f, 1.0f}, {0.25f, 2.0f}, {0.5f, 4.0f}, {0.75f, 8.0f}, {1.0f, 100.0f}};
    for (const auto& [normalised, value] : ratioPoints)
    {
        // The tolerance grows with the value, because a fixed one would be too strict at 100 or
        // too loose at 1.
        EXPECT_NEAR(ratio.convertFrom0to1(normalised), value, value * 1e-5f);
        EXPECT_NEAR(ratio.convertTo0to1(value), normalised, 1e-6f);
    }
    // Legal ratios lie on steps of 0.01.
    EXPECT_NEAR(ratio.snapToLegalValue(3.14159f), 3.14f, 1e-5f);

    const auto attack = vantor::makeAttackRange();
    // Each half is logarithmic, with 10 ms in the middle. The quarter points are geometric means:
    // sqrt(0.01 * 10) = 0.316228 and sqrt(10 * 200) = 44.72136.
    const std::vector<std::pair<float, float>> attackPoints = {
        {0.0f, 0.01f}, {0.25f, 0.316228f}, {0.5f, 10.0f}, {0.75f, 44.72136f}, {1.0f, 200.0f}};
    for (const auto& [normalised, value] : attackPoints)
    {
        EXPECT_NEAR(attack.convertFrom0to1(normalised), value, value * 1e-5f);
        EXPECT_NEAR(attack.convertTo0to1(value), normalised, 1e-6f);
    }

    VantorProcessor processor;
    // The release skew puts 250 ms in the middle of the knob.
    EXPECT_NEAR(parameter(processor, "startRelease").convertFrom0to1(0.5f), 250.0f, 0.05f);
}

TEST(ParameterLayout, ValueTexts)
{
    struct TextCase
    {
        juce::String (*format)(float);
        float value;
        const char* text;
    };
    // Drive is shown as four times its value, so 0.3 reads 1.2. Focus lowers one side by its size:
    // 0.25 gives 75% and 100%, and a tiny 0.0004 counts as even. The drive literals are split
    // because a hex escape would otherwise take in the digit that follows it.
    const std::vector<TextCase> cases = {
        {vantor::driveToText, 0.25f,
         "\xc3\x97"
         "1"},
        {vantor::driveToText, 0.3f,
         "\xc3\x97"
         "1.2"},
        {vantor::driveToText, 1.0f,
         "\xc3\x97"
         "4"},
        {vantor::focusToText, 0.0004f, "even"},
        {vantor::focusToText, -1.0f, "100% | 0%"},
        {vantor::focusToText, -0.5f, "100% | 50%"},
        {vantor::focusToText, 0.25f, "75% | 100%"},
        {vantor::lookToText, 0.0f, "0 ms"},
        {vantor::lookToText, -0.01f, "-0.01 ms"},
        {vantor::lookToText, 2.5f, "2.5 ms"},
        {vantor::lookToText, 1.0f, "1 ms"},
        {vantor::lookToText, -2.5f, "-2.5 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), juce::String::fromUTF8(c.text)) << c.value;

    // The texts reach the host through the parameters themselves.
    VantorProcessor processor;
    auto& drive = parameter(processor, "endDrive");
    // getText expects a normalised value, which is what getValue returns; the default drive of
    // 0.25 reads as 1.
    EXPECT_EQ(drive.getText(drive.getValue(), 100), juce::String::fromUTF8("\xc3\x97"
                                                                           "1"));
}

TEST(ParameterLayout, LookParser)
{
    // A comma works as a decimal point, and "ahead" negates an unsigned number while "behind"
    // keeps it positive. Text that does not fit the pattern gives 0 as a whole, not the part that
    // could be read: a sign together with "ahead", the word before the number, or capitals as in
    // "2 AHEAD".
    const std::vector<std::pair<const char*, float>> cases = {
        {"3,5 ms ahead", -3.5f}, {"+2behind", 2.0f},    {"-1.25ms", -1.25f}, {".5", 0.5f},
        {"Ahead 2", 0.0f},       {"-3 ms ahead", 0.0f}, {"  4 ms  ", 4.0f},  {"2 AHEAD", 0.0f},
        {"1.5 ms behind", 1.5f}, {"7", 7.0f},           {"", 0.0f},          {"abc", 0.0f},
        {",25", 0.25f},          {"3.", 3.0f},
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ(vantor::lookFromText(text), value) << text;

    // The host's text entry goes through the parser and is clamped to the range.
    VantorProcessor processor;
    auto& look = parameter(processor, "startLook");
    // getValueForText returns a normalised value, so it is converted back to milliseconds. The
    // parser alone gives 7 for "7"; the limit of 5 comes from the parameter's range.
    EXPECT_NEAR(look.convertFrom0to1(look.getValueForText("3,5 ms ahead")), -3.5f, 1e-4f);
    EXPECT_NEAR(look.convertFrom0to1(look.getValueForText("7")), 5.0f, 1e-4f);
}
} // namespace
