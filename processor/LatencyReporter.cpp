#include "LatencyReporter.h"

namespace vantor
{
LatencyReporter::LatencyReporter(std::function<void()> reportFunction) : report(std::move(reportFunction))
{
    startTimer(kTickMs);
}

LatencyReporter::~LatencyReporter() { stopTimer(); }

void LatencyReporter::request()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pending.store(false);
        report();
        return;
    }
    pending.store(true);
}

void LatencyReporter::timerCallback()
{
    if (pending.exchange(false))
        report();
}
} // namespace vantor
