/*
 * Builds small patch libraries on disk, scans them and compares the rows with what the folders,
 * patch texts, archive catalogues and stored settings should yield. A test first writes its files
 * through a LibraryTree, then points LibrarySettings at them and reads the rows that
 * LibraryBrowserModel::scan returns in display order. Tables of cases cover the type marker, the
 * counts and the ordering; single tests cover archives, includes, unusable roots and cancelling.
 * The scan's second argument decides whether patch contents are read, its third is polled and ends
 * the scan when it answers true.
 */
#include "ui/library/LibraryBrowserModel.h"

#include "tests/support/LibraryTree.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::ui
{
namespace
{
using library_settings::LibrarySettings;
using library_settings::ProgramChangeAddress;
using test::LibraryTree;

// With an empty factory name the factoryPath keeps its default, so the user library is the one
// root set. Names are relative to the tree: "L" is the folder that holds the files written as
// "L/...".
LibrarySettings settingsFor (const LibraryTree& tree, const juce::String& user = "L", const juce::String& factory = {})
{
    LibrarySettings settings;
    settings.path = tree.file (user);
    if (factory.isNotEmpty())
        settings.factoryPath = tree.file (factory);
    return settings;
}

// Reads patch contents and passes an empty cancel callback, so the scan runs to its end.
std::vector<LibraryPatchRow> scanWithDetails (const LibrarySettings& settings)
{
    return LibraryBrowserModel::scan (settings, true, {});
}

// Keeps the row order, so one comparison against a list of names checks the number of rows and
// their order together.
juce::StringArray namesOf (const std::vector<LibraryPatchRow>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.patchName);
    return names;
}

//==============================================================================
struct TypeCase
{
    const char* description;
    const char* text;
    // The expected type in its normal spelling; an empty string means that no marker was found.
    const char* type;
};

class LibraryScanTypeMarker : public testing::TestWithParam<TypeCase>
{
};

TEST_P (LibraryScanTypeMarker, ReadsTheMarkerFromTheTopLines)
{
    LibraryTree tree;
    tree.sfz ("L/Patch.sfz", GetParam().text);

    // The file gives a row whatever its text holds: several cases have no region at all, one has
    // nothing but blank lines.
    const auto rows = scanWithDetails (settingsFor (tree));

    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].type, juce::String (GetParam().type));
}

const TypeCase typeCases[] = {
    { "marker on line 3 after two comments", "// one\n; two\n// Velmora: Drums\n<region> sample=a.wav\n", "Drums" },
    { "marker on line 9 after eight comments",
      "//1\n//2\n//3\n//4\n//5\n//6\n//7\n//8\n// Velmora: Drums\n<region> sample=a.wav\n", "" },
    { "blank lines count towards the eight", "\n\n\n\n\n\n\n// velmora: tone\n", "Tone" },
    { "a control header on line 1 ends the search", "<control> default_path=x/\n// Velmora: Drums\n", "" },
    { "both markers on one line give drums", "// Velmora: Tone and Velmora: Drums\n", "Drums" },
    { "ignoring case and surrounding blanks", "   ;   VELMORA: TONE   \n", "Tone" },
    { "no marker before the end of the file", "// just a comment\n", "" },
    { "carriage-return line ends", "// one\r\n;two\r//Velmora: Drums\r\n", "Drums" },
    { "only blank lines", "\n\n\n", "" },
};

INSTANTIATE_TEST_SUITE_P (Cases, LibraryScanTypeMarker, testing::ValuesIn (typeCases),
                          [] (const auto& testCase) { return test::makeTestCaseName (testCase.param.description); });

//==============================================================================
struct CountCase
{
    const char* description;
    const char* text;
    int regions;
    int samples;
    // In units of 1048576 bytes, summed over the distinct samples that exist.
    double sizeMb;
};

class LibraryScanCounts : public testing::TestWithParam<CountCase>
{
};

