/*
 * Handles the state and input of an editable, sortable table of regions. It keeps its own copy of
 * the rows in display order, with the selection, the scroll offset and the drag in progress, and
 * tells its owner about selections, edits and menu choices through callbacks. Mouse handlers find
 * the cell with findCell, then leave sorting, selecting, dragging and resetting to separate model
 * classes. Selected regions are remembered by region index, since row positions change with every
 * sort. A change of rows, size or scale clamps the scroll offset before the scroll bar is updated
 * from it.
 */
#include "ui/soundeditor/RegionEditTable.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/soundeditor/RegionEditTableGeometry.h"
#include "ui/soundeditor/RegionEditTableValueModel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
int scaled (float designUnits, float scale)
{
    return roundHalfAway ((double) (designUnits * scale));
}
} // namespace

RegionEditTable::RegionEditTable()
{
    lookAndFeel.setAccentColour (brevont::ui::Theme::accentGroup);
    scrollBar.setAutoHide (true);
    scrollBar.setLookAndFeel (&lookAndFeel);
    scrollBar.addListener (this);
    // Added without being shown; updateScrollBar makes the bar visible once the rows overflow.
    addChildComponent (scrollBar);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

RegionEditTable::~RegionEditTable()
{
    // The bar has to let go of the look and feel before either member is destroyed.
    scrollBar.removeListener (this);
    scrollBar.setLookAndFeel (nullptr);
}

// Computed afresh from uiScale in whole pixels, so layout, hit testing and scrolling agree on the
// same sizes. The initialiser is positional and has to follow the order of the fields in Metrics.
RegionEditTable::Metrics RegionEditTable::getMetrics() const
{
    return { scaled (10.0f, uiScale), scaled (30.0f, uiScale), scaled (26.0f, uiScale),
             std::max (1, scaled (8.0f, uiScale)), scaled (5.0f, uiScale), scaled (22.0f, uiScale) };
}

int RegionEditTable::bodyHeight() const
{
    const auto m = getMetrics();
    const auto tableHeight = std::max (getHeight() - 2 * m.padding, 0);
    return std::max (tableHeight - m.headerHeight, 0);
}

bool RegionEditTable::rowsOverflow() const
{
    // Compares with bodyHeight, not with getTableBounds, because getTableBounds calls this method
    // and the two would recurse. The product is formed in 64 bits so that many rows cannot
    // overflow it. Rows that fit exactly do not count as overflowing.
    return (long long) getMetrics().rowHeight * (long long) rows.size() > bodyHeight();
}

juce::Rectangle<int> RegionEditTable::getTableBounds() const
{
    const auto m = getMetrics();
    const auto w0 = std::max (getWidth() - 2 * m.padding, 0);
    const auto h0 = std::max (getHeight() - 2 * m.padding, 0);
    // Gives up a strip on the right when there is something to scroll, but not more than the width
    // there is: 380 becomes 370 with a padding of 10.
    const auto w = rowsOverflow() ? w0 - std::min (w0, std::max (1, m.padding)) : w0;
    return { m.padding, m.padding, w, h0 };
}

int RegionEditTable::getMaximumScrollOffset() const
{
    const auto content = (long long) getMetrics().rowHeight * (long long) rows.size();
    // 100 rows of 26 pixels in a body of 500 give 2600 - 500 = 2100. Content that fits gives 0,
    // and the clamp comes before the narrowing to int.
    return (int) std::clamp<long long> (content - bodyHeight(), 0, std::numeric_limits<int>::max());
}

void RegionEditTable::clampScrollOffset()
{
    scrollOffset = std::clamp (scrollOffset, 0, getMaximumScrollOffset());
}

void RegionEditTable::updateScrollBar()
{
    // While this is set, scrollBarMoved ignores the bar, so changes made here cannot come back as
    // user scrolling. The old value returns when the method ends.
    const juce::ScopedValueSetter<bool> guard (updatingScrollBar, true);
    const auto m = getMetrics();
    const auto w0 = std::max (getWidth() - 2 * m.padding, 0);
    const auto h0 = std::max (getHeight() - 2 * m.padding, 0);
    const auto body = bodyHeight();
    scrollBar.setBounds (m.padding + w0 - m.scrollBarWidth, m.padding + m.headerHeight, m.scrollBarWidth, body);
    scrollBar.setSingleStepSize (m.rowHeight);
    const auto content = (double) m.rowHeight * (double) rows.size();
    // The limits span at least 1, so the bar has a valid range even with no rows and no height.
    scrollBar.setRangeLimits (0.0, std::max (1.0, std::max ((double) body, content)), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollOffset, std::max (h0 - m.headerHeight, 1), juce::dontSendNotification);
    scrollBar.setVisible (rowsOverflow() && h0 - m.headerHeight > 0);
}

void RegionEditTable::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar != &scrollBar || updatingScrollBar)
        return;
    // The bar works in doubles; the offset is rounded to whole pixels and written back to the bar,
    // so the two stay equal.
    scrollOffset = std::clamp (roundHalfAway (newRangeStart), 0, getMaximumScrollOffset());
    updateScrollBar();
    repaint();
}

