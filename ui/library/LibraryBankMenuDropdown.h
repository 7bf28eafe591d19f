#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The library table's right-click menu: a main panel of eight items (categories, startup patch, show
    location, edit as text, program change, three moves) and beside it a submenu of the library's
    categories and "Create New Category...". It knows nothing of the library: its owner fills the data
    members, binds the callbacks, makes it cover the area the panels may use and destroys it after a
    callback (never inside one). The dropdown never hides itself. Message thread only. */
class LibraryBankMenuDropdown : public juce::Component
{
public:
    LibraryBankMenuDropdown();
    ~LibraryBankMenuDropdown() override;

    std::function<void (const juce::String&)> onCategoryChosen;
    std::function<void (juce::Rectangle<int>)> onNewCategoryChosen; // anchor for the name dialog
    std::function<void()> onOpenOnStartupChosen;
    std::function<void()> onShowLocationChosen;
    std::function<void()> onEditAsTextChosen;
    std::function<void()> onProgramChangeChosen; // "Learn PC" or "Forget PC"
    std::function<void()> onDismissed;           // a click outside both panels
    std::function<void (int)> onMoveChosen;      // 0 top, 1 position, 2 bottom

    juce::StringArray categoryNames;
    juce::Point<int> menuPosition; // the click, in this component's coordinates
    float uiScale = 1.0f;
    bool isStartupPatch = false;
    bool hasProgramChange = false;
    bool canEdit = true; // false: only "Show location" is enabled and acts
    bool submenuOpen = false;
    juce::Rectangle<int> menuBounds;    // set by resized
    juce::Rectangle<int> submenuBounds; // set by resized
    int hoveredItem = -1;        // 0..7, -1 for none
    int hoveredSubmenuItem = -1; // 0..n (n: "Create New Category..."), -1 for none

    /** The main panel's items, top to bottom. */
    enum Item
    {
        addToCategory = 0,
        openOnStartup,
        showLocation,
        editAsText,
        programChange,
        moveToTop,
        moveToPosition,
        moveToBottom,
        numItems
    };

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<int> getNewBankItemBounds() const;
    /** 0..7, or -1. */
    int getMainItemIndex (juce::Point<int> position) const;
    /** 0..n, or -1; whether the submenu is open is not looked at. */
    int getSubmenuItemIndex (juce::Point<int> position) const;

    /** The label of a main item under the current flags. */
    juce::String getItemText (int item) const;
    bool isItemEnabled (int item) const;
    juce::Rectangle<int> getMainItemBounds (int item) const;
    juce::Rectangle<int> getSubmenuItemBounds (int row) const;

private:
    struct Metrics
    {
        int pad, gap, mainWidth, subWidth, itemHeight, border;
    };
    Metrics metrics() const;
    int separatorGap() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryBankMenuDropdown)
};
} // namespace velmora::ui
