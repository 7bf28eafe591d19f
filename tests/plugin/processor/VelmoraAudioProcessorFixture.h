#pragma once

#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::plugin::test
{
/** Processors made under a temporary configuration folder, so that the stored preferences they read
    (and the temporary sample folder they open) are the test's own. */
class VelmoraAudioProcessorTest : public ::testing::Test
{
protected:
    VelmoraAudioProcessorTest()
        : root (juce::File::createTempFile ("velmora-processor")),
          environment ({ { "XDG_CONFIG_HOME", root.getFullPathName() } })
    {
        root.createDirectory();
    }

    ~VelmoraAudioProcessorTest() override { root.deleteRecursively(); }

    std::unique_ptr<VelmoraAudioProcessor> makeProcessor() { return std::make_unique<VelmoraAudioProcessor>(); }

    /** The timing phases that prepareToPlay and releaseResources record on the processor, in order. */
    static std::vector<std::string> recordPhases (VelmoraAudioProcessor& processor, const std::function<void()>& step)
    {
        std::vector<std::string> phases;
        processor.preparationPhaseObserver = [&phases] (const char* phase) { phases.emplace_back (phase); };
        step();
        processor.preparationPhaseObserver = nullptr;
        return phases;
    }

    /** One block of the given MIDI through the processor. */
    static void play (VelmoraAudioProcessor& processor, juce::MidiBuffer& midi, int numSamples = 256)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        processor.processBlock (buffer, midi);
    }

    const juce::File root;

private:
    velmora::test::ScopedEnvironment environment;
};
} // namespace velmora::plugin::test
