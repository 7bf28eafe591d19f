#include "ui/library/LibraryBrowserModel.h"

#include "tests/support/LibraryTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::ui
{
namespace
{
using library_settings::LibrarySettings;
using library_settings::ProgramChangeAddress;
using Sort = LibraryBrowserModel::SortState;

LibraryPatchRow row (const juce::String& name, int index)
{
    LibraryPatchRow r;
    r.patchName = name;
    r.index = index;
    return r;
}

juce::StringArray namesOf (const std::vector<LibraryPatchRow>& rows)
{
    juce::StringArray names;
    for (const auto& r : rows)
        names.add (r.patchName);
    return names;
}

//==============================================================================
std::vector<LibraryPatchRow> sortFixture()
{
    // name, category, type, path, size, regions, samples, program change
    std::vector<LibraryPatchRow> rows;
    const auto add = [&rows] (const char* name, const char* category, const char* type, const char* path, double size,
                              int regions, int samples, std::optional<ProgramChangeAddress> pc)
    {
        auto r = row (name, (int) rows.size() + 1);
        r.category = category;
        r.type = type;
        r.displayPath = path;
        r.sizeMb = size;
        r.regions = regions;
        r.samples = samples;
        r.programChange = pc;
        rows.push_back (r);
    };
    add ("b", "pads", "Tone", "/z/b.sfz", 2.5, 4, 9, ProgramChangeAddress{ 0, 0, 5 });
    add ("A", "Keys", "", "/A.sfz", 0.5, 10, 1, std::nullopt);
    add ("a", "keys", "Drums", "/m/a.sfz", 10.0, 2, 3, ProgramChangeAddress{ 0, 0, 1 });
    return rows;
}

struct SortCase
{
    Sort state;
    std::vector<const char*> expected;
};

TEST (LibraryRowOrdering, SortRowsByEveryKeyBothWays)
{
    // Equal keys keep their input order (b, A, a) in both directions.
    const SortCase cases[] = {
        { { 1, true }, { "b", "A", "a" } },   { { 1, false }, { "a", "A", "b" } },
        { { 2, true }, { "a", "b", "A" } },   { { 2, false }, { "A", "b", "a" } },
        { { 3, true }, { "A", "a", "b" } },   { { 3, false }, { "b", "A", "a" } },
        { { 4, true }, { "A", "a", "b" } },   { { 4, false }, { "b", "A", "a" } },
        { { 5, true }, { "A", "a", "b" } },   { { 5, false }, { "b", "a", "A" } },
        { { 6, true }, { "A", "a", "b" } },   { { 6, false }, { "b", "a", "A" } },
        { { 7, true }, { "A", "b", "a" } },   { { 7, false }, { "a", "b", "A" } },
        { { 8, true }, { "a", "b", "A" } },   { { 8, false }, { "A", "b", "a" } },
        { { 9, true }, { "A", "a", "b" } },   { { 9, false }, { "b", "a", "A" } },
        { { 0, true }, { "b", "A", "a" } },   { { 10, false }, { "b", "A", "a" } },
    };

    for (const auto& c : cases)
    {
        auto rows = sortFixture();
        LibraryBrowserModel::sortRows (rows, c.state);
        juce::StringArray expected;
        for (const auto* name : c.expected)
            expected.add (name);
        EXPECT_EQ (namesOf (rows), expected) << "column " << c.state.column << (c.state.ascending ? " up" : " down");
    }
}

TEST (LibraryRowOrdering, ProgramChangeComparesMsbThenLsbThenProgram)
{
    std::vector<LibraryPatchRow> rows;
    for (const auto& [name, pc] : std::vector<std::pair<const char*, ProgramChangeAddress>>{
             { "p", { 1, 0, 0 } }, { "q", { 0, 2, 0 } }, { "r", { 0, 1, 7 } }, { "s", { 0, 1, 3 } } })
    {
        rows.push_back (row (name, (int) rows.size() + 1));
        rows.back().programChange = pc;
    }

    LibraryBrowserModel::sortRows (rows, { 2, true });
    EXPECT_EQ (namesOf (rows), juce::StringArray ({ "s", "r", "q", "p" }));
}

//==============================================================================
TEST (LibraryRowOrdering, OrderedCategoryNames)
{
    struct Case
    {
        std::vector<juce::String> stored;
        std::vector<const char*> rowCategories;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { { "Drums", "Keys" }, { "keys", "Pads", "" }, { "Keys", "Pads" } },
        { {}, { "b", "a", "B" }, { "b", "a" } },
        { { "Pads", "PADS", "Keys" }, { "keys", "pads" }, { "Pads", "Keys" } },
        { { "Unused" }, {}, {} },
        { { "Z", "Y" }, { "x", "y", "z" }, { "Z", "Y", "x" } },
    };

    for (const auto& c : cases)
    {
        LibrarySettings settings;
        settings.categoryOrder = c.stored;
        std::vector<LibraryPatchRow> rows;
        for (const auto* category : c.rowCategories)
        {
            rows.push_back (row ("r", 1));
            rows.back().category = category;
        }
        EXPECT_EQ (LibraryBrowserModel::getOrderedCategoryNames (settings, rows), c.expected)
            << c.expected.joinIntoString (",");
    }
}

//==============================================================================
struct BankFiles
{
    test::LibraryTree tree;
    LibrarySettings settings;
    juce::File one, two, factory, missing;

    BankFiles()
    {
        one = tree.sfz ("L/one.sfz", "<region>");
        two = tree.sfz ("L/two.sfz", "<region>");
        factory = tree.sfz ("F/kit.sfz", "<region>");
        missing = tree.file ("L/gone.sfz");
        settings.path = tree.file ("L");
        settings.factoryPath = tree.file ("F");
        settings.categoryOrder = { "Keys" };
    }
};

TEST (LibraryRowOrdering, AssignBankFilesExistingUserFilesUnderTheTrimmedName)
{
    BankFiles f;
    LibraryBrowserModel::assignBank (f.settings, { f.one, f.two, f.factory, f.missing }, " Pads ");

    EXPECT_EQ (f.settings.categoryByFile.size(), 2u);
    EXPECT_EQ (f.settings.categoryByFile[f.one.getFullPathName()], "Pads");
    EXPECT_EQ (f.settings.categoryByFile[f.two.getFullPathName()], "Pads");
    EXPECT_EQ (f.settings.categoryOrder, (std::vector<juce::String>{ "Keys", "Pads" }));

    // A case variant refiles the files but adds no second list entry.
    LibraryBrowserModel::assignBank (f.settings, { f.one }, "pads");
    EXPECT_EQ (f.settings.categoryByFile[f.one.getFullPathName()], "pads");
    EXPECT_EQ (f.settings.categoryOrder, (std::vector<juce::String>{ "Keys", "Pads" }));
}

TEST (LibraryRowOrdering, AssignBankWithNothingToFileChangesNothing)
{
    const std::vector<std::pair<const char*, std::function<std::vector<juce::File> (const BankFiles&)>>> cases{
        { "no files", [] (const BankFiles&) { return std::vector<juce::File>{}; } },
        { "only a factory file", [] (const BankFiles& f) { return std::vector<juce::File>{ f.factory }; } },
        { "only a missing file", [] (const BankFiles& f) { return std::vector<juce::File>{ f.missing }; } },
    };

    for (const auto& [description, files] : cases)
    {
        BankFiles f;
        const auto before = f.settings;
        LibraryBrowserModel::assignBank (f.settings, files (f), "Pads");
        EXPECT_EQ (f.settings, before) << description;
    }

    BankFiles f;
    const auto before = f.settings;
    LibraryBrowserModel::assignBank (f.settings, { f.one }, "   ");
    EXPECT_EQ (f.settings, before) << "a blank name";
}

//==============================================================================
TEST (LibraryRowOrdering, UpdateManualOrderKeepsFactoryKeysThenListsLibraryRows)
{
    test::LibraryTree tree;
    LibrarySettings settings;
    settings.path = tree.folder ("L");
    settings.factoryPath = tree.folder ("F");
    // Stored: two factory keys with a library key between them.
    settings.manualOrder = { "/@factory/k2.sfz", "/x.sfz", "/@factory/k1.sfz" };

    const auto makeRow = [&tree] (const juce::String& relative, const juce::String& key)
    {
        LibraryPatchRow r;
        r.file = tree.file (relative);
        r.patchName = r.file.getFileNameWithoutExtension();
        r.orderKey = key;
        return r;
    };

    // The user moved y to the top; k3 is a new factory patch; k1 is already stored; z has no key yet.
    const std::vector<LibraryPatchRow> rows{
        makeRow ("L/y.sfz", "/y.sfz"),         makeRow ("F/k1.sfz", "/@factory/k1.sfz"),
        makeRow ("L/x.sfz", "/x.sfz"),         makeRow ("F/k3.sfz", "/@factory/k3.sfz"),
        makeRow ("F/k2.sfz", "/@factory/k2.sfz"), makeRow ("L/sub/z.sfz", {}),
    };

    LibraryBrowserModel::updateManualOrder (settings, rows);

    EXPECT_EQ (settings.manualOrder,
               (std::vector<juce::String>{ "/@factory/k2.sfz", "/@factory/k1.sfz", "/@factory/k3.sfz", "/y.sfz",
                                           "/x.sfz", "/sub/z.sfz" }));
}
} // namespace
} // namespace velmora::ui
