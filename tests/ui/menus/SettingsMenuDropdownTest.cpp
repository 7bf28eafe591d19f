#include "ui/menus/SettingsMenuDropdown.h"
#include "ui/kit/Theme.h"

#include "tests/ui/menus/MenuTestSupport.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using Item = SettingsMenuDropdown::Item;
using engine::LibraryPreloadMode;
using engine::SampleInterpolationMode;
using engine::SampleLoadingMode;

std::unique_ptr<SettingsMenuDropdown> makeMenu (float scale = 1.0f)
{
    auto menu = std::make_unique<SettingsMenuDropdown>();
    menu->setUiScale (scale);
    menu->setSize (juce::roundToInt (278.0f * scale) + 5 * std::max (1, juce::roundToInt (scale)),
                   SettingsMenuDropdown::getPreferredHeight (scale));
    menu->setVisible (true);
    return menu;
}

void hoverItem (SettingsMenuDropdown& menu, Item item)
{
    const auto c = menu.getItemBounds (item).getCentre();
    moveTo (menu, c.x, c.y);
}

void clickItem (SettingsMenuDropdown& menu, Item parent, Item item)
{
    hoverItem (menu, parent);
    pressAt (menu, menu.getItemBounds (item).getCentre());
}

TEST (SettingsMenuDropdown, GeometryAtScaleOne)
{
    const auto menu = makeMenu();
    EXPECT_EQ (SettingsMenuDropdown::getPreferredHeight (1.0f), 282);
    EXPECT_EQ (menu->getMainPanelBounds(), juce::Rectangle<int> (0, 0, 152, 282));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ (menu->getItemBounds (SettingsMenuDropdown::getMainItems()[(size_t) r]),
                   juce::Rectangle<int> (1, 1 + 28 * r, 150, 28));
    EXPECT_EQ (menu->getSizeSubmenuPanelBounds(), juce::Rectangle<int> (152, 0, 131, 114));
    EXPECT_EQ (menu->getQualitySubmenuPanelBounds(), juce::Rectangle<int> (152, 29, 131, 58));
    EXPECT_EQ (menu->getLoadingSubmenuPanelBounds(), juce::Rectangle<int> (152, 57, 131, 204));
    EXPECT_EQ (menu->getMidiSelectionSubmenuPanelBounds(), juce::Rectangle<int> (152, 85, 131, 86));
    const int preloadYs[] = { 58, 86, 114, 148, 176, 204, 232 };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (menu->getItemBounds (SettingsMenuDropdown::getLoadingItems()[i]),
                   juce::Rectangle<int> (153, preloadYs[i], 128, 28));
    EXPECT_EQ (menu->getItemBounds (Item::size70), juce::Rectangle<int> (153, 1, 128, 28)) << "level with Size";
    EXPECT_EQ (menu->getItemBounds (Item::qualityNormal).getY(), 30) << "one border below Quality";
    EXPECT_EQ (menu->getMainPanelBounds().getBottom(), menu->getHeight()) << "bottom border inside";
    EXPECT_LT (menu->getLoadingSubmenuPanelBounds().getBottom(), menu->getHeight());
    EXPECT_EQ (menu->getValueArea (Item::size), juce::Rectangle<int> (15, 3, 106, 24));
    EXPECT_EQ (menu->getArrowArea (Item::size), juce::Rectangle<int> (123, 3, 14, 24));
    EXPECT_EQ (menu->getPreloadSeparatorY(), 145);
    EXPECT_EQ (menu->getPreloadSeparatorXRange(), juce::Range<int> (163, 271));

    const auto half = makeMenu (0.5f); // rows 14, border 1, cache gap 3, S(0) 1
    EXPECT_EQ (SettingsMenuDropdown::getPreferredHeight (0.5f), 10 * 14 + 2);
    EXPECT_EQ (half->getLoadingSubmenuPanelBounds(), juce::Rectangle<int> (77, 29, 67, 7 * 14 + 3 + 2));
    EXPECT_EQ (half->getItemBounds (Item::preloadOff), juce::Rectangle<int> (78, 30 + 3 * 14 + 3, 64, 14));
}