// Samples on disk: a.wav 1 MiB, b.wav 0.5 MiB, sub/c.wav 0.25 MiB; missing.wav does not exist.
TEST_P (LibraryScanCounts, CountsRegionsAndDistinctExistingSamples)
{
    // The same three samples are written for every case, so a case differs from the others in its
    // patch text alone. A sample the text does not name must add nothing.
    LibraryTree tree;
    tree.sfz ("L/Patch.sfz", GetParam().text);
    tree.sample ("L/a.wav", 1048576);
    tree.sample ("L/b.wav", 524288);
    tree.sample ("L/sub/c.wav", 262144);

    const auto rows = scanWithDetails (settingsFor (tree));

    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].regions, GetParam().regions);
    EXPECT_EQ (rows[0].samples, GetParam().samples);
    // 1.0, 0.5 and 0.25 are exact in binary and so are their sums, which leaves no rounding to
    // allow for.
    EXPECT_DOUBLE_EQ (rows[0].sizeMb, GetParam().sizeMb);
}

// A region takes its own sample, else its group's, else the global one. In the global case the
// first region gets b.wav (0.5) and the second, whose group names none, a.wav (1.0): 2 regions, 2
// samples, 1.5. In the default_path case the first region finds sub/c.wav; the second looks for
// c.wav beside the patch, which does not exist, so it adds a region but no size. A blank value on
// a region still hides the group's sample, hence 0 regions.
const CountCase countCases[] = {
    { "a sample shared by two regions counts once", "<region> sample=a.wav <region> sample=a.wav", 2, 1, 1.0 },
    { "two samples add up", "<region> sample=a.wav <region> sample=b.wav", 2, 2, 1.5 },
    { "a region without a sample is not counted", "<region> key=60 <region> sample=b.wav", 1, 1, 0.5 },
    { "a missing sample counts only as a region", "<region> sample=missing.wav <region> sample=a.wav", 2, 1, 1.0 },
    { "a group without a sample does not inherit the previous group's",
      "<group> sample=a.wav <region> <group> key=1 <region>", 1, 1, 1.0 },
    { "a region takes the group's sample before the global one",
      "<global> sample=a.wav <group> sample=b.wav <region> <group> <region>", 2, 2, 1.5 },
    { "each group's regions take that group's sample",
      "<group> sample=a.wav <region> <group> sample=b.wav <region> <region> sample=a.wav", 3, 2, 1.5 },
    { "a later control header replaces default_path",
      "<control> default_path=sub/ <region> sample=c.wav <control> default_path= <region> sample=c.wav", 2, 1, 0.25 },
    { "the region's own sample wins", "<group> sample=a.wav <region> sample=b.wav", 1, 1, 0.5 },
    { "control default_path is applied", "<control> default_path=sub/ <region> sample=c.wav", 1, 1, 0.25 },
    { "a blank sample value is no sample", "<group> sample=a.wav <region> sample=\"  \"", 0, 0, 0.0 },
    { "no regions", "<group> sample=a.wav", 0, 0, 0.0 },
};

INSTANTIATE_TEST_SUITE_P (Cases, LibraryScanCounts, testing::ValuesIn (countCases),
                          [] (const auto& testCase) { return test::makeTestCaseName (testCase.param.description); });

