/*
 * Checks that replacing a file either puts the new text in place or leaves the old file alone. The
 * caller passes a function that writes to a stream, and its bool result decides whether the
 * replacement goes ahead.
 */
#include "library/FileReplacement.h"
#include "tests/support/ReplacementTargets.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace
{
using velmora::library::FileReplacement;

TEST (FileReplacement, ReplacesOnlyRegularFilesFollowingLinksAndKeepingPermissions)
{
    for (const auto writing : { FileReplacement::Writing::synced, FileReplacement::Writing::unsynced })
    {
        SCOPED_TRACE (writing == FileReplacement::Writing::synced ? "synced" : "unsynced");
        // The shared checks reach the replacement through this callback, which tries it on one
        // target, returns whether it worked and hands the error text back through reason.
        velmora::test::checkReplacementTargets (
            [writing] (const juce::File& target, juce::String& reason)
            {
                const auto result = FileReplacement::replace (
                    target, [] (juce::OutputStream& out) { return out.writeText ("new content", false, false, "\n"); },
                    FileReplacement::Temporary::hidden, writing);
                reason = result.getErrorMessage();
                return result.wasOk();
            },
            true);
    }
}

// A write that fails, or a stream that reports a failure, leaves the file as it was and no temporary
// file beside it.
TEST (FileReplacement, AFailedWriteKeepsTheOldFile)
{
    const velmora::test::TempFolder folder;
    const auto file = folder.writeText ("keep.txt", "old");

    // The text is written before "&& false" turns the result into a failure, so the stream has
    // already taken bytes when the write is given up.
    EXPECT_FALSE (FileReplacement::replace (file, [] (juce::OutputStream& out)
                                            { return out.writeText ("partial", false, false, "\n") && false; }));
    EXPECT_EQ (file.loadFileAsString(), "old");
    // JUCE counts hidden files here too, so a hidden temporary file left behind would make this 2.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
} // namespace
