#include "ui/menus/FileMenuDropdown.h"

#include "ui/kit/PopupListStyle.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/menus/MenuPanel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using Item = FileMenuDropdown::Item;

// Group gaps above each main row (New | Load | Save, Save As | Import, Convert, Export).
constexpr int gapsAbove[] = { 0, 1, 2, 2, 3, 3, 3 };

int indexIn (const std::vector<Item>& items, Item item)
{
    const auto it = std::find (items.begin(), items.end(), item);
    return it == items.end() ? -1 : (int) (it - items.begin());
}
} // namespace

FileMenuDropdown::FileMenuDropdown()
{
    setInterceptsMouseClicks (true, true);
}

FileMenuDropdown::~FileMenuDropdown() = default;

const std::vector<Item>& FileMenuDropdown::getMainItems()
{
    static const std::vector<Item> items{ Item::newInstrument, Item::load, Item::save, Item::saveAs,
                                          Item::importInstrument, Item::convertMode, Item::exportInstrument };
    return items;
}

const std::vector<Item>& FileMenuDropdown::getNewItems()
{
    static const std::vector<Item> items{ Item::newTone, Item::newDrums };
    return items;
}

const std::vector<Item>& FileMenuDropdown::getImportItems()
{
    static const std::vector<Item> items{ Item::importSoundFont, Item::importExs,     Item::importKorg,
                                          Item::importDecentSampler, Item::importKontakt, Item::importYamahaX7u,
                                          Item::importYamahaX8u };
    return items;
}

int FileMenuDropdown::getPreferredHeight (float scale)
{
    const auto importRows = (int) getImportItems().size();
    const auto importRowIndex = indexIn (getMainItems(), Item::importInstrument);
    const auto rows = std::max (7, importRowIndex + importRows);
    return rows * designLength (28.0f, scale) + 3 * designLength (7.0f, scale) + 2 * designLength (1.0f, scale);
}

juce::String FileMenuDropdown::getLabel (Item item, bool toTone)
{
    switch (item)
    {
        case Item::none: return {};
        case Item::newInstrument: return "New";
        case Item::newTone: return "Tone";
        case Item::newDrums: return "Drums";
        case Item::load: return "Load";
        case Item::importInstrument: return "Import";
        case Item::importSoundFont: return "SoundFont SF2";
        case Item::importExs: return "Logic EXS";
        case Item::importKorg: return "Korg KMP";
        case Item::importDecentSampler: return "Decent Sampler";
        case Item::importKontakt: return "Kontakt NKI";
        case Item::importYamahaX7u: return "Yamaha X7U";
        case Item::importYamahaX8u: return "Yamaha X8U";
        case Item::convertMode: return "Convert";
        case Item::convertTarget: return toTone ? "To Tone" : "To Drums";
        case Item::save: return "Save";
        case Item::saveAs: return "Save As";
        case Item::exportInstrument: return "Export";
    }
    return {};
}

int FileMenuDropdown::s (float v) const
{
    return designLength (v, uiScale);
}

void FileMenuDropdown::setUiScale (float scale)
{
    uiScale = scale;
    repaint();
}

void FileMenuDropdown::setSaveEnabled (bool enabled)
{
    saveEnabled = enabled;
    repaint();
}

void FileMenuDropdown::prepareToShow (bool convertIsEnabled, bool convertIsToTone)
{
    convertEnabled = convertIsEnabled;
    convertToTone = convertIsToTone;
    hoveredItem = Item::none;
    stopTimer();
    repaint();
}

juce::Rectangle<int> FileMenuDropdown::getMainPanelBounds() const
{
    return { 0, 0, s (150) + 2 * s (1), 7 * s (28) + 3 * s (7) + 2 * s (1) };
}

juce::Rectangle<int> FileMenuDropdown::getNewSubmenuPanelBounds() const
{
    const auto x = getMainPanelBounds().getWidth() - s (1) + s (0);
    return { x, 0, s (150) + 3 * s (1), 2 * s (28) + 2 * s (1) };
}

juce::Rectangle<int> FileMenuDropdown::getImportSubmenuPanelBounds() const
{
    const auto x = getMainPanelBounds().getWidth() - s (1) + s (0);
    const auto y = getItemBounds (Item::importInstrument).getY() - s (1);
    return { x, y, s (150) + 3 * s (1), 7 * s (28) + 2 * s (1) };
}

