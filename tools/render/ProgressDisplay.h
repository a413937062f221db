#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace vantor::render
{
/** Shows how far a render has come on stderr: a bar redrawn in place on a terminal,
    a plain line every tenth otherwise (logs, pipes, CI). */
class ProgressDisplay
{
public:
    ProgressDisplay(std::FILE* stream, bool terminal, double sampleRate);

    /** For the stream it writes to: a bar when it is a terminal. */
    static ProgressDisplay forStandardError(double sampleRate);

    void update(juce::int64 done, juce::int64 total);
    /** Clears the bar so the summary starts on a clean line. */
    void finish();

private:
    std::FILE* stream;
    bool terminal;
    double sampleRate;
    juce::uint32 startedMs, lastDrawnMs = 0;
    int lastTenth = -1;
    bool drawn = false;
};
} // namespace vantor::render
