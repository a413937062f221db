#pragma once

#include "CommandLine.h"
#include "RenderReport.h"

#include <atomic>
#include <variant>

namespace vantor::render
{
/** What a finished render reports back. */
struct RenderResult
{
    RenderFacts facts;
    float peakReduction = 0.0f;
    double meanReduction = 0.0;
    juce::String summary;
};

/** One render from start to end: checks the files, sets up a fresh processor with
    the preset and settings, streams the input through it into OUTPUT, then writes
    the report and the plot when asked. Nothing is left behind on failure. */
std::variant<RenderResult, ToolError> renderFile(const RenderOptions& options, const juce::File& workingDirectory,
                                                 const std::atomic<bool>& cancel, bool showProgress);
} // namespace vantor::render
