/*
 * Runs one render as a chain of steps, each of which can end it by returning an error. File
 * clashes, formats, the sidechain and the processor's settings are all dealt with before the
 * output is created. The render then streams through the processor while filling one timeline for
 * the report and, if a plot is wanted, a second one for the image. Only after the output is
 * committed are the facts completed and the report and plot written.
 */
#include "RenderJob.h"

#include "AudioFiles.h"
#include "ParameterAssignments.h"
#include "PluginProcessor.h"
#include "PresetChoice.h"
#include "ProgressDisplay.h"
#include "RenderPlot.h"
#include "StreamingRender.h"

namespace vantor::render
{
namespace
{
/** Every file the render writes must differ from the files it reads and from each other. */
MaybeError checkWrittenFiles(const RenderOptions& options)
{
    // Each file is paired with the name the user knows it by, so messages can say which argument
    // is at fault.
    std::vector<std::pair<juce::String, juce::File>> written{{"OUTPUT", options.output}};
    if (options.report)
        written.emplace_back("--report", *options.report);
    if (options.plot)
        written.emplace_back("--plot", *options.plot);

    std::vector<std::pair<juce::String, juce::File>> read{{"INPUT", options.input}};
    if (options.sidechain)
        read.emplace_back("--sidechain", *options.sidechain);

    for (size_t i = 0; i < written.size(); ++i)
    {
        for (const auto& [name, file] : read)
            if (isSameFile(written[i].second, file))
                return usageError(written[i].first + " is the same file as " + name + "; refusing to overwrite it");
        // Starting at i + 1 compares each pair of written files once and never a file with itself.
        for (size_t j = i + 1; j < written.size(); ++j)
            if (isSameFile(written[i].second, written[j].second))
                return usageError(written[i].first + " and " + written[j].first + " name the same file");
        if (! written[i].second.getParentDirectory().isDirectory())
            return outputError("cannot write \"" + written[i].second.getFullPathName() + "\": its folder does not exist");
    }
    return std::nullopt;
}

MaybeError checkOutputFormat(AudioFiles& files, const juce::AudioFormatReader& input, const juce::File& output)
{
    auto* inputFormat = files.formatOf(input);
    // Formats are compared by address, so both must come from the same AudioFiles object. An input
    // whose format is not found is turned down as well, with .wav as the suggested ending.
    if (inputFormat == nullptr || files.formatFor(output) != inputFormat)
        return usageError("OUTPUT must be a " + input.getFormatName() + " like INPUT (name it *"
                          + (inputFormat ? inputFormat->getFileExtensions()[0] : juce::String(".wav")) + ")");
    return std::nullopt;
}

MaybeError setUpProcessor(VantorProcessor& processor, const RenderOptions& options, const juce::File& cwd)
{
    // The order sets the priority: the preset first, then the single assignments on top of it.
    if (options.preset.isNotEmpty())
        if (auto error = applyPreset(processor, options.preset, cwd))
            return error;
    if (auto error = applyAssignments(processor, options.assignments))
        return error;
    // Comes last, so giving a sidechain file switches scExternal on even if an assignment has just
    // turned it off. A processor without that parameter is left alone.
    if (options.sidechain)
        if (auto* external = processor.parameterTree.getParameter("scExternal"))
            external->setValueNotifyingHost(external->convertTo0to1(1.0f));
    return std::nullopt;
}

// Collects what is known before rendering. The latency and the render time are filled in by
// renderFile once the run is over.
RenderFacts factsOf(const RenderOptions& options, const juce::AudioFormatReader& input)
{
    RenderFacts facts;
    facts.input = options.input;
    facts.output = options.output;
    facts.preset = options.preset.isEmpty() ? juce::String("Default") : options.preset;
    facts.assignments = options.assignments;
    facts.sidechain = options.sidechain ? options.sidechain->getFullPathName() : juce::String();
    facts.sampleRate = input.sampleRate;
    facts.channels = static_cast<int>(input.numChannels);
    facts.bitsPerSample = static_cast<int>(input.bitsPerSample);
    facts.formatName = input.getFormatName();
    facts.lengthInSamples = input.lengthInSamples;
    return facts;
}

// Peak and mean are taken over all frames of the timeline, so the width of the plot's slices does
// not alter them.
juce::String plotSubtitle(const RenderFacts& facts, const MeterTimeline& timeline)
{
    return facts.input.getFileName() + "  ->  " + facts.output.getFileName() + "   |   "
           + juce::String(facts.sampleRate / 1000.0, 1) + " kHz " + (facts.channels == 1 ? "mono" : "stereo")
           + "   |   " + juce::String(timeline.getStageCount()) + " stages   |   gain reduction peak "
           + juce::String(timeline.peakReduction(), 1) + " dB, mean " + juce::String(timeline.meanReduction(), 1)
           + " dB";
}

MaybeError writeExtras(const RenderOptions& options, const RenderFacts& facts, const MeterTimeline& perSecond,
                       const MeterTimeline* plotTimeline)
{
    if (options.report)
    {
        const auto json = reportJson(facts, perSecond);
        // The byte count leaves out the string's closing zero, so the report ends with its last
        // JSON character.
        if (auto error = replaceFileAtomically(*options.report, juce::MemoryBlock(json.toRawUTF8(), json.getNumBytesAsUTF8())))
            return error;
    }
    if (options.plot && plotTimeline != nullptr)
    {
        auto title = "Vantor  -  " + facts.preset;
        if (! facts.assignments.isEmpty())
            title << "  (" << facts.assignments.joinIntoString(", ") << ")";
        const auto image = RenderPlot::draw(*plotTimeline, facts.sampleRate, title, plotSubtitle(facts, *plotTimeline));
        if (auto error = RenderPlot::writePng(image, *options.plot))
            return error;
    }
    return std::nullopt;
}
} // namespace

std::variant<RenderResult, ToolError> renderFile(const RenderOptions& options, const juce::File& cwd,
                                                 const std::atomic<bool>& cancel, bool showProgress)
{
    // Runs before any file is opened, so a clash between the paths is found without touching one
    // of them.
    if (auto error = checkWrittenFiles(options))
        return *error;

    AudioFiles files;
    auto opened = files.open(options.input, "INPUT");
    if (auto* error = std::get_if<ToolError>(&opened))
        return *error;
    auto input = std::move(std::get<0>(opened));
    if (auto error = checkOutputFormat(files, *input, options.output))
        return *error;

    // Stays null without a sidechain, and is passed on that way to the render.
    std::unique_ptr<juce::AudioFormatReader> sidechain;
    if (options.sidechain)
    {
        auto key = files.open(*options.sidechain, "the sidechain");
        if (auto* error = std::get_if<ToolError>(&key))
            return *error;
        sidechain = std::move(std::get<0>(key));
        if (auto error = checkSidechainFits(*input, *sidechain))
            return *error;
    }

    // Every call builds its own processor, so no settings or audio state carry over from an
    // earlier render.
    VantorProcessor processor;
    if (auto error = setUpProcessor(processor, options, cwd))
        return *error;

    // Created only after the preset and settings have been accepted; a mistyped parameter returns
    // earlier and never gets as far as the output.
    auto created = OutputAudioFile::create(*files.formatOf(*input), options.output, AudioFileLayout::of(*input));
    if (auto* error = std::get_if<ToolError>(&created))
        return *error;
    auto output = std::move(std::get<0>(created));

    StreamingRender render(processor, *input, sidechain.get(), options.blockSize);
    // One slice per second of audio: at 44.1 kHz each holds 44100 samples.
    MeterTimeline perSecond(input->lengthInSamples, static_cast<juce::int64>(std::round(input->sampleRate)));
    render.addTimeline(perSecond);
    // Held by pointer because it exists only when a plot was asked for; writeExtras takes null to
    // mean no plot.
    std::unique_ptr<MeterTimeline> plotTimeline;
    if (options.plot)
    {
        plotTimeline = std::make_unique<MeterTimeline>(
            input->lengthInSamples, RenderPlot::sliceSamplesFor(input->lengthInSamples, input->sampleRate));
        render.addTimeline(*plotTimeline);
    }

    auto progress = ProgressDisplay::forStandardError(input->sampleRate);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The result is an optional error, so an empty one means success. Without showProgress no
    // update is made, and finish then has no bar to erase.
    const auto rendered = render.run(output->getWriter(), cancel, [&](juce::int64 done, juce::int64 total) {
        if (showProgress)
            progress.update(done, total);
    });
    // Clears the bar before the error check, so that a failure message does not land on the same
    // line either.
    progress.finish();
    if (rendered)
        return *rendered;
    // Reached only when the run reported no error; a failed render returns above without
    // committing.
    if (auto error = output->commit())
        return *error;

    auto facts = factsOf(options, *input);
    facts.latencySamples = render.getLatencySamples();
    // The timer's milliseconds become seconds. The figure covers the run and the commit, but not
    // the report and plot, which need it already filled in.
    facts.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (auto error = writeExtras(options, facts, perSecond, plotTimeline.get()))
        return *error;

    return RenderResult{facts, perSecond.peakReduction(), perSecond.meanReduction(), summaryText(facts, perSecond)};
}
} // namespace vantor::render
