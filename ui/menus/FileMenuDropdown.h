#pragma once

#include "ui/menus/MenuPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::ui
{
/** The editor's File menu, shown by the main view below the header's "File" button: seven rows in four
    groups (New | Load | Save, Save As | Import, Convert, Export) and three submenus (New, Import,
    Convert) that open while their row is hovered and stay open 100 ms after the pointer leaves. Reports
    choices through its callbacks and never hides itself; its owner shows, hides and sizes it. Message
    thread only. */
class FileMenuDropdown : public juce::Component, private juce::Timer
{
public:
    enum class Item : std::int32_t
    {
        none = 0,
        newInstrument,
        newTone,
        newDrums,
        load,
        importInstrument,
        importSoundFont,
        importExs,
        importKorg,
        importDecentSampler,
        importKontakt,
        importYamahaX7u,
        importYamahaX8u,
        convertMode,
        convertTarget,
        save,
        saveAs,
        exportInstrument,
    };

    FileMenuDropdown();
    ~FileMenuDropdown() override;

    std::function<void()> onLoad;
    std::function<void()> onImportSoundFont;
    std::function<void()> onImportExs;
    std::function<void()> onImportKorg;
    std::function<void()> onImportDecentSampler;
    std::function<void()> onImportKontakt;
    std::function<void()> onImportYamahaX7u;
    std::function<void()> onImportYamahaX8u;
    std::function<void()> onNewTone;
    std::function<void()> onNewDrums;
    std::function<void()> onConvert;
    std::function<void()> onSave;
    std::function<void()> onSaveAs;
    std::function<void()> onExport;

    static const std::vector<Item>& getMainItems();
    static const std::vector<Item>& getNewItems();
    static const std::vector<Item>& getImportItems();

    /** The height the owner gives the menu at a scale: down to the Import panel's bottom edge. */
    static int getPreferredHeight (float scale);

    /** Stored as given (no limits); repaints. */
    void setUiScale (float scale);
    void setSaveEnabled (bool enabled);
    /** Called by the owner each time before it shows the menu: the Convert row's state and label; closes
        any submenu and stops the close timer. */
    void prepareToShow (bool convertIsEnabled, bool convertIsToTone);

    Item getItemAt (juce::Point<int> position) const;
    juce::Rectangle<int> getItemBounds (Item item) const;
    int getMainRowForItem (Item item) const;
    juce::Rectangle<int> getMainPanelBounds() const;
    juce::Rectangle<int> getNewSubmenuPanelBounds() const;
    juce::Rectangle<int> getImportSubmenuPanelBounds() const;
    juce::Rectangle<int> getConvertSubmenuPanelBounds() const;

    static juce::String getLabel (Item item, bool convertToTone);
    /** The y of the three separator lines (below New, Load and Save As) and their x range. */
    std::vector<int> getSeparatorYs() const;
    juce::Range<int> getSeparatorXRange() const;

    Item getHoveredItem() const noexcept { return hoveredItem; }
    bool isCloseTimerRunning() const noexcept { return isTimerRunning(); }
    /** How many times the close delay has been started since construction. */
    int getCloseDelayStarts() const noexcept { return closeDelayStarts; }
    float getUiScale() const noexcept { return uiScale; }
    bool isSaveEnabled() const noexcept { return saveEnabled; }
    bool isConvertEnabled() const noexcept { return convertEnabled; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** The close delay's end: closes the open submenu. Public so tests can step it. */
    void timerCallback() override;

private:
    enum class Family
    {
        none,
        newFamily,
        importFamily,
        convertFamily
    };
    static Family familyOf (Item item);
    bool isOpen (Family family) const;
    void hover (Item item);
    void startCloseDelay();
    int s (float v) const;
    void paintRow (juce::Graphics&, Item item, bool enabled) const;

    float uiScale = 1.0f;
    bool convertToTone = false;
    bool convertEnabled = false;
    bool saveEnabled = true;
    Item hoveredItem = Item::none;
    int closeDelayStarts = 0;
    menu_panel::CloseDelayClock closeDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMenuDropdown)
};
} // namespace velmora::ui
