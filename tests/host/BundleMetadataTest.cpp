#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

// What hosts read about the bundles before running them: the VST3 category and
// the LV2 ports, as the files a host scans state them.

namespace
{
TEST(BundleMetadata, Vst3CategoryIsFxDynamics)
{
    // Hosts read moduleinfo.json when present (Ardour does), else ask the factory.
    const juce::File bundle(VANTOR_VST3_BUNDLE);
    const auto info = juce::JSON::parse(bundle.getChildFile("Contents/Resources/moduleinfo.json"));
    const auto* classes = info["Classes"].getArray();
    ASSERT_NE(classes, nullptr);
    int effects = 0;
    for (const auto& c : *classes)
    {
        if (c["Category"].toString() != "Audio Module Class")
            continue;
        ++effects;
        juce::StringArray sub;
        if (const auto* list = c["Sub Categories"].getArray())
            for (const auto& s : *list)
                sub.add(s.toString());
        EXPECT_EQ(sub.joinIntoString("|"), "Fx|Dynamics");
    }
    EXPECT_EQ(effects, 1);

    juce::OwnedArray<juce::PluginDescription> found;
    vantor::test::formatNamed("VST3").findAllTypesForFile(found, bundle.getFullPathName());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->category, "Fx|Dynamics");
}

/** lv2info's description of the plug-in: lilv reads the bundle as LV2 hosts do. */
juce::String lv2info()
{
    const juce::File bundle(VANTOR_LV2_BUNDLE);
    setenv("LV2_PATH", bundle.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess process;
    if (!process.start(juce::StringArray{"lv2info", "urn:brenlow:vantor"}))
        return {};
    return process.readAllProcessOutput();
}

/** The lines lv2info prints for the port with this symbol: a block that starts
    with "Port <n>:" and holds a line "Symbol: <symbol>". */
juce::String portDescription(const juce::String& info, const juce::String& symbol)
{
    juce::StringArray block;
    auto matches = [&]
    {
        for (const auto& line : block)
            if (line.trim().startsWith("Symbol:") &&
                line.fromFirstOccurrenceOf("Symbol:", false, false).trim() == symbol)
                return true;
        return false;
    };
    for (const auto& line : juce::StringArray::fromLines(info))
    {
        if (line.trim().startsWith("Port ") && line.trim().endsWithChar(':'))
        {
            if (matches())
                break;
            block.clear();
        }
        block.add(line);
    }
    return matches() ? block.joinIntoString("\n") : juce::String();
}

TEST(BundleMetadata, Lv2SidechainPortsAreMarkedAsSidechain)
{
    const auto info = lv2info();
    ASSERT_TRUE(info.contains("Vantor")) << "lv2info found no plug-in: " << info;

    // Inputs 1-2 are the main bus, 3-4 the sidechain bus.
    struct PortCase
    {
        const char* symbol;
        bool sidechain;
    };
    for (const auto& port :
         {PortCase{"audio_in_1", false}, PortCase{"audio_in_2", false}, PortCase{"audio_in_3", true},
          PortCase{"audio_in_4", true}, PortCase{"audio_out_1", false}})
    {
        const auto description = portDescription(info, port.symbol);
        ASSERT_TRUE(description.isNotEmpty()) << port.symbol << "\n" << info;
        EXPECT_EQ(description.contains("lv2core#isSideChain"), port.sidechain) << description;
    }
}
} // namespace
