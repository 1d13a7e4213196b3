#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The parameter state runs a timer: give the tests a message manager, as a host would.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
