#include "sfz/document/SfzControllerSuffix.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
TEST (SfzControllerSuffix, ReadsTheNumberAfterThePrefix)
{
    struct Case
    {
        const char* label;
        const char* name;
        const char* prefix;
        int highest;
        std::optional<int> expected;
    };

    for (const auto& c : {
             Case{ "Plain", "locc64", "locc", 127, 64 },
             Case{ "CaseIgnored", "LoCC7", "locc", 127, 7 },
             Case{ "PrefixCaseIgnored", "xfin_hicc1", "XFIN_HICC", 127, 1 },
             Case{ "LeadingZeros", "locc007", "locc", 127, 7 },
             Case{ "PrefixAlone", "locc", "locc", 127, std::nullopt },
             Case{ "NameShorterThanPrefix", "loc", "locc", 127, std::nullopt },
             Case{ "OtherNameSameFirstLetter", "lokey", "locc", 127, std::nullopt },
             Case{ "LetterAfterDigits", "locc1a", "locc", 127, std::nullopt },
             Case{ "AboveRange", "locc128", "locc", 127, std::nullopt },
             Case{ "RaisedHighest", "locc130", "locc", 131, 130 },
             Case{ "HugeNumberDoesNotWrap", "locc4294967360", "locc", 127, std::nullopt },
             Case{ "NonAsciiAfterPrefix", "locc\xc2\xb2", "locc", 127, std::nullopt },
             Case{ "NonAsciiPrefix", "\u00f6cc5", "\u00f6cc", 127, 5 },
             Case{ "NonAsciiMismatch", "\u00f6cc5", "\u00e4cc", 127, std::nullopt },
             Case{ "EmptyPrefix", "locc1", "", 127, std::nullopt },
             Case{ "EmptyName", "", "locc", 127, std::nullopt },
         })
    {
        SCOPED_TRACE (c.label);
        const auto name = juce::String (juce::CharPointer_UTF8 (c.name));
        const auto prefix = juce::String (juce::CharPointer_UTF8 (c.prefix));
        EXPECT_EQ (parseControllerSuffix (name, prefix, c.highest), c.expected);
    }
}
} // namespace
} // namespace velmora::sfz
