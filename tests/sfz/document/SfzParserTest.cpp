#include "sfz/document/SfzParser.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora::sfz
{
namespace
{
using test::describeBlocks;
using test::findIndexInvariantBreak;

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

constexpr const char* malformed = "Malformed SFZ headers were ignored during import.\n";
constexpr const char* beforeHeader = "Opcodes before the first SFZ header were ignored during import.\n";

struct TextCase
{
    const char* name;
    const char* text;
    const char* expected; // describeBlocks with line numbers
    const char* warnings = "";
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

const TextCase textCases[] = {
    // Headers
    { "OpcodesAfterHeaderOnOneLine", "<region> sample=Piano C4 soft.wav lokey=60 hikey=62",
      "<region>@1 | sample=Piano C4 soft.wav@1 | lokey=60@1 | hikey=62@1" },
    { "TwoHeadersOnOneLine", "<group><region>sample=a.wav", "<group>@1\n<region>@1 | sample=a.wav@1" },
    { "HeadersSeparatedByBlanks", "  <group>   <region>  ", "<group>@1\n<region>@1" },
    { "HeaderWordTrimmedAndLowerCased", "<Region >", "<region>@1" },
    { "AllFourWords", "<control>\n<global>\n<group>\n<region>", "<control>@1\n<global>@2\n<group>@3\n<region>@4" },
    { "OtherWordKeptLowerCased", "<Master> master_label=Strings\n<CURVE>",
      "<unknown:master>@1 | master_label=Strings@1\n<unknown:curve>@2" },
    { "TextInsideBracketsMakesUnknown", "<region sample=a.wav>", "<unknown:region sample=a.wav>@1" },
    { "EmptyBrackets", "<>", "<unknown>@1" },
    { "HeaderAfterOpcodesStartsBlock", "<region>\nsample=a.wav <region> sample=b.wav",
      "<region>@1 | sample=a.wav@2\n<region>@2 | sample=b.wav@2" },
    { "HeaderAtLineEndStartsBlock", "<region>\nlokey=1 <region>", "<region>@1 | lokey=1@2\n<region>@2" },
    { "UnclosedHeaderKeepsCurrentBlock", "<group>\n<region lokey=3\nhikey=4", "<group>@1 | hikey=4@3", malformed },
    { "UnclosedHeaderAfterClosedOneDropsRest", "<group> <region lokey=3", "<group>@1", malformed },
    { "TwoMalformedHeadersWarnOnce", "<group>\n<region\n<region", "<group>@1", malformed },

    // Opcode scan
    { "BlanksAroundEquals", "<region>\nkey = 60", "<region>@1 | key=60@2" },
    { "ValueHoldsEqualsWithoutFollowingName", "<region> a= b=c", "<region>@1 | a=b=c@1" },
    { "EqualsInsideValue", "<region> label=x=y", "<region>@1 | label=x=y@1" },
    { "TabSeparatesOpcodes", "<region> lokey=10\thikey=20", "<region>@1 | lokey=10@1 | hikey=20@1" },
    { "ClassicWhiteSpaceSeparates", "<region> lokey=10\v\fhikey=20", "<region>@1 | lokey=10@1 | hikey=20@1" },
    { "NameWithoutEqualsDropped", "<region>\nvolume\nvolume 6", "<region>@1" },
    { "NameAtEndJoinsValue", "<region> a=1 b", "<region>@1 | a=1 b@1" },
    { "EmptyValueCounts", "<region> a=", "<region>@1 | a=@1" },
    { "EmptyValueBeforeNextOpcode", "<region> a= b=3", "<region>@1 | a=b=3@1" },
    { "StrayCharactersSkipped", "<region> = 5 a=2 $x .y=1", "<region>@1 | a=2 $x .y=1@1",
      "$x is used but never defined\n" },
    { "StrayCharactersBeforeName", "<region> =\"# lokey=2", "<region>@1 | lokey=2@1" },
    { "NamesWithDigitsUnderscoreAndMinus", "<region> amp_velcurve_127=1 x-y=2 CC7=3",
      "<region>@1 | amp_velcurve_127=1@1 | x-y=2@1 | cc7=3@1" },
    { "NonAsciiIsNoNameCharacter", "<region> s\xc3\xa4mple=x", "<region>@1 | mple=x@1" },
    { "NonAsciiInsideValueKept", "<region> sample=K\xc3\xb6ln.wav", "<region>@1 | sample=K\xc3\xb6ln.wav@1" },
    { "RepeatedNameKeepsBoth", "<region> lokey=1 lokey=2", "<region>@1 | lokey=1@1 | lokey=2@1" },
    { "AngleBracketsInsideValue", "<region> sample=a<b>.wav", "<region>@1 | sample=a<b>.wav@1" },

    // Quoting
    { "QuotedValueKeepsBlanks", "<region> a=\"x  y\" b=1", "<region>@1 | a=x  y@1 | b=1@1" },
    { "QuotedValueTrimmed", "<region> a=\"  x \"", "<region>@1 | a=x@1" },
    { "UnterminatedQuoteRunsToEnd", "<region> a=\"x y=1", "<region>@1 | a=x y=1@1" },
    { "BackslashIsNoEscape", "<region> a=\"x\\\" y=2", "<region>@1 | a=x\\@1 | y=2@1" },
    { "QuotedValueDirectlyFollowedByName", "<region> a=\"x\"b=2", "<region>@1 | a=x@1 | b=2@1" },
    { "QuoteAfterBlanks", "<region> a=   \"q\"", "<region>@1 | a=q@1" },
    { "QuoteInsideBareValue", "<region> a=x\"y z", "<region>@1 | a=x\"y z@1" },

    // Comments
    { "SlashCommentCutsLine", "<region>\nlokey=36 // bass", "<region>@1 | lokey=36@2" },
    { "SemicolonCommentCutsLine", "<region>\nlokey=36 ; bass", "<region>@1 | lokey=36@2" },
    { "EarlierCommentWins", "<region>\na=1 ; b=2 // c=3\nd=4 // e=5 ; f=6", "<region>@1 | a=1@2 | d=4@3" },
    { "CommentInsideQuotes", "<region> sample=\"a//b.wav\"", "<region>@1 | sample=a@1" },
    { "SemicolonInsideValue", "<region> sample=Kick;1.wav", "<region>@1 | sample=Kick@1" },
    { "CommentOnlyLine", "<region>\n// sample=a.wav\n   ; x=1", "<region>@1" },
    { "CommentHidesHeader", "// <region>\n<group>", "<group>@2" },
    { "SingleSlashIsNoComment", "<region> sample=a/b.wav", "<region>@1 | sample=a/b.wav@1" },

    // Preprocessor lines give no opcodes
    { "DirectivesAfterHeaderGiveNoOpcodes", "<control>\n#define $KEY 60\n#include \"x.sfz\"", "<control>@1",
      "Could not include \"x.sfz\" (line 3 of test.sfz): not found\n" },
    { "DefineBeforeHeaderGivesNothing", "#define $KEY 60\n<region>", "<region>@2" },
    { "DefineValueIsOneWord", "#define $LO 1   #define $HI 127\n<region> lovel=$LO hivel=$HI",
      "<region>@2 | lovel=1@2 | hivel=127@2" },
    { "DefineInsideRegionLine", "<region> #define $KEY 21 lokey=$KEY hikey=22\nsample=a.wav",
      "<region>@1 | lokey=21@1 | hikey=22@1 | sample=a.wav@2" },
    { "DefineWithoutValueGivesEmptyText", "#define $E\n<region> label=a$E", "<region>@2 | label=a@2" },
    { "LongestNameBeforeNextName", "#define $ART 7 #define $ART_rr 6 #define $POS_01 1\n<region> key=$ART_rr$POS_01",
      "<region>@2 | key=61@2" },
    { "OpcodesBeforeHeaderDropped", "lokey=1 <region>\n<group> a=1", "<group>@2 | a=1@2", beforeHeader },

    // Lines
    { "LineFeeds", "<region>\nlokey=1\n\nhikey=2\n", "<region>@1 | lokey=1@2 | hikey=2@4" },
    { "CarriageReturnsOnly", "<region>\rlokey=1\r\rhikey=2\r", "<region>@1 | lokey=1@2 | hikey=2@4" },
    { "CarriageReturnLineFeeds", "<region>\r\nlokey=1\r\n\r\nhikey=2", "<region>@1 | lokey=1@2 | hikey=2@4" },
    { "MixedLineEnds", "<region>\n\r\n\rlokey=1", "<region>@1 | lokey=1@4" },

    // Warnings come in the order first met, each once
    { "WarningsInOrderMet", "lokey=1\n<group\n<region>\nx=1\n<region\n", "<region>@3 | x=1@4",
      "Opcodes before the first SFZ header were ignored during import.\n"
      "Malformed SFZ headers were ignored during import.\n" },
    { "WarningsInOtherOrder", "<group\nlokey=1\n<region>", "<region>@3",
      "Malformed SFZ headers were ignored during import.\n"
      "Opcodes before the first SFZ header were ignored during import.\n" },
};

class SfzParserText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (SfzParserText, GivesBlocksOpcodesAndLines)
{
    const auto& c = GetParam();
    const juce::File source ("/lib/inst/test.sfz");
    const auto result = SfzParser().parseText (utf8 (c.text), source);

    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.warnings, c.warnings);
    EXPECT_EQ (describeBlocks (result.document), utf8 (c.expected));
    EXPECT_EQ (result.document.sourceFile, source);
    EXPECT_EQ (findIndexInvariantBreak (result.document), "");
}

INSTANTIATE_TEST_SUITE_P (SfzParser, SfzParserText, ::testing::ValuesIn (textCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SfzParser, AnIncludePathLongerThanAnyFilesIsNotFollowed)
{
    // Twenty defines that double a name's value make an include path of 8 MB.
    juce::String text = "#define $D abcdefgh\n";
    for (int i = 0; i < 20; ++i)
        text << "#define $D $D$D\n";
    text << "<region> sample=a.wav\n#include \"$D/x.sfz\"\n";

    const auto result = SfzParser().parseText (text, juce::File ("/lib/inst/test.sfz"));
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.warnings, "Could not include \"" + juce::String::repeatedString ("abcdefgh", 8)
                                    + "...\" (line 23 of test.sfz): its path is longer than any file's\n");
    EXPECT_EQ (describeBlocks (result.document), "<region>@22 | sample=a.wav@22");
}

TEST (SfzParser, TextWithoutHeadersIsAnError)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* warnings;
    };

    for (const auto& c : { Case{ "Empty", "", "" }, Case{ "BlankLines", "\n\n  \r\n", "" },
                           Case{ "OnlyComments", "// one\n\n ; two\n", "" },
                           Case{ "OpcodesOnly", "lokey=1 <region>\nhikey=2", beforeHeader },
                           Case{ "OnlyMalformedHeader", "<region", malformed } })
    {
        SCOPED_TRACE (c.name);
        const juce::File source ("/lib/inst/empty.sfz");
        const auto result = SfzParser().parseText (c.text, source);

        EXPECT_EQ (result.error, "No SFZ headers were found.");
        EXPECT_EQ (result.warnings, c.warnings);
        EXPECT_TRUE (result.document.blocks.empty());
        EXPECT_EQ (result.document.sourceFile, source);
    }
}

