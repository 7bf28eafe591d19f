#include "ui/menus/SettingsMenuDropdown.h"

#include "ui/kit/PopupListStyle.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/menus/MenuPanel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using Item = SettingsMenuDropdown::Item;
using engine::LibraryPreloadMode;
using engine::SampleInterpolationMode;
using engine::SampleLoadingMode;

int indexIn (const std::vector<Item>& items, Item item)
{
    const auto it = std::find (items.begin(), items.end(), item);
    return it == items.end() ? -1 : (int) (it - items.begin());
}

constexpr int firstPreloadRow = 3; // "Off": the rows from here on sit below the cache gap
} // namespace

SettingsMenuDropdown::SettingsMenuDropdown()
{
    setInterceptsMouseClicks (true, true);
}

SettingsMenuDropdown::~SettingsMenuDropdown() = default;

const std::vector<Item>& SettingsMenuDropdown::getMainItems()
{
    static const std::vector<Item> items{ Item::size,       Item::quality,  Item::preload,
                                          Item::midiSelection, Item::setDefaults, Item::userPath,
                                          Item::sampleEditor, Item::downloadLibrary, Item::userManual,
                                          Item::about };
    return items;
}

const std::vector<Item>& SettingsMenuDropdown::getSizeItems()
{
    static const std::vector<Item> items{ Item::size70, Item::size80, Item::size90, Item::size100 };
    return items;
}

const std::vector<Item>& SettingsMenuDropdown::getQualityItems()
{
    static const std::vector<Item> items{ Item::qualityNormal, Item::qualityHigh };
    return items;
}

const std::vector<Item>& SettingsMenuDropdown::getLoadingItems()
{
    static const std::vector<Item> items{ Item::loadingFastDisk, Item::loadingSlowDisk,    Item::loadingFullLoad,
                                          Item::preloadOff,      Item::preloadSampleStart, Item::preloadFullLibrary,
                                          Item::sampleCache };
    return items;
}

const std::vector<Item>& SettingsMenuDropdown::getMidiSelectionItems()
{
    static const std::vector<Item> items{ Item::midiNotes, Item::midiRegions, Item::midiLayers };
    return items;
}

juce::String SettingsMenuDropdown::getLabel (Item item)
{
    switch (item)
    {
        case Item::none: return {};
        case Item::size: return "Size";
        case Item::quality: return "Quality";
        case Item::preload: return "Preload";
        case Item::midiSelection: return "Midi selection";
        case Item::setDefaults: return "Set defaults";
        case Item::userPath: return "Library Folder";
        case Item::sampleEditor: return "Sample Editor";
        case Item::downloadLibrary: return "Download Library";
        case Item::userManual: return "User Manual";
        case Item::about: return "About";
        case Item::size70: return "70%";
        case Item::size80: return "80%";
        case Item::size90: return "90%";
        case Item::size100: return "100%";
        case Item::qualityNormal: return "Normal";
        case Item::qualityHigh: return "High";
        case Item::loadingFastDisk: return "Fast Disk";
        case Item::loadingSlowDisk: return "Slow Disk";
        case Item::loadingFullLoad: return "Full Load";
        case Item::preloadOff: return "Off";
        case Item::preloadSampleStart: return "Sample Start";
        case Item::preloadFullLibrary: return "Full Library";
        case Item::sampleCache: return "Cache";
        case Item::midiNotes: return "Notes";
        case Item::midiRegions: return "Regions";
        case Item::midiLayers: return "Layers";
    }
    return {};
}

int SettingsMenuDropdown::getPreferredHeight (float scale)
{
    // The taller of the main panel (ten rows) and the loading submenu beside it (seven rows and the cache
    // gap, from the third row down).
    const auto row = designLength (28.0f, scale), border = designLength (1.0f, scale);
    return std::max (10 * row + 2 * border, 9 * row + designLength (6.0f, scale) + 3 * border);
}

int SettingsMenuDropdown::s (float v) const
{
    return designLength (v, uiScale);
}

void SettingsMenuDropdown::setUiScale (float scale)
{
    uiScale = scale;
    repaint();
}

void SettingsMenuDropdown::setInterfaceSizePercent (int percent)
{
    interfaceSizePercent = percent;
    repaint();
}

void SettingsMenuDropdown::setSampleLoading (SampleLoadingMode mode)
{
    sampleLoading = mode;
    repaint();
}

