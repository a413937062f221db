#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's Linux message loop step; runDispatchLoopUntil exists only with modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace vantor::test
{
/** Dispatches messages (timers included) on this, the message thread, for about ms. */
inline void runMessageLoop(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace vantor::test
