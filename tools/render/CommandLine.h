#pragma once

#include "ToolError.h"

#include <optional>

namespace vantor::render
{
/** Everything one render needs from the command line. */
struct RenderOptions
{
    juce::File input, output;
    juce::String preset;            // empty: the preset a new plug-in instance loads ("Default")
    juce::StringArray assignments;  // "ID=VALUE", applied after the preset, in order
    std::optional<juce::File> sidechain;
    int blockSize = 512;
    std::optional<juce::File> report, plot;
};

enum class Command
{
    render,
    demo,
    listPresets,
    listParams,
    version,
    help
};

struct CommandLine
{
    Command command = Command::demo;
    RenderOptions render;
    std::optional<juce::File> demoFolder; // empty: the default demo folder
};

constexpr int kMaxBlockSize = 8192;

/** Reads the arguments (without the program name). Paths are taken relative to
    workingDirectory. No arguments at all means the demo. */
MaybeError parseCommandLine(const juce::StringArray& arguments, const juce::File& workingDirectory,
                            CommandLine& result);

/** --help: usage, options and exit codes. */
juce::String helpText();
} // namespace vantor::render
