/*
 * Tests the text layer under the Scala import and export, from raw bytes to single numbers.
 * readMeaningfulLines turns a file into trimmed lines without comments, firstToken cuts the value
 * off the front of a line, and parseInteger accepts that value only in its plain form.
 * formatScalaCents goes the other way and writes cents as text. Fixed tables cover the edge cases,
 * and a seeded random run checks that written cents read back.
 */
#include "sfz/structure/MicrotuningScaleFileImporter.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora
{
namespace
{
using Importer = MicrotuningScaleFileImporter;

// Goes through CharPointer_UTF8 because juce::String's plain const char* constructor expects
// ASCII, and some expected lines hold accented letters.
juce::StringArray linesOf (std::initializer_list<const char*> lines)
{
    juce::StringArray result;
    for (const auto* line : lines)
        result.add (juce::String (juce::CharPointer_UTF8 (line)));
    return result;
}

struct ReadCase
{
    const char* name;
    // A std::string keeps its own length, so a case can hold NUL bytes, as the UTF-16 one does.
    std::string bytes;
    juce::StringArray expected;
};

TEST (MicrotuningScaleFileImporter, ReadMeaningfulLinesDropsCommentsBlanksAndLineEnds)
{
    const auto meantone = linesOf ({ "Quarter-comma meantone", "3", "76.049", "193.157", "2/1" });
    // In Windows-1252 the byte FF is a y with diaeresis and 80 the euro sign, hence C3 BF and E2
    // 82 AC as their UTF-8 forms in the fallback case. The NUL case passes its length of 15, since
    // a plain C string would stop at the NUL and the text after it, 100.0, would not be there to
    // be ignored.
    const ReadCase cases[] = {
        { "scale file with comments",
          "! meantone.scl\n!\nQuarter-comma meantone\n 3\n!\n 76.049\n 193.157 ! major tone\n 2/1\n", meantone },
        { "CR LF line ends",
          "! meantone.scl\r\n!\r\nQuarter-comma meantone\r\n 3\r\n!\r\n 76.049\r\n 193.157 ! major tone\r\n 2/1\r\n",
          meantone },
        { "CR line ends", "Quarter-comma meantone\r3\r76.049\r193.157\r2/1", meantone },
        { "spaces, tabs and comment-only lines vanish", "  \t \n   ! just a note\n\t100.0\t! comment\n   \n",
          linesOf ({ "100.0" }) },
        { "a comment ends at the first bang", "5 ! first ! second\n", linesOf ({ "5" }) },
        { "UTF-8 byte order mark", "\xEF\xBB\xBFName\n1\n", linesOf ({ "Name", "1" }) },
        { "UTF-8 text kept", "Gamme \xC3\xA0 Rameau\n", linesOf ({ "Gamme \xC3\xA0 Rameau" }) },
        { "UTF-16 little endian with a mark", std::string{ '\xFF', '\xFE', 'A', '\0', '\n', '\0', '7', '\0' },
          linesOf ({ "A", "7" }) },
        { "invalid UTF-8 reads as Windows-1252", "12\xFF\n3\x80\n", linesOf ({ "12\xC3\xBF", "3\xE2\x82\xAC" }) },
        { "a NUL byte ends the text", std::string ("Name\n2\n\0 100.0\n", 15), linesOf ({ "Name", "2" }) },
        { "nothing but a byte order mark", "\xEF\xBB\xBF", {} },
        { "only comments", "!\n! nothing else\n", {} },
        { "empty file", "", {} },
    };

    const test::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.writeBytes ("scale.scl", c.bytes.data(), c.bytes.size());
        EXPECT_EQ (Importer::readMeaningfulLines (file), c.expected);
    }
}

TEST (MicrotuningScaleFileImporter, ReadMeaningfulLinesOfNoReadableFileIsEmpty)
{
    const test::TempFolder temp;
    const auto folder = temp.getFolder().getChildFile ("scales.scl");
    // Without the folder its case would only repeat the one for a missing file, so the test stops
    // here.
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        juce::File file;
    };
    const Case cases[] = {
        { "empty path", juce::File() },
        { "missing file", temp.getFolder().getChildFile ("missing.scl") },
        { "folder", folder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An unreadable file gives the same empty list as an empty one, so a caller can't tell the
        // two apart by this result.
        EXPECT_TRUE (Importer::readMeaningfulLines (c.file).isEmpty());
    }
}

// Quotes stay in the token, and the other kind of quote inside them is plain text. A closing quote
// doesn't end the token, only the next blank does: 'x y'z w gives 'x y'z. An unclosed quote takes
// the rest of the line.
TEST (MicrotuningScaleFileImporter, FirstTokenSplitsAtBlanksOutsideQuotes)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        { "  5  further words", "5" },
        { "", "" },
        { " \t ", "" },
        { "\t\t7\tx", "7" },
        { "1/2 ratio", "1/2" },
        { "\"a b\" c", "\"a b\"" },
        { "'x y'z w", "'x y'z" },
        { "\"it's one\" two", "\"it's one\"" },
        { "\"unterminated quote", "\"unterminated quote" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (Importer::firstToken (c.line), juce::String (c.expected));
    }
}

