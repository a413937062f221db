// Side-by-side speed of Vantor's built VST3 and Debian's LV2 compressors, every plug-in loaded
// through JUCE's own hosting as a host would load it. Each gets the same drum-like stereo signal
// in 512-sample blocks at 48 kHz; rounds are interleaved (every plug-in once per round) so that
// load from elsewhere on the machine falls on all of them alike, and the median round counts.
// Prints the real-time factor (audio seconds per CPU second of this process) and its ratio to
// LSP Compressor Stereo.
//
// Usage: vantor_compare_bench [--rounds N] [--seconds S] [--only TEXT] [--vantor BUNDLE]
//   --only runs just the rows whose name contains TEXT (for profiling one plug-in);
//   --vantor loads another Vantor VST3 bundle than the one built with this tool (an older build,
//   for a before/after comparison).
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** Deterministic drum-like stereo programme at 120 bpm: a kick on every beat, a snare on two and
    four, closed hats on the eighths, panned a little apart; plus a kick-only key for an external
    sidechain. */
struct DrumSignal
{
    std::vector<float> left, right, key;
};

DrumSignal makeDrums(double seconds)
{
    const auto length = static_cast<size_t>(seconds * kRate);
    DrumSignal s{std::vector<float>(length), std::vector<float>(length), std::vector<float>(length)};
    juce::Random noise(20261215);
    const double beat = 0.5 * kRate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    double kickPhase = 0.0;
    float hatState = 0.0f;
    for (size_t n = 0; n < length; ++n)
    {
        const double inBeat = std::fmod(static_cast<double>(n), beat) / kRate;
        const auto beatIndex = static_cast<long>(static_cast<double>(n) / beat);
        const double inEighth = std::fmod(static_cast<double>(n), beat / 2.0) / kRate;

        // Kick: a sine sweeping from 150 Hz to 50 Hz under a 120 ms decay.
        kickPhase += twoPi * (50.0 + 100.0 * std::exp(-inBeat * 30.0)) / kRate;
        const double kick = 0.9 * std::sin(kickPhase) * std::exp(-inBeat / 0.12);

        const double white = noise.nextFloat() * 2.0 - 1.0;
        const double snare = beatIndex % 2 == 1 ? std::exp(-inBeat / 0.09) *
                                                      (0.45 * white + 0.3 * std::sin(twoPi * 190.0 * inBeat))
                                                : 0.0;
        // Hats: noise through a crude one-pole high-pass, 30 ms decay.
        hatState += 0.25f * (static_cast<float>(white) - hatState);
        const double hat = 0.2 * (white - hatState) * std::exp(-inEighth / 0.03);

        s.left[n] = static_cast<float>(kick + snare + 1.2 * hat);
        s.right[n] = static_cast<float>(kick + 0.8 * snare + 0.7 * hat);
        s.key[n] = static_cast<float>(kick);
    }
    return s;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/** One row of the table: which plug-in, and how it is set up. */
struct Contender
{
    std::string name;
    juce::String format;
    /** A bundle path (VST3) or a plug-in URI (LV2). */
    juce::String identifier;
    /** Parameters by display name and plain index or value: set through the normalised range. */
    std::vector<std::pair<juce::String, float>> settings;
    bool feedSidechain = false;
};

juce::AudioPluginFormat& formatNamed(const juce::String& name)
{
    // Never destroyed: unloading a plug-in module while threads it started still run can crash.
    static auto* vst3 = new juce::VST3PluginFormat();
    static auto* lv2 = new juce::LV2PluginFormat();
    return name == "VST3" ? static_cast<juce::AudioPluginFormat&>(*vst3) : *lv2;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

/** Sets a stepped parameter to its index (Stage Count counts from 1), or a continuous one to
    a normalised value. */
bool applySetting(juce::AudioPluginInstance& instance, const juce::String& name, float plain)
{
    auto* p = parameterNamed(instance, name);
    if (p == nullptr)
        return false;
    const int steps = p->getNumSteps();
    float normalised = plain;
    if (name == "Stage Count")
        normalised = (plain - 1.0f) / 5.0f;
    else if (p->isDiscrete() && steps > 1)
        normalised = plain / static_cast<float>(steps - 1);
    p->setValue(juce::jlimit(0.0f, 1.0f, normalised));
    return true;
}

/** A loaded, prepared plug-in with its own copy of the signal's block buffer. */
struct Loaded
{
    Contender contender;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> block;
    std::vector<double> factors;
};

std::unique_ptr<Loaded> load(const Contender& c)
{
    auto& format = formatNamed(c.format);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, c.identifier);
    if (found.isEmpty())
    {
        std::fprintf(stderr, "%s: not found (%s)\n", c.name.c_str(), c.identifier.toRawUTF8());
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", c.name.c_str(), error.toRawUTF8());
        return nullptr;
    }
    if (c.feedSidechain)
        instance->enableAllBuses();
    for (const auto& [name, value] : c.settings)
        if (!applySetting(*instance, name, value))
            std::fprintf(stderr, "%s: no parameter \"%s\"\n", c.name.c_str(), name.toRawUTF8());
    instance->setRateAndBufferSizeDetails(kRate, kBlock);
    instance->prepareToPlay(kRate, kBlock);

    auto loaded = std::make_unique<Loaded>();
    loaded->contender = c;
    loaded->instance = std::move(instance);
    const int channels =
        std::max(loaded->instance->getTotalNumInputChannels(), loaded->instance->getTotalNumOutputChannels());
    loaded->block.setSize(std::max(channels, 2), kBlock);
    return loaded;
}

/** Feeds the whole signal through in blocks; returns the CPU seconds it took. */
double runOnce(Loaded& p, const DrumSignal& signal)
{
    auto& instance = *p.instance;
    const int mainIn = instance.getMainBusNumInputChannels();
    const int totalIn = instance.getTotalNumInputChannels();
    const auto length = static_cast<int>(signal.left.size());
    juce::MidiBuffer midi;

    const double begin = processCpuSeconds();
    for (int offset = 0; offset + kBlock <= length; offset += kBlock)
    {
        auto& b = p.block;
        b.copyFrom(0, 0, signal.left.data() + offset, kBlock);
        if (b.getNumChannels() > 1)
            b.copyFrom(1, 0, (mainIn > 1 ? signal.right : signal.left).data() + offset, kBlock);
        // Any further input channels are the sidechain bus: the key.
        for (int c = std::max(mainIn, 2); c < totalIn; ++c)
            b.copyFrom(c, 0, signal.key.data() + offset, kBlock);
        instance.processBlock(b, midi);
        midi.clear();
    }
    return processCpuSeconds() - begin;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

std::vector<Contender> contenders(const juce::String& vst3)
{
    return {
        {"LSP Compressor Stereo", "LV2", "http://lsp-plug.in/plugins/lv2/compressor_stereo", {}, false},
        {"Calf Compressor", "LV2", "http://calf.sourceforge.net/plugins/Compressor", {}, false},
        {"LSP Multiband Compressor Stereo x8",
         "LV2",
         "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
         {},
         false},
        {"Calf Multiband Compressor",
         "LV2",
         "http://calf.sourceforge.net/plugins/MultibandCompressor",
         {},
         false},
        {"Vantor, one Pure stage", "VST3", vst3, {{"Stage Count", 1.0f}, {"Start Type", 0.0f}}, false},
        {"Vantor, default settings (three stages)", "VST3", vst3, {}, false},
        {"Vantor, six Smash stages, Ultra, external sidechain",
         "VST3",
         vst3,
         {{"Stage Count", 6.0f},
          {"Start Type", 6.0f},
          {"End Type", 6.0f},
          {"Quality Mode", 2.0f},
          {"Sidechain Input", 1.0f}},
         true},
    };
}

struct Options
{
    int rounds = 3;
    double seconds = 20.0;
    juce::String only;
    juce::String vantorBundle = VANTOR_VST3_BUNDLE;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag = argv[i];
        if (flag == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--seconds")
            o.seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (flag == "--only")
            o.only = argv[i + 1];
        else if (flag == "--vantor")
            o.vantorBundle = argv[i + 1];
    }
    return o;
}
} // namespace

int main(int argc, char** argv)
{
    // Vantor writes its presets and settings below HOME: keep them out of the user's.
    const auto home = std::filesystem::temp_directory_path() / "vantor-bench-home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    const Options options = parse(argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const DrumSignal signal = makeDrums(options.seconds);

    std::vector<std::unique_ptr<Loaded>> loaded;
    for (const Contender& c : contenders(options.vantorBundle))
        if (options.only.isEmpty() || juce::String(c.name).containsIgnoreCase(options.only))
            if (auto p = load(c))
                loaded.push_back(std::move(p));

    // One unmeasured pass each: first-touch page faults, lazy initialisation, settled parameters.
    for (auto& p : loaded)
        runOnce(*p, signal);
    for (int round = 0; round < options.rounds; ++round)
        for (auto& p : loaded)
            p->factors.push_back(options.seconds / runOnce(*p, signal));

    // Single compressors are judged against LSP Compressor Stereo, multiband ones against LSP's
    // eight-band compressor as well.
    const auto medianOf = [&loaded](const std::string& name)
    {
        for (auto& p : loaded)
            if (p->contender.name == name)
                return median(p->factors);
        return 0.0;
    };
    const double single = medianOf("LSP Compressor Stereo");
    const double multiband = medianOf("LSP Multiband Compressor Stereo x8");
    const auto ratio = [](double factor, double reference)
    { return reference > 0.0 ? juce::String(factor / reference, 3) + "x" : juce::String("-"); };

    std::printf("%.0f s stereo drums at %.0f Hz in %d-sample blocks, median of %d interleaved rounds\n\n",
                options.seconds, kRate, kBlock, options.rounds);
    std::printf(
        "| Plug-in | real-time factor | vs LSP Compressor Stereo | vs LSP Multiband Compressor Stereo x8 |\n"
        "|---|---|---|---|\n");
    for (auto& p : loaded)
    {
        const double factor = median(p->factors);
        std::printf("| %s | %.1fx | %s | %s |\n", p->contender.name.c_str(), factor,
                    ratio(factor, single).toRawUTF8(), ratio(factor, multiband).toRawUTF8());
    }

    for (auto& p : loaded)
        p->instance->releaseResources();
    // The instances stay alive until exit on purpose: see formatNamed.
    for (auto& p : loaded)
        static_cast<void>(p->instance.release());
    return 0;
}
