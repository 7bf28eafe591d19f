/*
 * Checks both directions of the exchange with the host: parsing the preload manifest and writing
 * the status that answers it. Parsing takes the text together with the manifest's path, because a
 * default folder depends on where the manifest lies. The status tests check the progress value
 * first and then the text that carries it.
 */
#include "engine/instrument/QuillonPreloadManifest.h"
#include "library/SafeJson.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
TEST (QuillonPreloadManifest, KeysModesVersionsAndRootsFollowTheHostsRules)
{
    const test::TempFolder home;
    // The manifest is never written to disk. Its path alone matters, since the default factory
    // root is the parent of the folder that holds it, here QUILLON.
    const auto manifestFile = home.getFolder().getChildFile ("QUILLON/Settings/SFZPreloadManifest.json");
    const auto program = home.writeText ("Programs/One.qprog", "{}");
    const auto documentsRoot =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brevont Audio/QUILLON");
    const auto manifestParent = home.getFolder().getChildFile ("QUILLON");
    // Lists one existing program twice, then a missing file and a relative path. Of the four, one
    // remains: duplicates, absent files and relative paths are dropped.
    const auto listed = "\"programFiles\": [\"" + program.getFullPathName() + "\", \"" + program.getFullPathName() +
                        "\", \"" + home.getFolder().getChildFile ("Programs/Missing.qprog").getFullPathName() +
                        "\", \"relative/One.qprog\"]";

    struct Case
    {
        juce::String name;
        juce::String json;
        bool isTaken;
        LibraryPreloadMode mode;
        juce::File userRoot;
        juce::File factoryRoot;
        int numPrograms;
    };
    // An unknown mode doesn't reject the manifest: sampleStarts is taken, but as off and with no
    // programs. A missing root falls back to its default when the version is below 3 or absent,
    // and stays empty at version 3. A root that is given but unusable, such as a relative path, is
    // empty and doesn't fall back.
    const Case cases[] = {
        { "type in other case",
          R"({"type": "quillonSFZPreloadManifest", "mode": "sampleStart"})",
          false,
          {},
          {},
          {},
          0 },
        { "not JSON", "QUILLONSFZPreloadManifest", false, {}, {}, {}, 0 },
        { "an array", R"(["QUILLONSFZPreloadManifest"])", false, {}, {}, {}, 0 },
        { "sample starts in capitals, defaults kept below version 3",
          R"({"type": "QUILLONSFZPreloadManifest", "version": 2, "mode": "SAMPLESTART", "session": "s1", )" + listed +
              "}",
          true, LibraryPreloadMode::sampleStarts, documentsRoot, manifestParent, 1 },
        { "one letter more is off and lists nothing",
          R"({"type": "QUILLONSFZPreloadManifest", "mode": "sampleStarts", )" + listed + "}", true,
          LibraryPreloadMode::off, documentsRoot, manifestParent, 0 },
        { "version 3 takes both roots, missing ones empty",
          R"({"type": "QUILLONSFZPreloadManifest", "version": 3, "mode": "fullLibrary", "userResourceRoot": "/Res/User"})",
          true, LibraryPreloadMode::fullLibrary, juce::File ("/Res/User"), juce::File(), 0 },
        { "a relative root is empty",
          R"({"type": "QUILLONSFZPreloadManifest", "mode": "fullLibrary", "factoryResourceRoot": "Res/Factory"})", true,
          LibraryPreloadMode::fullLibrary, documentsRoot, juce::File(), 0 },
        { "the home of no user is no root",
          R"({"type": "QUILLONSFZPreloadManifest", "mode": "fullLibrary", "userResourceRoot": "~nosuchuser-with-a-long-name/QUILLON"})",
          true, LibraryPreloadMode::fullLibrary, juce::File(), manifestParent, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto manifest = QuillonPreloadManifest::parse (c.json, manifestFile);
        // Must stop here on a mismatch, since the optional is dereferenced below.
        ASSERT_EQ (manifest.has_value(), c.isTaken);
        if (! c.isTaken)
            continue;
        EXPECT_EQ (manifest->mode, c.mode);
        EXPECT_EQ (manifest->userResourceRoot, c.userRoot);
        EXPECT_EQ (manifest->factoryResourceRoot, c.factoryRoot);
        EXPECT_EQ (manifest->programFiles.size(), c.numPrograms);
    }
    EXPECT_EQ (
        QuillonPreloadManifest::parse (R"({"type": "QUILLONSFZPreloadManifest", "session": "abc"})", manifestFile)
            ->session,
        "abc");
}

TEST (QuillonPreloadManifest, StatusProgressCountsProgramsToNinetyPercentAndTheSamplesAfter)
{
    struct Case
    {
        int ready, total;
        bool complete;
        double given, expected;
    };
    // A negative given value means that none is supplied, so progress is 0.9 * ready / total, as
    // in 0.9 * 1 / 4 = 0.225. A supplied value is used instead and capped, so 7.0 gives 1.0. With
    // a total of 0 there is no ratio, and completion decides between 1.0 and 0.0.
    const Case cases[] = {
        { 1, 4, false, -1.0, 0.225 },                     // one of four programs prepared
        { 3, 3, false, 0.9 + 0.1 * 64.0 / 200.0, 0.932 }, // the sample step before file 64 of 200
        { 0, 0, true, -1.0, 1.0 },
        { 0, 0, false, -1.0, 0.0 },
        { 0, 5, false, 7.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ready) + "/" + juce::String (c.total));
        EXPECT_NEAR (QuillonPreloadManifest::statusProgress (c.ready, c.total, c.complete, c.given), c.expected, 1e-12);
    }
}

TEST (QuillonPreloadManifest, StatusTextHoldsTheSixKeysInOrderWithCrLf)
{
    // The whole text is compared, so key order, spacing and line ends are fixed. The quotes in the
    // session are escaped, and being complete gives 1.0 although the total is 0.
    const auto text = QuillonPreloadManifest::formatStatus ("night \"1\"", LibraryPreloadMode::off, 0, 0, true, -1.0);
    EXPECT_EQ (text, "{\r\n  \"session\": \"night \\\"1\\\"\",\r\n  \"mode\": \"off\",\r\n  \"ready\": 0,\r\n"
                     "  \"total\": 0,\r\n  \"complete\": true,\r\n  \"progress\": 1.0\r\n}\r\n");

    juce::var parsed;
    const auto partial =
        QuillonPreloadManifest::formatStatus ("s", LibraryPreloadMode::sampleStarts, 1, 4, false, -1.0);
    ASSERT_TRUE (library::SafeJson::parse (partial.toRawUTF8(), partial.getNumBytesAsUTF8(), parsed));
    // The mode is written as sampleStart, the spelling that parse accepts, and not as the enum's
    // own name, which parse would take as off.
    EXPECT_EQ (parsed["mode"].toString(), "sampleStart");
    EXPECT_DOUBLE_EQ ((double) parsed["progress"], 0.225);
    EXPECT_EQ ((int) parsed["ready"], 1);
}
} // namespace velmora::engine
