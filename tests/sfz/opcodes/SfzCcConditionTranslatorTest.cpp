/*
 * Checks how locc and hicc opcodes become controller ranges for regions, and how a block's main
 * range is read and rewritten. The translation tests parse SFZ text, translate the document and
 * compare a line of text per region, which shows the primary controller, the ranges and whether a
 * range came from the group. The flag tests and the two block tests build their blocks directly
 * from opcode lists. Reading and setting share one notion of the primary controller: the one named
 * last in the block.
 */
#include "sfz/opcodes/SfzCcConditionTranslator.h"

#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "tests/support/SfzBlockFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::sfz
{
namespace
{
using test::describeOpcodes;
using test::makeBlock;
using test::makeDocument;
using Condition = SfzCcConditionTranslator::Condition;

SfzBlock region (test::OpcodeList opcodes)
{
    return makeBlock (SfzHeaderType::region, opcodes);
}

// One line per region: "primary: controller low-high[g] ...", g marking a condition from a group.
juce::String describe (const SfzCcConditionTranslator::Result& result)
{
    // A line such as "0 p-1: 64 64-127g" is region 0, which names no controller itself (-1) and
    // takes the range 64 to 127 of controller 64 from its group. Ranges inherited from a global
    // carry no g.
    juce::String text;
    for (const auto& r : result.regions)
    {
        text << r.regionIndex << " p" << r.primaryController << ":";
        for (const auto& c : r.conditions)
            text << " " << c.controller << " " << c.low << "-" << c.high << (c.fromGroup ? "g" : "");
        text << "\n";
    }
    return text;
}

// Headers start lines: the parser does not see a header that follows opcodes on the same line.
SfzDocument parse (const char* sfzText)
{
    auto parsed = SfzParser().parseText (sfzText, {});
    // Not fatal, because an ASSERT cannot be used in a function that returns a value. After a
    // parse error the test is marked as failed but goes on with whatever document came back.
    EXPECT_EQ (parsed.error, "");
    return std::move (parsed.document);
}

struct TranslateCase
{
    const char* name;
    const char* sfz;
    const char* expected;
};

TEST (SfzCcConditionTranslator, TranslateResolvesInheritedConditionsPerRegion)
{
    // A missing bound is filled in, low with 0 and high with 127, and bounds given in reverse are
    // swapped: 100 and 20 become 20-100. A region's bound merges with the group's: locc64=64 on
    // the group and hicc64=100 on the region give 64-100, now owned by the region. Widening to
    // 0-127 removes the condition yet still leaves 64 as primary. A group takes its copy of the
    // global conditions at its header, so a later global does not reach the regions of a group
    // that has conditions; only a group whose copy is empty sees it.
    const TranslateCase cases[] = {
        { "a lone low bound", "<region> locc64=64", "0 p64: 64 64-127\n" },
        { "a full range that is the only condition stays", "<region> locc1=0 hicc1=127", "0 p1: 1 0-127\n" },
        { "a full range beside a restricting one goes", "<region> locc1=0 hicc1=127 locc2=10", "0 p2: 2 10-127\n" },
        { "a group condition reaches its regions", "<group> locc64=64\n<region> sample=a.wav", "0 p-1: 64 64-127g\n" },
        { "a region widening the group's condition removes it", "<group> locc64=64\n<region> locc64=0 hicc64=127",
          "0 p64:\n" },
        { "a region narrowing the group's condition owns it", "<group> locc64=64\n<region> hicc64=100",
          "0 p64: 64 64-100\n" },
        { "global conditions pass through a group without any", "<region>\n<global> hicc1=63\n<group>\n<region>",
          "0 p-1:\n1 p-1: 1 0-63\n" },
        { "regions before any group get the global conditions", "<global> hicc1=63\n<region>", "0 p-1: 1 0-63\n" },
        { "a global after a group reaches only later groups",
          "<group> locc5=5\n<region>\n<global> locc7=7\n<region>\n<group>\n<region>",
          "0 p-1: 5 5-127g\n1 p-1: 5 5-127g\n2 p-1: 7 7-127\n" },
        { "a group whose copy is empty sees a later global", "<group>\n<region>\n<global> locc7=7\n<region>",
          "0 p-1:\n1 p-1: 7 7-127\n" },
        { "names that are not condition opcodes",
          "<region> locc128=5 locc7a=5 locc=5 locc-1=5 locc99999999999=5 lovel=5", "0 p-1:\n" },
        { "leading zeros name the same controller", "<region> locc007=20", "0 p7: 7 20-127\n" },
        { "names in any case", "<region> LoCc5=20 HICC5=30 lokey=1 hivel=2 loccx=3", "0 p5: 5 20-30\n" },
        { "a name that only looks like one", "<region> locc=1 hicc_1=2 lo_cc1=3 xxcc1=4 hiccc1=5", "0 p-1:\n" },
        { "a value that is not an integer still names the primary", "<region> locc2=10 locc1=abc", "0 p1: 2 10-127\n" },
        { "values are clamped and ordered",
          "<region> hicc7=200 locc7=-3\n<region> locc10=100 hicc10=20\n<region> locc11=99999999999",
          "0 p7: 7 0-127\n1 p10: 10 20-100\n2 p11: 11 127-127\n" },
        { "a later opcode of the same name overrides", "<region> locc3=10 locc3=30", "0 p3: 3 30-127\n" },
        { "several conditions in controller order", "<global> locc9=9\n<region> hicc4=40", "0 p4: 4 0-40 9 9-127\n" },
        { "other headers change nothing", "<control> locc1=5\n<master> locc2=5\n<region>", "0 p-1:\n" },
        { "no region blocks", "<global> locc1=5\n<group> locc2=5", "" },
    };

    const SfzCcConditionTranslator translator;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto document = parse (c.sfz);
        // The document is written out before and after translating, so that a translation that
        // altered its input would show.
        const auto before = SfzWriter().writeToString (document, {});
        const auto result = translator.translate (document);
        EXPECT_EQ (describe (result), c.expected);

        // The flags are worked out again from the result itself, so they are checked on every row:
        // one region with two conditions is enough for hasMultipleConditions.
        bool any = false, multiple = false;
        for (const auto& r : result.regions)
        {
            any = any || ! r.conditions.empty();
            multiple = multiple || r.conditions.size() >= 2;
        }
        EXPECT_EQ (result.hasConditions, any);
        EXPECT_EQ (result.hasMultipleConditions, multiple);
        EXPECT_EQ (SfzWriter().writeToString (document, {}), before);
    }
}

TEST (SfzCcConditionTranslator, FlagsReportAnyAndMultipleConditions)
{
    const SfzCcConditionTranslator translator;

    const auto none = translator.translate (makeDocument ({ region ({}) }));
    EXPECT_FALSE (none.hasConditions);
    EXPECT_FALSE (none.hasMultipleConditions);

    // Two regions but one condition between them: the second flag counts conditions within a
    // region, not across the document.
    const auto one = translator.translate (makeDocument ({ region ({}), region ({ { "locc1", "5" } }) }));
    EXPECT_TRUE (one.hasConditions);
    EXPECT_FALSE (one.hasMultipleConditions);

    const auto two = translator.translate (makeDocument ({ region ({ { "locc1", "5" }, { "locc2", "5" } }) }));
    EXPECT_TRUE (two.hasConditions);
    EXPECT_TRUE (two.hasMultipleConditions);
}

struct PrimaryCase
{
    const char* name;
    test::OpcodeList opcodes;
    std::optional<Condition> expected;
};

TEST (SfzCcConditionTranslator, GetPrimaryBlockConditionTakesTheLastNamedController)
{
    // The controller is settled before its values are read. With locc1=5 followed by locc3=x the
    // answer is none, not controller 1, while hicc3=90 followed by locc3=x still gives 0-90 for
    // controller 3.
    const PrimaryCase cases[] = {
        { "the last opcode names the controller",
          { { "locc1", "0" }, { "hicc1", "10" }, { "locc7", "5" } },
          Condition{ 7, 5, 127, false } },
        { "low and high come back in order",
          { { "locc10", "100" }, { "hicc10", "20" } },
          Condition{ 10, 20, 100, false } },
        { "a non-integer last opcode falls back on the controller's other value",
          { { "hicc3", "90" }, { "locc3", "x" } },
          Condition{ 3, 0, 90, false } },
        { "a non-integer only value gives none", { { "locc1", "5" }, { "locc3", "x" } }, std::nullopt },
        { "no condition opcode", { { "lokey", "5" }, { "locc128", "5" } }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SfzCcConditionTranslator::getPrimaryBlockCondition (makeBlock (SfzHeaderType::group, c.opcodes)),
                   c.expected);
    }
}

struct SetCase
{
    const char* name;
    test::OpcodeList opcodes;
    // Handed over as they stand, so rows can hold reversed bounds, values outside 0 to 127 and the
    // controllers -1 and 128, which mean removal.
    int controller, low, high;
    const char* expected;
};

TEST (SfzCcConditionTranslator, SetPrimaryBlockConditionReplacesOnlyThePrimaryPair)
{
    // In the first row controller 7 is primary, so its pair goes, locc1 and volume stay, and the
    // new pair is added at the end, low first, with 90 and 30 put in order. Removal goes by
    // controller number, not by spelling: locc007 and hicc7 disappear together. Where locc2=x is
    // all there is, no primary exists, so that opcode stays and the pair is added after it.
    const SetCase cases[] = {
        { "replaces the primary controller's pair",
          { { "locc1", "0" }, { "locc7", "5" }, { "hicc7", "50" }, { "volume", "-3" } },
          11,
          90,
          30,
          "locc1=0\nvolume=-3\nlocc11=30\nhicc11=90\n" },
        { "controller -1 only removes",
          { { "locc7", "5" }, { "hicc7", "50" }, { "volume", "-3" } },
          -1,
          0,
          127,
          "volume=-3\n" },
        { "controller 128 only removes", { { "locc7", "5" } }, 128, 0, 127, "" },
        { "the same controller is set in place",
          { { "hicc7", "50" }, { "locc7", "5" } },
          7,
          20,
          40,
          "locc7=20\nhicc7=40\n" },
        { "values are clamped", {}, 0, -5, 300, "locc0=0\nhicc0=127\n" },
        { "every spelling of the old controller goes",
          { { "locc007", "5" }, { "hicc7", "50" } },
          3,
          1,
          2,
          "locc3=1\nhicc3=2\n" },
        { "a block without a primary only gains the pair",
          { { "locc2", "x" } },
          4,
          10,
          20,
          "locc2=x\nlocc4=10\nhicc4=20\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each row, since the call below edits the block in place.
        auto block = makeBlock (SfzHeaderType::group, c.opcodes);
        SfzCcConditionTranslator::setPrimaryBlockCondition (block, c.controller, c.low, c.high);
        EXPECT_EQ (describeOpcodes (block), c.expected);
    }
}
} // namespace
} // namespace velmora::sfz
