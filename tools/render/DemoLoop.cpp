/*
 * Builds the loop by walking a grid of sixteenths and adding decaying voices into one stereo
 * buffer. Each voice is a function of time that addVoice() calls sample by sample and mixes in, so
 * overlapping voices sum. Kick, snare and hats draw from one shared random generator with a fixed
 * seed, which makes the order of the calls part of the sound. The buffer is made longer than the
 * loop, then trimmed and scaled to its peak last.
 */
#include "DemoLoop.h"

#include <cmath>

namespace vantor::render
{
namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
// 60 / 120 is a beat of 0.5 s, and a quarter of it is 0.125 s.
constexpr double kSixteenthSeconds = 60.0 / 120.0 / 4.0;
constexpr int kStepsPerBar = 16;

/** Adds a mono voice of `seconds` at `start`, with different gains left and right.
    Voices last about seven decay times, so they fade out instead of being cut off. */
template <typename Voice>
void addVoice(juce::AudioBuffer<float>& out, double sampleRate, int start, double seconds, float left, float right,
              Voice voice)
{
    // Clipped to the room left in the buffer. At 48 kHz a 1.1 s kick wants 52800 samples, but one
    // on step 61 of a four-bar loop starts at 366000 of 408000 and gets 42000.
    const int length = std::min(static_cast<int>(seconds * sampleRate), out.getNumSamples() - start);
    for (int i = 0; i < length; ++i)
    {
        // Called exactly once per sample and in order, because the voices keep phase, filter or
        // noise state between calls. Both channels share this one value.
        const float x = voice(i / sampleRate);
        out.addSample(0, start + i, left * x);
        out.addSample(1, start + i, right * x);
    }
}

void addKick(juce::AudioBuffer<float>& out, double rate, int start, juce::Random& noise)
{
    double phase = 0.0;
    addVoice(out, rate, start, 1.1, 1.0f, 1.0f, [&](double t) {
        // The phase is summed step by step because the frequency changes, from 155 Hz at the start
        // towards 45 Hz. Computing sin(2 pi f t) with a moving f would bend the pitch wrongly.
        phase += kTwoPi * (45.0 + 110.0 * std::exp(-t / 0.03)) / rate; // a falling pitch: the thump
        // Noise is drawn only during the first 3 ms, 144 values at 48 kHz. Changing that count
        // shifts the noise of every later drum.
        const double click = t < 0.003 ? 0.3 * (noise.nextFloat() * 2.0 - 1.0) : 0.0;
        return static_cast<float>(std::sin(phase) * std::exp(-t / 0.16) + click);
    });
}

void addSnare(juce::AudioBuffer<float>& out, double rate, int start, juce::Random& noise)
{
    float previous = 0.0f;
    addVoice(out, rate, start, 0.65, 0.9f, 1.0f, [&](double t) {
        const float white = noise.nextFloat() * 2.0f - 1.0f;
        const float bright = white - previous; // a first difference tilts the noise upwards
        previous = white;
        const double body = 0.5 * std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.05);
        return static_cast<float>(body + 0.45 * bright * std::exp(-t / 0.09));
    });
}

void addHat(juce::AudioBuffer<float>& out, double rate, int start, bool open, juce::Random& noise)
{
    float previous = 0.0f;
    // With the factor of seven below, an open hat lasts 0.84 s and a closed one 0.126 s.
    const double decay = open ? 0.12 : 0.018;
    addVoice(out, rate, start, 7.0 * decay, 0.7f, 1.0f, [&](double t) {
        const float white = noise.nextFloat() * 2.0f - 1.0f;
        const float bright = white - previous;
        previous = white;
        return static_cast<float>(0.14 * bright * std::exp(-t / decay));
    });
}

/** A saw through a one-pole low-pass whose cutoff falls after the attack: a plucked synth bass. */
void addBassNote(juce::AudioBuffer<float>& out, double rate, int start, double seconds, int midiNote)
{
    // Equal temperament around note 69 at 440 Hz: note 28 gives about 41.2 Hz.
    const double frequency = 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
    double phase = 0.0, state = 0.0;
    addVoice(out, rate, start, seconds, 1.0f, 1.0f, [&](double t) {
        phase = std::fmod(phase + frequency / rate, 1.0);
        const double cutoff = 120.0 + 1400.0 * std::exp(-t / 0.08);
        // The factor stays between 0 and 1 for any positive cutoff, so the filter state cannot run
        // away. At 48 kHz it starts near 0.18, for 1520 Hz, and shrinks as the cutoff falls.
        state += (2.0 * phase - 1.0 - state) * (1.0 - std::exp(-kTwoPi * cutoff / rate));
        // This voice has no decay of its own, so a 4 ms rise and a 10 ms fall to zero keep its
        // ends from clicking.
        const double envelope = std::min(1.0, t / 0.004) * std::min(1.0, (seconds - t) / 0.01);
        return static_cast<float>(0.55 * state * envelope);
    });
}

// Two bars of sixteenths; the pattern repeats.
constexpr const char* kKicks = "x......x x.x.....x......x ..x..x..";
// Indexed directly by step, so it must hold exactly 32 characters and no spaces; the kick pattern
// has its spaces removed first.
constexpr const char* kSnares = "....x.......x.......x.......x..x";
// Bass: MIDI notes on eighths (0 rests), two bars.
constexpr int kBass[16] = {28, 28, 0, 28, 31, 0, 33, 31, 28, 28, 0, 28, 38, 0, 36, 35};
} // namespace

juce::AudioBuffer<float> synthesiseDemoLoop(double sampleRate, int bars)
{
    // Rounded to whole samples so that all steps are equally long: 6000 at 48 kHz, 5513 at 44.1
    // kHz.
    const int step = static_cast<int>(std::round(kSixteenthSeconds * sampleRate));
    const int steps = bars * kStepsPerBar;
    juce::AudioBuffer<float> out(2, steps * step + static_cast<int>(0.5 * sampleRate));
    out.clear();
    juce::Random noise(20241215);

    const juce::String kicks = juce::String(kKicks).removeCharacters(" ");
    for (int s = 0; s < steps; ++s)
    {
        const int pattern = s % (2 * kStepsPerBar);
        if (kicks[pattern] == 'x')
            addKick(out, sampleRate, s * step, noise);
        if (kSnares[pattern] == 'x')
            addSnare(out, sampleRate, s * step, noise);
        // Hats fall on every eighth, and the last one of each bar, step 14, is open.
        if (s % 2 == 0)
            addHat(out, sampleRate, s * step, pattern % kStepsPerBar == 14, noise);
        // The bass table counts eighths, hence the even steps and pattern / 2, which runs from 0
        // to 15. A note lasts 0.225 s of its 0.25 s slot, so neighbouring notes do not overlap.
        if (s % 2 == 0 && kBass[pattern / 2] != 0)
            addBassNote(out, sampleRate, s * step, 1.8 * kSixteenthSeconds, kBass[pattern / 2]);
    }
    // The third argument keeps the samples already written; without it the contents could be lost.
    out.setSize(2, steps * step, true); // the loop ends on the bar line

    // Measured after the trim, so a peak in the removed tail cannot lower the level. The test
    // below avoids dividing by zero when the buffer is silent or empty, as with zero bars.
    const float peak = out.getMagnitude(0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain(juce::Decibels::decibelsToGain(-1.0f) / peak);
    return out;
}
} // namespace vantor::render
