// vantor-render run as a user runs it, on short generated files.
#include "DemoLoop.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

struct ToolRun
{
    // Stays -1 when the process could not be started, which matches none of the exit codes the
    // tests expect.
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

ToolRun runTool(const juce::StringArray& arguments)
{
    juce::StringArray command{VANTOR_RENDER_EXE};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (! process.start(command))
        return {};
    ToolRun run;
    // The output is read to its end before the wait: a child that fills the pipe blocks until
    // someone reads it, so waiting first could stall until the timeout.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    juce::String formatName;
};

// A file that no registered format can open gives the default AudioFile: no samples, a rate of 0
// and an empty format name. Callers that check the length or the channel count then fail.
AudioFile readAudio(const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(manager.createReaderFor(file));
    AudioFile result;
    if (reader == nullptr)
        return result;
    // The buffer must have its full size before the read, which fills only the space it is given.
    result.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&result.samples, 0, result.samples.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    result.formatName = reader->getFormatName();
    return result;
}

// ASSERT_NE returns from the function it stands in, so this helper has to return void. After a
// failed assertion the caller still runs on, without the file. At the default of 32 bits JUCE
// writes WAV samples as floats, so they are not rounded to integer steps and the tight tolerances
// below can hold.
void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& samples, double rate = kRate, int bits = 32)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    auto* format = manager.findFormatForFileExtension(file.getFileExtension());
    ASSERT_NE(format, nullptr);
    // JUCE opens an existing file for appending, so an old one has to go first or the new audio
    // would land behind it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), rate, static_cast<unsigned int>(samples.getNumChannels()), bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer owns the stream only once it has been created. Releasing it after the assertion
    // means the unique_ptr still deletes the stream when createWriterFor fails, and that it is not
    // deleted twice when it succeeds.
    stream.release();
    writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}

/** Noise with a few clicks, so that an offset of even one sample shows. */
juce::AudioBuffer<float> noiseWithClicks(int channels, int length, float level)
{
    juce::AudioBuffer<float> buffer(channels, length);
    // The fixed seed gives the same samples for the same arguments on each call. Clicks of 0.5 are
    // added at samples 100, 4901, 9702 and so on, so with a level of 0.2 the values stay between
    // -0.2 and 0.7.
    juce::Random random(7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, level * (random.nextFloat() * 2.0f - 1.0f) + (i % 4801 == 100 ? 0.5f : 0.0f));
    return buffer;
}

// The phase is worked out from kRate, so the frequency is right only in a file written at that
// rate. The channels are identical.
juce::AudioBuffer<float> sine(int channels, int length, double frequency, float level)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, level * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * frequency * i / kRate)));
    return buffer;
}

// The loops take their bounds from a, so b must have at least as many channels and samples. Check
// the lengths first where they could differ, since extra samples in b go unnoticed.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

// Averages the power of the channels, not their levels: channels at 0.3 and 0.1 give the root of
// (0.09 + 0.01) / 2, about 0.22. The range must lie within the buffer.
float rms(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        sum += std::pow(buffer.getRMSLevel(c, start, length), 2.0);
    return static_cast<float>(std::sqrt(sum / buffer.getNumChannels()));
}

/** The processor hosted directly, block by block, with its latency removed: what a DAW
    with delay compensation plays. */
juce::AudioBuffer<float> hostedRender(const juce::String& presetPath, const juce::AudioBuffer<float>& input,
                                      int blockSize)
{
    VantorProcessor processor;
    EXPECT_TRUE(processor.selectPreset(presetPath).wasOk());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    // The layout needs an entry for the second input bus too. Disabling it leaves the processor
    // with the two channels that the blocks below provide.
    layout.inputBuses.add(juce::AudioChannelSet::disabled());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(kRate, blockSize);
    // Read after the preset, the layout and prepareToPlay are in place, since the latency can
    // depend on them.
    const int latency = processor.getLatencySamples();

    // Silence as long as the latency follows the input, to push the delayed end of the signal out.
    // With 1000 input samples, a latency of 200 and blocks of 256, 1200 samples run as four full
    // blocks and one of 176, and samples 200 to 1199 are returned.
    juce::AudioBuffer<float> padded(2, input.getNumSamples() + latency);
    padded.clear();
    for (int c = 0; c < 2; ++c)
        padded.copyFrom(c, 0, input, c, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int offset = 0; offset < padded.getNumSamples(); offset += blockSize)
    {
        // This buffer refers to the memory of padded instead of copying it, so processBlock
        // replaces the input with the output in place. The std::min keeps the last block from
        // running past the end.
        juce::AudioBuffer<float> block(padded.getArrayOfWritePointers(), 2, offset,
                                       std::min(blockSize, padded.getNumSamples() - offset));
        processor.processBlock(block, midi);
    }
    juce::AudioBuffer<float> aligned(2, input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        aligned.copyFrom(c, 0, padded, c, latency, input.getNumSamples());
    return aligned;
}

// Gives each test its own new folder below the system's temporary directory and deletes it with
// its contents afterwards. Tests therefore cannot see each other's files, and when the folder
// cannot be created the fatal assertion in SetUp keeps the test body from running.
class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vantor-render", "");
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    juce::String path(const juce::String& name) const { return file(name).getFullPathName(); }

    // A missing or malformed report gives a void var, whose members convert to 0. Checks for a
    // value above zero therefore fail instead of crashing.
    juce::var readReport(const juce::String& name) const { return juce::JSON::parse(file(name)); }

    juce::File folder;
};