void RegionEditTable::resized()
{
    // A taller table can scroll less far, so the offset is corrected before the bar reads it.
    clampScrollOffset();
    updateScrollBar();
}

void RegionEditTable::setRows (std::vector<RegionEditState> newRows)
{
    // A refresh can come while the user drags or has the menu open (a MIDI-triggered selection, an edit
    // elsewhere, a finished load): the drag's row indices and the menu's rows would name other regions.
    dragState = {};
    // Closes every open JUCE popup menu in the application, not just the one this table opened.
    juce::PopupMenu::dismissAllActiveMenus();

    // The order matters: trims are cleaned before the sort compares rows, the selection is pruned
    // against the new rows, and the offset is clamped to the new row count. The selection callback
    // is not called here.
    rows.clear();
    rows.reserve (newRows.size());
    for (auto& row : newRows)
        rows.push_back (RegionEditTableValueModel::withFiniteTrims (std::move (row)));
    RegionEditTableSortModel::sortRows (rows, sortState);
    selectionState = RegionEditTableSelectionModel::removeMissingSelections (std::move (selectionState), rows);
    clampScrollOffset();
    updateScrollBar();
    repaint();
}

void RegionEditTable::setUiScale (float scale)
{
    // The later lines read uiScale, not the argument, so they use the scale as the helper left it.
    setLimitedUiScale (uiScale, scale);
    lookAndFeel.controlScale = uiScale;
    clampScrollOffset();
    updateScrollBar();
    repaint();
}

bool RegionEditTable::isRowSelected (int row) const
{
    // The range check comes first, so a row of -1 or one past the end is simply not selected.
    return row >= 0 && row < (int) rows.size()
           && RegionEditTableSelectionModel::isSelected (selectionState, rows[(std::size_t) row].regionIndex);
}

// Returns positions in the current order, ascending. They stay valid until the rows are sorted or
// replaced.
std::vector<int> RegionEditTable::getSelectedRows() const
{
    std::vector<int> selected;
    for (int r = 0; r < (int) rows.size(); ++r)
        if (isRowSelected (r))
            selected.push_back (r);
    return selected;
}

// Reports the primary region alone, however many are selected. A negative primary index means
// there is none, and nothing is sent.
void RegionEditTable::notifySelected()
{
    if (onRegionSelected == nullptr || selectionState.primaryRegionIndex < 0)
        return;
    for (const auto& row : rows)
        if (row.regionIndex == selectionState.primaryRegionIndex)
        {
            onRegionSelected (row);
            return;
        }
}

void RegionEditTable::selectRow (int row, const juce::MouseEvent* e)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // A null event counts as a click without modifier keys.
    selectionState = RegionEditTableSelectionModel::selectRow (selectionState, rows, row,
                                                               e != nullptr ? e->mods : juce::ModifierKeys());
    notifySelected();
    repaint();
}