TEST (SettingsMenuDropdown, ValuesShowTheOwnersStateAndMarkOnlyAnExactSize)
{
    auto menu = makeMenu();
    EXPECT_EQ (menu->getValueText (Item::size), "80%");
    EXPECT_EQ (menu->getValueText (Item::quality), "Normal");
    EXPECT_TRUE (menu->isSelected (Item::size80));
    menu->setInterfaceSizePercent (123);
    EXPECT_EQ (menu->getValueText (Item::size), "123%");
    for (auto item : SettingsMenuDropdown::getSizeItems())
        EXPECT_FALSE (menu->isSelected (item));
    menu->setInterfaceSizePercent (90);
    EXPECT_TRUE (menu->isSelected (Item::size90));
    EXPECT_FALSE (menu->isSelected (Item::size80));
    menu->setSampleInterpolation (SampleInterpolationMode::high);
    EXPECT_EQ (menu->getValueText (Item::quality), "High");
    EXPECT_TRUE (menu->isSelected (Item::qualityHigh));
    menu->setSampleLoading (SampleLoadingMode::fullLoad);
    menu->setLibraryPreload (LibraryPreloadMode::sampleStarts);
    menu->setSampleCacheEnabled (true);
    menu->setMidiSelection (true, false, true);
    const std::vector<std::pair<Item, bool>> marks = {
        { Item::loadingFastDisk, false }, { Item::loadingFullLoad, true },   { Item::preloadOff, false },
        { Item::preloadSampleStart, true }, { Item::sampleCache, true },     { Item::midiNotes, true },
        { Item::midiRegions, false },      { Item::midiLayers, true },
    };
    for (const auto& [item, selected] : marks)
        EXPECT_EQ (menu->isSelected (item), selected) << SettingsMenuDropdown::getLabel (item);
}

TEST (SettingsMenuDropdown, ChoicesFireWithoutChangingWhatTheMenuShows)
{
    auto menu = makeMenu();
    std::vector<int> sizes;
    std::vector<SampleLoadingMode> loadings;
    std::vector<SampleInterpolationMode> qualities;
    std::vector<std::string> commands;
    menu->onInterfaceSizeSelected = [&] (int p) { sizes.push_back (p); };
    menu->onSampleLoadingSelected = [&] (SampleLoadingMode m) { loadings.push_back (m); };
    menu->onSampleInterpolationSelected = [&] (SampleInterpolationMode m) { qualities.push_back (m); };
    for (auto [item, name] : { std::pair{ Item::setDefaults, "defaults" }, std::pair{ Item::userPath, "path" },
                               std::pair{ Item::sampleEditor, "editor" }, std::pair{ Item::downloadLibrary, "download" },
                               std::pair{ Item::userManual, "manual" }, std::pair{ Item::about, "about" } })
    {
        auto& callback = item == Item::setDefaults       ? menu->onSetDefaults
                         : item == Item::userPath        ? menu->onUserPath
                         : item == Item::sampleEditor    ? menu->onSampleEditor
                         : item == Item::downloadLibrary ? menu->onDownloadLibrary
                         : item == Item::userManual      ? menu->onUserManual
                                                         : menu->onAbout;
        callback = [&commands, n = std::string (name)] { commands.push_back (n); };
        pressAt (*menu, menu->getItemBounds (item).getCentre());
    }
    EXPECT_EQ (commands, (std::vector<std::string>{ "defaults", "path", "editor", "download", "manual", "about" }));

    clickItem (*menu, Item::size, Item::size80);
    clickItem (*menu, Item::size, Item::size70);
    clickItem (*menu, Item::size, Item::size100);
    EXPECT_EQ (sizes, (std::vector<int>{ 80, 70, 100 }));
    EXPECT_EQ (menu->getInterfaceSizePercent(), 80) << "the owner sets the size";
    clickItem (*menu, Item::quality, Item::qualityHigh);
    EXPECT_EQ (qualities, (std::vector<SampleInterpolationMode>{ SampleInterpolationMode::high }));
    EXPECT_EQ (menu->getValueText (Item::quality), "Normal");
    clickItem (*menu, Item::preload, Item::loadingSlowDisk);
    EXPECT_EQ (loadings, (std::vector<SampleLoadingMode>{ SampleLoadingMode::slowDisk }));
    EXPECT_TRUE (menu->isSelected (Item::loadingFastDisk));

    const auto before = sizes.size() + loadings.size() + qualities.size() + commands.size();
    for (auto parent : { Item::size, Item::quality, Item::preload, Item::midiSelection })
        pressAt (*menu, menu->getItemBounds (parent).getCentre());
    pressAt (*menu, { menu->getWidth() - 2, 2 }); // empty space
    EXPECT_EQ (sizes.size() + loadings.size() + qualities.size() + commands.size(), before);
    EXPECT_TRUE (menu->isVisible());
}