// Files from other tools put a whole instrument's headers on one line; a header starts a block wherever it
// stands outside a value and a comment, while a value keeps its blanks and any brackets that are no header.
TEST (SfzParser, HeaderInsideLineStartsBlock)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
        const char* warnings = "";
    };

    const Case cases[] = {
        { "TwoRegionsOnOneLine", "<region> sample=a.wav <region> sample=b.wav",
          "<region>@1 | sample=a.wav@1\n<region>@1 | sample=b.wav@1" },
        { "GroupAndRegionsOnOneLine", "<group> volume=-3 <region> sample=a.wav lokey=1 <region> sample=b.wav",
          "<group>@1 | volume=-3@1\n<region>@1 | sample=a.wav@1 | lokey=1@1\n<region>@1 | sample=b.wav@1" },
        { "PathWithBlanksBeforeHeader", "<region> sample=Piano C4 soft.wav <region> sample=Piano D4 soft.wav",
          "<region>@1 | sample=Piano C4 soft.wav@1\n<region>@1 | sample=Piano D4 soft.wav@1" },
        { "HeaderAfterQuotedValue", "<region> sample=\"a b.wav\"<region> sample=c.wav",
          "<region>@1 | sample=a b.wav@1\n<region>@1 | sample=c.wav@1" },
        { "HeaderAfterEmptyValue", "<region> sample=a.wav a= <region> hikey=2",
          "<region>@1 | sample=a.wav@1 | a=@1\n<region>@1 | hikey=2@1" },
        { "BlanksInsideHeaderBrackets", "<region> a=1 < Group > b=2", "<region>@1 | a=1@1\n<group>@1 | b=2@1" },
        { "OtherHeaderWordKept", "<region> a=1 <master> b=2", "<region>@1 | a=1@1\n<unknown:master>@1 | b=2@1" },
        { "BracketsWithoutBlankStayInValue", "<region> sample=a<b>.wav lokey=1",
          "<region>@1 | sample=a<b>.wav@1 | lokey=1@1" },
        { "BracketsThatAreNoHeaderStayInValue", "<region> label=a <b c> d", "<region>@1 | label=a <b c> d@1" },
        { "HeaderInQuotesIsValue", "<region> label=\"x <region> y\"", "<region>@1 | label=x <region> y@1" },
        { "HeaderInCommentIgnored", "<region> a=1 // <region> b=2", "<region>@1 | a=1@1" },
        { "UnclosedHeaderAfterValueDropsRest", "<region> a=\"q\" <region b=2", "<region>@1 | a=q@1", malformed },
        { "TextBeforeFirstHeaderStillDropsLine", "lokey=1 <region> a=1\n<group>", "<group>@2", beforeHeader },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = SfzParser().parseText (utf8 (c.text), {});

        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.warnings, c.warnings);
        EXPECT_EQ (describeBlocks (result.document), utf8 (c.expected));
        EXPECT_EQ (findIndexInvariantBreak (result.document), "");
    }
}

