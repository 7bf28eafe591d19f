#include "library/StoredPaths.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace brevont::resources
{
namespace
{
/** A symbolic link at link whose target text is written as given (relative or absolute). */
bool makeLink (const juce::File& link, const juce::String& targetText)
{
    link.getParentDirectory().createDirectory();
    return ::symlink (targetText.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

class StoredPathsTest : public ::testing::Test
{
protected:
    velmora::test::TempFolder temp;
    const juce::File top = temp.getFolder();
    const juce::File factory = top.getChildFile ("roots/factory");
    const juce::File library = top.getChildFile ("roots/library");
    const juce::File user = top.getChildFile ("roots/user");
    const juce::File base = top.getChildFile ("roots/base");
    const juce::File outside = top.getChildFile ("outside");

    void SetUp() override
    {
        for (const auto& folder : { factory.getChildFile ("Strings/sub"), library, user, base, outside })
            ASSERT_TRUE (folder.createDirectory().wasOk());

        ASSERT_TRUE (makeLink (factory.getChildFile ("out"), outside.getFullPathName()));
        ASSERT_TRUE (makeLink (factory.getChildFile ("upAndOut"), "../../outside"));
        ASSERT_TRUE (makeLink (factory.getChildFile ("in"), factory.getChildFile ("Strings").getFullPathName()));
        ASSERT_TRUE (makeLink (factory.getChildFile ("relativeIn"), "Strings/sub"));
        ASSERT_TRUE (makeLink (factory.getChildFile ("c1"), factory.getChildFile ("c2").getFullPathName()));
        ASSERT_TRUE (makeLink (factory.getChildFile ("c2"), factory.getChildFile ("c1").getFullPathName()));
        ASSERT_TRUE (makeLink (top.getChildFile ("libraryLink"), library.getFullPathName()));
    }

    juce::File resolve (const juce::String& text) const
    {
        return resolveStoredPath (text, base, factory, library, user);
    }
};

TEST_F (StoredPathsTest, AcceptsPathsInsideTheirRoot)
{
    const struct
    {
        const char* text;
        juce::File expected;
    } cases[] = {
        { "factory://Strings/a.wav", factory.getChildFile ("Strings/a.wav") },
        { "LIBRARY://x.sfz", library.getChildFile ("x.sfz") },
        { " sfzuser://a\\b.wav ", user.getChildFile ("a/b.wav") },
        { "x.sfz", base.getChildFile ("x.sfz") },
        { "sub/../x.sfz", base.getChildFile ("x.sfz") },
        { "factory://in/a.wav", factory.getChildFile ("Strings/a.wav") },
        { "factory://relativeIn/a.wav", factory.getChildFile ("Strings/sub/a.wav") },
        { "factory://in/sub/missing/deeper.wav", factory.getChildFile ("Strings/sub/missing/deeper.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (resolve (c.text).getFullPathName(), c.expected.getFullPathName());
    }

    // A root that is itself a link is compared by its target.
    EXPECT_EQ (resolveStoredPath ("library://x.sfz", base, factory, top.getChildFile ("libraryLink"), user),
               library.getChildFile ("x.sfz"));
}

TEST_F (StoredPathsTest, RefusesEverythingElse)
{
    const char* cases[] = {
        "",
        "   ",
        "factory://",
        "factory:///etc/x",
        "library://~/x",
        "/abs/x.wav",
        "~/x.wav",
        "a:b.wav",
        "factory://http://x",
        "factory://../x.wav",
        "factory://.",
        "factory://a/../../factory2/x",
        "factory://out/x.wav",
        "factory://upAndOut/x.wav",
        "factory://c1/x.wav",
    };

    for (const auto* text : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (resolve (text), juce::File());
    }

    EXPECT_EQ (resolveStoredPath ("x.sfz", juce::File(), factory, library, user), juce::File());

    // Bytes that are no UTF-8 (a host's state is not checked) and ".." past the root to a "~" name:
    // JUCE's path functions would give a file whose parents never end.
    EXPECT_EQ (resolve (juce::String (juce::CharPointer_UTF8 ("Drums/Kick \xf0\x83\x88 x/Kick.wav"))), juce::File());
    EXPECT_EQ (resolve ("a/../../../../../../../../~nosuchuser-with-a-long-name/x.wav"), juce::File());
}

TEST_F (StoredPathsTest, CanonicalFileForContainment)
{
    ASSERT_TRUE (makeLink (top.getChildFile ("self"), top.getChildFile ("self").getFullPathName()));
    ASSERT_TRUE (makeLink (top.getChildFile ("dangling"), top.getChildFile ("nowhere/x").getFullPathName()));

    const struct
    {
        const char* name;
        juce::File file;
        juce::File expected;
    } cases[] = {
        { "no links", factory.getChildFile ("Strings/a.wav"), factory.getChildFile ("Strings/a.wav") },
        { "link in the middle", factory.getChildFile ("in/sub/a.wav"), factory.getChildFile ("Strings/sub/a.wav") },
        { "relative link", factory.getChildFile ("upAndOut/a.wav"), outside.getChildFile ("a.wav") },
        { "dangling link", top.getChildFile ("dangling/y"), top.getChildFile ("nowhere/x/y") },
        { "two links pointing at each other", factory.getChildFile ("c1"), juce::File() },
        { "link to itself", top.getChildFile ("self/x"), juce::File() },
        { "empty file", juce::File(), juce::File() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (canonicalFileForContainment (c.file).getFullPathName(), c.expected.getFullPathName());
    }

    juce::File canonical ("/untouched");
    EXPECT_TRUE (canonicalChildOf (factory.getChildFile ("in/a.wav"), factory, &canonical));
    EXPECT_EQ (canonical, factory.getChildFile ("Strings/a.wav"));
    EXPECT_FALSE (canonicalChildOf (factory.getChildFile ("out/a.wav"), factory, &canonical));
    EXPECT_FALSE (canonicalChildOf (factory, factory, &canonical));
    EXPECT_EQ (canonical, factory.getChildFile ("Strings/a.wav"));
}

TEST_F (StoredPathsTest, LongChainsGiveUp)
{
    // 65 links in a row exceed the 64 passes; 10 resolve.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE (makeLink (top.getChildFile ("chain" + juce::String (i)),
                               top.getChildFile ("chain" + juce::String (i + 1)).getFullPathName()));

    EXPECT_EQ (canonicalFileForContainment (top.getChildFile ("chain55")), top.getChildFile ("chain65"));
    EXPECT_EQ (canonicalFileForContainment (top.getChildFile ("chain0")), juce::File());
}
} // namespace
} // namespace brevont::resources
