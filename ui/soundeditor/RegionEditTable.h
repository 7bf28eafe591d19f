#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/soundeditor/RegionEditTableDragModel.h"
#include "ui/soundeditor/RegionEditTableSelectionModel.h"
#include "ui/soundeditor/RegionEditTableSortModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
/** The sound editor's region list: a custom-drawn, scrollable table of the current selection's regions
    with sortable headers, multi-row selection, vertical value drags, double-click resets, arrow keys and
    a context menu to remove regions or locate missing samples. Owned by the editor panel. It never
    changes the document: edits leave through the callbacks and the owner pushes fresh rows back with
    setRows. Message thread only. */
class RegionEditTable : public juce::Component,
                        public juce::TooltipClient,
                        private juce::ScrollBar::Listener
{
public:
    RegionEditTable();
    ~RegionEditTable() override;

    /** Menu item ids of the context menu. */
    static constexpr int removeRegionsItem = 1;
    static constexpr int removeAndDeleteSamplesItem = 2;
    static constexpr int locateItem = 3;

    std::vector<RegionEditState> rows; // shown rows, in display (sorted) order
    float uiScale = 1.0f;
    int scrollOffset = 0; // pixels from the top of the row area
    RegionEditTableSelectionModel::State selectionState;
    RegionEditTableDragModel::State dragState;
    RegionEditTableSortModel::State sortState;

    /** After every selection change the table makes, with the row of the new primary region. */
    std::function<void (const RegionEditState&)> onRegionSelected;
    /** After a value drag or a double-click reset that changed rows, with those rows as edited. */
    std::function<void (const std::vector<RegionEditState>&)> onRegionsEdited;
    /** Per changed row, when onRegionsEdited is not set. */
    std::function<void (const RegionEditState&)> onRegionEdited;
    /** The menu's remove items, with the rows selected when the menu opened (each carrying the
        regionIndex and samplePath the owner checks before it removes or deletes anything). */
    std::function<void (const std::vector<RegionEditState>&)> onRemoveRegions;
    std::function<void (const std::vector<RegionEditState>&)> onRemoveRegionsAndDeleteSamples;
    std::function<void()> onLocateMissingSamples;

    /** Replaces the rows (trims that are not numbers read 0), sorts them, drops selections of regions
        that are gone, clamps the scroll offset and repaints. Cancels a value drag in progress and closes
        an open context menu, whose rows may no longer be the shown ones. Fires nothing. */
    void setRows (std::vector<RegionEditState> newRows);

    /** The line shown in place of the rows: "No regions in this context" while there are none, else
        empty. */
    juce::String getEmptyText() const;

    /** Stores the scale (limited to 0.5 ... 2.0), clamps the offset, updates the bar, repaints. */
    void setUiScale (float scale);

    /** Sizes the scroll bar, shows it while the rows overflow and syncs it with the offset. */
    void updateScrollBar();

    /** Selects exactly the row (nothing for an invalid row), fires onRegionSelected, repaints. */
    void setSingleSelection (int row);

    /** Scrolls the least that shows the primary region's row; does not repaint. */
    void scrollSelectedRowIntoView();

    /** Selects the first row of the region (none: nothing), scrolls it into view and repaints. */
    void selectRegionByIndex (int regionIndex);

    /** The table area: inside the padding, narrowed by the bar's room while the rows overflow. */
    juce::Rectangle<int> getTableBounds() const;

    int getMaximumScrollOffset() const;
    bool isRowSelected (int row) const;
    /** Row indices whose regions are selected, ascending. */
    std::vector<int> getSelectedRows() const;

    /** The context menu for these rows: "Locate" (only with a missing sample) and a separator, then the
        two remove items, singular for one row and plural otherwise. */
    juce::PopupMenu createContextMenu (const std::vector<RegionEditState>& menuRows);

    /** Runs a chosen menu item for the rows the menu was opened with. Each must still be shown with the
        same sample path, else nothing happens (the rows changed under the open menu). */
    void handleMenuResult (int result, const std::vector<RegionEditState>& menuRows);

    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    AccentComboBoxLookAndFeel& getTableLookAndFeel() noexcept { return lookAndFeel; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Design lengths of the layout in pixels at the current scale. */
    struct Metrics
    {
        int padding, headerHeight, rowHeight, scrollBarWidth, textInset, sortMarkerRoom;
    };
    Metrics getMetrics() const;

    /** Over a Path cell: the whole sample path. */
    juce::String getTooltip() override;

private:
    struct Hit
    {
        bool inHeader = false;
        int row = -1;
        RegionEditColumn column = RegionEditColumn::none;
    };

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    Hit findCell (juce::Point<int> position) const;
    int bodyHeight() const;
    bool rowsOverflow() const;
    void clampScrollOffset();
    void selectRow (int row, const juce::MouseEvent* e);
    void selectAll();
    void notifySelected();
    void report (const std::vector<RegionEditState>& edited);
    void showContextMenu (juce::Point<int> screenPosition);
    void paintHeader (juce::Graphics&, int tableWidth);
    void paintRows (juce::Graphics&, int tableWidth);

    AccentComboBoxLookAndFeel lookAndFeel;
    juce::ScrollBar scrollBar { true };
    bool updatingScrollBar = false;
};
} // namespace velmora::ui