void RegionEditTable::setSingleSelection (int row)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // Starts from an empty state, so neither the earlier selection nor its anchor has any
    // influence.
    selectionState = RegionEditTableSelectionModel::selectRow ({}, rows, row, juce::ModifierKeys());
    notifySelected();
    repaint();
}

void RegionEditTable::selectAll()
{
    selectionState = {};
    for (const auto& row : rows)
        selectionState.selectedRegionIndices.push_back (row.regionIndex);
    // The first displayed row becomes primary and anchor, so the owner is told about that one row
    // and not about each selected region.
    if (! rows.empty())
    {
        selectionState.primaryRegionIndex = rows.front().regionIndex;
        selectionState.anchorRow = 0;
    }
    notifySelected();
    repaint();
}

void RegionEditTable::scrollSelectedRowIntoView()
{
    const auto primary = selectionState.primaryRegionIndex;
    if (primary < 0)
        return;
    const auto it = std::find_if (rows.begin(), rows.end(), [primary] (const RegionEditState& r) { return r.regionIndex == primary; });
    if (it == rows.end())
        return;
    // Scrolls by the least that shows the whole row. With rows of 26 pixels, 500 visible and
    // offset 0, row 30 ends at 806 and the offset becomes 306. Repainting is left to the callers.
    const auto m = getMetrics();
    const auto top = (int) (it - rows.begin()) * m.rowHeight;
    const auto visible = std::max (getTableBounds().getHeight() - m.headerHeight, 0);
    if (top < scrollOffset)
        scrollOffset = top;
    else if (top + m.rowHeight > scrollOffset + visible)
        scrollOffset = top + m.rowHeight - visible;
    clampScrollOffset();
    updateScrollBar();
}

void RegionEditTable::selectRegionByIndex (int regionIndex)
{
    const auto it = std::find_if (rows.begin(), rows.end(), [regionIndex] (const RegionEditState& r) { return r.regionIndex == regionIndex; });
    // An unknown index leaves selection and scrolling as they are. A known one goes through
    // setSingleSelection, so onRegionSelected fires even when the owner made the call.
    if (it == rows.end())
        return;
    setSingleSelection ((int) (it - rows.begin()));
    scrollSelectedRowIntoView();
    repaint();
}

juce::String RegionEditTable::getTooltip()
{
    const auto hit = findCell (getMouseXYRelative());
    // The sample path appears over the path column alone; an empty string means no tooltip.
    if (hit.inHeader || hit.column != RegionEditColumn::path || hit.row < 0 || hit.row >= (int) rows.size())
        return {};
    return rows[(std::size_t) hit.row].samplePath;
}

RegionEditTable::Hit RegionEditTable::findCell (juce::Point<int> p) const
{
    const auto m = getMetrics();
    const auto t = getTableBounds();
    Hit hit;
    hit.inHeader = p.y >= t.getY() && p.y < t.getY() + m.headerHeight;
    const auto bodyTop = t.getY() + m.headerHeight;
    // The offset is added before dividing: with the body starting at 40, rows of 26 and an offset
    // of 52, y = 70 gives 82 / 26 = row 3. The result can lie past the last row when the rows do
    // not fill the body, so callers compare it with rows.size().
    if (p.y >= bodyTop && p.y < bodyTop + std::max (t.getHeight() - m.headerHeight, 0) && t.getWidth() >= 1
        && m.rowHeight > 0)
        hit.row = (p.y + scrollOffset - bodyTop) / m.rowHeight;
    hit.column = RegionEditTableGeometry::getColumnFromX (t, p.x);
    return hit;
}

void RegionEditTable::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = findCell (e.getPosition());
    if (hit.inHeader)
        setMouseCursor (hit.column != RegionEditColumn::none ? juce::MouseCursor::PointingHandCursor
                                                             : juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (isDraggableColumn (hit.column) ? juce::MouseCursor::UpDownResizeCursor
                                                       : juce::MouseCursor::PointingHandCursor);
}

