#include "ui/library/LibraryBrowserTable.h"

#include "ui/kit/UiMath.h"
#include "ui/library/LibraryBankMenuDropdown.h"
#include "ui/library/LibraryRowLook.h"

#include "settings/library/LibraryPaths.h"

#include <algorithm>
#include <set>

namespace velmora::ui
{
namespace
{
bool commandAlone (const juce::ModifierKeys& m)
{
    return m.isCommandDown() && ! m.isShiftDown();
}

bool loadsOnClick (const juce::ModifierKeys& m)
{
    return ! m.isShiftDown() && ! m.isCommandDown();
}
} // namespace

bool LibraryBrowserTable::isPickable (const LibraryPatchRow& row) const
{
    return LibraryRowLook::isEnabled (row, importMode, importKind);
}

int LibraryBrowserTable::rowAt (juce::Point<int> position) const
{
    const auto layout = getLayout();
    const auto area = layout.rowsArea;
    if (position.y < area.getY() || position.y >= area.getBottom() || position.x < area.getX()
        || position.x >= area.getRight() || layout.rowHeight <= 0)
        return -1;
    const auto row = (position.y - area.getY() + scrollOffset) / layout.rowHeight;
    return row < (int) visibleRows.size() ? row : -1;
}

void LibraryBrowserTable::loadRow (int index)
{
    if (onLoadFile && index >= 0 && index < (int) visibleRows.size())
        onLoadFile (visibleRows[(size_t) index].file);
}

void LibraryBrowserTable::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();
    endReorder();
    if (! e.mods.isPopupMenu())
        bankMenu.reset();

    const auto layout = getLayout();
    const auto position = e.getPosition();

    if (! layout.scrollbar.isEmpty() && layout.scrollbar.contains (position))
    {
        scrollbarDragging = true;
        const auto thumb = getThumbRange();
        if (thumb.contains (position.y))
            thumbGrabOffset = position.y - thumb.getStart();
        else
        {
            thumbGrabOffset = thumb.getLength() / 2;
            scrollThumbTo (position.y - thumb.getLength() / 2);
        }
        repaint();
        return;
    }

    if (! layout.bannerDrawn.isEmpty() && layout.bannerHit.contains (position))
    {
        if (layout.cancelButton.contains (position) && onCancelImport)
            onCancelImport();
        return;
    }

    if (layout.header.contains (position))
    {
        const auto k = layout.columnAt (position.x);
        if (k < 0)
            return;
        endReorder();
        reorder.startAnimation ({}, {}, -ModifierReorder::animationMs);
        updateTimer();
        const auto key = LibraryTableLayout::columnIds[(size_t) k];
        if (sortState.column == key)
            sortState.ascending = ! sortState.ascending;
        else
            sortState = { key, true };
        LibraryBrowserModel::sortRows (visibleRows, sortState);
        clampScrollOffset();
        repaint();
        return;
    }

    const auto i = rowAt (position);
    if (i < 0)
        return;
    const auto& row = visibleRows[(size_t) i];

    if (importMode && (importKind == 1 || importKind == 2) && ! isPickable (row))
        return;

    if (e.mods.isPopupMenu())
    {
        if (! importMode || ! onImportFile)
            showBankMenu (e.getScreenPosition(), i);
        else
        {
            selectSingleRow (i);
            onImportFile (visibleRows[(size_t) i].file);
        }
        return;
    }

    if (importMode && onImportFile)
    {
        selectSingleRow (i);
        onImportFile (visibleRows[(size_t) i].file);
        return;
    }

    if (! commandAlone (e.mods))
    {
        selectRow (i, e);
        // The second press of a double click has loaded already with its first one.
        if (settings.singleClickLoad && loadsOnClick (e.mods) && e.getNumberOfClicks() <= 1)
            loadRow (i);
        return;
    }

    // Ctrl alone prepares a reorder; factory patches never move.
    if (library_settings::isFactoryPatch (settings, row.file))
        return;
    std::vector<int> selected;
    for (int r = 0; r < (int) visibleRows.size(); ++r)
        if (selectedFiles.contains (visibleRows[(size_t) r].file.getFullPathName()))
        {
            if (library_settings::isFactoryPatch (settings, visibleRows[(size_t) r].file))
                return;
            selected.push_back (r);
        }
    if (reorder.begin (i, selected, getReorderBounds(), e.position.y, e.mods, uiScale))
        reorderSourceRow = i;
    lastMouseY = position.y;
    updateCursor();
    repaint();
}

void LibraryBrowserTable::mouseDrag (const juce::MouseEvent& e)
{
    if (scrollbarDragging)
    {
        scrollThumbTo (e.getPosition().y - thumbGrabOffset);
        repaint();
        return;
    }
    if (! reorder.isActive())
        return;

    const auto wasDragging = reorder.isDragging();
    if (! reorder.updateDrag (e.mouseDownPosition, e.position))
        return;

    // The row the drag started on becomes the selection once the drag starts, unless it was selected.
    if (! wasDragging && reorderSourceRow >= 0 && reorderSourceRow < (int) visibleRows.size())
    {
        const auto path = visibleRows[(size_t) reorderSourceRow].file.getFullPathName();
        if (! selectedFiles.contains (path))
            selectedFiles = juce::StringArray (path);
    }
    lastMouseY = e.getPosition().y;
    updateTimer();
    updateCursor();
    repaint();
}

