#include "engine/samples/TemporarySampleSession.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
TEST (TemporarySampleSession, OwnersOfOneRootShareOneFolderUntilTheLastLetsGo)
{
    const test::TempFolder temp;
    const auto root = temp.getFolder().getChildFile ("Temp");

    auto first = TemporarySampleSession::acquire (root);
    auto second = TemporarySampleSession::acquire (root);
    ASSERT_EQ (first, second);

    const auto folder = first->getFolder();
    EXPECT_EQ (folder.getParentDirectory(), root);
    EXPECT_EQ (folder.getFileName().length(), 32);
    EXPECT_TRUE (folder.getFileName().containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (folder.exists()) << "the folder is made by whoever writes into it";

    ASSERT_TRUE (folder.getChildFile ("copies").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("copies/a.wav").replaceWithText ("x"));

    first.reset();
    EXPECT_TRUE (folder.isDirectory()) << "another owner still holds the session";

    second.reset();
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (root.isDirectory()) << "only the session's folder goes";

    const auto later = TemporarySampleSession::acquire (root);
    EXPECT_NE (later->getFolder(), folder);
}

TEST (TemporarySampleSession, AnExpiredEntryIsReplacedNotAdded)
{
    const test::TempFolder temp;
    const auto root = temp.getFolder().getChildFile ("expiring");

    TemporarySampleSession::acquire (root).reset();
    const auto known = TemporarySampleSession::getNumKnownRoots();

    TemporarySampleSession::acquire (root).reset();
    EXPECT_EQ (TemporarySampleSession::getNumKnownRoots(), known);

    const auto other = TemporarySampleSession::acquire (temp.getFolder().getChildFile ("other"));
    EXPECT_EQ (TemporarySampleSession::getNumKnownRoots(), known + 1);
}

TEST (TemporarySampleSession, DifferentRootsGetDifferentSessions)
{
    const test::TempFolder temp;
    const auto a = TemporarySampleSession::acquire (temp.getFolder().getChildFile ("a"));
    const auto b = TemporarySampleSession::acquire (temp.getFolder().getChildFile ("A"));

    EXPECT_NE (a, b) << "roots are compared case-sensitively";
    EXPECT_NE (a->getFolder(), b->getFolder());
}

// A root that failed to resolve must never turn the session into "delete this folder of the cwd".
TEST (TemporarySampleSession, AnEmptyRootDeletesNothing)
{
    const test::TempFolder temp;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (temp.getFolder().setAsCurrentWorkingDirectory());

    auto session = TemporarySampleSession::acquire (juce::File());
    const auto before = temp.getFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size();
    ASSERT_TRUE (temp.getFolder().getChildFile ("keep").createDirectory());
    session.reset();

    EXPECT_TRUE (temp.getFolder().getChildFile ("keep").isDirectory());
    EXPECT_EQ (temp.getFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), before + 1);
    previous.setAsCurrentWorkingDirectory();
}
} // namespace
} // namespace velmora::engine