void SettingsMenuDropdown::setLibraryPreload (LibraryPreloadMode mode)
{
    libraryPreload = mode;
    repaint();
}

void SettingsMenuDropdown::setLibraryPreloadAvailable (bool available)
{
    libraryPreloadAvailable = available;
    repaint();
}

void SettingsMenuDropdown::setSampleInterpolation (SampleInterpolationMode mode)
{
    sampleInterpolation = mode;
    repaint();
}

void SettingsMenuDropdown::setSampleCacheEnabled (bool enabled)
{
    sampleCacheEnabled = enabled;
    repaint();
}

void SettingsMenuDropdown::setMidiSelection (bool notes, bool regions, bool layers)
{
    midiSelectionNotes = notes;
    midiSelectionRegions = regions;
    midiSelectionLayers = layers;
    repaint();
}

juce::Rectangle<int> SettingsMenuDropdown::getMainPanelBounds() const
{
    return { 0, 0, s (150) + 2 * s (1), 10 * s (28) + 2 * s (1) };
}

juce::Rectangle<int> SettingsMenuDropdown::getSizeSubmenuPanelBounds() const
{
    return { getMainPanelBounds().getWidth() - s (1) + s (0), 0, s (128) + 3 * s (1), 4 * s (28) + 2 * s (1) };
}

juce::Rectangle<int> SettingsMenuDropdown::getQualitySubmenuPanelBounds() const
{
    return getSizeSubmenuPanelBounds().withY (s (1) + s (28)).withHeight (2 * s (28) + 2 * s (1));
}

juce::Rectangle<int> SettingsMenuDropdown::getLoadingSubmenuPanelBounds() const
{
    return getSizeSubmenuPanelBounds().withY (s (1) + 2 * s (28)).withHeight (7 * s (28) + s (6) + 2 * s (1));
}

juce::Rectangle<int> SettingsMenuDropdown::getMidiSelectionSubmenuPanelBounds() const
{
    return getSizeSubmenuPanelBounds().withY (s (1) + 3 * s (28)).withHeight (3 * s (28) + 2 * s (1));
}

std::vector<SettingsMenuDropdown::Submenu> SettingsMenuDropdown::submenus() const
{
    return { { Item::size, &getSizeItems(), getSizeSubmenuPanelBounds() },
             { Item::quality, &getQualityItems(), getQualitySubmenuPanelBounds() },
             { Item::preload, &getLoadingItems(), getLoadingSubmenuPanelBounds() },
             { Item::midiSelection, &getMidiSelectionItems(), getMidiSelectionSubmenuPanelBounds() } };
}

juce::Rectangle<int> SettingsMenuDropdown::getItemBounds (Item item) const
{
    const auto border = s (1), rowHeight = s (28);
    if (const auto r = indexIn (getMainItems(), item); r >= 0)
        return { border, border + r * rowHeight, s (150), rowHeight };
    for (const auto& sub : submenus())
        if (const auto i = indexIn (*sub.rows, item); i >= 0)
        {
            const auto gap = sub.parent == Item::preload && i >= firstPreloadRow ? s (6) : 0;
            return { sub.panel.getX() + border, sub.panel.getY() + border + i * rowHeight + gap, s (128), rowHeight };
        }
    return {};
}

Item SettingsMenuDropdown::parentOf (Item item)
{
    if (indexIn (getMainItems(), item) >= 0)
        return item;
    if (indexIn (getSizeItems(), item) >= 0)
        return Item::size;
    if (indexIn (getQualityItems(), item) >= 0)
        return Item::quality;
    if (indexIn (getLoadingItems(), item) >= 0)
        return Item::preload;
    if (indexIn (getMidiSelectionItems(), item) >= 0)
        return Item::midiSelection;
    return Item::none;
}

Item SettingsMenuDropdown::openParent() const
{
    const auto parent = parentOf (hoveredItem);
    const auto opens = parent == Item::size || parent == Item::quality || parent == Item::preload
                       || parent == Item::midiSelection;
    return opens ? parent : Item::none;
}

Item SettingsMenuDropdown::getItemAt (juce::Point<int> p) const
{
    for (auto item : getMainItems())
        if (getItemBounds (item).contains (p))
            return item;
    const auto open = openParent();
    for (const auto& sub : submenus())
        if (sub.parent == open)
            for (auto item : *sub.rows)
                if (getItemBounds (item).contains (p))
                    return item;
    return Item::none;
}