TEST (SettingsMenuDropdown, TogglesFlipThemselvesAndReportTheNewState)
{
    auto menu = makeMenu();
    std::vector<bool> cache;
    std::vector<std::tuple<bool, bool, bool>> midi;
    menu->onSampleCacheToggled = [&] (bool on) { cache.push_back (on); };
    menu->onMidiSelectionChanged = [&] (bool n, bool r, bool l) { midi.emplace_back (n, r, l); };
    clickItem (*menu, Item::preload, Item::sampleCache);
    clickItem (*menu, Item::preload, Item::sampleCache);
    EXPECT_EQ (cache, (std::vector<bool>{ true, false }));
    EXPECT_FALSE (menu->isSampleCacheEnabled());
    clickItem (*menu, Item::midiSelection, Item::midiRegions);
    ASSERT_EQ (midi.size(), 1u);
    EXPECT_EQ (midi[0], std::make_tuple (true, false, true));

    // Unbound: still flips.
    menu->onSampleCacheToggled = nullptr;
    menu->onMidiSelectionChanged = nullptr;
    clickItem (*menu, Item::preload, Item::sampleCache);
    EXPECT_TRUE (menu->isSampleCacheEnabled());
    clickItem (*menu, Item::midiSelection, Item::midiLayers);
    EXPECT_FALSE (menu->isSelected (Item::midiLayers));
}

TEST (SettingsMenuDropdown, UnavailablePreloadIsDimInertAndStillShowsItsSelection)
{
    auto menu = makeMenu();
    std::vector<LibraryPreloadMode> preloads;
    menu->onLibraryPreloadSelected = [&] (LibraryPreloadMode m) { preloads.push_back (m); };
    clickItem (*menu, Item::preload, Item::preloadFullLibrary);
    EXPECT_EQ (preloads, (std::vector<LibraryPreloadMode>{ LibraryPreloadMode::fullLibrary }));
    EXPECT_EQ (menu->getLibraryPreload(), LibraryPreloadMode::fullLibrary) << "an available preload changes itself";

    menu->setLibraryPreloadAvailable (false);
    for (auto item : { Item::preloadOff, Item::preloadSampleStart, Item::preloadFullLibrary })
    {
        EXPECT_FALSE (menu->isEnabled (item));
        clickItem (*menu, Item::preload, item);
        EXPECT_EQ (menu->getHoveredItem(), Item::preload);
        hoverItem (*menu, item);
        EXPECT_EQ (menu->getHoveredItem(), item) << "can be hovered";
    }
    EXPECT_EQ (preloads.size(), 1u);
    EXPECT_EQ (menu->getLibraryPreload(), LibraryPreloadMode::fullLibrary);
    EXPECT_TRUE (menu->isEnabled (Item::sampleCache));

    // Hovered but never highlighted: the hovered Off row paints like the unhovered one, while the current
    // mode's row keeps its selection background.
    const auto probe = [&] (Item item) {
        const auto r = menu->getItemBounds (item);
        return paintSnapshot (*menu).getPixelAt (r.getRight() - 8, r.getCentreY());
    };
    hoverItem (*menu, Item::preloadOff);
    const auto hoveredOff = probe (Item::preloadOff);
    hoverItem (*menu, Item::sampleCache);
    EXPECT_EQ (probe (Item::preloadOff), hoveredOff);
    EXPECT_NE (probe (Item::preloadFullLibrary), probe (Item::preloadSampleStart)) << "selection still drawn";
    snapshot (*menu, "preload_unavailable");

    // Available but unbound: inert as well.
    menu->setLibraryPreloadAvailable (true);
    menu->onLibraryPreloadSelected = nullptr;
    clickItem (*menu, Item::preload, Item::preloadOff);
    EXPECT_EQ (menu->getLibraryPreload(), LibraryPreloadMode::fullLibrary);
}

