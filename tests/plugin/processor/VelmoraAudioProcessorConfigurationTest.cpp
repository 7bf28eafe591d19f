#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"
#include "tests/support/TestCaseName.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Layout layout;
    bool accepted;
};

// ctest lists the parameter by its name rather than its bytes.
[[maybe_unused]] void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

Layout layoutOf (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    Layout layout;
    layout.inputBuses.addArray (inputs);
    layout.outputBuses.addArray (outputs);
    return layout;
}

class VelmoraAudioProcessorBusLayout : public VelmoraAudioProcessorTest,
                                       public ::testing::WithParamInterface<LayoutCase>
{
};
} // namespace

TEST_P (VelmoraAudioProcessorBusLayout, AcceptsMonoOrStereoOutputWithoutAnActiveInput)
{
    const auto processor = makeProcessor();
    EXPECT_EQ (processor->isBusesLayoutSupported (GetParam().layout), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, VelmoraAudioProcessorBusLayout,
    ::testing::Values (LayoutCase{ "stereo out", layoutOf ({}, { Set::stereo() }), true },
                       LayoutCase{ "mono out", layoutOf ({}, { Set::mono() }), true },
                       LayoutCase{ "5.1 out", layoutOf ({}, { Set::create5point1() }), false },
                       LayoutCase{ "no output", layoutOf ({}, {}), false },
                       LayoutCase{ "disabled output", layoutOf ({}, { Set::disabled() }), false },
                       LayoutCase{ "stereo in and out", layoutOf ({ Set::stereo() }, { Set::stereo() }), false },
                       LayoutCase{ "mono in, stereo out", layoutOf ({ Set::mono() }, { Set::stereo() }), false },
                       LayoutCase{ "disabled in, stereo out", layoutOf ({ Set::disabled() }, { Set::stereo() }), true },
                       LayoutCase{ "disabled in, mono out", layoutOf ({ Set::disabled() }, { Set::mono() }), true }),
    [] (const ::testing::TestParamInfo<LayoutCase>& paramInfo)
    { return velmora::test::makeTestCaseName (paramInfo.param.name); });

TEST_F (VelmoraAudioProcessorTest, FixedPropertiesOfAnInstrumentWithOneStereoOutput)
{
    const auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "Velmora");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->hasEditor()) << "built without an editor factory";
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

TEST_F (VelmoraAudioProcessorTest, OutputTrimIsLimitedAndNonFiniteValuesKeepTheStoredOne)
{
    struct Case
    {
        const char* name;
        double volumeDb, pan;
        float expectedDb, expectedPan;
    };

    const Case cases[] = {
        { "in range", -12.0, 25.0, -12.0f, 25.0f },
        { "volume below, pan above", -200.0, 300.0, -96.0f, 100.0f },
        { "volume above, pan below", 30.0, -300.0, 6.0f, -100.0f },
        { "NaN keeps", std::nan (""), std::nan (""), 6.0f, -100.0f },
        { "infinity keeps", -INFINITY, INFINITY, 6.0f, -100.0f },
    };

    const auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setOutputTrim (c.volumeDb, c.pan);
        EXPECT_EQ (processor->getOutputTrimVolumeDb(), c.expectedDb);
        EXPECT_EQ (processor->getOutputTrimPan(), c.expectedPan);
    }
}
} // namespace velmora::plugin::test
