#include "sfz/document/SfzValueParsers.h"

#include "library/LibraryFileAccess.h"
#include "sfz/document/SampleFileCaseMatcher.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::sfz
{
namespace
{
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();

struct IntCase
{
    const char* text;
    std::optional<int> expected;
};

TEST (SfzValueParsers, ParseMidiNote)
{
    const IntCase cases[] = {
        { "60", 60 },
        { "200", 127 },
        { "-5", 0 },
        { "-", 0 },
        { "--5", 0 },
        { "5-3", 5 },
        { "c4", 60 },
        { "  C4 ", 60 },
        { "\"C4\"", 60 },
        { "'C4'", 60 },
        { "C#4", 61 },
        { "Db4", 61 },
        { "DB4", 61 },
        { "Cb4", 59 },
        { "E#3", 53 },
        { "Bb-1", 10 },
        { "C-1", 0 },
        { "A4", 69 },
        { "B4", 71 },
        { "G9", 127 },
        { "G#9", 127 },
        { "Cb-1", 0 },
        { "C#", 13 },
        { "H4", std::nullopt },
        { "C", std::nullopt },
        { "C4x", std::nullopt },
        { "C 4", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "\"\"", std::nullopt },
        // Beyond int: the nearest int, so 0 or 127 after clamping (never wrapped into range).
        { "99999999999999999999", 127 },
        { "-99999999999999999999", 0 },
        { "C99999999999999999999", 127 },
        { "C-99999999999999999999", 0 },
        { "4294967356", 127 }, // 2^32 + 60 would wrap to 60
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseMidiNote (c.text), c.expected);
    }
}

TEST (SfzValueParsers, ParseInteger)
{
    const IntCase cases[] = {
        { "12", 12 },
        { "+3", 3 },
        { "-12", -12 },
        { "3-4", 3 },
        { "-", 0 },
        { "+-3", 0 },
        { " \"42\" ", 42 },
        { "007", 7 },
        { "2147483647", intMax },
        { "-2147483648", intMin },
        { "2147483648", intMax },
        { "-2147483649", intMin },
        { "99999999999999999999999", intMax },
        { "-99999999999999999999999", intMin },
        { "1.5", std::nullopt },
        { "12k", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "  ", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseInteger (c.text), c.expected);
    }
}

void expectSameNumber (const std::optional<double>& actual, const std::optional<double>& expected)
{
    ASSERT_EQ (actual.has_value(), expected.has_value());
    if (! expected.has_value())
        return;

    if (std::isnan (*expected))
        EXPECT_TRUE (std::isnan (*actual)) << *actual;
    else if (std::isinf (*expected))
        EXPECT_EQ (*actual, *expected);
    else
        EXPECT_NEAR (*actual, *expected, std::abs (*expected) * 1.0e-12);
}

TEST (SfzValueParsers, ParseDoubleValueAndFiniteWrapper)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const auto longDigits = "1" + juce::String::repeatedString ("0", 1100);

    struct Case
    {
        juce::String text;
        std::optional<double> expected;       // parseDoubleValue
        std::optional<double> expectedFinite; // parseFiniteDouble
    };

    const Case cases[] = {
        { "0.25", 0.25, 0.25 },
        { "-6dB", -6.0, -6.0 },
        { " \"2.5\" ", 2.5, 2.5 },
        { "1e3", 1000.0, 1000.0 },
        { "+.5", 0.5, 0.5 },
        { "3.", 3.0, 3.0 },
        { "12e", 12.0, 12.0 },
        { "1e-3x", 0.001, 0.001 },
        { "x", 0.0, 0.0 },
        { "abc", 0.0, 0.0 },
        { "-", 0.0, 0.0 },
        { ".", 0.0, 0.0 },
        { "", std::nullopt, std::nullopt },
        { "  ", std::nullopt, std::nullopt },
        { "nan", nan, std::nullopt },
        { "-NaN", nan, std::nullopt },
        { "inf", inf, std::nullopt },
        { "-inf", -inf, std::nullopt },
        { "1e400", inf, std::nullopt },
        { "-1e400", -inf, std::nullopt },
        // Exponents of any length saturate instead of overflowing JUCE's int accumulator.
        { "1e99999999999999", inf, std::nullopt },
        { "1e-99999999999999", 0.0, 0.0 },
        { "1e0000000000000005", 1.0e5, 1.0e5 },
        // Quotes inside the trimmed text leave the blank in front of the number.
        { "' -5e99999999999999'", -inf, std::nullopt },
        { "\" \t2e3\"", 2000.0, 2000.0 },
        // Over a thousand integer digits: infinite, not JUCE's wrong finite reading.
        { longDigits, inf, std::nullopt },
        { longDigits + "e-1095", 1.0e5, 1.0e5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        expectSameNumber (parseDoubleValue (c.text), c.expected);
        expectSameNumber (parseFiniteDouble (c.text), c.expectedFinite);
    }
}

TEST (SfzValueParsers, NormaliseSfzPath)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    for (const auto& c : { Case{ "\"Samples\\\\Piano//C4.wav\"", "Samples/Piano/C4.wav" },
                           Case{ "  a///b\\/c ", "a/b/c" }, Case{ "'x\\y'", "x/y" }, Case{ "/abs/", "/abs/" },
                           Case{ "\\\\server\\c4.wav", "/server/c4.wav" }, Case{ "   ", "" },
                           // Values already normal come back as they are; one odd byte at either end or
                           // anywhere inside takes the full way.
                           Case{ "Piano/C4.wav", "Piano/C4.wav" }, Case{ "Piano/C4.wav'", "Piano/C4.wav'" },
                           Case{ "\tC4.wav", "C4.wav" }, Case{ "C4.wav\r", "C4.wav" }, Case{ "Pi\\ano.wav", "Pi/ano.wav" },
                           Case{ "a//b.wav", "a/b.wav" }, Case{ "\"a.wav", "a.wav" }, Case{ "a", "a" },
                           Case{ "Fl\xc3\xbbte/\xc3\xa9", "Fl\xc3\xbbte/\xc3\xa9" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (normaliseSfzPath (juce::CharPointer_UTF8 (c.text)), juce::String (juce::CharPointer_UTF8 (c.expected)));
    }
}

TEST (SfzValueParsers, IsSupportedAudioSampleFile)
{
    for (const auto* name : { "a.wav", "a.WAV", "a.wave", "a.aif", "a.Aiff", "a.flac", "a.FLAC", "a.Wave", ".wav",
                              "\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9.aiff" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (isSupportedAudioSampleFile (juce::File ("/s").getChildFile (juce::CharPointer_UTF8 (name))));
    }

    for (const auto* name : { "a.mp3", "a.ogg", "a", "a.wav.txt", "wav", "a.wav\xc3\xa9", "a.fla", "a.av" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (isSupportedAudioSampleFile (juce::File ("/s").getChildFile (juce::CharPointer_UTF8 (name))));
    }
}

struct ResolveCase
{
    const char* name;
    const char* defaultPath;
    const char* sample;
    std::initializer_list<const char*> existing; // files below the temp root
    const char* expected; // below the temp root; "" for an empty File; "/..." or "~/..." as it stands
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo (const ResolveCase& c, std::ostream* os)
{
    *os << c.name;
}

const ResolveCase resolveCases[] = {
    { "ParentStepsWithBackslashes", "", "..\\samples\\c4.wav", {}, "lib/samples/c4.wav" },
    { "ExistingFile", "", "c4.wav", { "lib/inst/c4.wav", "lib/inst/c4.flac" }, "lib/inst/c4.wav" },
    { "ExtensionVariant", "", "c4.wav", { "lib/inst/c4.flac" }, "lib/inst/c4.flac" },
    { "VariantOrder",
      "",
      "c4.aif",
      { "lib/inst/c4.flac", "lib/inst/c4.wave", "lib/inst/c4.aiff" },
      "lib/inst/c4.wave" },
    { "VariantExtensionInAnotherCase", "", "c4.wav", { "lib/inst/c4.FLAC" }, "lib/inst/c4.FLAC" },
    // Names in another letter case: each component must match exactly one name in its folder.
    { "UpperCaseNameInLowerCaseFolderAndFile",
      "",
      "Samples/Piano_C4.WAV",
      { "lib/inst/samples/piano_c4.wav" },
      "lib/inst/samples/piano_c4.wav" },
    { "ParentFolderInAnotherCase", "", "../SAMPLES/c4.wav", { "lib/samples/C4.wav" }, "lib/samples/C4.wav" },
    { "DefaultPathInAnotherCase", "SAMPLES/", "c4.wav", { "lib/inst/samples/C4.wav" }, "lib/inst/samples/C4.wav" },
    { "CaseMatchOfAnExtensionVariant", "", "Snare.aif", { "lib/inst/snare.WAV" }, "lib/inst/snare.WAV" },
    { "ExactSpellingWinsOverAnotherCase", "", "c4.wav", { "lib/inst/C4.wav", "lib/inst/c4.wav" }, "lib/inst/c4.wav" },
    { "ExactVariantWinsOverAnotherCase", "", "c4.wav", { "lib/inst/C4.wav", "lib/inst/c4.flac" }, "lib/inst/c4.flac" },
    { "TwoFilesDifferingOnlyInCaseAreAmbiguous",
      "",
      "KICK.wav",
      { "lib/inst/Kick.wav", "lib/inst/kick.wav" },
      "lib/inst/KICK.wav" },
    { "TwoFoldersDifferingOnlyInCaseAreAmbiguous",
      "",
      "DRUMS/k.wav",
      { "lib/inst/Drums/k.wav", "lib/inst/drums/k.wav" },
      "lib/inst/DRUMS/k.wav" },
    { "CaseMatchInTheSecondTry", "samples", "old/C4.WAV", { "lib/inst/samples/c4.wav" }, "lib/inst/samples/c4.wav" },
    { "MissingWithoutDefaultPath", "", "sub/c4.wav", {}, "lib/inst/sub/c4.wav" },
    { "DotSegments", "", "./sub/../c4.wav", {}, "lib/inst/c4.wav" },
    { "DoubledSlashIsAbsolute", "", "//nowhere/c4.wav", {}, "/nowhere/c4.wav" },
    { "DefaultPathJoined", "samples/", "c4.wav", {}, "lib/inst/samples/c4.wav" },
    { "DefaultPathNotAddedTwice", "samples/", "Samples/c4.wav", {}, "lib/inst/Samples/c4.wav" },
    { "SampleEqualToDefaultPath", "Samples", "samples", {}, "lib/inst/samples" },
    { "DefaultPathTidied", "\\\\samples\\\\", "c4.wav", {}, "lib/inst/samples/c4.wav" },
    // The default folder's path is the prefix of every sample in it only where both join as text.
    { "DefaultPathClimbing", "../samples", "c4.wav", {}, "lib/samples/c4.wav" },
    { "DefaultPathEndingInAParentStep", "samples/..", "c4.wav", {}, "lib/inst/c4.wav" },
    { "DefaultPathEndingInADot", "samples.", "c4.wav", {}, "lib/inst/samples./c4.wav" },
    { "SampleClimbingOutOfTheDefaultPath", "samples", "../c4.wav", {}, "lib/inst/c4.wav" },
    { "SampleNamedWithLeadingDotsInTheDefaultPath", "samples", "..c4.wav", {}, "lib/inst/samples/..c4.wav" },
    { "PrimaryWithDefaultPath",
      "samples",
      "old/c4.wav",
      { "lib/inst/samples/old/c4.wav", "lib/inst/samples/c4.wav" },
      "lib/inst/samples/old/c4.wav" },
    { "SecondTryFileNameUnderDefaultPath",
      "samples",
      "old/c4.wav",
      { "lib/inst/samples/c4.wav" },
      "lib/inst/samples/c4.wav" },
    { "SecondTryVariant", "samples", "old/c4.wav", { "lib/inst/samples/c4.flac" }, "lib/inst/samples/c4.flac" },
    { "ThirdTrySampleAlone", "samples", "old/c4.wav", { "lib/inst/old/c4.wav" }, "lib/inst/old/c4.wav" },
    { "NeitherTryFindsIt", "samples", "old/c4.wav", {}, "lib/inst/samples/old/c4.wav" },
    { "NoThirdTryWithoutSlash", "samples", "c4.wav", { "lib/inst/c4.wav" }, "lib/inst/samples/c4.wav" },
    { "EmptySample", "samples", "   ", {}, "" },
    { "EmptyQuotedSample", "", "\"\"", {}, "" },
    { "AbsolutePathAsItStands", "samples", "/nowhere/c4.wav", {}, "/nowhere/c4.wav" },
    { "HomePathAsItStands", "", "~/nowhere/c4.wav", {}, "~/nowhere/c4.wav" },
    { "HomeOfNoUserIsNoFile", "", "~nosuchuser-with-a-long-name/c4.wav", {}, "" },
    // A generated wave names no file, even where a file of its name lies beside the instrument.
    { "BuiltInWaveIsNoFile", "", "*sine", { "lib/inst/*sine.wav" }, "" },
    { "BuiltInWaveQuotedUnderADefaultPath", "samples", "\"*Noise\"", { "lib/inst/samples/*Noise" }, "" },
    { "FileNamedLikeAWave", "", "*sine2.wav", {}, "lib/inst/*sine2.wav" },
};

class SfzResolveSampleFile : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P (SfzResolveSampleFile, FindsTheFileARegionMeans)
{
    const auto& c = GetParam();
    const test::TempFolder temp;
    const auto& root = temp.getFolder();

    for (const auto* path : c.existing)
        temp.writeText (path, "RIFF");

    const auto expected = juce::String (c.expected);
    const auto expectedFile = expected.isEmpty() ? juce::File()
                              : (expected.startsWithChar ('/') || expected.startsWithChar ('~'))
                                  ? juce::File (expected)
                                  : root.getChildFile (expected);

    EXPECT_EQ (resolveSampleFile (root.getChildFile ("lib/inst/piano.sfz"), c.defaultPath, c.sample), expectedFile);
}

INSTANTIATE_TEST_SUITE_P (SfzValueParsers, SfzResolveSampleFile, ::testing::ValuesIn (resolveCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// One matcher serves a whole load: it lists a folder once and answers from that listing afterwards, so
// a file added later is seen only by a new matcher (a new load).
TEST (SampleFileCaseMatcher, ListsEachFolderOncePerLoad)
{
    const test::TempFolder temp;
    const auto sfzFile = temp.getFolder().getChildFile ("inst/piano.sfz");
    temp.writeText ("inst/samples/a.wav", "RIFF");

    SampleFileCaseMatcher matcher;
    EXPECT_EQ (resolveSampleFile (sfzFile, "", "SAMPLES/A.WAV", &matcher),
               temp.getFolder().getChildFile ("inst/samples/a.wav"));

    temp.writeText ("inst/samples/b.wav", "RIFF");
    EXPECT_EQ (resolveSampleFile (sfzFile, "", "SAMPLES/B.WAV", &matcher),
               temp.getFolder().getChildFile ("inst/SAMPLES/B.WAV"));

    SampleFileCaseMatcher nextLoad;
    EXPECT_EQ (resolveSampleFile (sfzFile, "", "SAMPLES/B.WAV", &nextLoad),
               temp.getFolder().getChildFile ("inst/samples/b.wav"));
}

// Inside a library archive entries are found ignoring case; the path to the archive file is matched on disk.
TEST (SampleFileCaseMatcher, FindsArchiveEntriesAndArchivesInAnotherCase)
{
    const test::TempFolder temp;
    test::SfzLibWriter writer;
    writer.addEntry ("Piano/piano.sfz", "<region> sample=SAMPLES/C4.WAV");
    writer.addEntry ("Piano/samples/c4.wav", "RIFF");
    writer.addPatch ("Piano/piano.sfz");
    const auto archive = temp.getFolder().getChildFile ("libs/Grand.sfzlib");
    archive.getParentDirectory().createDirectory();
    writer.write (archive);

    const juce::File sfzInArchive (archive.getFullPathName() + "/Piano/piano.sfz");
    const auto inArchive = resolveSampleFile (sfzInArchive, "", "SAMPLES/C4.WAV");
    EXPECT_TRUE (library::LibraryFileAccess::exists (inArchive)) << inArchive.getFullPathName();

    SampleFileCaseMatcher matcher;
    const juce::File otherCase (temp.getFolder().getFullPathName() + "/LIBS/grand.SFZLIB/piano/Samples/c4.wav");
    const auto found = matcher.findIgnoringCase (otherCase);
    EXPECT_TRUE (found.getFullPathName().startsWith (archive.getFullPathName() + "/")) << found.getFullPathName();
    EXPECT_TRUE (library::LibraryFileAccess::exists (found));
}
} // namespace
} // namespace velmora::sfz