//==============================================================================
TEST (LibraryScan, FillsPathsKeysAndStoredMetadataFactoryFirst)
{
    LibraryTree tree;
    // The sample path is relative to the patch's own folder: from L/Keys, "../a.wav" leads to
    // L/a.wav, which is written below and makes Piano's sample count 1.
    const auto piano = tree.sfz ("L/Keys/Piano.sfz", "// Velmora: Tone\n<region> sample=../a.wav\n");
    const auto kit = tree.sfz ("F/Kits/Kit.sfz", "<region> sample=k.wav\n");
    const auto organ = tree.sfz ("L/Organ.sfz", "<region>");
    tree.sample ("L/a.wav", 2048);

    auto settings = settingsFor (tree, "L", "F");
    settings.categoryByFile[piano.getFullPathName()] = "Keys";
    settings.categoryByFile[organ.getFullPathName().toUpperCase()] = "Wrong"; // keys are exact
    settings.programChanges[piano.getFullPathName()] = ProgramChangeAddress{ 1, 2, 3 };
    // Program numbers end at 127, so this entry has to be dropped when the row is filled, although
    // its key matches the file.
    settings.programChanges[organ.getFullPathName()] = ProgramChangeAddress{ 0, 0, 128 };
    // Factory patches carry the "/@factory" prefix in the stored order, which tells them from user
    // patches with the same relative path.
    settings.manualOrder = { "/@factory/Kits/Kit.sfz" };

    const auto rows = scanWithDetails (settings);

    // Kit has a stored key and comes first; Organ and Piano have none and follow by name. The
    // checks below rely on these positions.
    ASSERT_EQ (namesOf (rows), juce::StringArray ({ "Kit", "Organ", "Piano" }));
    EXPECT_EQ (rows[0].file, kit);
    // The displayed path leaves out the factory prefix that the order key keeps.
    EXPECT_EQ (rows[0].displayPath, "/Kits/Kit.sfz");
    EXPECT_EQ (rows[0].orderKey, "/@factory/Kits/Kit.sfz");

    EXPECT_EQ (rows[1].category, "");
    EXPECT_FALSE (rows[1].programChange.has_value()) << "program 128 is no address";

    EXPECT_EQ (rows[2].displayPath, "/Keys/Piano.sfz");
    EXPECT_EQ (rows[2].orderKey, "/Keys/Piano.sfz");
    EXPECT_EQ (rows[2].category, "Keys");
    EXPECT_EQ (rows[2].type, "Tone");
    // Must stop the test on failure, since the next check dereferences the optional.
    ASSERT_TRUE (rows[2].programChange.has_value());
    EXPECT_EQ (*rows[2].programChange, (ProgramChangeAddress{ 1, 2, 3 }));
    EXPECT_EQ (rows[2].samples, 1);

    // The index is the 1-based place in the final order, so Kit is 1, Organ 2 and Piano 3.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].index, (int) i + 1);
}

// The files and stored keys carry the extension, while the expected names are patch names without
// it.
struct OrderCase
{
    const char* description;
    std::vector<const char*> files;
    std::vector<const char*> storedOrder;
    std::vector<const char*> expected;
};

class LibraryScanOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P (LibraryScanOrder, PutsStoredKeysFirstThenNamesIgnoringCase)
{
    LibraryTree tree;
    tree.folder ("L");
    for (const auto* name : GetParam().files)
        tree.sfz (juce::String ("L/") + name, "<region>");

    auto settings = settingsFor (tree);
    // Keys are stored exactly as written in the case; bringing them to a common form is left to
    // the scan.
    for (const auto* key : GetParam().storedOrder)
        settings.manualOrder.push_back (key);

    juce::StringArray expected;
    for (const auto* name : GetParam().expected)
        expected.add (name);

    // Scans without details, as the order depends on the paths and names and not on what the
    // patches contain.
    EXPECT_EQ (namesOf (LibraryBrowserModel::scan (settings, false, {})), expected);
}

// In the first case b and a have stored places and c, which has none, follows. " ./sub\b.sfz " has
// to match "/sub/b.sfz", so outer blanks, the leading "./" and the backslash must not matter, nor
// a missing leading slash. With "/c.sfz" stored at places 0 and 3 the first one counts, giving c,
// a, b; taking the last would give a, b, c.
const OrderCase orderCases[] = {
    { "stored b a plus c", { "a.sfz", "b.sfz", "c.sfz" }, { "/b.sfz", "/a.sfz" }, { "b", "a", "c" } },
    { "beta and Alpha unordered", { "beta.sfz", "Alpha.sfz" }, {}, { "Alpha", "beta" } },
    { "stored keys in other spellings", { "a.sfz", "sub/b.sfz" }, { " ./sub\\b.sfz ", "a.sfz" }, { "b", "a" } },
    { "a repeated key keeps its first place", { "a.sfz", "b.sfz", "c.sfz" }, { "/c.sfz", "/a.sfz", "/b.sfz", "/c.sfz" },
      { "c", "a", "b" } },
    { "unknown keys are ignored", { "a.sfz", "b.sfz" }, { "/gone.sfz", "/b.sfz" }, { "b", "a" } },
};

INSTANTIATE_TEST_SUITE_P (Cases, LibraryScanOrder, testing::ValuesIn (orderCases),
                          [] (const auto& testCase) { return test::makeTestCaseName (testCase.param.description); });

