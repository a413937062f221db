/*
 * Turns the argument list into one CommandLine that says which command to run and with what. A
 * single pass over the arguments collects positionals, stores option values and notes flags;
 * nothing is decided until the pass has ended. Then an information option such as --help wins, and
 * otherwise settleCommand() picks render or demo from what was collected. The first error ends
 * parsing and is returned as a usage error. File names are resolved here but not checked on disk.
 */
#include "CommandLine.h"

#include "NumberText.h"

#include <cmath>

namespace vantor::render
{
namespace
{
/** The options that take a value, as "--name VALUE" or "--name=VALUE". */
const juce::StringArray kValueOptions{"--preset", "--set", "--sidechain", "--block", "--report", "--plot"};

// Writes blockSize only on success, so a rejected value leaves the earlier one in place.
MaybeError parseBlockSize(const juce::String& text, int& blockSize)
{
    const auto number = parseWholeNumber(text);
    // The empty result is tested first because the later tests dereference it. Comparing with
    // floor rejects fractions such as 512.5, and the range test comes before the cast so that the
    // value fits an int.
    if (! number || *number != std::floor(*number) || *number < 1 || *number > kMaxBlockSize)
        return usageError("--block needs a whole number of samples from 1 to " + juce::String(kMaxBlockSize)
                          + ", got \"" + text + "\"");
    blockSize = static_cast<int>(*number);
    return std::nullopt;
}

// Expects a name from kValueOptions; any other name would fall through and be dropped without an
// error, so a new option needs an entry in that list and a branch here. Repeating --set adds to
// the list, while repeating another option replaces its value. Only --block is checked here;
// preset names and assignments are stored as text.
MaybeError takeValueOption(const juce::String& name, const juce::String& value, const juce::File& cwd,
                           RenderOptions& options)
{
    if (name == "--preset")
        options.preset = value;
    else if (name == "--set")
        options.assignments.add(value);
    else if (name == "--sidechain")
        options.sidechain = cwd.getChildFile(value);
    else if (name == "--report")
        options.report = cwd.getChildFile(value);
    else if (name == "--plot")
        options.plot = cwd.getChildFile(value);
    else if (name == "--block")
        return parseBlockSize(value, options.blockSize);
    return std::nullopt;
}

/** Decides between render and demo once every argument has been read. */
MaybeError settleCommand(const juce::StringArray& positionals, bool demoAsked, bool renderOptionGiven,
                         const juce::File& cwd, CommandLine& result)
{
    if (demoAsked)
    {
        // One positional is the folder, and a second is an error that quotes it. With none,
        // demoFolder stays empty and the caller picks the default.
        if (positionals.size() > 1)
            return usageError("--demo takes at most one folder, got \"" + positionals[1] + "\"");
        result.command = Command::demo;
        if (! positionals.isEmpty())
            result.demoFolder = cwd.getChildFile(positionals[0]);
        return std::nullopt;
    }
    // The demo starts by itself only when nothing about a render was given. "--preset X" alone
    // therefore reports a missing INPUT and OUTPUT instead of running the demo.
    if (positionals.isEmpty() && ! renderOptionGiven)
    {
        result.command = Command::demo;
        return std::nullopt;
    }
    if (positionals.size() < 2)
        return usageError(positionals.isEmpty() ? "missing INPUT and OUTPUT (see --help)"
                                                : "missing OUTPUT (see --help)");
    if (positionals.size() > 2)
        return usageError("unexpected argument \"" + positionals[2] + "\" (see --help)");
    result.command = Command::render;
    // getChildFile returns an absolute path as it is and resolves only relative ones against cwd.
    result.render.input = cwd.getChildFile(positionals[0]);
    result.render.output = cwd.getChildFile(positionals[1]);
    return std::nullopt;
}
} // namespace

MaybeError parseCommandLine(const juce::StringArray& arguments, const juce::File& cwd, CommandLine& result)
{
    // Clears whatever the caller's object held, so no field survives from an earlier parse.
    result = {};
    juce::StringArray positionals;
    bool demoAsked = false, renderOptionGiven = false;
    // Holds the first information option seen; value_or below keeps it, so "--version --help"
    // prints the version.
    std::optional<Command> information;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-" counts as a positional. There is no "--" terminator, so a file name that
        // starts with a dash has to be written as "./-take.wav".
        if (! argument.startsWith("-") || argument == "-")
        {
            positionals.add(argument);
            continue;
        }
        // Only the first "=" splits the argument: "--set=startRatio=4" gives the name "--set" and
        // the value "startRatio=4". Without an "=", name is the whole argument.
        const auto name = argument.upToFirstOccurrenceOf("=", false, false);
        if (kValueOptions.contains(name))
        {
            // An "=" form may leave the value empty, as in "--preset=". Otherwise the next
            // argument is taken whatever it looks like, even with a leading dash, and ++i keeps
            // the loop from reading it again as an option.
            juce::String value;
            if (argument.containsChar('='))
                value = argument.fromFirstOccurrenceOf("=", false, false);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return usageError(name + " needs a value (see --help)");
            if (auto error = takeValueOption(name, value, cwd, result.render))
                return error;
            // Remembered separately because the stored options alone do not show it: "--block 512"
            // leaves the same value as the default.
            renderOptionGiven = true;
        }
        else if (argument == "--help" || argument == "-h")
            information = information.value_or(Command::help);
        else if (argument == "--version")
            information = information.value_or(Command::version);
        else if (argument == "--list-presets")
            information = information.value_or(Command::listPresets);
        else if (argument == "--list-params")
            information = information.value_or(Command::listParams);
        else if (argument == "--demo")
            demoAsked = true;
        else
            return usageError("unknown option \"" + argument + "\" (see --help)");
    }

