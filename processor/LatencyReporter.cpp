#include "LatencyReporter.h"

namespace vantor
{
LatencyReporter::LatencyReporter(std::function<void()> reportFunction) : report(std::move(reportFunction))
{
    startTimer(kTickMs);
}

LatencyReporter::~LatencyReporter()
{
    stopTimer();
}

void LatencyReporter::request()
{
    // MessageManager::existsAndIsCurrentThread() locks a mutex; the thread id it guards is
    // set once, when the message manager starts, so reading it directly is enough here.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr &&
        messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId())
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
