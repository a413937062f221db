#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vantor
{
/** Runs the processor's latency report on the message thread. A host reacts to a new
    latency under its own locks, so a change that arrives on the audio thread (host
    automation) only raises a flag, which a timer on the message thread picks up. */
class LatencyReporter : private juce::Timer
{
public:
    /** report is called on the message thread only. */
    explicit LatencyReporter(std::function<void()> report);
    ~LatencyReporter() override;

    /** From any thread, without locking or allocating: reports at once on the message
        thread, else at the next tick (within kTickMs). */
    void request();

    static constexpr int kTickMs = 20;

private:
    void timerCallback() override;

    std::function<void()> report;
    std::atomic<bool> pending{false};
};
} // namespace vantor
