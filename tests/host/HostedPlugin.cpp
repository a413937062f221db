/*
 * Looks up JUCE's hosting format by name and creates plug-in instances through it, giving null
 * unless the bundle holds exactly one plug-in.
 */
#include "HostedPlugin.h"

#include <map>

namespace vantor::test
{
juce::AudioPluginFormat& formatNamed(const juce::String& name)
{
    static auto* vst3 = new juce::VST3PluginFormat();
    static auto* lv2 = new juce::LV2PluginFormat();
    // Any name but "VST3" selects LV2.
    return name == "VST3" ? static_cast<juce::AudioPluginFormat&>(*vst3) : *lv2;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& formatName,
                                                      const juce::String& bundle, double rate, int blockSize)
{
    auto& format = formatNamed(formatName);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle);
    if (found.size() != 1)
        return nullptr;

    juce::String error;
    auto create = [&] { return format.createInstanceFromDescription(*found[0], rate, blockSize, error); };
    // Keyed by format, not bundle: a format's first call creates two instances, one released into
    // this map and one returned.
    static std::map<juce::String, juce::AudioPluginInstance*> keepLoaded;
    if (keepLoaded.count(formatName) == 0)
        keepLoaded[formatName] = create().release();
    return create();
}
} // namespace vantor::test
