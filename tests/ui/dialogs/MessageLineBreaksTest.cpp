#include "ui/dialogs/MessageLineBreaks.h"

#include <gtest/gtest.h>

namespace velmora::ui
{
namespace
{
// Every character one unit wide, so that a line of the width holds that many characters.
float charactersOf (const juce::String& text)
{
    return (float) text.length();
}

TEST (MessageLineBreaks, WordsStayWholeAndOnlyOverlongPathsBreakAfterASeparator)
{
    struct Case
    {
        const char* name;
        const char* message;
        float width;
        const char* lines; // joined by "|"
    };
    const Case cases[] = {
        { "fits on one line", "1 sample was not found: a.wav.", 40, "1 sample was not found: a.wav." },
        { "a word that does not fit goes whole to the next line", "1 sample was not found: killer_bass.wav.", 30,
          "1 sample was not found:|killer_bass.wav." },
        { "a path wider than a line breaks after its separators",
          "found: Samples/Basses/killer_bass_sustain.wav, b.wav", 16,
          "found: Samples/|Basses/killer_|bass_|sustain.wav,|b.wav" },
        { "a stretch with no separator wider than the line breaks at its end", "x abcdefghij", 4, "x|abcd|efgh|ij" },
        { "the message's own line breaks and blank lines stay", "one two\n\nthree", 20, "one two||three" },
        { "repeated blanks count as one", "a   b", 10, "a b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (breakIntoLines (c.message, c.width, charactersOf).joinIntoString ("|"), c.lines);
    }
}
} // namespace
} // namespace velmora::ui