void RegionEditTable::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    // Cleared on every press, so one that starts no drag cannot continue an earlier one in
    // mouseDrag.
    dragState = {};
    const auto hit = findCell (e.getPosition());

    if (hit.inHeader)
    {
        if (hit.column == RegionEditColumn::none)
            return;
        // A second click on the same header reverses the direction; another header starts
        // ascending. Sorting moves the primary region to another row, so it is scrolled into view
        // afterwards.
        if (sortState.column == hit.column)
            sortState.ascending = ! sortState.ascending;
        else
            sortState = { hit.column, true };
        RegionEditTableSortModel::sortRows (rows, sortState);
        clampScrollOffset();
        updateScrollBar();
        scrollSelectedRowIntoView();
        repaint();
        return;
    }

    if (hit.row < 0 || hit.row >= (int) rows.size() || hit.column == RegionEditColumn::none)
        return;

    // Handled before dragging so that a menu click never starts one. A click inside the selection
    // keeps it, so the menu acts on all its rows; a click outside selects that row alone.
    if (e.mods.isPopupMenu())
    {
        if (! isRowSelected (hit.row))
            setSingleSelection (hit.row);
        showContextMenu (e.getScreenPosition());
        return;
    }

    if (! isDraggableColumn (hit.column))
    {
        selectRow (hit.row, &e);
        return;
    }

    // A row that is already selected keeps the selection unchanged, so the drag edits all selected
    // rows together. In these columns modifier keys therefore matter just for rows not yet
    // selected.
    if (! isRowSelected (hit.row))
        selectRow (hit.row, &e);
    dragState = RegionEditTableDragModel::begin (rows, getSelectedRows(), hit.column, e.getScreenY());
}

void RegionEditTable::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragState.isActive())
        return;
    // Changes the shown rows at once but tells the owner nothing until mouseUp. The rows are not
    // sorted again, so the positions stored in the drag stay correct.
    RegionEditTableDragModel::apply (rows, dragState, e.getScreenY());
    repaint();
}

void RegionEditTable::report (const std::vector<RegionEditState>& edited)
{
    if (edited.empty())
        return;
    // The owner gets either one call with the whole batch or, if no batch callback is set, one
    // call per row, never both.
    if (onRegionsEdited != nullptr)
        onRegionsEdited (edited);
    else if (onRegionEdited != nullptr)
        for (const auto& row : edited)
            onRegionEdited (row);
}

void RegionEditTable::mouseUp (const juce::MouseEvent&)
{
    if (! dragState.isActive())
        return;
    // Only rows the drag changed: a plain click, or a drag that came back to its start, edits nothing,
    // and every report rebuilds the instrument.
    const auto edited = RegionEditTableDragModel::changedRows (rows, dragState);
    // The drag ends before the owner is told, and the edited rows are copies, so a callback may
    // replace the rows through setRows. The selection is then pruned against whatever rows are
    // present.
    dragState = {};
    report (edited);
    selectionState = RegionEditTableSelectionModel::removeMissingSelections (std::move (selectionState), rows);
    repaint();
}

void RegionEditTable::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = findCell (e.getPosition());
    if (hit.inHeader || hit.row < 0 || hit.row >= (int) rows.size() || ! isDraggableColumn (hit.column))
        return;
    // Resets the whole selection if the clicked row belongs to it, otherwise that row alone.
    const auto targets = isRowSelected (hit.row) ? getSelectedRows() : std::vector<int> { hit.row };
    std::vector<RegionEditState> edited;
    for (auto r : targets)
    {
        auto& row = rows[(std::size_t) r];
        // The copy allows a comparison after the reset, so rows that already held the default are
        // not reported as edits.
        const auto before = row;
        RegionEditTableValueModel::reset (row, hit.column);
        if (! (row == before))
            edited.push_back (row);
    }
    report (edited);
    repaint();
}

void RegionEditTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.25 at scale 1 moves 30 pixels. Turning the wheel up gives a positive step and
    // lowers the offset; the subtraction runs in 64 bits before the clamp.
    const auto step = roundHalfAway ((double) wheel.deltaY * 120.0 * (double) uiScale);
    scrollOffset = (int) std::clamp<long long> ((long long) scrollOffset - step, 0, getMaximumScrollOffset());
    updateScrollBar();
    repaint();
}

