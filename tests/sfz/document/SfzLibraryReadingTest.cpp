#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzValueParsers.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
/** A temp folder holding Lib.sfzlib (a valid archive), Bad.sfzlib (not an archive), Short.sfzlib
    (3 bytes), Empty.sfz and Blank.sfz. */
class SfzLibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::SfzLibWriter writer;
        writer.addEntry ("inst/Piano.sfz", "<group> volume=-3\n<region> sample=c4.wav lokey=60\n");
        writer.addEntry ("inst/c4.flac", "fLaC");
        writer.addEntry ("root.wav", "RIFF");
        writer.addEntry ("inst/Empty.sfz", "");
        writer.addPatch ("inst/Piano.sfz");
        archive = writer.write (folder().getChildFile ("Lib.sfzlib"));

        temp.writeText ("Bad.sfzlib", "this is not an archive at all");
        temp.writeText ("Short.sfzlib", "SFZ");
        folder().getChildFile ("Empty.sfz").create(); // writeText would delete a file of no bytes
        temp.writeText ("Blank.sfz", "  \n\n");
        temp.writeText ("beside.wav", "RIFF");
    }

    const juce::File& folder() const { return temp.getFolder(); }

    test::TempFolder temp;
    juce::File archive;
};

TEST_F (SfzLibraryFixture, ParseFileReportsWhyItFailed)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* error;
    };

    for (const auto& c :
         { Case{ "MissingPlainFile", "None.sfz", "SFZ file was not found." },
           Case{ "FolderIsNoFile", "inst", "SFZ file was not found." },
           Case{ "EmptyPlainFile", "Empty.sfz", "SFZ file is empty or could not be read." },
           Case{ "EntryOfMissingArchive", "Missing.sfzlib/inst/Piano.sfz", "Could not read SFZ library." },
           Case{ "EntryOfTooShortArchive", "Short.sfzlib/inst/Piano.sfz", "Could not read SFZ library." },
           Case{ "EntryOfInvalidArchive", "Bad.sfzlib/inst/Piano.sfz", "Invalid or unsupported SFZ library." },
           Case{ "MissingEntryOfValidArchive", "Lib.sfzlib/inst/Organ.sfz", "SFZ file was not found." },
           Case{ "EmptyEntry", "Lib.sfzlib/inst/Empty.sfz", "SFZ file is empty or could not be read." } })
    {
        SCOPED_TRACE (c.name);
        const auto result = SfzParser().parseFile (folder().getChildFile (c.path));

        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.warnings, "");
        EXPECT_TRUE (result.document.blocks.empty());
        EXPECT_EQ (result.document.sourceFile, juce::File());
    }
}

TEST_F (SfzLibraryFixture, ParseFileReadsPlainFilesAndArchiveEntries)
{
    const auto plain = temp.writeText ("Piano.sfz", "<region> sample=c4.wav\r\nlokey=60");
    const auto entry = archive.getChildFile ("inst/Piano.sfz");

    const auto fromFile = SfzParser().parseFile (plain);
    EXPECT_EQ (fromFile.error, "");
    EXPECT_EQ (fromFile.document.sourceFile, plain);
    EXPECT_EQ (test::describeBlocks (fromFile.document), "<region>@1 | sample=c4.wav@1 | lokey=60@2");

    const auto fromArchive = SfzParser().parseFile (entry);
    EXPECT_EQ (fromArchive.error, "");
    EXPECT_EQ (fromArchive.document.sourceFile, entry);
    EXPECT_EQ (test::describeBlocks (fromArchive.document),
               "<group>@1 | volume=-3@1\n<region>@2 | sample=c4.wav@2 | lokey=60@2");
    EXPECT_EQ (test::findIndexInvariantBreak (fromArchive.document), "");

    // Text without headers is read and parsed, so it gets the parser's error with the file kept.
    const auto blank = SfzParser().parseFile (folder().getChildFile ("Blank.sfz"));
    EXPECT_EQ (blank.error, "No SFZ headers were found.");
    EXPECT_EQ (blank.document.sourceFile, folder().getChildFile ("Blank.sfz"));
}

// An SFZ file inside an archive names samples relative to its entry path; "../" may leave the archive.
TEST_F (SfzLibraryFixture, ResolvesSamplesOfArchiveEntries)
{
    struct Case
    {
        const char* name;
        const char* defaultPath;
        const char* sample;
        const char* expected; // below the temp folder
    };

    for (const auto& c : { Case{ "EntryVariant", "", "c4.wav", "Lib.sfzlib/inst/c4.flac" },
                           Case{ "EntryAtArchiveRoot", "", "../root.wav", "Lib.sfzlib/root.wav" },
                           Case{ "FileBesideArchive", "", "../../beside.wav", "beside.wav" },
                           Case{ "MissingEntry", "", "d4.wav", "Lib.sfzlib/inst/d4.wav" },
                           Case{ "MissingWithDefaultPath", "samples", "c4.wav", "Lib.sfzlib/inst/samples/c4.wav" },
                           Case{ "ThirdTryInsideArchive", "samples", "x/../c4.wav", "Lib.sfzlib/inst/c4.flac" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (resolveSampleFile (archive.getChildFile ("inst/Piano.sfz"), c.defaultPath, c.sample),
                   folder().getChildFile (c.expected));
    }
}
} // namespace
} // namespace velmora::sfz
