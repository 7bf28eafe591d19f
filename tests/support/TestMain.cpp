#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Runs the suite, then tears down the process-wide singletons (archive cache and the like) so the
// leak checker only reports real leaks.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