bool RegionEditTable::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // The arrow keys count as handled even in an empty table, so they are not passed on to a
        // parent.
        if (rows.empty())
            return true;
        const auto up = code == juce::KeyPress::upKey;
        const auto primary = selectionState.primaryRegionIndex;
        const auto it = std::find_if (rows.begin(), rows.end(), [primary] (const RegionEditState& r) { return r.regionIndex == primary; });
        const auto last = (int) rows.size() - 1;
        // Without a primary row, up starts at the last row and down at the first. Otherwise the
        // selection moves by one row and stops at either end without wrapping.
        int target = up ? last : 0;
        if (primary >= 0 && it != rows.end())
            target = std::clamp ((int) (it - rows.begin()) + (up ? -1 : 1), 0, last);
        setSingleSelection (target);
        scrollSelectedRowIntoView();
        return true;
    }
    // isCommandDown is the Command key on macOS and Ctrl elsewhere.
    if ((code == 'a' || code == 'A') && key.getModifiers().isCommandDown())
    {
        selectAll();
        return true;
    }
    return false;
}

juce::PopupMenu RegionEditTable::createContextMenu (const std::vector<RegionEditState>& menuRows)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    if (menuRows.empty())
        return menu;
    const auto anyMissing = std::any_of (menuRows.begin(), menuRows.end(), [] (const RegionEditState& r) { return r.sampleMissing; });
    // One row with a missing sample is enough to offer "Locate", even if the others are present.
    if (anyMissing)
    {
        menu.addItem (locateItem, "Locate");
        menu.addSeparator();
    }
    const auto single = menuRows.size() == 1;
    menu.addItem (removeRegionsItem, single ? "Remove Region" : "Remove Regions");
    // Built as an Item because it needs its own text colour.
    juce::PopupMenu::Item destructive (single ? "Remove and Delete Sample" : "Remove and Delete Samples");
    destructive.itemID = removeAndDeleteSamplesItem;
    destructive.colour = brevont::ui::Theme::destructiveText;
    menu.addItem (std::move (destructive));
    return menu;
}

void RegionEditTable::handleMenuResult (int result, const std::vector<RegionEditState>& menuRows)
{
    // A result of 0 means the menu was closed without a choice.
    if (result == 0 || menuRows.empty())
        return;
    // The rows the menu was opened for must still be the shown ones: the owner acts on these copies and
    // may delete their sample files.
    for (const auto& copy : menuRows)
    {
        const auto it = std::find_if (rows.begin(), rows.end(), [&copy] (const RegionEditState& r) { return r.regionIndex == copy.regionIndex; });
        // The index alone is not enough, since it may belong to another region after a refresh, so
        // the path has to match too. A single mismatch cancels the action for every row.
        if (it == rows.end() || it->samplePath != copy.samplePath)
            return;
    }
    if (result == removeRegionsItem && onRemoveRegions != nullptr)
        onRemoveRegions (menuRows);
    else if (result == removeAndDeleteSamplesItem && onRemoveRegionsAndDeleteSamples != nullptr)
        onRemoveRegionsAndDeleteSamples (menuRows);
    else if (result == locateItem && onLocateMissingSamples != nullptr)
        onLocateMissingSamples();
}

void RegionEditTable::showContextMenu (juce::Point<int> screenPosition)
{
    // The menu answers later, so it works with copies of the rows instead of positions that may
    // change while it is open.
    std::vector<RegionEditState> menuRows;
    for (auto r : getSelectedRows())
        menuRows.push_back (rows[(std::size_t) r]);
    if (menuRows.empty())
        return;
    // Becomes null if the table is deleted while the menu is open, and the late result is then
    // dropped.
    juce::Component::SafePointer<RegionEditTable> safe (this);
    createContextMenu (menuRows).showMenuAsync (juce::PopupMenu::Options()
                                                    .withTargetComponent (this)
                                                    .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                                                [safe, menuRows] (int result)
                                                {
                                                    if (safe != nullptr)
                                                        safe->handleMenuResult (result, menuRows);
                                                });
}
} // namespace velmora::ui