void SettingsMenuDropdown::hover (Item item)
{
    stopTimer();
    if (item != hoveredItem)
    {
        hoveredItem = item;
        repaint();
    }
}

void SettingsMenuDropdown::startCloseDelay()
{
    if (isTimerRunning())
        return; // a running delay is not restarted: the submenu closes 100 ms after the pointer first left
    ++closeDelayStarts;
    closeDelay.start();
    startTimer (menu_panel::closeDelayMs);
}

void SettingsMenuDropdown::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (const auto item = getItemAt (p); item != Item::none)
    {
        hover (item);
        return;
    }
    const auto open = openParent();
    for (const auto& sub : submenus())
        if (sub.parent == open && menu_panel::corridor (getItemBounds (sub.parent), sub.panel, s (3), s (2)).contains (p))
        {
            hover (sub.parent);
            return;
        }
    if (open != Item::none)
    {
        startCloseDelay();
        return;
    }
    stopTimer();
    if (hoveredItem != Item::none)
    {
        hoveredItem = Item::none;
        repaint();
    }
}

void SettingsMenuDropdown::mouseExit (const juce::MouseEvent&)
{
    if (openParent() != Item::none)
    {
        startCloseDelay();
        return;
    }
    hoveredItem = Item::none;
    repaint();
}

void SettingsMenuDropdown::timerCallback()
{
    if (const auto left = closeDelay.remainingMs(); left > 0)
    {
        startTimer (left); // came early: wait out the rest
        return;
    }
    stopTimer();
    hoveredItem = Item::none;
    repaint();
}

void SettingsMenuDropdown::mouseDown (const juce::MouseEvent& e)
{
    clicked (getItemAt (e.getPosition()));
}

void SettingsMenuDropdown::clicked (Item item)
{
    static constexpr int sizes[] = { 70, 80, 90, 100 };
    if (const auto i = indexIn (getSizeItems(), item); i >= 0)
    {
        if (onInterfaceSizeSelected)
            onInterfaceSizeSelected (sizes[i]);
        return;
    }
    if (const auto i = indexIn (getQualityItems(), item); i >= 0)
    {
        if (onSampleInterpolationSelected)
            onSampleInterpolationSelected ((SampleInterpolationMode) i);
        return;
    }
    if (const auto i = indexIn (getLoadingItems(), item); i >= 0 && i < firstPreloadRow)
    {
        if (onSampleLoadingSelected)
            onSampleLoadingSelected ((SampleLoadingMode) i);
        return;
    }
    if (const auto i = indexIn (getLoadingItems(), item); i >= firstPreloadRow && item != Item::sampleCache)
    {
        if (libraryPreloadAvailable && onLibraryPreloadSelected)
        {
            libraryPreload = (LibraryPreloadMode) (i - firstPreloadRow);
            repaint();
            onLibraryPreloadSelected (libraryPreload);
        }
        return;
    }
    if (item == Item::sampleCache)
    {
        sampleCacheEnabled = ! sampleCacheEnabled;
        repaint();
        if (onSampleCacheToggled)
            onSampleCacheToggled (sampleCacheEnabled);
        return;
    }
    if (item == Item::midiNotes || item == Item::midiRegions || item == Item::midiLayers)
    {
        auto& flag = item == Item::midiNotes ? midiSelectionNotes
                     : item == Item::midiRegions ? midiSelectionRegions
                                                 : midiSelectionLayers;
        flag = ! flag;
        repaint();
        if (onMidiSelectionChanged)
            onMidiSelectionChanged (midiSelectionNotes, midiSelectionRegions, midiSelectionLayers);
        return;
    }
    using Callback = std::function<void()> SettingsMenuDropdown::*;
    static const std::pair<Item, Callback> commands[] = {
        { Item::setDefaults, &SettingsMenuDropdown::onSetDefaults },
        { Item::userPath, &SettingsMenuDropdown::onUserPath },
        { Item::sampleEditor, &SettingsMenuDropdown::onSampleEditor },
        { Item::downloadLibrary, &SettingsMenuDropdown::onDownloadLibrary },
        { Item::userManual, &SettingsMenuDropdown::onUserManual },
        { Item::about, &SettingsMenuDropdown::onAbout },
    };
    for (const auto& [row, callback] : commands)
        if (row == item && this->*callback)
            (this->*callback)();
}

