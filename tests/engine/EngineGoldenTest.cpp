// Golden outputs of the whole cascade: fixed settings over a fixed signal, compared with values
// captured from a known-good build. Rewrites that are meant to compute the same thing faster must
// keep these within float rounding. Set VANTOR_GOLDEN_PRINT=1 to print fresh table rows.
#include "Cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantor
{
namespace
{
// Sizes the sample arrays and sets the spacing in run, so changing it moves every sampled position
// and each row must be captured again. With a larger number the old rows would still compile,
// their missing entries filled with zeros.
constexpr int kSampled = 8;
/** Relative difference that float rounding of a reordered or cached computation can explain. */
constexpr double kTolerance = 1e-5;
/** Three-band stages (a Smash bookend) pass ulp-level changes on to single samples much more: a
    correctly rounded tanh in place of the library's tanhf moves their samples by up to 4e-4
    relative, while every RMS stays within kTolerance. */
constexpr double kThreeBandSampleTolerance = 1e-3;
// The type number that selects the looser sample tolerance; it has to stay in step with the
// numbering that applyStageType takes.
constexpr int kSmash = 6;

// Every value other than none needs its branch in run, and each needs its name in variationName.
enum class Variation
{
    none,
    /** The end threshold ramps every sample and the end mix steps to 0.6 halfway. */
    bookendRamp,
    /** Focus, look-ahead and look-behind, dry mix, an active detector equaliser and trim. */
    extras,
    /** extras with auto gain off. */
    extrasNoAutoGain
};

// The rows of kCases fill this struct by position and printRow writes them in the same order, so
// the three must change together. Swapping two fields of one type, such as startType and endType,
// would still compile.
struct GoldenCase
{
    const char* name;
    int startType;
    int endType;
    int stages;
    bool stereo;
    // Together with stereo this picks one of the four process calls in run; when set, the call
    // also receives a key signal.
    bool external;
    // Also sets the length of the run, which is 0.4 seconds: 19200 samples at 48 kHz and 38400 at
    // 96 kHz.
    double rate;
    bool antialiasing;
    Variation variation;
    // Outputs at the end of each eighth of the run. At 48 kHz these are samples 2399, 4799 and so
    // on up to 19199.
    std::array<float, kSampled> samples;
    // Taken over every output sample of the processed channels. It must be above zero for the row
    // to be compared at all.
    double rms;
};

/** A bookend as the processor builds it from one side's default parameters. */
Stage bookend(int type, float threshold, float attack, float release)
{
    Stage s;
    // The type goes first so that the assignments below have the last word over whatever it sets.
    applyStageType(s, type);
    s.threshold = threshold;
    s.ratio = 4.0f;
    s.attack = attack;
    s.release = release;
    s.knee = 6.0f;
    s.drive = 0.25f;
    s.link = 1.0f;
    return s;
}

/** Three partials under a 4 Hz swell from -40 dB to -4 dB, so every region of the curves is met. */
std::vector<float> programme(double rate, long length, double low, double mid, double high)
{
    std::vector<float> x(static_cast<size_t>(length));
    const double twoPi = 6.283185307179586;
    for (long n = 0; n < length; ++n)
    {
        // Time comes from the sample index and the rate, so every rate samples the same waveform
        // and no rounding error builds up along the run.
        const double t = static_cast<double>(n) / rate;
        const double envelopeDb = -22.0 + 18.0 * std::sin(twoPi * 4.0 * t);
        // The weights add up to 1, so the envelope bounds the sample: at the top of the swell, -4
        // dB, it is at most about 0.63.
        const double tone = 0.6 * std::sin(twoPi * low * t) + 0.3 * std::sin(twoPi * mid * t) +
                            0.1 * std::sin(twoPi * high * t);
        x[static_cast<size_t>(n)] = static_cast<float>(std::pow(10.0, envelopeDb / 20.0) * tone);
    }
    return x;
}

void applyExtras(Stage& start, Stage& end)
{
    // Focus and look get opposite signs on the two bookends, so both directions of each are run in
    // one case. Fields not named here keep the values from bookend.
    start.focus = 0.4f;
    end.focus = -0.2f;
    start.look = -3.0f;
    end.look = 2.0f;
    start.mix = 0.8f;
    end.drive = 0.7f;
}

SidechainBands extraSidechainBands()
{
    SidechainBands bands{};
    // Bands 0 and 2 are switched on while band 1 stays as constructed, so the active bands are not
    // adjacent.
    bands[0].active = true;
    bands[0].shape = SidechainBand::highPass;
    bands[0].frequency = 150.0f;
    bands[0].slope = 24;
    bands[2].active = true;
    bands[2].shape = SidechainBand::peak;
    bands[2].frequency = 2000.0f;
    bands[2].gain = 6.0f;
    bands[2].q = 1.5f;
    return bands;
}

// What run measures, in the form of the last two fields of GoldenCase. The zeros are the starting
// values, so a slot that is not reached stays 0.
struct Capture
{
    std::array<float, kSampled> samples{};
    double rms = 0.0;
};

Capture run(const GoldenCase& g)
{
    Stage start = bookend(g.startType, -16.0f, 1.0f, 100.0f);
    Stage end = bookend(g.endType, -22.0f, 10.0f, 200.0f);
    const bool extras = g.variation == Variation::extras || g.variation == Variation::extrasNoAutoGain;
    if (extras)
        applyExtras(start, end);

    // Each case gets its own cascade, so no state passes from one row to the next and rows can be
    // added or reordered freely.
    auto cascade = std::make_unique<Cascade>();
    cascade->stageCount = g.stages;
    cascade->autoGainEnabled = g.variation != Variation::extrasNoAutoGain;
    cascade->setBookends(start, end, true);
    if (extras)
        cascade->sidechainBands = extraSidechainBands();
    // Stage count, bookends and sidechain bands are set before this call, antialiasing and trim
    // after it. Printed rows come from the same sequence, so a new order that changes the output
    // makes the table stale.
    cascade->prepare(g.rate);
    cascade->setAntialiasing(g.antialiasing ? 1 : 0);
    if (extras)
        cascade->setDetectorTrim(1.4f);

    const long length = static_cast<long>(0.4 * g.rate);
    const std::vector<float> left = programme(g.rate, length, 110.0, 1000.0, 5300.0);
    const std::vector<float> right = programme(g.rate, length, 82.0, 700.0, 4100.0);
    // The key has partials of its own but shares the swell of both channels, so it is loud when
    // they are. All three signals are built for every case; a mono or internally keyed one leaves
    // some unread.
    const std::vector<float> key = programme(g.rate, length, 55.0, 2000.0, 8000.0);

    Capture capture;
    double sumOfSquares = 0.0;
    for (long n = 0; n < length; ++n)
    {
        const auto sn = static_cast<size_t>(n);
        if (g.variation == Variation::bookendRamp)
        {
            // Rises from -22 towards -14: it is -18 at sample 9600 of 19200 and stops just short
            // of -14 at the last one.
            end.threshold = -22.0f + 8.0f * static_cast<float>(n) / static_cast<float>(length);
            // Set once, yet it lasts to the end because end lives outside the loop. The new mix
            // and the threshold of that sample reach the cascade in the same call below, before
            // the sample is processed.
            if (n == length / 2)
                end.mix = 0.6f;
            cascade->setBookends(start, end, false);
        }
        // Working copies, since the stereo calls write their results back into l and r. In mono
        // only l is replaced, and r keeps the raw input, which the sums and samples below leave
        // out.
        float l = left[sn];
        float r = right[sn];
        // The right channel gets the key at half amplitude, about 6 dB down, so a mix-up of the
        // two key channels changes the result.
        if (g.stereo && g.external)
            cascade->processStereoSample(l, r, key[sn], 0.5f * key[sn]);
        else if (g.stereo)
            cascade->processStereoSample(l, r);
        else if (g.external)
            l = cascade->processSample(0, l, key[sn]);
        else
            l = cascade->processSample(0, l);

        sumOfSquares += static_cast<double>(l) * l + (g.stereo ? static_cast<double>(r) * r : 0.0);
        // Eight samples spread over the run, alternating channels in stereo.
        const long spacing = length / kSampled;
        // True at the last sample of each block. At 48 kHz the spacing is 2400, so sample 4799
        // gives slot 1, which holds the right channel in stereo. The run needs at least 8 samples,
        // or the spacing is zero and the remainder undefined.
        if (n % spacing == spacing - 1)
        {
            const auto k = static_cast<size_t>(n / spacing);
            // Matters only for very short runs, where the rounded-down spacing leaves extra
            // blocks: 15 samples give a spacing of 1 and slots up to 14.
            if (k < capture.samples.size())
                capture.samples[k] = g.stereo && k % 2 == 1 ? r : l;
        }
    }
    // The divisor counts both channels in stereo, matching what the sum took in, so mono and
    // stereo values are on one scale.
    capture.rms = std::sqrt(sumOfSquares / static_cast<double>(length * (g.stereo ? 2 : 1)));
    return capture;
}

// Spells each value as it stands in the source, so that a printed row can be pasted into kCases.
const char* variationName(Variation v)
{
    switch (v)
    {
    case Variation::none:
        return "Variation::none";
    case Variation::bookendRamp:
        return "Variation::bookendRamp";
    case Variation::extras:
        return "Variation::extras";
    case Variation::extrasNoAutoGain:
        return "Variation::extrasNoAutoGain";
    }
    // Reached only by a value without a case above; its row would print with an empty field and
    // not compile.
    return "";
}

void printRow(const GoldenCase& g, const Capture& c)
{
    std::printf("    {\"%s\", %d, %d, %d, %s, %s, %.1f, %s, %s,\n     {", g.name, g.startType, g.endType,
                g.stages, g.stereo ? "true" : "false", g.external ? "true" : "false", g.rate,
                g.antialiasing ? "true" : "false", variationName(g.variation));
    // Nine significant digits are enough to read back the same float, so printing and pasting
    // loses nothing.
    for (size_t k = 0; k < c.samples.size(); ++k)
        std::printf("%s%.9gf", k == 0 ? "" : ", ", static_cast<double>(c.samples[k]));
    // A double needs seventeen digits for the same exact round trip.
    std::printf("},\n     %.17g},\n", c.rms);
}

// Types: 0 Pure, 1 Snappy, 2 Smooth, 3 Glue, 4 Thick, 5 Punchy, 6 Smash.
const GoldenCase kCases[] = {
    {"default mono",
     1,
     2,
     3,
     false,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.027494451f, -0.0167006273f, -0.00175054965f, -0.00129690079f, -0.00895354152f, -0.032626912f,
      -0.0137157273f, -0.00204301113f},
     0.088423994311993798},
    {"default mono external",
     1,
     2,
     3,
     false,
     true,
     48000.0,
     false,
     Variation::none,
     {-0.0188445207f, -0.0100464961f, -0.00125828153f, -0.00103639078f, -0.00771438004f, -0.0235003699f,
      -0.00813226681f, -0.00141425314f},
     0.068932979058024826},
    {"default stereo",
     1,
     2,
     3,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0256497767f, 0.0716483071f, -0.00169433339f, 0.00332278013f, -0.00883498974f, -0.117860146f,
      -0.0128179407f, -0.012359458f},
     0.082204292225809716},
    {"default stereo external",
     1,
     2,
     3,
     true,
     true,
     48000.0,
     false,
     Variation::none,
     {-0.0188445225f, 0.0461994968f, -0.00125828164f, 0.00270201149f, -0.00771438051f, -0.0914609283f,
      -0.00813226774f, -0.00884376094f},
     0.068863662133575254},
    {"six pure mono",
     0,
     0,
     6,
     false,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0253548939f, -0.0176613349f, -0.00216285884f, -0.00151063467f, -0.0101803634f, -0.030175779f,
      -0.0149542317f, -0.0025597075f},
     0.084691301864636068},
    {"six pure stereo",
     0,
     0,
     6,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0238242913f, 0.0730158612f, -0.00210610172f, 0.00372973969f, -0.0101210391f, -0.107302666f,
      -0.0140818805f, -0.0145226344f},
     0.078791470234298083},
    {"six pure stereo external",
     0,
     0,
     6,
     true,
     true,
     48000.0,
     false,
     Variation::none,
     {-0.0120976185f, 0.0327333622f, -0.00137769035f, 0.00298050558f, -0.00897930283f, -0.0594754107f,
      -0.00631932262f, -0.0094953673f},
     0.059218065815908542},
    {"six three-band mono",
     1,
     6,
     6,
     false,
     false,
     48000.0,
     false,
     Variation::none,
     {0.060204003f, 0.249865547f, -0.0200576968f, 0.0178453028f, 0.0378342979f, 0.335531861f, -0.0666054413f,
      0.0470225476f},
     0.1263872388085551},
    {"six three-band mono external",
     1,
     6,
     6,
     false,
     true,
     48000.0,
     false,
     Variation::none,
     {0.08692725f, 0.187203497f, -0.0147168953f, 0.0186313819f, 0.0480987988f, 0.292277664f, -0.0121801309f,
      0.0434504785f},
     0.094814857729976637},
    {"six three-band stereo",
     1,
     6,
     6,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {0.0596026182f, 0.00393317966f, -0.0175422113f, 0.00280085416f, 0.0371718481f, -0.160841465f,
      -0.0521200113f, -0.0582418591f},
     0.11592641588454813},
    {"six three-band stereo external",
     1,
     6,
     6,
     true,
     true,
     48000.0,
     false,
     Variation::none,
     {0.08692725f, -0.0323484764f, -0.0147168953f, 0.00166372431f, 0.0480987988f, -0.166569382f,
      -0.0121801309f, -0.0524201393f},
     0.090656548156005046},
    {"pure to glue",
     0,
     3,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0284904744f, 0.08312691f, -0.00216286397f, 0.00380686065f, -0.0100718895f, -0.129131362f,
      -0.0157712121f, -0.0152557055f},
     0.091673727570103933},
    {"snappy to thick",
     1,
     4,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0283227563f, 0.0789106265f, -0.00161528878f, 0.00352932164f, -0.00912168343f, -0.134096771f,
      -0.0134470705f, -0.0132290469f},
     0.091301353577988256},
    {"smooth to punchy",
     2,
     5,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.231955454f, 0.00883639045f, -0.0195370857f, -0.00644874386f, -0.0691090226f, -0.104943037f,
      -0.136843771f, 0.0091619119f},
     0.087152523793377498},
    {"glue to smash",
     3,
     6,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.123311728f, -0.240703866f, -0.0153942704f, -0.00549270911f, -0.0255878903f, 0.113563888f,
      -0.0989327058f, 0.0194511004f},
     0.11970245960024449},
    {"thick to pure",
     4,
     0,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0257573426f, 0.0716605335f, -0.00155658682f, 0.0036470436f, -0.00967922993f, -0.121276341f,
      -0.0123199094f, -0.0131317051f},
     0.084735687816466898},
    {"punchy to snappy",
     5,
     1,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.229586646f, 0.00927785877f, -0.0187132135f, -0.00622475101f, -0.0678468421f, -0.100915872f,
      -0.130385682f, 0.0087767886f},
     0.08422753970069316},
    {"smash to smooth",
     6,
     2,
     4,
     true,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0912365913f, -0.173918813f, -0.0127670737f, -0.00577741535f, -0.0266959351f, 0.0729904771f,
      -0.0727995634f, 0.0151422573f},
     0.090661073506075371},
    {"default stereo antialiased 96k",
     1,
     2,
     3,
     true,
     false,
     96000.0,
     true,
     Variation::none,
     {-0.0130629512f, 0.0772931501f, -0.000793006737f, 0.00374271255f, -0.00459742779f, -0.107905522f,
      -0.00635950034f, -0.0115948739f},
     0.082215308695016601},
    {"six three-band stereo external antialiased 96k",
     1,
     6,
     6,
     true,
     true,
     96000.0,
     true,
     Variation::none,
     {0.0777355582f, -0.0296760686f, -0.0154806087f, 0.00193340168f, 0.0447118171f, -0.161708012f,
      -0.0167833157f, -0.0520992354f},
     0.090733581487413312},
    {"default stereo bookend ramp",
     1,
     2,
     3,
     true,
     false,
     48000.0,
     false,
     Variation::bookendRamp,
     {-0.02737578f, 0.0784664974f, -0.00178960664f, 0.00344913686f, -0.00838076044f, -0.173169285f,
      -0.0181548055f, -0.0147450697f},
     0.10025090279010877},
    {"extras stereo",
     1,
     5,
     3,
     true,
     false,
     48000.0,
     false,
     Variation::extras,
     {-0.093943961f, 0.00147538632f, -0.00679095648f, -0.00533455005f, -0.0132426936f, -0.054908175f,
      -0.0566408522f, 0.0163573492f},
     0.11385604890726399},
    {"extras mono 96k no auto gain",
     5,
     6,
     5,
     false,
     false,
     96000.0,
     true,
     Variation::extrasNoAutoGain,
     {-0.152242348f, 0.248470783f, -0.0579535738f, 0.0107168891f, -0.025176866f, 0.116059832f, -0.275625587f,
      0.0594110824f},
     0.11379252369907165},
    {"single glue mono",
     3,
     3,
     1,
     false,
     false,
     48000.0,
     false,
     Variation::none,
     {-0.0383471437f, -0.0215921961f, -0.00178384082f, -0.00114811165f, -0.00735156471f, -0.0456966497f,
      -0.0181058664f, -0.00214675907f},
     0.11067176206668078},
};

