#pragma once

#include "ui/library/LibraryBrowserTable.h"

#include "tests/support/TestFiles.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::ui::test
{
/** Remembers what the table asked of the desktop. */
struct RecordingShell : PlatformShell
{
    std::vector<juce::File> revealed, edited;
    juce::StringArray informationTitles;

    void revealToUser (const juce::File& file) override { revealed.push_back (file); }
    void openInTextEditor (const juce::File& file) override { edited.push_back (file); }
    void showInformation (const juce::String& title, const juce::String&) override { informationTitles.add (title); }
};

/** A table of 800 x 400 at scale 1 over a user library "L" and a factory library "F" in a temporary
    folder: 13 rows fit, row i has its centre at y = 53 + 26 i. Rows are set directly (no scan); patch
    files are written where a test needs them to exist. */
struct LibraryTableFixture : ::testing::Test
{
    velmora::test::TempFolder temp;
    juce::File user = temp.getFolder().getChildFile ("L");
    juce::File factory = temp.getFolder().getChildFile ("F");
    std::unique_ptr<LibraryBrowserTable> table = std::make_unique<LibraryBrowserTable>();
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    SyntheticMouse mouse;

    std::vector<juce::File> loaded, imported;
    int settingsReports = 0;

    LibraryTableFixture()
    {
        user.createDirectory();
        factory.createDirectory();
        table->settings.path = user;
        table->settings.factoryPath = factory;
        table->setPlatformShell (shell);
        table->setSize (800, 400);
        table->onLoadFile = [this] (const juce::File& f) { loaded.push_back (f); };
        table->onLibrarySettingsChanged = [this] (const auto&) { ++settingsReports; };
    }

    /** A user row "L/<name>.sfz" (written to disk when exists), numbered in the order added. */
    LibraryPatchRow userRow (const juce::String& name, const juce::String& category = {},
                             const juce::String& type = "Tone", bool exists = true)
    {
        return makeRow (user, name, category, type, exists, "/");
    }

    LibraryPatchRow factoryRow (const juce::String& name)
    {
        return makeRow (factory, name, {}, "Tone", true, "/@factory/");
    }

    LibraryPatchRow makeRow (const juce::File& root, const juce::String& name, const juce::String& category,
                             const juce::String& type, bool exists, const juce::String& keyPrefix)
    {
        LibraryPatchRow row;
        row.file = root.getChildFile (name + ".sfz");
        if (exists)
            row.file.replaceWithText ("<region> sample=a.wav\n");
        row.patchName = name;
        row.category = category;
        row.type = type;
        row.displayPath = "/" + name + ".sfz";
        row.orderKey = keyPrefix + name + ".sfz";
        return row;
    }

    /** Sets the rows, numbers them 1, 2, ... and shows them. */
    void setRows (std::vector<LibraryPatchRow> rows)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].index = (std::int32_t) i + 1;
        table->rows = std::move (rows);
        table->rebuildVisibleRows();
    }

    /** Rows named a0, a1, ... */
    void setUserRows (int count)
    {
        std::vector<LibraryPatchRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back (userRow ("a" + juce::String (i).paddedLeft ('0', 2)));
        setRows (std::move (rows));
    }

    static juce::Point<float> rowCentre (int row) { return { 200.0f, 53.0f + 26.0f * (float) row }; }

    juce::StringArray visibleNames() const
    {
        juce::StringArray names;
        for (const auto& r : table->visibleRows)
            names.add (r.patchName);
        return names;
    }

    juce::StringArray rowNames() const
    {
        juce::StringArray names;
        for (const auto& r : table->rows)
            names.add (r.patchName);
        return names;
    }

    juce::StringArray selectedNames() const
    {
        juce::StringArray names;
        for (const auto& path : table->getSelectedFiles())
            names.add (juce::File (path).getFileNameWithoutExtension());
        return names;
    }

    juce::File fileOf (const juce::String& name) const { return user.getChildFile (name + ".sfz"); }
};
} // namespace velmora::ui::test