juce::Rectangle<int> SettingsMenuDropdown::getArrowArea (Item parentRow) const
{
    const auto shrunk = getItemBounds (parentRow).reduced (s (14), s (2));
    return shrunk.withTrimmedLeft (std::max (0, shrunk.getWidth() - s (14)));
}

juce::Rectangle<int> SettingsMenuDropdown::getValueArea (Item parentRow) const
{
    auto shrunk = getItemBounds (parentRow).reduced (s (14), s (2));
    shrunk.removeFromRight (std::min (shrunk.getWidth(), s (14)));
    return shrunk.withTrimmedRight (std::min (shrunk.getWidth(), s (2)));
}

juce::String SettingsMenuDropdown::getValueText (Item parentRow) const
{
    if (parentRow == Item::size)
        return juce::String (interfaceSizePercent) + "%";
    if (parentRow == Item::quality)
        return sampleInterpolation == SampleInterpolationMode::high ? "High" : "Normal";
    return {};
}

int SettingsMenuDropdown::getPreloadSeparatorY() const
{
    return getItemBounds (Item::preloadOff).getY() - s (6) / 2;
}

juce::Range<int> SettingsMenuDropdown::getPreloadSeparatorXRange() const
{
    const auto off = getItemBounds (Item::preloadOff);
    return { off.getX() + s (10), off.getRight() - s (10) };
}

bool SettingsMenuDropdown::isSelected (Item item) const
{
    static constexpr int sizes[] = { 70, 80, 90, 100 };
    if (const auto i = indexIn (getSizeItems(), item); i >= 0)
        return interfaceSizePercent == sizes[i];
    if (const auto i = indexIn (getQualityItems(), item); i >= 0)
        return (int) sampleInterpolation == i;
    if (item == Item::sampleCache)
        return sampleCacheEnabled;
    if (const auto i = indexIn (getLoadingItems(), item); i >= 0)
        return i < firstPreloadRow ? (int) sampleLoading == i : (int) libraryPreload == i - firstPreloadRow;
    if (item == Item::midiNotes)
        return midiSelectionNotes;
    if (item == Item::midiRegions)
        return midiSelectionRegions;
    if (item == Item::midiLayers)
        return midiSelectionLayers;
    return false;
}

bool SettingsMenuDropdown::isEnabled (Item item) const
{
    const auto preloadRow = item == Item::preloadOff || item == Item::preloadSampleStart
                            || item == Item::preloadFullLibrary;
    return ! preloadRow || libraryPreloadAvailable;
}

void SettingsMenuDropdown::paint (juce::Graphics& g)
{
    using brevont::ui::Theme;
    menu_panel::paintPanel (g, getMainPanelBounds(), uiScale);
    for (auto item : getMainItems())
        PopupListStyle::drawItem (g, getItemBounds (item), getLabel (item), true, hoveredItem == item,
                                  Theme::accentOrange, uiScale);

    g.setFont (PopupListStyle::getFont (uiScale));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xB2));
    for (const auto& sub : submenus())
    {
        g.drawText (">", getArrowArea (sub.parent), juce::Justification::centredRight, false);
        if (const auto value = getValueText (sub.parent); value.isNotEmpty())
            g.drawText (value, getValueArea (sub.parent), juce::Justification::centredRight, false);
    }

    const auto open = openParent();
    for (const auto& sub : submenus())
    {
        if (sub.parent != open)
            continue;
        menu_panel::paintPanel (g, sub.panel, uiScale);
        const auto accent = sub.parent == Item::midiSelection ? Theme::accentPrimary : Theme::accentOrange;
        const auto selectionAlpha = (juce::uint8) (sub.parent == Item::midiSelection ? 0x4C : 0x5C);
        if (sub.parent == Item::preload)
        {
            const auto xs = getPreloadSeparatorXRange();
            if (xs.getEnd() > xs.getStart())
            {
                g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x33));
                g.fillRect (xs.getStart(), getPreloadSeparatorY(), xs.getLength(), 1);
            }
        }
        for (auto item : *sub.rows)
        {
            const auto bounds = getItemBounds (item);
            if (isSelected (item))
            {
                g.setColour (accent.withAlpha (selectionAlpha));
                g.fillRoundedRectangle (bounds.reduced (s (4), s (2)).toFloat(), 4.0f * uiScale);
            }
            PopupListStyle::drawItem (g, bounds, getLabel (item), isEnabled (item), hoveredItem == item, accent, uiScale);
        }
    }
}
} // namespace velmora::ui
