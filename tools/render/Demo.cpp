/*
 * Runs a complete demonstration: it writes a synthesised loop to disk, renders that file through
 * each preset in a small table, and prints a summary with commands to try. The source has to be
 * committed first, because every render reads it back as an ordinary input file. The first error
 * stops the run and is returned. The summary is gathered in a string and printed at the very end,
 * so it appears only when all renders have succeeded.
 */
#include "Demo.h"

#include "AudioFiles.h"
#include "DemoLoop.h"
#include "RenderJob.h"

#include <iostream>

namespace vantor::render
{
namespace
{
constexpr double kDemoRate = 48000.0;
// At 120 BPM a bar of sixteen sixteenths lasts 2 s, so four bars make the 8 s printed as kDemoBars
// * 2.
constexpr int kDemoBars = 4;
constexpr const char* kSourceName = "source.wav";

// The stem names the .wav, .json and .png of one render, so each entry needs its own or it would
// overwrite another's files. Order matters too: the closing hints use entry 1.
struct DemoRender
{
    const char* preset;
    const char* stem;
};

// A drum loop with a bass line is what a drum-bus compressor is for.
constexpr DemoRender kDemoRenders[] = {
    {"Default", "default"},
    {"Drums/Bus/Glue Grid", "glue-grid"},
    {"Drums/Bus/Parallel Weight", "parallel-weight"},
};

MaybeError writeSource(const juce::File& file)
{
    const auto loop = synthesiseDemoLoop(kDemoRate, kDemoBars);
    AudioFiles files;
    // The layout must agree with the loop: the same rate it was synthesised at, and two channels.
    auto created = OutputAudioFile::create(*files.wavFormat(), file, {kDemoRate, 2, 24, {}});
    if (auto* error = std::get_if<ToolError>(&created))
        return *error;
    auto& output = *std::get<0>(created);
    // Returning here without commit() leaves an earlier source.wav as it was.
    if (! output.getWriter().writeFromAudioSampleBuffer(loop, 0, loop.getNumSamples()))
        return outputError("cannot write \"" + file.getFullPathName() + "\"");
    return output.commit();
}

/** The first audio player found on PATH, as a command to print. */
juce::String playerCommand()
{
    const auto path = juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {});
    // The list is in order of preference, and each player is looked for in all folders before the
    // next is tried. A paplay in the last folder therefore still beats an aplay in the first.
    for (const auto* player : {"pw-play", "paplay", "aplay", "ffplay -nodisp -autoexit"})
    {
        // Only the first word names the program: "ffplay -nodisp -autoexit" is searched as
        // "ffplay", but returned with its arguments.
        const auto program = juce::String(player).upToFirstOccurrenceOf(" ", false, false);
        for (const auto& folder : path)
            if (juce::File(folder).getChildFile(program).existsAsFile())
                return player;
    }
    return "xdg-open";
}

// The quotes let a printed path with spaces, such as one in "Vantor Demo", be pasted into a shell
// as one argument.
juce::String quoted(const juce::File& file) { return "\"" + file.getFullPathName() + "\""; }
} // namespace

juce::File defaultDemoFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Vantor Demo");
}

MaybeError runDemo(const juce::File& folder, const std::atomic<bool>& cancel)
{
    // An existing folder counts as success, so the demo can be run again into the same place.
    if (! folder.createDirectory().wasOk())
        return outputError("cannot create the demo folder \"" + folder.getFullPathName() + "\"");
    const auto source = folder.getChildFile(kSourceName);
    if (auto error = writeSource(source))
        return error;

    juce::String table;
    table << "  " << juce::String(kSourceName).paddedRight(' ', 22) << "the dry loop\n";
    for (const auto& demo : kDemoRenders)
    {
        // Fresh options for each render, so nothing carries over; block size and sidechain keep
        // their defaults.
        RenderOptions options;
        options.input = source;
        options.output = folder.getChildFile(juce::String(demo.stem) + ".wav");
        options.preset = demo.preset;
        options.report = folder.getChildFile(juce::String(demo.stem) + ".json");
        options.plot = folder.getChildFile(juce::String(demo.stem) + ".png");
        auto rendered = renderFile(options, folder, cancel, false);
        if (auto* error = std::get_if<ToolError>(&rendered))
            return *error;
        const auto& result = std::get<RenderResult>(rendered);
        table << "  " << options.output.getFileName().paddedRight(' ', 22)
              << ("preset " + juce::String(demo.preset)).paddedRight(' ', 36) << "gain reduction peak "
              << juce::String(result.peakReduction, 1) << " dB, mean " << juce::String(result.meanReduction, 1)
              << " dB\n";
    }

    // A path without an extension, from which the hints derive both the .wav and the .png. Entry 1
    // is also the preset named in the last printed line.
    const auto first = folder.getChildFile(juce::String(kDemoRenders[1].stem));
    std::cout << "Vantor demo: a synthesised drum loop and bass line (" << kDemoBars * 2 << " s, "
              << juce::String(kDemoRate / 1000.0, 0) << " kHz stereo), rendered with three presets into\n  "
              << folder.getFullPathName() << "\n\n"
              << table << "\nEach render has a report (.json) and a plot of levels and gain reduction (.png).\n"
              << "Listen:   " << playerCommand() << " " << quoted(source) << "   then   " << playerCommand() << " "
              << quoted(first.withFileExtension(".wav")) << "\n"
              << "Look:     xdg-open " << quoted(first.withFileExtension(".png")) << "\n"
              << "Your own files: vantor-render INPUT.wav OUTPUT.wav --preset \"Drums/Bus/Glue Grid\" (see --help)\n";
    return std::nullopt;
}
} // namespace vantor::render
