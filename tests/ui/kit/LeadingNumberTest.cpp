/*
 * Runs one table of strings through readLeadingNumber and checks both results: the value parsed
 * from the front and the index just past its last character. Leading blanks count towards that
 * index, so "  -0.5 r" ends at 6, two blanks plus four characters. Text that yields no finite
 * number gives nullopt and an end of 0.
 */
#include "ui/kit/LeadingNumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::ui::test
{
namespace
{
TEST (LeadingNumber, ReadsTheNumberAtTheStartAndWhereItEnds)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
        int end;
    };
    const Case cases[] = {
        { "42", 42.0, 2 },
        { "  -0.5 r", -0.5, 6 },
        { "+3", 3.0, 2 },
        { ".25", 0.25, 3 },
        { "7.", 7.0, 2 },
        { "25%", 25.0, 2 },
        { "1e3 Hz", 1000.0, 3 },
        { "2e", 2.0, 1 },      // an exponent needs digits
        { "2e+x", 2.0, 1 },
        { "1,5", 1.0, 1 },     // no decimal comma
        { "", std::nullopt, 0 },
        { "   ", std::nullopt, 0 },
        { "abc", std::nullopt, 0 },
        { "l30", std::nullopt, 0 },
        { "-", std::nullopt, 0 },
        { ".", std::nullopt, 0 },
        { "-.e5", std::nullopt, 0 },
        { "inf", std::nullopt, 0 },
        { "nan", std::nullopt, 0 },
        { "-infinity", std::nullopt, 0 },
        { "1e999", std::nullopt, 0 }, // overflows: not finite
        { "0x10", 0.0, 1 },           // no hexadecimal
    };
    for (const auto& c : cases)
    {
        // No case expects -1, so a call that left end unwritten would fail the comparison below.
        int end = -1;
        const auto value = readLeadingNumber (c.text, &end);
        EXPECT_EQ (value, c.value) << '"' << c.text << '"';
        EXPECT_EQ (end, c.end) << '"' << c.text << '"';
    }
}
} // namespace
} // namespace velmora::ui::test
