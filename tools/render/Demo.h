#pragma once

#include "ToolError.h"

#include <atomic>

namespace vantor::render
{
/** ~/Music/Vantor Demo, or wherever the user's music folder is. */
juce::File defaultDemoFolder();

/** Synthesises the demo loop into folder, renders it with "Default" and two drum-bus
    factory presets (each with a report and a plot), and prints what it did and how to
    listen. */
MaybeError runDemo(const juce::File& folder, const std::atomic<bool>& cancel);
} // namespace vantor::render
