#include "importers/decent/DecentSamplerLibraryExtractor.h"

#include "tests/importers/decent/DecentZipFixture.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velmora::decent
{
namespace
{
using test::ZipFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* exactlyOne = "A Decent Sampler library must contain exactly one .dspreset file.";
const juce::String preset =
    "<DecentSampler><groups><group><sample path='Samples/a.wav'/></group></groups></DecentSampler>";

/** Every file and folder below the folder, with each file's text: what a test compares to show that
    a failed extraction left the folder as it was. */
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> items;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        items[file.getRelativePathFrom (folder).toStdString()] =
            entry.isDirectory() ? "<dir>" : file.loadFileAsString().toStdString();
    }
    return items;
}

std::vector<std::string> sorted (const juce::StringArray& lines)
{
    std::vector<std::string> names;
    for (const auto& line : lines)
        names.push_back (line.toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

std::vector<std::string> topNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    return sorted (names);
}

ZipFixture stringsLibrary (const juce::String& sampleText = "v1")
{
    return ZipFixture()
        .add ("Strings/")
        .add ("Strings/Strings.dspreset", preset)
        .add ("Strings/Samples/a.wav", sampleText);
}

class DecentSamplerLibraryExtractorTest : public ::testing::Test
{
protected:
    velmora::test::TempFolder temp;
    juce::File folder = temp.getFolder().getChildFile ("Libraries");
    juce::File library = folder.getChildFile ("Strings.dslibrary");

    DecentSamplerLibraryExtractor::Result extract() const { return DecentSamplerLibraryExtractor().extract (library); }

    juce::String markerText() const
    {
        return DecentSamplerLibraryExtractor::getSourceMarkerFile (folder, library).loadFileAsString();
    }
};

TEST_F (DecentSamplerLibraryExtractorTest, NestedAndTopLevelLayoutsEndTheSameBesideTheLibrary)
{
    const ZipFixture layouts[] = { stringsLibrary(),
                                   ZipFixture().add ("Strings.dspreset", preset).add ("Samples/a.wav", "v1") };

    for (const auto& layout : layouts)
    {
        folder.deleteRecursively();
        layout.writeTo (library);

        const auto r = extract();
        ASSERT_EQ (r.error, "");
        EXPECT_EQ (r.presetFile, folder.getChildFile ("Strings.dspreset"));
        EXPECT_TRUE (r.presetFile.existsAsFile());
        EXPECT_EQ (folder.getChildFile ("Samples/a.wav").loadFileAsString(), "v1");
        EXPECT_THAT (topNames (folder), ElementsAre (".Strings.dslibrary.velmora-import", "Samples",
                                                     "Strings.dslibrary", "Strings.dspreset"));

        juce::StringArray lines;
        lines.addLines (markerText());
        ASSERT_EQ (lines.size(), 3);
        EXPECT_EQ (lines[0], library.getFullPathName());
        lines.remove (0);
        EXPECT_THAT (sorted (lines), ElementsAre ("Samples", "Strings.dspreset"));
    }
}

TEST_F (DecentSamplerLibraryExtractorTest, ReimportRefreshesOnlyWhatItPlaced)
{
    stringsLibrary ("v1").add ("Strings/Old.txt", "old").writeTo (library);
    ASSERT_EQ (extract().error, "");
    folder.getChildFile ("Samples/extra.wav").replaceWithText ("stale");
    folder.getChildFile ("Mine.txt").replaceWithText ("the user's");

    // A marker edited to carry blank lines and stray blanks around the path still matches.
    const auto marker = DecentSamplerLibraryExtractor::getSourceMarkerFile (folder, library);
    marker.replaceWithText ("  " + marker.loadFileAsString() + "\n\n\n");

    stringsLibrary ("v2").writeTo (library);
    const auto r = extract();
    ASSERT_EQ (r.error, "");
    EXPECT_EQ (folder.getChildFile ("Samples/a.wav").loadFileAsString(), "v2");
    EXPECT_FALSE (folder.getChildFile ("Samples/extra.wav").exists());
    EXPECT_EQ (folder.getChildFile ("Mine.txt").loadFileAsString(), "the user's");
    EXPECT_EQ (folder.getChildFile ("Old.txt").loadFileAsString(), "old"); // no longer in the archive: left
    EXPECT_THAT (markerText().toStdString(), HasSubstr ("Old.txt"));

    // A namesake the user made after the first import is never replaced, even by the same library.
    stringsLibrary ("v3").add ("Strings/Mine.txt", "archive's").writeTo (library);
    const auto before = snapshot (folder);
    EXPECT_EQ (extract().error, "Cannot extract this .dslibrary because Mine.txt already exists beside it.");
    EXPECT_EQ (snapshot (folder), before);
}

TEST_F (DecentSamplerLibraryExtractorTest, NamesakesOfAnotherOrMovedLibraryRefuse)
{
    stringsLibrary().writeTo (library);
    ASSERT_EQ (extract().error, "");

    const auto other = folder.getChildFile ("Brass.dslibrary");
    ZipFixture().add ("Brass.dspreset", preset).add ("Samples/b.wav").writeTo (other);
    auto before = snapshot (folder);
    EXPECT_EQ (DecentSamplerLibraryExtractor().extract (other).error,
               "Cannot extract this .dslibrary because Samples already exists beside it.");
    EXPECT_EQ (snapshot (folder), before);

    // Moved next to items of the same names: its marker there is missing, so they are not its own.
    const auto elsewhere = temp.getFolder().getChildFile ("Elsewhere");
    elsewhere.getChildFile ("Samples").createDirectory();
    const auto moved = elsewhere.getChildFile ("Strings.dslibrary");
    ASSERT_TRUE (library.moveFileTo (moved));
    before = snapshot (elsewhere);
    EXPECT_EQ (DecentSamplerLibraryExtractor().extract (moved).error,
               "Cannot extract this .dslibrary because Samples already exists beside it.");
    EXPECT_EQ (snapshot (elsewhere), before);
}

TEST_F (DecentSamplerLibraryExtractorTest, RefusedArchivesLeaveTheFolderAsItWas)
{
    const auto outside = temp.getFolder().getChildFile ("outside.txt");
    const auto linkTarget = temp.getFolder().getChildFile ("Target");
    linkTarget.getChildFile ("x.dspreset").create();
    const auto link = temp.getFolder().getChildFile ("Stage/Samples");
    link.getParentDirectory().createDirectory();
    ASSERT_TRUE (linkTarget.createSymbolicLink (link, true));

    auto withLink = ZipFixture().add ("Strings.dspreset", preset);
    withLink.files.push_back (link);

    auto oversized = ZipFixture().add ("Strings.dspreset", preset);
    for (int i = 0; i < 4; ++i)
        oversized.add ("Samples/" + juce::String (i) + ".wav");
    auto oversizedBytes = oversized.build();
    test::patchStatedSizes (oversizedBytes, 0xffffffffu); // 5 entries of 4 GiB each

    auto understated = ZipFixture()
                           .add ("Strings.dspreset", preset)
                           .add ("Samples/a.wav", juce::String::repeatedString ("x", 5000))
                           .build();
    test::patchStatedSizes (understated, 100);

    auto badName = ZipFixture().add ("Strings.dspreset", preset).add ("Samples/a.wav").build();
    test::patchBytes (badName, "a.wav", "\xff.wav");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error; // the whole message, or its start when it ends in ": "
    };

    const Case cases[] = {
        { "no preset", ZipFixture().add ("Samples/a.wav").build(), exactlyOne },
        { "two presets, one hidden", ZipFixture().add ("A.dspreset", preset).add (".cache/.b.dspreset").build(),
          exactlyOne },
        { "a text file", juce::MemoryBlock ("not an archive", 14),
          "The selected .dslibrary file is not a readable Decent Sampler library archive." },
        { "an entry climbing out", ZipFixture().add ("Strings.dspreset", preset).add ("../outside.txt").build(),
          "Could not extract the Decent Sampler library: Entry ../outside.txt is outside the target directory" },
        // The folder listing passes over names made only of dots, so the working folder would stay.
        { "an entry named only dots", ZipFixture().add ("Strings.dspreset", preset).add ("...").build(),
          "Could not extract the Decent Sampler library: Entry ... has a name made only of dots" },
        { "a folder named only dots", ZipFixture().add ("Strings.dspreset", preset).add ("Samples/..../a.wav").build(),
          "Could not extract the Decent Sampler library: Entry Samples/..../a.wav has a name made only of dots" },
        { "an absolute entry", ZipFixture().add ("Strings.dspreset", preset).add (outside.getFullPathName()).build(),
          "Could not extract the Decent Sampler library: " },
        { "a symbolic link", withLink.build(),
          "Could not extract the Decent Sampler library: Entry Samples is a symbolic link" },
        { "more than the limit", oversizedBytes,
          "Could not extract the Decent Sampler library: The archive unpacks to more than 16 GiB" },
        { "more bytes than stated", understated,
          "Could not extract the Decent Sampler library: Entry Samples/a.wav holds more" },
        { "a name that is not UTF-8", badName,
          "Could not extract the Decent Sampler library: An entry name is not valid UTF-8" },
        { "a preset folder that cannot be lifted", ZipFixture().add ("S/S.dspreset", preset).add ("S/S/").build(),
          "Could not arrange the Decent Sampler library files." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        folder.getChildFile ("Keep.txt").replaceWithText ("kept");
        library.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const auto before = snapshot (folder);

        const auto r = extract();
        EXPECT_THAT (r.error.toStdString(), StartsWith (c.error));
        EXPECT_FALSE (r.presetFile.existsAsFile());
        EXPECT_EQ (snapshot (folder), before);
        EXPECT_FALSE (outside.exists());
    }

    EXPECT_TRUE (linkTarget.getChildFile ("x.dspreset").existsAsFile());
    EXPECT_EQ (DecentSamplerLibraryExtractor().extract (folder.getChildFile ("missing.dslibrary")).error,
               "Decent Sampler library was not found.");
}

TEST_F (DecentSamplerLibraryExtractorTest, OlderLayoutFolderIsRemovedOnlyWithItsExactMarker)
{
    const auto oldLayout = folder.getChildFile ("Strings");

    for (const bool matches : { false, true })
    {
        SCOPED_TRACE (matches ? "matching marker" : "other path");
        folder.deleteRecursively();
        oldLayout.getChildFile ("Samples/a.wav").create();
        oldLayout.getChildFile (".velmora-dslibrary-source")
            .replaceWithText ((matches ? library.getFullPathName() : library.getFullPathName() + "x") + "\n\n");
        ZipFixture().add ("Strings.dspreset", preset).add ("Samples/a.wav").writeTo (library);

        ASSERT_EQ (extract().error, "");
        EXPECT_EQ (oldLayout.exists(), ! matches);
    }
}
} // namespace
} // namespace velmora::decent