// Only the first token counts, so "12 degrees" gives 12, but that token must look just as the
// number would be written: no plus sign, leading zero, negative zero, fraction or quotes. One step
// past either end of int gives no value instead of wrapping.
TEST (MicrotuningScaleFileImporter, ParseIntegerAcceptsOnlyCanonicalDecimalText)
{
    struct Case
    {
        const char* text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        { "12", 12 },
        { "-3", -3 },
        { "0", 0 },
        { "12 degrees", 12 },
        { "  42\tx", 42 },
        { "2147483647", std::numeric_limits<int>::max() },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt },
        { "99999999999999999999999", std::nullopt },
        { "+5", std::nullopt },
        { "007", std::nullopt },
        { "-0", std::nullopt },
        { "3.0", std::nullopt },
        { "12.5", std::nullopt },
        { "12abc", std::nullopt },
        { "1/2", std::nullopt },
        { "-", std::nullopt },
        { "\"12\"", std::nullopt },
        { "x 12", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Importer::parseInteger (c.text), c.expected);
    }
}

// Rounds to six decimals and drops trailing zeros, but keeps one digit after the period. Rounding
// can carry, as 99.9999995 gives 100.0, and a value that rounds to zero loses its sign. 1.0e20 is
// beyond a 64-bit integer, so the whole part can't be taken through one.
TEST (MicrotuningScaleFileImporter, FormatScalaCentsAlwaysWritesACentsValue)
{
    struct Case
    {
        double cents;
        const char* expected;
    };
    const Case cases[] = {
        { 1200.0, "1200.0" },
        { 0.0, "0.0" },
        { -0.0, "0.0" },
        { -0.0000004, "0.0" },
        { -50.0, "-50.0" },
        { 100.0, "100.0" },
        { 99.9999995, "100.0" },
        { 100.1, "100.1" },
        { 701.955, "701.955" },
        { 3.25, "3.25" },
        { 0.5, "0.5" },
        { -0.5, "-0.5" },
        { 0.000001, "0.000001" },
        { 0.0000015, "0.000002" },
        { 386.3137138648348, "386.313714" },
        { 1.0e20, "100000000000000000000.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cents, 10).toStdString());
        EXPECT_EQ (Importer::formatScalaCents (c.cents), juce::String (c.expected));
    }
}

TEST (MicrotuningScaleFileImporter, FormattedCentsReadBackAsTheSameCents)
{
    // Every finite value must come out with a period (so no Scala reader takes it for a ratio) and
    // read back within the six-decimal resolution, including values far beyond JUCE's own 48-character
    // number buffer.
    juce::Random random (20240611);
    for (int i = 0; i < 2000; ++i)
    {
        // The exponent runs from -3 up to just below 5, so small and large magnitudes from 0.001
        // to nearly 100000 come up equally often.
        const auto magnitude = std::pow (10.0, random.nextDouble() * 8.0 - 3.0);
        auto cents = (random.nextBool() ? 1.0 : -1.0) * magnitude;
        // Every fourth value is whole, the kind that would lose its period if trailing zeros were
        // dropped without a limit.
        if (i % 4 == 0)
            cents = std::round (cents);

        SCOPED_TRACE ("seed 20240611, value " + juce::String (cents, 12).toStdString());
        const auto text = Importer::formatScalaCents (cents);
        EXPECT_TRUE (text.containsChar ('.')) << text;
        // Rounding to six decimals costs at most half of 1.0e-6; the relative part allows for the
        // limited precision of a double at larger values.
        EXPECT_NEAR (text.getDoubleValue(), cents, 1.0e-6 + std::abs (cents) * 1.0e-15) << text;
    }

    const auto huge = Importer::formatScalaCents (-1.0e300);
    EXPECT_EQ (huge.length(), 304); // sign, 301 digits, ".0"
    // 1.0e300 has no exact double, so the digits after the zeros belong to the stored value and
    // must not be cut off or zeroed.
    EXPECT_TRUE (huge.startsWith ("-10000000000000000525047602552044202487"));
    EXPECT_TRUE (huge.endsWith (".0"));
}
} // namespace
} // namespace velmora