juce::Rectangle<int> FileMenuDropdown::getConvertSubmenuPanelBounds() const
{
    const auto x = getMainPanelBounds().getWidth() - s (1) + s (0);
    const auto y = getItemBounds (Item::convertMode).getY() - s (1);
    return { x, y, s (150) + 3 * s (1), s (28) + 2 * s (1) };
}

int FileMenuDropdown::getMainRowForItem (Item item) const
{
    return indexIn (getMainItems(), item);
}

juce::Rectangle<int> FileMenuDropdown::getItemBounds (Item item) const
{
    const auto border = s (1), rowHeight = s (28), rowWidth = s (150);
    if (const auto r = getMainRowForItem (item); r >= 0)
        return { border, border + r * rowHeight + gapsAbove[r] * s (7), rowWidth, rowHeight };
    if (const auto i = indexIn (getNewItems(), item); i >= 0)
    {
        const auto panel = getNewSubmenuPanelBounds();
        return { panel.getX(), panel.getY() + border + i * rowHeight, rowWidth, rowHeight };
    }
    if (const auto i = indexIn (getImportItems(), item); i >= 0)
    {
        const auto panel = getImportSubmenuPanelBounds();
        return { panel.getX(), panel.getY() + border + i * rowHeight, rowWidth, rowHeight };
    }
    if (item == Item::convertTarget)
        return { getMainPanelBounds().getWidth() + s (0), getItemBounds (Item::convertMode).getY(), rowWidth, rowHeight };
    return {};
}

std::vector<int> FileMenuDropdown::getSeparatorYs() const
{
    std::vector<int> ys;
    for (auto item : { Item::newInstrument, Item::load, Item::saveAs })
        ys.push_back (getItemBounds (item).getBottom() + s (7) / 2);
    return ys;
}

juce::Range<int> FileMenuDropdown::getSeparatorXRange() const
{
    return { s (1) + s (8), getMainPanelBounds().getWidth() - s (1) - s (8) };
}

FileMenuDropdown::Family FileMenuDropdown::familyOf (Item item)
{
    if (item == Item::newInstrument || indexIn (getNewItems(), item) >= 0)
        return Family::newFamily;
    if (item == Item::importInstrument || indexIn (getImportItems(), item) >= 0)
        return Family::importFamily;
    if (item == Item::convertMode || item == Item::convertTarget)
        return Family::convertFamily;
    return Family::none;
}

bool FileMenuDropdown::isOpen (Family family) const
{
    const auto f = familyOf (hoveredItem);
    return f == family && (family != Family::convertFamily || convertEnabled);
}

FileMenuDropdown::Item FileMenuDropdown::getItemAt (juce::Point<int> p) const
{
    const auto hit = [&] (Item item) { return getItemBounds (item).contains (p); };
    if (hit (Item::newInstrument))
        return Item::newInstrument;
    if (familyOf (hoveredItem) == Family::newFamily)
        for (auto item : getNewItems())
            if (hit (item))
                return item;
    for (auto item : { Item::load, Item::importInstrument })
        if (hit (item))
            return item;
    if (familyOf (hoveredItem) == Family::importFamily)
        for (auto item : getImportItems())
            if (hit (item))
                return item;
    for (auto item : { Item::save, Item::saveAs, Item::exportInstrument })
        if (hit (item))
            return item;
    if (convertEnabled)
    {
        if (hit (Item::convertMode))
            return Item::convertMode;
        if (familyOf (hoveredItem) == Family::convertFamily && hit (Item::convertTarget))
            return Item::convertTarget;
    }
    return Item::none;
}

void FileMenuDropdown::hover (Item item)
{
    stopTimer();
    if (item != hoveredItem)
    {
        hoveredItem = item;
        repaint();
    }
}

void FileMenuDropdown::startCloseDelay()
{
    if (isTimerRunning())
        return; // a running delay is not restarted: the submenu closes 100 ms after the pointer first left
    ++closeDelayStarts;
    closeDelay.start();
    startTimer (menu_panel::closeDelayMs);
}

