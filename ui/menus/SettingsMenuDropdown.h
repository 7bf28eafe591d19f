#pragma once

#include "sfz/settings/EngineModes.h"
#include "ui/menus/MenuPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::ui
{
/** The editor's Settings menu, shown by the main view below the header's "Settings" button: Size,
    Quality, Preload and Midi selection open submenus of choices (the current one marked), then five plain
    commands. Works like the File menu (hover-driven submenus with a 100 ms close delay, callbacks, never
    hides itself). It shows what its owner sets and reports what the user picks; only the sample cache,
    the MIDI selection toggles and an available library preload change the menu's own state. Message
    thread only. */
class SettingsMenuDropdown : public juce::Component, private juce::Timer
{
public:
    enum class Item : std::int32_t
    {
        none,
        size,
        quality,
        preload,
        midiSelection,
        setDefaults,
        userPath,
        downloadLibrary,
        userManual,
        about,
        size70,
        size80,
        size90,
        size100,
        qualityNormal,
        qualityHigh,
        loadingFastDisk,
        loadingSlowDisk,
        loadingFullLoad,
        preloadOff,
        preloadSampleStart,
        preloadFullLibrary,
        sampleCache,
        midiNotes,
        midiRegions,
        midiLayers,
        sampleEditor,
    };

    SettingsMenuDropdown();
    ~SettingsMenuDropdown() override;

    std::function<void (int)> onInterfaceSizeSelected;
    std::function<void (engine::SampleLoadingMode)> onSampleLoadingSelected;
    std::function<void (engine::LibraryPreloadMode)> onLibraryPreloadSelected;
    std::function<void (bool)> onSampleCacheToggled;
    std::function<void (engine::SampleInterpolationMode)> onSampleInterpolationSelected;
    std::function<void (bool notes, bool regions, bool layers)> onMidiSelectionChanged;
    std::function<void()> onSetDefaults;
    std::function<void()> onUserPath;
    std::function<void()> onSampleEditor; // "Sample Editor": choose the program "Edit in Kestrelle" starts
    std::function<void()> onDownloadLibrary;
    std::function<void()> onUserManual;
    std::function<void()> onAbout;

    static const std::vector<Item>& getMainItems();
    static const std::vector<Item>& getSizeItems();
    static const std::vector<Item>& getQualityItems();
    static const std::vector<Item>& getLoadingItems();
    static const std::vector<Item>& getMidiSelectionItems();
    static juce::String getLabel (Item item);

    /** The height the owner gives the menu at a scale: down to the Preload panel's bottom edge. */
    static int getPreferredHeight (float scale);

    // Display state from the owner: each stores and repaints, none fires a callback.
    void setUiScale (float scale);
    void setInterfaceSizePercent (int percent);
    void setSampleLoading (engine::SampleLoadingMode mode);
    void setLibraryPreload (engine::LibraryPreloadMode mode);
    void setLibraryPreloadAvailable (bool available);
    void setSampleInterpolation (engine::SampleInterpolationMode mode);
    void setSampleCacheEnabled (bool enabled);
    void setMidiSelection (bool notes, bool regions, bool layers);

    Item getItemAt (juce::Point<int> position) const;
    juce::Rectangle<int> getItemBounds (Item item) const;
    juce::Rectangle<int> getMainPanelBounds() const;
    juce::Rectangle<int> getSizeSubmenuPanelBounds() const;
    juce::Rectangle<int> getQualitySubmenuPanelBounds() const;
    juce::Rectangle<int> getLoadingSubmenuPanelBounds() const;
    juce::Rectangle<int> getMidiSelectionSubmenuPanelBounds() const;

    /** Where a parent row draws its current value and its ">" arrow. */
    juce::Rectangle<int> getValueArea (Item parentRow) const;
    juce::Rectangle<int> getArrowArea (Item parentRow) const;
    /** The text on a parent row's right: "80%" on Size, "Normal" or "High" on Quality, else empty. */
    juce::String getValueText (Item parentRow) const;
    /** The separator above "Off" in the Preload submenu: y and the x range. */
    int getPreloadSeparatorY() const;
    juce::Range<int> getPreloadSeparatorXRange() const;
    /** Whether a submenu row stands for the current state (drawn with a selection background). */
    bool isSelected (Item item) const;
    /** Whether a row is drawn enabled: all but the library preload rows while preload is unavailable. */
    bool isEnabled (Item item) const;

    Item getHoveredItem() const noexcept { return hoveredItem; }
    bool isCloseTimerRunning() const noexcept { return isTimerRunning(); }
    /** How many times the close delay has been started since construction. */
    int getCloseDelayStarts() const noexcept { return closeDelayStarts; }
    int getInterfaceSizePercent() const noexcept { return interfaceSizePercent; }
    engine::LibraryPreloadMode getLibraryPreload() const noexcept { return libraryPreload; }
    bool isSampleCacheEnabled() const noexcept { return sampleCacheEnabled; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** The close delay's end: closes the open submenu. Public so tests can step it. */
    void timerCallback() override;

private:
    struct Submenu
    {
        Item parent;
        const std::vector<Item>* rows;
        juce::Rectangle<int> panel;
    };
    std::vector<Submenu> submenus() const;
    static Item parentOf (Item item);
    Item openParent() const;
    void hover (Item item);
    void startCloseDelay();
    void clicked (Item item);
    int s (float v) const;

    float uiScale = 1.0f;
    int interfaceSizePercent = 80;
    engine::SampleLoadingMode sampleLoading = engine::SampleLoadingMode::fastDisk;
    engine::LibraryPreloadMode libraryPreload = engine::LibraryPreloadMode::off;
    bool libraryPreloadAvailable = true;
    engine::SampleInterpolationMode sampleInterpolation = engine::SampleInterpolationMode::normal;
    bool midiSelectionNotes = true;
    bool sampleCacheEnabled = false;
    bool midiSelectionRegions = true;
    bool midiSelectionLayers = true;
    Item hoveredItem = Item::none;
    int closeDelayStarts = 0;
    menu_panel::CloseDelayClock closeDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenuDropdown)
};
} // namespace velmora::ui
