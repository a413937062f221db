#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vantor::render
{
/** The tool's exit codes; --help lists them for scripts. */
enum class ExitCode
{
    ok = 0,
    outputFailed = 1, // the output, report or plot could not be written
    usage = 2,        // a malformed command line
    badInput = 3,     // the input or the sidechain cannot be read or do not fit together
    badSetting = 4,   // an unknown preset or parameter, a preset that does not load, a value out of range
    interrupted = 130 // stopped by Ctrl-C; nothing was written
};

/** Why the tool stops: the exit code and a one-line message for the user. */
struct ToolError
{
    ExitCode code;
    juce::String message;
};

/** What a step that can fail returns: nothing when it worked. */
using MaybeError = std::optional<ToolError>;

inline ToolError usageError(const juce::String& message) { return {ExitCode::usage, message}; }
inline ToolError inputError(const juce::String& message) { return {ExitCode::badInput, message}; }
inline ToolError settingError(const juce::String& message) { return {ExitCode::badSetting, message}; }
inline ToolError outputError(const juce::String& message) { return {ExitCode::outputFailed, message}; }
} // namespace vantor::render
