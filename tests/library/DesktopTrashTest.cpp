/*
 * Checks how files move to the desktop's trash folder: the content goes to "files", a text with
 * the original path and the deletion date goes to "info", and a move that fails leaves the source
 * in place. The trash folder is found from XDG_DATA_HOME, or from HOME when that is empty or
 * relative, so tests point these variables at a temporary folder before they call. The failure
 * cases pass a trash folder directly instead. Escaping and date text are also checked on their own
 * with fixed input.
 */
#include "library/DesktopTrash.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora::library
{
namespace
{
// The value comes back still escaped, as the text after the first "=". It is empty when no line
// starts with "Path=", which is also what a missing file gives.
juce::String infoPathOf (const juce::File& info)
{
    for (const auto& line : juce::StringArray::fromLines (info.loadFileAsString()))
        if (line.startsWith ("Path="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

TEST (DesktopTrash, MovesFilesWithTheirInfoUnderNamesOfTheirOwn)
{
    test::TempFolder temp;
    // This has to be in force before the calls below, or the files would go to the user's own
    // trash.
    const test::ScopedEnvironment environment{ { "XDG_DATA_HOME", temp.getFolder().getFullPathName() } };
    const auto trash = temp.getFolder().getChildFile ("Trash");
    EXPECT_EQ (DesktopTrash::getTrashFolder(), trash);

    // Three files of one name from different folders, one with characters the Path key escapes.
    const auto first = temp.writeText ("a/Kick 1.wav", "first");
    const auto second = temp.writeText ("b/Kick 1.wav", "second");
    const auto third = temp.writeText (juce::CharPointer_UTF8 ("c/\xc3\xa9t\xc3\xa9%/Kick 1.wav"), "third");
    const auto before = juce::Time::getCurrentTime();
    for (const auto& file : { first, second, third })
    {
        const auto result = DesktopTrash::moveToTrash (file);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (file.exists());
    }

    struct Expected
    {
        const char* name;
        const char* content;
        juce::File original;
    };
    // The moves run one after the other, so the first file takes the plain name and the later ones
    // get a number, counted from 2, before the extension.
    const Expected expected[] = { { "Kick 1.wav", "first", first },
                                  { "Kick 1.2.wav", "second", second },
                                  { "Kick 1.3.wav", "third", third } };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        EXPECT_EQ (trash.getChildFile ("files").getChildFile (e.name).loadFileAsString(), e.content);
        const auto info = trash.getChildFile ("info").getChildFile (juce::String (e.name) + ".trashinfo");
        const auto lines = juce::StringArray::fromLines (info.loadFileAsString().trimEnd());
        ASSERT_EQ (lines.size(), 3);
        EXPECT_EQ (lines[0], "[Trash Info]");
        EXPECT_EQ (juce::URL::removeEscapeChars (infoPathOf (info)), e.original.getFullPathName());
        const auto date = lines[2].fromFirstOccurrenceOf ("DeletionDate=", false, false);
        // A date such as 2026-12-17T09:05:07 has 19 characters. Its fields are padded and run from
        // year to second, so comparing the texts compares the times. The start time is cut to
        // whole seconds too, so a move within the same second compares equal and passes.
        EXPECT_EQ (date.length(), 19) << date;
        EXPECT_GE (date, before.formatted ("%Y-%m-%dT%H:%M:%S"));
    }
    // Escaping works on UTF-8 bytes: the accented letter is C3 A9 and becomes %C3%A9, the percent
    // sign becomes %25 and the space %20, while the slashes stay.
    EXPECT_TRUE (infoPathOf (trash.getChildFile ("info/Kick 1.3.wav.trashinfo"))
                     .endsWith ("/c/%C3%A9t%C3%A9%25/Kick%201.wav"));
}

TEST (DesktopTrash, PathEscapingAndDefaultFolder)
{
    EXPECT_EQ (DesktopTrash::encodePath ("/home/u/A-b_c.~d/x y#?&+.wav"), "/home/u/A-b_c.~d/x%20y%23%3F%26%2B.wav");
    // juce::Time counts months from 0, so the 11 given here is December and the text shows 12.
    EXPECT_EQ (DesktopTrash::makeInfoText ("/t/a b", juce::Time (2026, 11, 17, 9, 5, 7)),
               "[Trash Info]\nPath=/t/a%20b\nDeletionDate=2026-12-17T09:05:07\n");

    test::TempFolder temp;
    for (const auto* dataHome : { "", "relative/share" })
    {
        const test::ScopedEnvironment environment{ { "XDG_DATA_HOME", juce::String (dataHome) },
                                                   { "HOME", temp.getFolder().getFullPathName() } };
        EXPECT_EQ (DesktopTrash::getTrashFolder(), temp.getFolder().getChildFile (".local/share/Trash"));
    }
}

// A file the Trash cannot take stays where it was, and no information file is left behind.
TEST (DesktopTrash, AFailedMoveKeepsTheFile)
{
    test::TempFolder temp;
    struct Case
    {
        const char* name;
        std::function<juce::File()> makeTrash; // empty File: the row cannot run here
        const char* phrase;
    };
    const Case cases[] = {
        { "the files folder cannot be made",
          [&]
          {
              temp.writeText ("blocked/Trash/files", "a file where the folder belongs");
              return temp.getFolder().getChildFile ("blocked/Trash");
          },
          "cannot be created" },
        { "another file system",
          []
          {
              // This row needs two devices. It is skipped when either stat fails, when both paths
              // share one st_dev, or when /dev/shm cannot be written to.
              struct stat shm{}, tmp{};
              if (::stat ("/dev/shm", &shm) != 0 ||
                  ::stat (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toRawUTF8(),
                          &tmp) != 0 ||
                  shm.st_dev == tmp.st_dev || ! juce::File ("/dev/shm").hasWriteAccess())
                  return juce::File();
              return juce::File ("/dev/shm").getNonexistentChildFile ("velmora-trash-test", "");
          },
          "another file system" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trash = c.makeTrash();
        if (trash == juce::File())
            continue;

        // The sample is written anew for each row, so every case starts with a source that exists
        // and has known content.
        const auto sample = temp.writeText ("kept/Snare.wav", "sample");
        const auto result = DesktopTrash::moveToTrash (sample, trash, juce::Time::getCurrentTime());
        EXPECT_FALSE (result.wasOk());
        EXPECT_TRUE (result.getErrorMessage().contains (c.phrase)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (sample.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (sample.loadFileAsString(), "sample");
        EXPECT_FALSE (trash.getChildFile ("info/Snare.wav.trashinfo").exists());
        // The folder under /dev/shm lies outside the temporary folder, so it is removed here by
        // hand.
        if (trash.getFullPathName().startsWith ("/dev/shm/"))
            trash.deleteRecursively();
    }

    const auto missing = DesktopTrash::moveToTrash (temp.getFolder().getChildFile ("none.wav"),
                                                    temp.getFolder().getChildFile ("Trash"), juce::Time());
    EXPECT_TRUE (missing.getErrorMessage().contains ("does not exist")) << missing.getErrorMessage();
}
} // namespace
} // namespace velmora::library