TEST (SettingsMenuDropdown, PreloadCorridorKeepsTheSubmenuOpenUntilTheDelayEnds)
{
    auto menu = makeMenu();
    hoverItem (*menu, Item::preload);
    const auto row = menu->getItemBounds (Item::preload);
    // Right along the Preload row into the panel, then down through the cache gap.
    for (int x = row.getCentreX(); x < 240; x += 3)
    {
        moveTo (*menu, x, row.getCentreY());
        EXPECT_FALSE (menu->isCloseTimerRunning()) << x;
    }
    moveTo (*menu, 200, 145); // in the gap above "Off": no row, inside the panel
    EXPECT_EQ (menu->getHoveredItem(), Item::preload);
    EXPECT_FALSE (menu->isCloseTimerRunning());
    hoverItem (*menu, Item::preloadSampleStart);
    EXPECT_EQ (menu->getHoveredItem(), Item::preloadSampleStart);

    moveTo (*menu, 250, 20); // where the closed Size panel would be: outside the corridor
    EXPECT_TRUE (menu->isCloseTimerRunning());
    const auto starts = menu->getCloseDelayStarts();
    moveTo (*menu, 255, 20);
    leave (*menu);
    EXPECT_EQ (menu->getCloseDelayStarts(), starts) << "not restarted";
    EXPECT_EQ (menu->getItemAt (menu->getItemBounds (Item::sampleCache).getCentre()), Item::sampleCache) << "still open";
    juce::Thread::sleep (menu_panel::closeDelayMs + 5);
    menu->timerCallback();
    EXPECT_EQ (menu->getHoveredItem(), Item::none);
    EXPECT_EQ (menu->getItemAt (menu->getItemBounds (Item::sampleCache).getCentre()), Item::none);

    hoverItem (*menu, Item::size);
    hoverItem (*menu, Item::about);
    EXPECT_EQ (menu->getHoveredItem(), Item::about) << "another main row switches at once";
    EXPECT_EQ (menu->getItemAt (menu->getItemBounds (Item::size70).getCentre()), Item::none);
}

TEST (SettingsMenuDropdown, ShowsEachRowsTextTopToBottom)
{
    struct Case
    {
        const char* name;
        Item openParent; // none: the main panel alone
        juce::Rectangle<int> (SettingsMenuDropdown::*panel)() const;
        juce::StringArray texts;
    };
    const Case cases[] = {
        { "main", Item::none, &SettingsMenuDropdown::getMainPanelBounds,
          { "Size", "Quality", "Preload", "Midi selection", "Set defaults", "Library Folder", "Sample Editor",
            "Download Library", "User Manual", "About" } },
        { "preload", Item::preload, &SettingsMenuDropdown::getLoadingSubmenuPanelBounds,
          { "Fast Disk", "Slow Disk", "Full Load", "Off", "Sample Start", "Full Library", "Cache" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto menu = makeMenu();
        if (c.openParent != Item::none)
            hoverItem (*menu, c.openParent);

        // What a user reads going down the panel, row by row.
        const auto panel = (menu.get()->*c.panel)();
        juce::StringArray read;
        auto last = Item::none;
        for (int y = panel.getY(); y < panel.getBottom(); ++y)
            if (const auto item = menu->getItemAt ({ panel.getCentreX(), y }); item != Item::none && item != last)
                read.add (SettingsMenuDropdown::getLabel (last = item));
        EXPECT_EQ (read, c.texts) << read.joinIntoString (" | ");
    }
}

TEST (SettingsMenuDropdown, Snapshots)
{
    struct Case
    {
        const char* name;
        float scale;
        Item open, hovered;
    };
    const Case cases[] = {
        { "size_open", 1.0f, Item::size, Item::size90 },
        { "quality_open", 1.0f, Item::quality, Item::qualityHigh },
        { "preload_open", 1.0f, Item::preload, Item::loadingSlowDisk },
        { "midi_open", 1.0f, Item::midiSelection, Item::midiLayers },
        { "hover_about", 1.0f, Item::none, Item::about },
        { "preload_open_scale_0625", 0.625f, Item::preload, Item::sampleCache },
        { "midi_open_scale_2", 2.0f, Item::midiSelection, Item::midiNotes },
    };
    for (const auto& c : cases)
    {
        auto menu = makeMenu (c.scale);
        menu->setSampleCacheEnabled (true);
        menu->setLibraryPreload (LibraryPreloadMode::sampleStarts);
        menu->setMidiSelection (true, false, true);
        if (c.open != Item::none)
            hoverItem (*menu, c.open);
        hoverItem (*menu, c.hovered);
        ASSERT_EQ (menu->getHoveredItem(), c.hovered) << c.name;
        snapshot (*menu, c.name);
    }
}
} // namespace
} // namespace velmora::ui::test
