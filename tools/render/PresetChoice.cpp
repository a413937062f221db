#include "PresetChoice.h"

#include "PluginProcessor.h"

namespace vantor::render
{
namespace
{
juce::String withPresetExtension(const juce::String& path)
{
    return path.endsWith(".pap") ? path : path + ".pap";
}

/** A preset file outside the folder goes through a store rooted at its own folder,
    so it is read and validated exactly as the plug-in reads its presets. */
juce::Result loadPresetFile(VantorProcessor& processor, const juce::File& file)
{
    const auto target = file.getLinkedTarget();
    PresetStore store(processor, target.getParentDirectory(), processor.presetStore->getMembership());
    return store.load(target.getFileName());
}
} // namespace

MaybeError applyPreset(VantorProcessor& processor, const juce::String& nameOrPath, const juce::File& workingDirectory)
{
    const auto relativePath = withPresetExtension(nameOrPath);
    juce::Result result = juce::Result::ok();
    if (processor.presetStore->exists(relativePath))
        result = processor.selectPreset(relativePath);
    else if (const auto file = workingDirectory.getChildFile(nameOrPath);
             nameOrPath.endsWith(".pap") && file.existsAsFile())
        result = loadPresetFile(processor, file);
    else
        return settingError("unknown preset \"" + nameOrPath + "\" (see --list-presets)");

    if (result.failed())
        return settingError("cannot load preset \"" + nameOrPath + "\": " + result.getErrorMessage());
    return std::nullopt;
}

juce::String describePresets(const VantorProcessor& processor)
{
    juce::String text;
    for (const auto& entry : processor.presetStore->scan())
        text << entry.relativePath.upToLastOccurrenceOf(".pap", false, false) << "\n";
    return text;
}
} // namespace vantor::render
