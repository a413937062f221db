#pragma once

#include "ToolError.h"

class VantorProcessor;

namespace vantor::render
{
/** Loads a preset into the processor: a path below the preset folder with or without
    ".pap" ("Drums/Bus/Glue Grid"), or a ".pap" file anywhere (relative to
    workingDirectory). The folder's presets win over a file of the same name. */
MaybeError applyPreset(VantorProcessor& processor, const juce::String& nameOrPath,
                       const juce::File& workingDirectory);

/** --list-presets: the preset folder's presets, one relative path (without ".pap") a line. */
juce::String describePresets(const VantorProcessor& processor);
} // namespace vantor::render
