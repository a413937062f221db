/*
 * Reports render progress from repeated update calls, either as a bar that overwrites itself or as
 * plain lines. The two modes limit their output differently: the bar by time since the last
 * drawing, the lines by whole tenths done. Call finish after the last update so that a drawn bar
 * is erased.
 */
#include "ProgressDisplay.h"

#include "RenderReport.h"

#include <unistd.h>

namespace vantor::render
{
namespace
{
constexpr int kBarWidth = 30;
constexpr juce::uint32 kRedrawMs = 100;

// Cuts off fractions of a second: 125.9 gives 2:05.
juce::String clock(double seconds)
{
    const int whole = static_cast<int>(seconds);
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}
} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, bool isTerminal, double rate)
    : stream(out), terminal(isTerminal), sampleRate(rate), startedMs(juce::Time::getMillisecondCounter())
{
}

ProgressDisplay ProgressDisplay::forStandardError(double sampleRate)
{
    return ProgressDisplay(stderr, isatty(fileno(stderr)) != 0, sampleRate);
}

void ProgressDisplay::update(juce::int64 done, juce::int64 total)
{
    // An empty render counts as complete, which also avoids dividing by zero.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const auto now = juce::Time::getMillisecondCounter();
    const double elapsed = (now - startedMs) / 1000.0;
    const auto position = clock(done / sampleRate) + " of " + clock(total / sampleRate);

    if (terminal)
    {
        // The first and the final update skip the time limit, so the bar appears at once and
        // reaches 100%.
        if (drawn && now - lastDrawnMs < kRedrawMs && done < total)
            return;
        lastDrawnMs = now;
        drawn = true;
        const int filled = static_cast<int>(fraction * kBarWidth);
        const auto bar = juce::String::repeatedString("#", filled) + juce::String::repeatedString("-", kBarWidth - filled);
        const auto speed = elapsed > 0.0 ? "  " + speedText(done / sampleRate / elapsed) + "x real time" : juce::String();
        // The escape sequence erases what a longer previous line left behind.
        std::fprintf(stream, "\r[%s] %3d%%  %s%s\033[K", bar.toRawUTF8(), static_cast<int>(fraction * 100.0),
                     position.toRawUTF8(), speed.toRawUTF8());
        std::fflush(stream);
        return;
    }

    // A fraction of 0.37 prints as 30%; lastTenth starts at -1 so 0% is printed too.
    const int tenth = static_cast<int>(fraction * 10.0);
    if (tenth == lastTenth)
        return;
    lastTenth = tenth;
    std::fprintf(stream, "rendering: %3d%% (%s)\n", tenth * 10, position.toRawUTF8());
    std::fflush(stream);
}

void ProgressDisplay::finish()
{
    if (terminal && drawn)
        std::fprintf(stream, "\r\033[K");
    std::fflush(stream);
}
} // namespace vantor::render