//==============================================================================
TEST (LibraryScan, TakesCataloguedArchivePatchesFromTheCatalogueWithoutReadingThem)
{
    LibraryTree tree;
    tree.folder ("L");
    // The entry's own text says Drums and names a sample; the catalogue says otherwise and wins.
    tree.archive ("L/Lib.sfzlib",
                  { { "Pads/Warm.sfz", "// Velmora: Drums\n<region> sample=x.wav" },
                    { "Loose.sfz", "// Velmora: Drums\n<region> sample=x.wav" },
                    { "x.wav", "RIFF" } },
                  { { "Pads/Warm.sfz", "Pads", "Tone", 12, 5, 2.5 } });

    // The catalogue row reads path, category, type, regions, samples and size, and lists Warm but
    // not Loose, so one scan goes through both ways of filling a row.
    const auto rows = scanWithDetails (settingsFor (tree));

    ASSERT_EQ (namesOf (rows), juce::StringArray ({ "Loose", "Warm" }));
    const auto& warm = rows[1];
    // An entry's file is a path that runs on through the archive as if it were a folder.
    EXPECT_EQ (warm.file, tree.file ("L/Lib.sfzlib/Pads/Warm.sfz"));
    EXPECT_EQ (warm.displayPath, "/Lib.sfzlib/Pads/Warm.sfz");
    EXPECT_EQ (warm.category, "Pads");
    EXPECT_EQ (warm.type, "Tone");
    // Parsing the entry's text would have given one region, not 12.
    EXPECT_EQ (warm.regions, 12);
    EXPECT_EQ (warm.samples, 5);
    EXPECT_DOUBLE_EQ (warm.sizeMb, 2.5);

    // An entry the catalogue does not list is read like a plain file.
    const auto& loose = rows[0];
    EXPECT_EQ (loose.type, "Drums");
    EXPECT_EQ (loose.regions, 1);
    // x.wav is an entry beside Loose.sfz, so the sample is looked up inside the archive.
    EXPECT_EQ (loose.samples, 1);
}

// The counts take in the text of included files, from a folder and from an archive, whose includes are
// entries of the same archive.
TEST (LibraryScan, CountsWhatIncludedFilesHold)
{
    // The patch defines $FILE and the included map uses it, so definitions must carry over into
    // included text. The map lies in maps/ but its samples lie beside Kit.sfz: sample paths are
    // resolved from the patch's folder, not from that of the included file.
    const juce::String kit ("#define $FILE a.wav\n<group>\n#include \"maps/Map.txt\"\n");
    const juce::String map ("<region> sample=$FILE <region> sample=b.wav\n");

    LibraryTree tree;
    tree.sfz ("L/Kit.sfz", kit);
    tree.sfz ("L/maps/Map.txt", map);
    tree.sample ("L/a.wav", 1048576);
    tree.sample ("L/b.wav", 524288);
    // Only Other.sfz is catalogued here. The archived Kit must stay out of the catalogue,
    // otherwise its counts would be taken from there and its include would not be followed.
    tree.archive ("L/Lib.sfzlib",
                  { { "Kits/Kit.sfz", kit }, { "Kits/maps/Map.txt", map }, { "Kits/a.wav", "RIFF" },
                    { "Kits/Other.sfz", "<region>" } },
                  { { "Kits/Other.sfz", {}, {} } });

    const auto rows = scanWithDetails (settingsFor (tree));

    // The two kits and Other; the included Map.txt files are no patches and give no rows.
    ASSERT_EQ (namesOf (rows).size(), 3) << namesOf (rows).joinIntoString (", ");
    // Without this the loop below could skip every row and pass without having checked a count.
    ASSERT_EQ (std::count_if (rows.begin(), rows.end(), [] (const auto& row) { return row.patchName == "Kit"; }), 2);
    for (const auto& row : rows)
    {
        if (row.patchName != "Kit")
            continue;
        SCOPED_TRACE (row.displayPath);
        EXPECT_EQ (row.regions, 2);
        // The folder holds a.wav and b.wav, the archive a.wav alone. Both regions count in either
        // place, because a missing sample takes away from the samples and not from the regions.
        EXPECT_EQ (row.samples, row.file.getFullPathName().contains (".sfzlib") ? 1 : 2);
    }
}