void FileMenuDropdown::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (const auto item = getItemAt (p); item != Item::none)
    {
        hover (item);
        return;
    }
    struct Corridor
    {
        Family family;
        Item parent;
        juce::Rectangle<int> panel;
    };
    const Corridor corridors[] = { { Family::newFamily, Item::newInstrument, getNewSubmenuPanelBounds() },
                                   { Family::importFamily, Item::importInstrument, getImportSubmenuPanelBounds() },
                                   { Family::convertFamily, Item::convertMode, getConvertSubmenuPanelBounds() } };
    for (const auto& c : corridors)
        if (isOpen (c.family) && menu_panel::corridor (getItemBounds (c.parent), c.panel, s (3), s (2)).contains (p))
        {
            hover (c.parent);
            return;
        }
    if (isOpen (Family::newFamily) || isOpen (Family::importFamily) || isOpen (Family::convertFamily))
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

void FileMenuDropdown::mouseExit (const juce::MouseEvent&)
{
    if (isOpen (Family::newFamily) || isOpen (Family::importFamily) || isOpen (Family::convertFamily))
    {
        startCloseDelay();
        return;
    }
    hoveredItem = Item::none;
    repaint();
}

void FileMenuDropdown::timerCallback()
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

void FileMenuDropdown::mouseDown (const juce::MouseEvent& e)
{
    // Parent rows and empty space have no command; a disabled Save row is inert.
    using Callback = std::function<void()> FileMenuDropdown::*;
    static const std::pair<Item, Callback> commands[] = {
        { Item::newTone, &FileMenuDropdown::onNewTone },
        { Item::newDrums, &FileMenuDropdown::onNewDrums },
        { Item::load, &FileMenuDropdown::onLoad },
        { Item::importSoundFont, &FileMenuDropdown::onImportSoundFont },
        { Item::importExs, &FileMenuDropdown::onImportExs },
        { Item::importKorg, &FileMenuDropdown::onImportKorg },
        { Item::importDecentSampler, &FileMenuDropdown::onImportDecentSampler },
        { Item::importKontakt, &FileMenuDropdown::onImportKontakt },
        { Item::importYamahaX7u, &FileMenuDropdown::onImportYamahaX7u },
        { Item::importYamahaX8u, &FileMenuDropdown::onImportYamahaX8u },
        { Item::convertTarget, &FileMenuDropdown::onConvert },
        { Item::save, &FileMenuDropdown::onSave },
        { Item::saveAs, &FileMenuDropdown::onSaveAs },
        { Item::exportInstrument, &FileMenuDropdown::onExport },
    };
    const auto item = getItemAt (e.getPosition());
    if (item == Item::save && ! saveEnabled)
        return;
    for (const auto& [row, callback] : commands)
        if (row == item && this->*callback)
        {
            (this->*callback)();
            return;
        }
}

void FileMenuDropdown::paintRow (juce::Graphics& g, Item item, bool enabled) const
{
    PopupListStyle::drawItem (g, getItemBounds (item), getLabel (item, convertToTone), enabled,
                              enabled && hoveredItem == item, brevont::ui::Theme::accentOrange, uiScale);
}

void FileMenuDropdown::paint (juce::Graphics& g)
{
    menu_panel::paintPanel (g, getMainPanelBounds(), uiScale);
    for (auto item : getMainItems())
    {
        const auto enabled = item == Item::save ? saveEnabled : item == Item::convertMode ? convertEnabled : true;
        paintRow (g, item, enabled);
    }
    const auto xs = getSeparatorXRange();
    if (xs.getEnd() > xs.getStart())
    {
        g.setColour (brevont::ui::Theme::interfaceText.withAlpha ((juce::uint8) 0x2E));
        for (auto y : getSeparatorYs())
            g.fillRect (xs.getStart(), y, xs.getLength(), 1);
    }
    if (isOpen (Family::newFamily))
    {
        menu_panel::paintPanel (g, getNewSubmenuPanelBounds(), uiScale);
        for (auto item : getNewItems())
            paintRow (g, item, true);
    }
    if (isOpen (Family::convertFamily))
    {
        menu_panel::paintPanel (g, getConvertSubmenuPanelBounds(), uiScale);
        paintRow (g, Item::convertTarget, true);
    }
    if (isOpen (Family::importFamily))
    {
        menu_panel::paintPanel (g, getImportSubmenuPanelBounds(), uiScale);
        for (auto item : getImportItems())
            paintRow (g, item, true);
    }
}
} // namespace velmora::ui