    // Comes before the positionals are counted, so "--help a b c" still prints help. An unknown
    // option or a bad value anywhere in the list has already returned an error by now.
    if (information)
    {
        result.command = *information;
        return std::nullopt;
    }
    return settleCommand(positionals, demoAsked, renderOptionGiven, cwd, result);
}

juce::String helpText()
{
    // The raw text is split in two so that the block limit comes from kMaxBlockSize, the constant
    // the parser tests. The exit codes below are plain text and must be kept in step with the
    // ToolError codes, which main returns as the exit status.
    return juce::String(R"HELP(Usage: vantor-render INPUT OUTPUT [options]
       vantor-render                  (no arguments: render the built-in demo)
       vantor-render --demo [FOLDER]

Runs Vantor, the plug-in's own processor, over an audio file offline. The output
has the input's format (WAV, AIFF or FLAC), channels, sample rate and bit depth,
and lines up with the input sample for sample: the plug-in's latency is
compensated and its tail is flushed. OUTPUT is written whole or not at all, and
never over INPUT.

Options:
  --preset NAME_OR_PATH  a preset from the preset folder by its path, such as
                         "Drums/Bus/Glue Grid", or a .pap file (default: the
                         preset a new plug-in instance loads, "Default")
  --set ID=VALUE         set a parameter after the preset; repeatable. VALUE is a
                         plain value in the parameter's units (dB, ms, Hz, ratio),
                         a choice by its text or index, or on/off, e.g.
                         --set startRatio=4 --set oversampling=Ultra
  --sidechain FILE       key the compressors from FILE (same rate and channels as
                         INPUT, at least as long); switches the sidechain input
                         to External
  --block N              processing block size in samples, 1 to )HELP")
           + juce::String(kMaxBlockSize) + R"HELP( (default 512)
  --report FILE.json     per second: input and output levels, gain reduction of
                         the chain and of each stage
  --plot FILE.png        a picture of the same over time
  --list-presets         list the presets in the preset folder
  --list-params          list the parameters: ids, names, ranges, defaults
  --demo [FOLDER]        render the built-in demo (a synthesised drum loop and
                         bass line) into FOLDER (default: ~/Music/Vantor Demo)
  --version              print the version
  --help                 print this help

Exit codes:
  0    done
  1    the output, report or plot could not be written
  2    the command line is malformed (unknown option, missing value, OUTPUT
       is INPUT or names another format)
  3    the input or sidechain cannot be read, is not WAV/AIFF/FLAC, has more
       than two channels, or the sidechain's rate, channels or length do not
       fit the input
  4    unknown preset or parameter, a preset that does not load, a value out
       of range
  130  interrupted; nothing was written
)HELP";
}
} // namespace vantor::render