TEST_F(RenderToolTest, OutputLinesUpWithTheInputWhenTheLookAheadAddsLatency)
{
    // The length of 48123 samples is odd, so any even block size leaves a shorter last block, and
    // the tool has to handle that without dropping or adding samples.
    const auto input = noiseWithClicks(2, 48000 + 123, 0.2f);
    writeAudio(file("in.wav"), input);

    // Dry stages: the output must be the input itself, every sample in place.
    const auto run = runTool({path("in.wav"), path("out.wav"), "--set", "startMix=0", "--set", "endMix=0", "--set",
                              "startLook=-5", "--set", "endLook=-2.5", "--report", path("out.json")});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // Guards the point of the test: without latency the output would line up even if the tool did
    // not compensate for it.
    EXPECT_GT(static_cast<int>(readReport("out.json")["latencySamples"]), 200);
    const auto output = readAudio(file("out.wav"));
    ASSERT_EQ(output.samples.getNumChannels(), 2);
    // Has to hold before the comparison below, which indexes the input by the output's length.
    ASSERT_EQ(output.samples.getNumSamples(), input.getNumSamples());
    // The look-ahead delays glide to their length and settle within a few thousandths
    // of a sample (float steps), which costs a few thousandths of the noise's level;
    // one sample off would cost about half of it.
    EXPECT_LT(largestDifference(output.samples, input), 0.01f);
}

