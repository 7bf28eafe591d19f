#include "sfz/document/SfzHeadComment.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
struct HeadCase
{
    const char* name;
    const char* text;
    const char* headComment;
};

TEST (SfzHeadComment, KeepsTheCommentLinesBeforeTheFirstStatement)
{
    const HeadCase cases[] = {
        { "credits then a header", "// Piano\n// CC0 by Ann\n\n<region> sample=a.wav\n", "// Piano\n// CC0 by Ann" },
        { "blank lines inside stay, around go", "\n\n// one\n\n// two\n\n\n<group>", "// one\n\n// two" },
        { "this program's header line is left out", "// Velmora: Tone\n\n// credits\n<region>", "// credits" },
        { "either mode's, in any letter case", "// velmora: drums\n<region>", "" },
        { "a text opening with a header has none", "<region> sample=a.wav // not a head", "" },
        { "a directive ends the head", "#define $KEY 60\n// about keys\n<region>", "" },
        { "an opcode line ends it too", "// first\nlokey=1\n// second\n<region>", "// first" },
        { "semicolon comments, indents kept, line ends trimmed", "  ; licence \r\n// x\t\r\n<region>", "  ; licence\n// x" },
        { "a lone carriage return ends a line", "// a\r// b\r<region>", "// a\n// b" },
        { "a byte-order mark is not part of the line", "\xef\xbb\xbf// marked\n<region>", "// marked" },
        { "only comments: all of them", "// just this", "// just this" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readHeadComment (juce::String::fromUTF8 (c.text)), juce::String (c.headComment));
    }
}

TEST (SfzHeadComment, WrittenUnderTheHeaderLineAndReadBackUnchanged)
{
    const auto text = juce::String ("// Lantern Piano\n//   by the Lantern ensemble\n\n// CC-BY 4.0\n\n"
                                    "<region> sample=a.wav\n");
    const auto parsed = SfzParser().parseText (text, {});
    ASSERT_EQ (parsed.document.headComment, "// Lantern Piano\n//   by the Lantern ensemble\n\n// CC-BY 4.0");

    const auto written = SfzWriter().writeToString (parsed.document, "Velmora: Tone");
    EXPECT_EQ (written, "// Velmora: Tone\n\n// Lantern Piano\n//   by the Lantern ensemble\n\n// CC-BY 4.0\n\n"
                        "<region>\nsample=a.wav\n\n");

    // Read and written again, under the same header or another, the head is the same and the header
    // line is not doubled.
    const auto again = SfzParser().parseText (written, {});
    EXPECT_EQ (again.document.headComment, parsed.document.headComment);
    EXPECT_EQ (SfzWriter().writeToString (again.document, "Velmora: Tone"), written);
    EXPECT_TRUE (SfzWriter().writeToString (again.document, "Velmora: Drums").startsWith ("// Velmora: Drums\n\n// Lantern"));

    const auto otherHeader = SfzParser().parseText (SfzWriter().writeToString (parsed.document, "Round trip"), {});
    EXPECT_EQ (SfzWriter().writeToString (otherHeader.document, "Round trip"),
               SfzWriter().writeToString (parsed.document, "Round trip"));
}

TEST (SfzHeadComment, ALineThatIsNoCommentIsNeverWritten)
{
    // A document built in memory may hold anything: only comment and blank lines reach the file, so the
    // head can add no header or opcode.
    SfzDocument document;
    document.addBlock (SfzHeaderType::region, 1).setOpcode ("sample", "a.wav");
    document.headComment = "// kept\n<region> sample=b.wav\nlokey=1\n// kept too";
    const auto written = SfzWriter().writeToString (document, "Velmora: Tone");
    EXPECT_EQ (written, "// Velmora: Tone\n\n// kept\n// kept too\n\n<region>\nsample=a.wav\n\n");
}
} // namespace
} // namespace velmora::sfz