TEST(EngineGolden, OutputsMatchCapturedValuesWithinFloatRounding)
{
    // Only the presence of the variable counts, so setting it to 0 prints as well. The comparisons
    // still run while printing.
    const bool print = std::getenv("VANTOR_GOLDEN_PRINT") != nullptr;
    for (const GoldenCase& g : kCases)
    {
        SCOPED_TRACE(g.name);
        const Capture c = run(g);
        // Comes before the checks so that a case without captured values, which is skipped below,
        // still prints the row it needs.
        if (print)
            printRow(g, c);

        // A new case can start with zeros in its row. It fails here until real values are pasted
        // in, so it cannot pass unnoticed, and the loop goes on to the next case.
        EXPECT_GT(g.rms, 0.0) << "no captured values";
        if (!(g.rms > 0.0))
            continue;
        EXPECT_NEAR(c.rms, g.rms, kTolerance * g.rms);
        // One such bookend at either end is enough. Only the sample tolerance widens; the RMS
        // check above stays at kTolerance for every case.
        const bool threeBand = g.startType == kSmash || g.endType == kSmash;
        const double sampleTolerance = threeBand ? kThreeBandSampleTolerance : kTolerance;
        for (size_t k = 0; k < c.samples.size(); ++k)
        {
            // A sample near a zero crossing is judged on the scale of the whole output.
            const double scale = std::max(std::abs(static_cast<double>(g.samples[k])), g.rms);
            // For example, sample 3 of "default mono" is about -0.0013 against an RMS of 0.088, so
            // the RMS sets the scale and allows about 8.8e-7 instead of 1.3e-8. In "six three-band
            // mono" sample 5, about 0.336, exceeds the RMS and sets its own scale, which allows
            // about 3.4e-4.
            EXPECT_NEAR(c.samples[k], g.samples[k], sampleTolerance * scale) << "sample " << k;
        }
    }
}
} // namespace
} // namespace vantor