TEST_F(RenderToolTest, PresetChangesTheSoundExactlyAsThePluginHostedWithIt)
{
    auto input = vantor::render::synthesiseDemoLoop(kRate, 1);
    writeAudio(file("loop.wav"), input);

    ASSERT_EQ(runTool({path("loop.wav"), path("default.wav")}).exitCode, 0);
    // The tool takes the preset name without its extension, while hostedRender passes selectPreset
    // the path with .pap. Both use blocks of 256, so the signal is divided at the same places and
    // the results can be compared almost bit for bit.
    const auto run = runTool({path("loop.wav"), path("glue.wav"), "--preset", "Drums/Bus/Glue Grid", "--block", "256"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("Drums/Bus/Glue Grid")) << run.output;

    const auto glue = readAudio(file("glue.wav")).samples;
    // The first two checks show that the preset took effect: the result is neither the untouched
    // input nor the default sound. Without them, a tool and a host that both ignored the preset
    // would still agree in the third.
    EXPECT_GT(largestDifference(glue, input), 0.05f);
    EXPECT_GT(largestDifference(glue, readAudio(file("default.wav")).samples), 0.01f);
    EXPECT_LT(largestDifference(glue, hostedRender("Drums/Bus/Glue Grid.pap", input, 256)), 1.0e-6f);
}

TEST_F(RenderToolTest, PresetFileOutsideThePresetFolderLoads)
{
    writeAudio(file("loop.wav"), vantor::render::synthesiseDemoLoop(kRate, 1));
    const auto bank = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                          .getChildFile("Brenlow/Presets/Vantor/Drums/Bus/Glue Grid.pap");
    ASSERT_EQ(runTool({"--list-presets"}).exitCode, 0); // writes the factory presets
    // The copy has another name and lies outside the preset folder, so only its full path can lead
    // to it.
    ASSERT_TRUE(bank.copyFileTo(file("mine.pap")));

    ASSERT_EQ(runTool({path("loop.wav"), path("a.wav"), "--preset", "Drums/Bus/Glue Grid"}).exitCode, 0);
    const auto run = runTool({path("loop.wav"), path("b.wav"), "--preset", path("mine.pap")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Exactly zero, with no tolerance: the same preset values on the same input must give the same
    // samples wherever the preset was read from.
    EXPECT_EQ(largestDifference(readAudio(file("a.wav")).samples, readAudio(file("b.wav")).samples), 0.0f);
}

TEST_F(RenderToolTest, SetTakesPlainValuesAndChoicesByTextOrIndex)
{
    const auto input = noiseWithClicks(2, 24000, 0.2f);
    writeAudio(file("in.wav"), input);

    // With both mixes at 0 the stages pass the dry signal, so the output gain is all that is left
    // to measure. -6.02 dB is a factor of about 0.5.
    const auto trimmed = runTool({path("in.wav"), path("trim.wav"), "--set", "startMix=0", "--set", "endMix=0",
                                  "--set", "output=-6.02"});
    ASSERT_EQ(trimmed.exitCode, 0) << trimmed.output;
    // applyGain works in place, so the expected signal is made from a copy.
    auto trimmedInput = input;
    trimmedInput.applyGain(juce::Decibels::decibelsToGain(-6.02f));
    EXPECT_LT(largestDifference(readAudio(file("trim.wav")).samples, trimmedInput), 1.0e-5f);

    ASSERT_EQ(runTool({path("in.wav"), path("normal.wav"), "--report", path("normal.json")}).exitCode, 0);
    ASSERT_EQ(runTool({path("in.wav"), path("ultra.wav"), "--set", "oversampling=Ultra", "--report",
                       path("ultra.json")}).exitCode, 0);
    // Also covers the joined spelling, --set=name=value. Indices count from 0 in the order Normal,
    // High, Ultra, so 2 must select the same choice as the text Ultra above.
    ASSERT_EQ(runTool({path("in.wav"), path("two.wav"), "--set=oversampling=2"}).exitCode, 0);
    EXPECT_GT(static_cast<int>(readReport("ultra.json")["latencySamples"]),
              static_cast<int>(readReport("normal.json")["latencySamples"]));
    EXPECT_EQ(largestDifference(readAudio(file("ultra.wav")).samples, readAudio(file("two.wav")).samples), 0.0f);
    // Shows that the setting reached the sound. If the option were ignored, the Ultra and index
    // renders would still be equal to each other.
    EXPECT_GT(largestDifference(readAudio(file("ultra.wav")).samples, readAudio(file("normal.wav")).samples), 1.0e-4f);
}

TEST_F(RenderToolTest, StereoSidechainKeysTheCompression)
{
    // A quiet tone that never reaches the threshold; the key is silent, then loud.
    const int half = 24000;
    // A peak of 0.03 is about -30 dB, so any gain reduction in the keyed render has to come from
    // the sidechain file.
    writeAudio(file("tone.wav"), sine(2, 2 * half, 220.0, 0.03f));
    auto key = sine(2, 2 * half, 110.0, 0.9f);
    key.clear(0, 0, half);
    key.clear(1, 0, half);
    writeAudio(file("key.wav"), key);

    ASSERT_EQ(runTool({path("tone.wav"), path("plain.wav")}).exitCode, 0);
    const auto run = runTool({path("tone.wav"), path("keyed.wav"), "--sidechain", path("key.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto plain = readAudio(file("plain.wav")).samples;
    const auto keyed = readAudio(file("keyed.wav")).samples;
    // Compares samples 0 to 11999, where the key is silent: connecting a sidechain must not change
    // the level by itself.
    EXPECT_NEAR(rms(keyed, 0, half / 2), rms(plain, 0, half / 2), 1.0e-4f);
    // Compares samples 36000 to 47999. The key starts at 24000, which leaves the compressor a
    // quarter of a second to settle before the measurement. Less than half the level means more
    // than about 6 dB of reduction.
    EXPECT_LT(rms(keyed, half + half / 2, half / 2), 0.5f * rms(plain, half + half / 2, half / 2));
}

TEST_F(RenderToolTest, FilesComeBackWithTheirFormatChannelsRateAndBitDepth)
{
    struct Case
    {
        const char* name;
        int channels, bits;
        double rate;
    };
    // Between them the cases cover three file formats, both channel counts, two bit depths and
    // three sample rates, so a value fixed in the tool would show in at least one of them.
    for (const auto& c : {Case{"mono24.wav", 1, 24, 44100.0}, Case{"stereo16.aiff", 2, 16, 48000.0},
                          Case{"mono24.flac", 1, 24, 96000.0}, Case{"stereo24.flac", 2, 24, 44100.0}})
    {
        SCOPED_TRACE(c.name);
        const auto input = noiseWithClicks(c.channels, 9000, 0.3f);
        writeAudio(file(c.name), input, c.rate, c.bits);
        const juce::String out = juce::String("out-") + c.name;
        const auto run = runTool({path(c.name), path(out)});
        ASSERT_EQ(run.exitCode, 0) << run.output;

        // The source is read back as well, so the format name can be compared without spelling out
        // what JUCE calls each format.
        const auto in = readAudio(file(c.name));
        const auto result = readAudio(file(out));
        EXPECT_EQ(result.formatName, in.formatName);
        EXPECT_EQ(result.samples.getNumChannels(), c.channels);
        // The same length as the input: neither the latency nor a partly filled last block may
        // show in the file.
        EXPECT_EQ(result.samples.getNumSamples(), 9000);
        EXPECT_EQ(result.bitsPerSample, c.bits);
        EXPECT_EQ(result.sampleRate, c.rate);
    }
}

TEST_F(RenderToolTest, ReportAndPlotDescribeEverySecondAndEveryStage)
{
    writeAudio(file("loop.wav"), vantor::render::synthesiseDemoLoop(kRate, 2)); // 4 s
    const auto run = runTool({path("loop.wav"), path("out.wav"), "--set", "stageCount=4", "--report",
                              path("r.json"), "--plot", path("p.png")});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto report = readReport("r.json");
    // Fatal because the loop below dereferences getArray(), which is null when the report holds no
    // array. The loop lasts 4 s, so one entry per second makes 4.
    ASSERT_EQ(report["seconds"].size(), 4);
    EXPECT_EQ(static_cast<int>(report["stageCount"]), 4);
    EXPECT_GT(static_cast<double>(report["peakGainReductionDb"]), 1.0);
    for (const auto& second : *report["seconds"].getArray())
    {
        ASSERT_EQ(second["stageGainReductionDb"].size(), 4);
        EXPECT_GT(static_cast<double>(second["gainReductionDb"]["mean"]), 0.0);
        // Index 3 is the last of the four stages. Its peak shows that the added stages do work of
        // their own and are not just listed.
        EXPECT_GT(static_cast<double>(second["stageGainReductionDb"][3]["peak"]), 0.0);
        // -12 dB is an amplitude of about 0.25, which the demo loop must exceed in each of its
        // seconds.
        EXPECT_GT(static_cast<double>(second["inputPeakDb"]), -12.0);
    }

    const auto image = juce::ImageFileFormat::loadFrom(file("p.png"));
    // An image that could not be loaded has a width and height of 0, so these checks also cover a
    // missing or broken plot.
    EXPECT_EQ(image.getWidth(), 1200);
    EXPECT_EQ(image.getHeight(), 640);
}

TEST_F(RenderToolTest, EachErrorExitsWithItsMessageAndWritesNothing)
{
    // Each key file differs from in.wav in one property only, its rate, its channel count or its
    // length (4000 samples instead of 4800), so each sidechain case can fail for just one reason.
    writeAudio(file("in.wav"), noiseWithClicks(2, 4800, 0.2f));
    writeAudio(file("key-rate.wav"), noiseWithClicks(2, 4800, 0.2f), 44100.0);
    writeAudio(file("key-mono.wav"), noiseWithClicks(1, 4800, 0.2f));
    writeAudio(file("key-short.wav"), noiseWithClicks(2, 4000, 0.2f));
    writeAudio(file("surround.wav"), noiseWithClicks(3, 4800, 0.2f));
    file("text.wav").replaceWithText("not audio");

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    const auto in = path("in.wav"), out = path("out.wav");
    // In these cases exit code 2 stands for a faulty command line, 3 for an audio file that cannot
    // be used, 4 for an unknown preset or a bad parameter setting, and 1 for an output that cannot
    // be written. A new case should keep to that grouping.
    const Case cases[] = {
        {{path("missing.wav"), out}, 3, "no such file"},
        {{path("text.wav"), out}, 3, "not a WAV, AIFF or FLAC file"},
        {{path("surround.wav"), out}, 3, "mono or stereo"},
        {{in, out, "--preset", "Drums/Nothing Here"}, 4, "unknown preset \"Drums/Nothing Here\""},
        {{in, out, "--set", "startRatoi=4"}, 4, "unknown parameter \"startRatoi\""},
        {{in, out, "--set", "startRatio=200"}, 4, "startRatio=200 is out of range: 1 to 100"},
        {{in, out, "--set", "startRatio=4x"}, 4, "bad value \"4x\" for startRatio"},
        {{in, out, "--set", "oversampling=Extreme"}, 4, "choose one of Normal, High, Ultra"},
        {{in, out, "--set", "stageCount=7"}, 4, "out of range: 1 to 6"},
        {{in, out, "--sidechain", path("key-rate.wav")}, 3, "the sidechain runs at 44100 Hz"},
        {{in, out, "--sidechain", path("key-mono.wav")}, 3, "the sidechain has 1 channel(s)"},
        {{in, out, "--sidechain", path("key-short.wav")}, 3, "the sidechain is shorter than INPUT"},
        {{in, in}, 2, "OUTPUT is the same file as INPUT"},
        {{in, path("out.flac")}, 2, "OUTPUT must be a WAV file like INPUT"},
        {{in, out, "--report", in}, 2, "--report is the same file as INPUT"},
        {{in, out, "--block", "0"}, 2, "--block needs a whole number"},
        {{in, out, "--loud"}, 2, "unknown option \"--loud\""},
        {{in}, 2, "missing OUTPUT"},
        {{in, path("no-such-folder/out.wav")}, 1, "its folder does not exist"},
    };
    // Some cases name in.wav as the output or the report. Its content is compared after the loop
    // to show that the tool refused them before it opened the file for writing.
    const auto inputBefore = file("in.wav").loadFileAsString();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.startsWith("vantor-render: ") && run.output.contains(c.message)) << run.output;
        // trim() takes off the final line break, so any that remains means the message ran to a
        // second line.
        EXPECT_EQ(run.output.trim().indexOf("\n"), -1) << "one line: " << run.output;
        // Both names are checked in each round because one case asks for out.flac. The cases share
        // a folder that is not emptied between them, so a leftover file also fails the rounds
        // after its own.
        EXPECT_FALSE(file("out.wav").exists());
        EXPECT_FALSE(file("out.flac").exists());
        // No temporary file left behind either.
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".*").size(), 0);
    }
    EXPECT_EQ(file("in.wav").loadFileAsString(), inputBefore);
}

TEST_F(RenderToolTest, DemoWritesRendersReportsAndPlotsAndSaysHowToListen)
{
    const auto run = runTool({"--demo", path("demo")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("Listen:")) << run.output;

    const auto source = readAudio(file("demo/source.wav"));
    // 8 s at 48000 Hz, or 384000 samples.
    EXPECT_EQ(source.samples.getNumSamples(), static_cast<int>(8 * kRate));
    // Each stem names three files, a .wav render, a .json report and a .png plot, and the loop
    // checks all three.
    for (const auto* stem : {"default", "glue-grid", "parallel-weight"})
    {
        SCOPED_TRACE(stem);
        const auto render = readAudio(file("demo").getChildFile(stem).withFileExtension(".wav"));
        EXPECT_EQ(render.samples.getNumSamples(), source.samples.getNumSamples());
        EXPECT_GT(largestDifference(render.samples, source.samples), 0.05f);
        EXPECT_GT(static_cast<double>(juce::JSON::parse(file("demo").getChildFile(stem).withFileExtension(".json"))
                                          ["peakGainReductionDb"]),
                  1.0);
        EXPECT_TRUE(file("demo").getChildFile(stem).withFileExtension(".png").existsAsFile());
    }
}

TEST_F(RenderToolTest, ListsParametersAndPresets)
{
    const auto params = runTool({"--list-params"});
    ASSERT_EQ(params.exitCode, 0);
    // The count is exact, so adding or removing a parameter means changing it here.
    EXPECT_EQ(juce::StringArray::fromLines(params.output.trim()).size(), 71); // a header and 70 parameters
    EXPECT_TRUE(params.output.contains("choice: Normal | High | Ultra")) << params.output;

    const auto presets = runTool({"--list-presets"});
    ASSERT_EQ(presets.exitCode, 0);
    EXPECT_EQ(juce::StringArray::fromLines(presets.output.trim()).size(), 41);
    // The line break in the search text shows that the listed name ends there, with no .pap after
    // it, in the form --preset accepts.
    EXPECT_TRUE(presets.output.contains("Drums/Bus/Glue Grid\n")) << presets.output;
}
} // namespace
