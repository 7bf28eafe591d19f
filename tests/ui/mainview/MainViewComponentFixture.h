#pragma once

#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/ui/support/MainViewCallbackRecorder.h"
#include "tests/ui/support/MainViewFakes.h"
#include "ui/mainview/MainView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace velmora::ui
{
/** What the tests set and read of the main view's private state. */
struct MainViewTestAccess
{
    static bool& libraryImportActive (MainView& view) { return view.libraryImportActive; }
    static int& libraryImportNote (MainView& view) { return view.libraryImportNote; }
    static void resized (MainView& view) { view.resized(); }
};
} // namespace velmora::ui

namespace velmora::ui::test
{
/** Whether the component takes clicks itself. */
inline bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

/** An instrument of eight tone groups "Group A" .. "Group H", two regions each. */
inline InstrumentStructure eightGroupInstrument()
{
    InstrumentStructure structure;
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "Group " + juce::String::charToString ((juce::juce_wchar) ('A' + i));
        structure.toneGroups.push_back (velmora::test::toneGroup (name, i + 1, { (std::uint32_t) (2 * i), (std::uint32_t) (2 * i + 1) }));
        for (int k = 0; k < 2; ++k)
        {
            RegionEditState row;
            row.regionIndex = 2 * i + k;
            row.regionBlockIndex = 2 * i + k;
            row.name = name + " " + juce::String (k + 1);
            row.keyLow = 36 + 12 * k;
            row.keyHigh = 47 + 12 * k;
            row.samplePath = "/samples/" + row.name + ".wav";
            structure.regions.push_back (row);
        }
    }
    return structure;
}

/** A library scan that holds until released, so a test sees the table while it is read. */
struct HeldLibraryScan
{
    std::atomic<bool> released{ false };
    std::atomic<int> scans{ 0 };

    explicit HeldLibraryScan (LibraryBrowserTable& table)
    {
        table.setScanFunction (
            [this] (const LibraryBrowserTable::LibrarySettings&, bool, const std::function<bool()>&)
            {
                ++scans;
                while (! released.load())
                    juce::Thread::sleep (1);
                return std::vector<LibraryPatchRow>{};
            });
    }
    /** Lets the scan end and waits (up to 2 s) until the table took its result. */
    void release (LibraryBrowserTable& table)
    {
        released = true;
        for (int i = 0; i < 200 && table.isScanning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};

/** A main view built in a settings folder of its own (its defaults are read from there). */
struct MainViewComponentTest : ::testing::Test
{
    velmora::test::ScopedSettingsFolder settingsFolder;
    std::unique_ptr<MainView> view = std::make_unique<MainView>();

    MainViewEditState& state() { return view->getEditState(); }
    /** Loads the eight groups as an instrument load does and lays the view out again. */
    void loadEightGroups()
    {
        auto& edit = state();
        const juce::ScopedValueSetter<bool> blocked (edit.publishingBlocked, true);
        edit.setImportedInstrumentStructure (eightGroupInstrument());
        edit.updateSelectedGroupName();
        view->resized();
    }
};
} // namespace velmora::ui::test
