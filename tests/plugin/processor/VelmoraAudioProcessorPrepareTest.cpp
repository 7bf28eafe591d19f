#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
using ::testing::ElementsAre;

namespace
{
const std::vector<std::string> fullPath{ "sfz.sampler_prepare", "sfz.fx_prepare", "sfz.dsp_prepare" };
const std::vector<std::string> cheapPath{ "sfz.dsp_reuse_reset", "sfz.dsp_prepare" };
} // namespace

TEST_F (VelmoraAudioProcessorTest, RepeatedPreparationWithTheSameSettingsTakesTheCheapPath)
{
    const auto processor = makeProcessor();

    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (48000.0, 512); }), fullPath);
    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (48000.0, 512); }), cheapPath);

    // A release keeps what was prepared: the next identical preparation stays cheap.
    processor->releaseResources();
    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (48000.0, 512); }), cheapPath);

    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (44100.0, 512); }), fullPath);
    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (44100.0, 256); }), fullPath);
}

TEST_F (VelmoraAudioProcessorTest, AChangeFromStereoToMonoOutputPreparesFully)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    auto mono = processor->getBusesLayout();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (mono));

    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (48000.0, 512); }), fullPath);
    EXPECT_EQ (processor->getPreparedOutputChannels(), 1);
}

TEST_F (VelmoraAudioProcessorTest, OutOfRangeRatesAndBlockSizesAreRememberedAsGiven)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (0.0, 0);

    EXPECT_EQ (processor->getPreparedSampleRate(), 0.0);
    EXPECT_EQ (processor->getPreparedBlockSize(), 0);
    // The trim still ramps over 20 ms at the fallback rate.
    EXPECT_EQ (processor->getOutputTrimVolumeSmoother().getRampLength(), 882);
    EXPECT_EQ (recordPhases (*processor, [&] { processor->prepareToPlay (0.0, 0); }), cheapPath);
}

TEST_F (VelmoraAudioProcessorTest, TheTrimRampIsTwentyMillisecondsInWholeSamplesAtEveryRate)
{
    struct Case
    {
        double rate;
        int samples;
    };

    const Case cases[] = { { 22050.0, 441 },  { 44100.0, 882 },   { 48000.0, 960 },      { 88200.0, 1764 },
                           { 96000.0, 1920 }, { 192000.0, 3840 }, { 11025.0, 221 },      { 8000.0, 160 },
                           { 10.0, 1 },       { -48000.0, 882 },  { std::nan (""), 882 } };

    const auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (VelmoraAudioProcessor::getOutputTrimRampLength (c.rate), c.samples);

        if (std::isfinite (c.rate))
        {
            processor->prepareToPlay (c.rate, 256);
            EXPECT_EQ (processor->getOutputTrimVolumeSmoother().getRampLength(), c.samples);
            EXPECT_EQ (processor->getOutputTrimPanSmoother().getRampLength(), c.samples);
        }
    }
}

TEST_F (VelmoraAudioProcessorTest, PreparationStartsTheTrimAtItsValueWithoutARamp)
{
    const auto processor = makeProcessor();
    processor->setOutputTrim (-12.0, -40.0);
    processor->prepareToPlay (44100.0, 512);

    const auto& volume = processor->getOutputTrimVolumeSmoother();
    EXPECT_EQ (volume.getCurrentValue(), -12.0f);
    EXPECT_FALSE (volume.isSmoothing());
    EXPECT_EQ (processor->getOutputTrimPanSmoother().getCurrentValue(), -40.0f);

    // A later change ramps over the prepared 882 steps, landing on the last one.
    auto ramp = volume;
    ramp.setTargetValue (0.0f);
    int steps = 0;
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    EXPECT_EQ (steps, 882);
    EXPECT_EQ (ramp.getCurrentValue(), 0.0f);
}

TEST_F (VelmoraAudioProcessorTest, PreparationResetsTheMetersAndTheLoadFigure)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->getCpuLoadPercent(), 0.0f);
    EXPECT_EQ (processor->getOutputPeakDb (0), -60.0f);
    EXPECT_EQ (processor->getOutputPeakDb (1), -60.0f);
}
} // namespace velmora::plugin::test
