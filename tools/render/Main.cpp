// vantor-render: the Vantor compressor over audio files, without a host.
#include "CommandLine.h"
#include "Demo.h"
#include "ParameterAssignments.h"
#include "PluginProcessor.h"
#include "PresetChoice.h"
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
using namespace vantor::render;

// Set by the signal handler and passed to the demo and the render as their cancel flag; it is not
// reset.
std::atomic<bool> interrupted{false};

// Does nothing but set the flag, since a signal can arrive in the middle of any call, where
// printing or freeing memory is not allowed.
extern "C" void onInterrupt(int) { interrupted = true; }

// The numeric value of the code becomes the exit status that the help text lists. Messages go to
// stderr, which keeps stdout for results.
int fail(const ToolError& error)
{
    std::cerr << "vantor-render: " << error.message << std::endl;
    return static_cast<int>(error.code);
}

// Needs the JUCE runtime set up by main, because several commands create a processor.
int run(const CommandLine& commandLine, const juce::File& cwd)
{
    switch (commandLine.command)
    {
        case Command::help:
            std::cout << helpText();
            return 0;
        case Command::version:
            std::cout << "vantor-render " << VANTOR_VERSION << " (Vantor " << VANTOR_VERSION << ", JUCE "
                      << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER << ")\n";
            return 0;
        case Command::listPresets:
        {
            VantorProcessor processor;
            std::cout << describePresets(processor);
            return 0;
        }
        case Command::listParams:
        {
            VantorProcessor processor;
            std::cout << describeParameters(processor);
            return 0;
        }
        case Command::demo:
        {
            // The demo folder was already resolved while parsing, so cwd is not needed here.
            const auto error = runDemo(commandLine.demoFolder.value_or(defaultDemoFolder()), interrupted);
            return error ? fail(*error) : 0;
        }
        case Command::render:
        {
            auto result = renderFile(commandLine.render, cwd, interrupted, true);
            if (auto* error = std::get_if<ToolError>(&result))
                return fail(*error);
            std::cout << std::get<RenderResult>(result).summary;
            return 0;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray arguments;
    // Starts at 1 to skip the program name. Decoding as UTF-8 keeps file names with accents or
    // other scripts intact.
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    CommandLine commandLine;
    // Parsed before the JUCE runtime starts, so a malformed command line ends without setting it
    // up.
    if (auto error = parseCommandLine(arguments, cwd, commandLine))
        return fail(*error);

    // Ctrl-C stops at the next block; the temporary output is then removed.
    std::signal(SIGINT, onInterrupt);
    // A polite kill takes the same path as Ctrl-C.
    std::signal(SIGTERM, onInterrupt);

    // The processor needs JUCE's message manager for its parameters and timers.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    // The processors made in run() are destroyed before it returns, while juceRuntime is still
    // alive.
    return run(commandLine, cwd);
}