// JUCE takes overlong UTF-8 forms for valid text; the parser must cut values on character boundaries
// all the same, so every value stays well-formed (a byte cut off after C1 once over-read in toUpperCase).
TEST (SfzParser, ReadsOverlongUtf8AsTheCharacterItSpells)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* expected;
    };

    const Case cases[] = {
        { "AtEndOfValue", "<region> a=C3 hv\"!t\xc1\xbb", "<region>@1 | a=C3 hv\"!t{@1" },
        { "InsideValue", "<region> sample=a\xc1\xbb.wav lokey=1", "<region>@1 | sample=a{.wav@1 | lokey=1@1" },
        { "OverlongSlashesStartAComment", "<region> a=1 \xc0\xaf\xc0\xaf b=2", "<region>@1 | a=1@1" },
        { "OverlongNulIsReplaced", "<region> a=x\xc0\x80y\nb=2", "<region>@1 | a=x\xef\xbf\xbdy@1 | b=2@2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = juce::String::createStringFromData (c.bytes.data(), static_cast<int> (c.bytes.size()));
        const auto result = SfzParser().parseText (text, {});

        EXPECT_EQ (describeBlocks (result.document), utf8 (c.expected));
        for (const auto& opcode : result.document.blocks.front().opcodes)
            EXPECT_EQ (opcode.value.text().getNumBytesAsUTF8(), std::strlen (opcode.value.toRawUTF8()));
    }
}

// A long line of blanks and short words must not make the value scan quadratic; this also checks the
// value keeps every word.
TEST (SfzParser, LongBareValueKeepsAllWords)
{
    const auto text = "<region> label=" + juce::String::repeatedString ("w   ", 20000) + "lokey=5";

    const auto result = SfzParser().parseText (text, {});
    ASSERT_EQ (result.document.blocks.size(), 1u);
    const auto& block = result.document.blocks.front();
    ASSERT_EQ (block.opcodes.size(), 2u);
    EXPECT_EQ (block.opcodes[0].value.text().length(), 20000 * 4 - 3);
    EXPECT_EQ (block.getLastOpcodeValue ("lokey"), "5");
}
} // namespace
} // namespace velmora::sfz