void LibraryBrowserTable::commitReorder()
{
    const auto drop = reorder.getDrop();
    if (drop.changed)
    {
        std::vector<LibraryPatchRow> reordered;
        reordered.reserve (drop.order.size());
        for (auto old : drop.order)
            reordered.push_back (visibleRows[(size_t) old]);
        visibleRows = std::move (reordered);
        for (size_t k = 0; k < visibleRows.size(); ++k)
            visibleRows[k].index = (std::int32_t) k + 1;
    }

    reorder.startAnimation (drop, getReorderBounds());
    reorder.reset();
    reorderSourceRow = -1;
    updateTimer();
    updateCursor();

    if (drop.changed)
    {
        sortState = { LibraryBrowserModel::sortByIndex, true };

        // The visible rows take the slots visible rows held; hidden rows keep theirs.
        std::set<juce::String, library_settings::CodePointLess> shown;
        for (const auto& row : visibleRows)
            shown.insert (row.file.getFullPathName());
        size_t next = 0;
        for (auto& row : rows)
            if (next < visibleRows.size() && shown.count (row.file.getFullPathName()) > 0)
                row = visibleRows[next++];

        std::stable_partition (rows.begin(), rows.end(), [this] (const LibraryPatchRow& row)
                               { return library_settings::isFactoryPatch (settings, row.file); });
        for (size_t k = 0; k < rows.size(); ++k)
            rows[k].index = (std::int32_t) k + 1;
        persistManualOrder();

        visibleRows.clear();
        for (const auto& row : rows)
            if (shown.count (row.file.getFullPathName()) > 0)
                visibleRows.push_back (row);
    }
}

void LibraryBrowserTable::persistManualOrder()
{
    LibraryBrowserModel::updateManualOrder (settings, rows);
    if (onLibrarySettingsChanged)
        onLibrarySettingsChanged (settings);
}

void LibraryBrowserTable::mouseUp (const juce::MouseEvent&)
{
    if (scrollbarDragging)
    {
        scrollbarDragging = false;
        repaint();
        return;
    }

    if (reorder.isDragging())
        commitReorder();
    else if (reorder.isActive())
    {
        // A Ctrl-click that never moved far enough toggles the row in the selection.
        if (reorderSourceRow >= 0 && reorderSourceRow < (int) visibleRows.size())
        {
            const auto path = visibleRows[(size_t) reorderSourceRow].file.getFullPathName();
            if (selectedFiles.contains (path))
                selectedFiles.removeString (path);
            else
                selectedFiles.add (path);
        }
        endReorder();
    }
    else
        endReorder();

    updateTimer();
    repaint();
}

void LibraryBrowserTable::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto layout = getLayout();
    if (! layout.scrollbar.isEmpty() && layout.scrollbar.contains (e.getPosition()))
        return;
    const auto i = rowAt (e.getPosition());
    if (i < 0)
        return;
    if (importMode && (importKind == 1 || importKind == 2) && ! isPickable (visibleRows[(size_t) i]))
        return;

    if (importMode && onImportFile)
    {
        selectSingleRow (i);
        onImportFile (visibleRows[(size_t) i].file);
        return;
    }
    if (! settings.singleClickLoad && loadsOnClick (e.mods))
        loadRow (i);
}

bool LibraryBrowserTable::keyPressed (const juce::KeyPress& key)
{
    if (visibleRows.empty())
        return false;

    auto current = 0;
    for (int r = 0; r < (int) visibleRows.size(); ++r)
        if (selectedFiles.contains (visibleRows[(size_t) r].file.getFullPathName()))
        {
            current = r;
            break;
        }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        loadRow (current);
        return true;
    }

    const auto up = key.getKeyCode() == juce::KeyPress::upKey;
    if (! up && key.getKeyCode() != juce::KeyPress::downKey)
        return false;

    const auto next = up ? std::max (current, 1) - 1 : std::min (current + 1, (int) visibleRows.size() - 1);
    selectSingleRow (next);
    if (settings.singleClickLoad)
        loadRow (next);
    return true;
}

void LibraryBrowserTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scrollOffset -= roundHalfAway ((double) (wheel.deltaY * 120.0f * uiScale));
    clampScrollOffset();
    repaint();
}

void LibraryBrowserTable::mouseMove (const juce::MouseEvent& e)
{
    const auto track = getScrollbarBounds();
    const auto hovered = ! track.isEmpty() && track.contains (e.getPosition());
    if (hovered != scrollbarHovered)
    {
        scrollbarHovered = hovered;
        repaint();
    }
    updateCursor (e.mods);
}
} // namespace velmora::ui
