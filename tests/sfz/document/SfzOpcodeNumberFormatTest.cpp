#include "sfz/document/SfzOpcodeNumberFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::sfz
{
namespace
{
enum class Family
{
    runtime,
    modulation,
    modulationDepth
};

struct Case
{
    Family family;
    double value;
    int decimals; // unused for modulationDepth, which always has 3
    const char* expected;
};

juce::String format (const Case& c)
{
    switch (c.family)
    {
        case Family::runtime:
            return formatRuntimeOpcodeNumber (c.value, c.decimals);
        case Family::modulation:
            return formatModulationOpcodeNumber (c.value, c.decimals);
        case Family::modulationDepth:
            return formatModulationDepthPercent (c.value);
    }
    return {};
}

// Each family pins one tie: an exact binary half at the last decimal goes to the even digit for the
// runtime opcodes and away from zero for the modulation opcodes.
TEST (SfzOpcodeNumberFormat, EachFamilyKeepsItsShapeAndTieRule)
{
    const Case cases[] = {
        { Family::runtime, 2.5, 3, "2.5" },
        { Family::runtime, 100.0, 3, "100" },
        { Family::runtime, 1.23456, 3, "1.235" },
        { Family::runtime, -12.25, 3, "-12.25" },
        { Family::runtime, -0.0001, 3, "0" },
        { Family::runtime, 1500.04, 1, "1500" },
        { Family::runtime, 60000.0, 1, "60000" },
        { Family::runtime, 0.0625, 3, "0.062" }, // tie to even
        { Family::runtime, 0.25, 1, "0.2" },     // tie to even
        { Family::runtime, 0.375, 2, "0.38" },   // tie to even, upwards

        { Family::modulation, 5.0, 3, "5" },
        { Family::modulation, 0.25, 3, "0.25" },
        { Family::modulation, 1234.5678, 3, "1234.568" },
        { Family::modulation, -0.0004, 3, "0" },
        { Family::modulation, 0.0625, 3, "0.063" },                   // tie away from zero
        { Family::modulation, -0.0625, 3, "-0.063" },                 // on both sides
        { Family::modulation, static_cast<double> (0.1f), 3, "0.1" }, // LFO fields are floats
        { Family::modulation, static_cast<double> (0.000001f), 6, "0.000001" },
        { Family::modulation, static_cast<double> (0.0000004f), 6, "0" },
        { Family::modulation, 1.0005, 3, "1" }, // 1.0005 is stored just below the half: no tie

        { Family::modulationDepth, 0.5, 0, "50" },
        { Family::modulationDepth, -1.5, 0, "-100" },
        { Family::modulationDepth, 0.015625, 0, "1.563" }, // 1.5625: tie away from zero
        { Family::modulationDepth, -0.000001, 0, "-0" },   // no "-0" replacement in this family
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value, 10) + " at " + juce::String (c.decimals));
        EXPECT_EQ (format (c), c.expected);
    }
}

TEST (SfzOpcodeNumberFormat, NonFiniteValuesStayReadable)
{
    EXPECT_EQ (formatRuntimeOpcodeNumber (std::numeric_limits<double>::infinity(), 3), "inf");
    EXPECT_EQ (formatModulationOpcodeNumber (-std::numeric_limits<double>::infinity(), 3), "-inf");
    EXPECT_EQ (formatModulationOpcodeNumber (std::numeric_limits<double>::quiet_NaN(), 6), "nan");
}
} // namespace
} // namespace velmora::sfz
