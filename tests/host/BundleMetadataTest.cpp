#include "HostedPlugin.h"

#include <gtest/gtest.h>

// What hosts read about the bundles before running them, as the files a host
// scans state them.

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

} // namespace
