#include "sfz/compiler/ControllerStartValues.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora::sfz
{
namespace
{
ControllerStartValues startValuesOf (const char* text)
{
    const auto parsed = SfzParser().parseText (juce::String (text), juce::File ("/virtual/start.sfz"));
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    return SfzCompiler().compile (parsed.document).controllerStartValues;
}

struct StartCase
{
    const char* name;
    const char* text;
    std::map<int, float> expected; // every other controller unstated at 0
};

class ControllerStartValuesTest : public ::testing::TestWithParam<StartCase>
{
};

TEST_P (ControllerStartValuesTest, ReadsTheControlHeaders)
{
    const auto& c = GetParam();
    const auto values = startValuesOf (c.text);

    for (int controller = 0; controller < ControllerStartValues::numControllers; ++controller)
    {
        const auto found = c.expected.find (controller);
        EXPECT_EQ (values.stated[(std::size_t) controller], found != c.expected.end()) << "controller " << controller;
        EXPECT_NEAR (values.valueOf (controller), found != c.expected.end() ? found->second : 0.0f, 1.0e-6f)
            << "controller " << controller;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ControllerStartValuesTest,
    ::testing::Values (
        StartCase{ "Seven", "<control> set_cc7=100 set_hdcc1=0.25\n<region> sample=a.wav", { { 7, 100.0f / 127.0f }, { 1, 0.25f } } },
        StartCase{ "ClampedToTheirRanges", "<control> set_cc10=300 set_cc11=-4 set_hdcc12=1.5\n<region> sample=a.wav",
                   { { 10, 1.0f }, { 11, 0.0f }, { 12, 1.0f } } },
        // Of one controller the last opcode counts, whichever form it has, also across control headers.
        StartCase{ "LastOneCounts", "<control> set_cc42=10 set_hdcc42=0.5\n<control> set_cc43=1\n<control> set_cc43=127",
                   { { 42, 0.5f }, { 43, 1.0f } } },
        StartCase{ "NotControllerNames",
                   "<control> set_cc128=5 set_cc=5 set_cc1a=5 set_cc-1=5 set_cc0=\n<region> sample=a.wav",
                   {} },
        // Only the control headers give start values.
        StartCase{ "OutsideControl", "<global> set_cc7=100\n<group> set_cc8=100\n<region> sample=a.wav set_cc9=100", {} },
        StartCase{ "ZeroIsStated", "<control> set_cc64=0\n<region> sample=a.wav", { { 64, 0.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace velmora::sfz
