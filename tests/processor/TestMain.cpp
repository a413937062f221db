#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor needs JUCE's message manager (parameter listeners, timers).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