TEST (LibraryScan, AnArchiveAsTheLibraryGivesEntryPaths)
{
    LibraryTree tree;
    const auto archive = tree.archive ("Lib.sfzlib", { { "Bank/One.sfz", "<region>" } }, { { "Bank/One.sfz", {}, {} } });

    LibrarySettings settings;
    // The root is the archive itself, so paths start inside it: "/Bank/One.sfz", with no
    // "/Lib.sfzlib" in front as there would be for an archive found within a library folder.
    settings.path = archive;
    const auto rows = scanWithDetails (settings);

    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].displayPath, "/Bank/One.sfz");
    EXPECT_EQ (rows[0].orderKey, "/Bank/One.sfz");
}

TEST (LibraryScan, AnArchiveThatDoesNotOpenGivesNoRows)
{
    LibraryTree tree;
    tree.sfz ("L/Plain.sfz", "<region>");
    // Plain text under the archive extension. The failure to open it costs its own rows and must
    // not end the scan, so Plain is still listed.
    tree.sfz ("L/Broken.sfzlib", "not an archive");

    EXPECT_EQ (namesOf (scanWithDetails (settingsFor (tree))), juce::StringArray ({ "Plain" }));
}

TEST (LibraryScan, WithoutDetailsNothingIsRead)
{
    LibraryTree tree;
    tree.sfz ("L/Patch.sfz", "// Velmora: Drums\n<region> sample=a.wav");
    tree.sample ("L/a.wav", 100);

    // The same patch with details would give Drums, one region and one sample. Here the row comes
    // from the listing alone and these fields keep their empty values.
    const auto rows = LibraryBrowserModel::scan (settingsFor (tree), false, {});

    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].type, "");
    EXPECT_EQ (rows[0].regions, 0);
    EXPECT_EQ (rows[0].samples, 0);
}

TEST (LibraryScan, NoUsableRootOrNoPatchGivesNothing)
{
    LibraryTree tree;
    tree.folder ("Empty");
    tree.sfz ("Notes.txt", "x");

    // In turn: no path set, two paths that do not exist, a folder without patches, and a root that
    // is a plain file but no archive.
    for (const auto& [user, factory] : std::vector<std::pair<juce::String, juce::String>>{
             { {}, {} }, { "Missing", "AlsoMissing" }, { "Empty", {} }, { "Notes.txt", {} } })
    {
        LibrarySettings settings;
        // An empty name leaves the path unset, which is a different case from a path to something
        // missing.
        if (user.isNotEmpty())
            settings.path = tree.file (user);
        if (factory.isNotEmpty())
            settings.factoryPath = tree.file (factory);
        EXPECT_TRUE (scanWithDetails (settings).empty()) << user << " / " << factory;
    }
}

// Every poll point gives up the whole result: after the listing, in the archive pass, in the row
// pass and inside a parsed file.
TEST (LibraryScan, ACancelAtAnyPollGivesAnEmptyResult)
{
    LibraryTree tree;
    // The group and three regions are four blocks and b.sfz adds the fifth. c.sfz is catalogued,
    // so its text is not parsed and adds no block polls.
    tree.sfz ("L/a.sfz", "<group> sample=s.wav <region> <region> <region>");
    tree.sfz ("L/b.sfz", "<region> sample=s.wav");
    tree.sample ("L/s.wav", 10);
    tree.archive ("L/Lib.sfzlib", { { "c.sfz", "<region>" } }, { { "c.sfz", {}, {} } });
    const auto settings = settingsFor (tree);

    // A first run that is never cancelled counts the polls, and the loop below then cancels at
    // each of them. It must deliver all three rows, or the count would come from a scan that
    // stopped early.
    int polls = 0;
    ASSERT_EQ (LibraryBrowserModel::scan (settings, true, [&polls] { ++polls; return false; }).size(), 3u);
    // One after listing, three in the archive pass, three before rows, five blocks in the two plain files.
    EXPECT_EQ (polls, 12);

    for (int cancelAt = 1; cancelAt <= polls; ++cancelAt)
    {
        int seen = 0;
        // Once reached, the answer stays true, as it would with a real cancel. With cancelAt 5,
        // for example, four polls let the scan go on and the fifth ends it; rows gathered by then
        // must not be returned.
        const auto rows = LibraryBrowserModel::scan (settings, true, [&] { return ++seen >= cancelAt; });
        EXPECT_TRUE (rows.empty()) << "cancelled at poll " << cancelAt;
    }
}
} // namespace
} // namespace velmora::ui
