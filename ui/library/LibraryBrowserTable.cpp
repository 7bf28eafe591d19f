#include "ui/library/LibraryBrowserTable.h"

#include "ui/kit/DragCursor.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/library/LibraryBankMenuDropdown.h"

#include "library/LibraryFileAccess.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::Theme;

LibraryBrowserTable::LibraryBrowserTable()
    : scanFunction ([] (const LibrarySettings& s, bool details, const std::function<bool()>& cancelled)
                    { return LibraryBrowserModel::scan (s, details, cancelled); }),
      shell (makeSystemShell())
{
    setVisible (false);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    progressBar.setTextToDisplay (juce::String::fromUTF8 ("Reading library\xe2\x80\xa6"));
    progressBar.setPercentageDisplay (false);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, Theme::accentPrimary);
    addChildComponent (progressBar);
}

LibraryBrowserTable::~LibraryBrowserTable()
{
    // A running scan sees the new generation at its next poll and stores nothing.
    ++scanState->generation;
    stopTimer();
    bankMenu.reset();
}

void LibraryBrowserTable::setPlatformShell (std::shared_ptr<PlatformShell> newShell)
{
    shell = newShell != nullptr ? std::move (newShell) : makeSystemShell();
}

std::shared_ptr<PlatformShell> LibraryBrowserTable::makeSystemShell()
{
    juce::Component::SafePointer<LibraryBrowserTable> safe (this);
    return PlatformShell::createSystemShell ([safe] (const juce::String& failure)
                                             {
                                                 if (safe != nullptr && safe->onDesktopFailure)
                                                     safe->onDesktopFailure (failure);
                                             });
}

LibraryTableLayout LibraryBrowserTable::getLayout() const
{
    return LibraryTableLayout::calculate (getWidth(), getHeight(), uiScale, importMode && importPrompt.isNotEmpty(),
                                          (int) visibleRows.size());
}

//==================================================================================================
void LibraryBrowserTable::updateTimer()
{
    int interval = 0;
    if (reorder.isDragging() || reorder.isAnimating())
        interval = 16;
    else if (scanning)
        interval = 33;

    if (interval == 0)
        stopTimer();
    else if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

void LibraryBrowserTable::endReorder()
{
    reorder.reset();
    reorderSourceRow = -1;
    updateTimer();
    updateCursor();
}

bool LibraryBrowserTable::canPublish() const
{
    return scanning && ! reorder.isActive() && ! reorder.isDragging() && ! reorder.isAnimating();
}

void LibraryBrowserTable::timerCallback()
{
    if (canPublish())
        publishCompletedScan();

    if (reorder.isDragging())
    {
        const auto layout = getLayout();
        const auto edge = roundHalfAway ((double) (28.0f * uiScale));
        const auto step = std::max (layout.rowHeight / 3, 1);
        if (lastMouseY < layout.rowsArea.getY() + edge)
            scrollOffset -= step;
        else if (lastMouseY > layout.rowsArea.getBottom() - edge)
            scrollOffset += step;
        clampScrollOffset();
    }

    updateTimer();
    repaint();
}

//==================================================================================================
void LibraryBrowserTable::rebuildVisibleRows()
{
    endReorder();
    // Ends the drop animation too: the rows it slides may no longer be where it thinks.
    reorder.startAnimation ({}, {}, -ModifierReorder::animationMs);
    updateTimer();

    visibleRows.clear();
    for (const auto& row : rows)
    {
        if (uncategorisedOnly)
        {
            if (row.category.isNotEmpty())
                continue;
        }
        else if (categoryFilter.isNotEmpty() && ! row.category.equalsIgnoreCase (categoryFilter))
            continue;

        if (searchText.isNotEmpty() && ! row.patchName.containsIgnoreCase (searchText)
            && ! row.category.containsIgnoreCase (searchText))
            continue;

        visibleRows.push_back (row);
    }
    LibraryBrowserModel::sortRows (visibleRows, sortState);

    for (int i = selectedFiles.size(); --i >= 0;)
    {
        const auto& path = selectedFiles[i];
        const auto shown = std::any_of (visibleRows.begin(), visibleRows.end(), [&path] (const LibraryPatchRow& r)
                                        { return r.file.getFullPathName() == path; });
        if (! shown)
            selectedFiles.remove (i);
    }
    if (selectedFiles.size() == 1)
        selectFile (juce::File (selectedFiles[0]));

    clampScrollOffset();
    updateLoadingIndicator();
    repaint();
}

bool LibraryBrowserTable::selectFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    for (size_t i = 0; i < visibleRows.size(); ++i)
        if (visibleRows[i].file.getFullPathName() == path)
        {
            selectSingleRow ((int) i);
            return true;
        }

    const auto inside = [&file] (const juce::File& root) { return root != juce::File() && file.isAChildOf (root); };
    if ((inside (settings.path) || inside (settings.factoryPath)) && file.hasFileExtension (".sfz")
        && library::LibraryFileAccess::exists (file))
    {
        selectedFiles = juce::StringArray (path);
        repaint();
        return true;
    }

    if (! selectedFiles.isEmpty())
    {
        selectedFiles.clear();
        repaint();
    }
    return false;
}

void LibraryBrowserTable::selectSingleRow (int index)
{
    if (index < 0 || index >= (int) visibleRows.size())
        return;

    selectedFiles = juce::StringArray (visibleRows[(size_t) index].file.getFullPathName());
    const auto layout = getLayout();
    const auto rowsHeight = layout.rowsArea.getHeight();
    if (rowsHeight > 0)
    {
        const auto rowTop = index * layout.rowHeight;
        if (rowTop < scrollOffset)
            scrollOffset = rowTop;
        else if (rowTop + layout.rowHeight > scrollOffset + rowsHeight)
            scrollOffset = rowTop + layout.rowHeight - rowsHeight;
    }
    clampScrollOffset();
    repaint();
}

void LibraryBrowserTable::setSortState (LibraryBrowserModel::SortState state)
{
    sortState = state;
    rebuildVisibleRows();
}

void LibraryBrowserTable::setScrollOffset (int offset)
{
    scrollOffset = offset;
    clampScrollOffset();
    repaint();
}

void LibraryBrowserTable::clampScrollOffset()
{
    const auto layout = getLayout();
    const auto maxScroll = std::max (layout.contentHeightOfRows() - layout.rowsArea.getHeight(), 0);
    scrollOffset = std::clamp (scrollOffset, 0, maxScroll);

    if (reorder.isActive())
        reorder.replaceRows (getReorderBounds());
}

std::vector<juce::Rectangle<int>> LibraryBrowserTable::getReorderBounds() const
{
    const auto layout = getLayout();
    std::vector<juce::Rectangle<int>> bounds;
    bounds.reserve (visibleRows.size());
    for (int i = 0; i < (int) visibleRows.size(); ++i)
        bounds.emplace_back (layout.margin, layout.rowsArea.getY() - scrollOffset + i * layout.rowHeight,
                             layout.content.getWidth(), layout.rowHeight);
    return bounds;
}

void LibraryBrowserTable::updateLoadingIndicator()
{
    const auto layout = getLayout();
    const auto width = std::max (1, std::min (layout.content.getWidth() - 24,
                                              roundHalfAway ((double) (300.0f * uiScale))));
    const auto height = roundHalfAway ((double) (24.0f * uiScale));
    const auto below = layout.content.withTrimmedTop (layout.bannerHit.getHeight());
    progressBar.setBounds (below.getCentreX() - width / 2, below.getCentreY() - height / 2, width, height);
    progressBar.setVisible (scanning && visibleRows.empty());
}

void LibraryBrowserTable::updateCursor (juce::ModifierKeys)
{
    setMouseCursor (reorder.isDragging() ? dragCursor() : juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

void LibraryBrowserTable::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    updateCursor (modifiers);
}

void LibraryBrowserTable::resized()
{
    clampScrollOffset();
    updateLoadingIndicator();
}

//==================================================================================================
juce::Rectangle<int> LibraryBrowserTable::getScrollbarBounds() const
{
    return getLayout().scrollbar;
}

juce::Range<int> LibraryBrowserTable::getThumbRange() const
{
    const auto layout = getLayout();
    const auto track = layout.scrollbar;
    if (track.isEmpty())
        return {};
    const auto content = layout.contentHeightOfRows();
    const auto length = LibraryTableLayout::thumbLength (track.getHeight(), content, uiScale);
    const auto d = content - track.getHeight() >= 2 ? content - track.getHeight() : 1;
    const auto top = track.getY()
                     + roundHalfEven ((double) std::max (0, track.getHeight() - length) * scrollOffset / (double) d);
    return juce::Range<int>::withStartAndLength (top, length);
}

void LibraryBrowserTable::scrollThumbTo (int thumbTop)
{
    const auto layout = getLayout();
    const auto track = layout.scrollbar;
    if (track.getWidth() <= 0 || track.getHeight() == 0)
        return;
    const auto content = layout.contentHeightOfRows();
    const auto length = LibraryTableLayout::thumbLength (track.getHeight(), content, uiScale);
    if (length < 1)
        return;
    const auto travel = std::max (1, track.getHeight() - length);
    const auto pos = std::clamp (thumbTop - track.getY(), 0, travel);
    const auto maxScroll = std::max (0, content - track.getHeight());
    scrollOffset = roundHalfEven ((double) maxScroll * pos / (double) travel);
    clampScrollOffset();
}

juce::String LibraryBrowserTable::getEmptyMessage() const
{
    if (scanMessage.isNotEmpty())
        return scanMessage;
    if (! library::LibraryFileAccess::isLibrary (settings.path))
        return "Set the Library Folder in Settings";
    // Rows that the filters hide all away are "no match", not "no files"; that includes an
    // "Uncategorized" view of a library whose rows all have a category.
    if (searchText.isNotEmpty() || ! rows.empty())
        return "No matching instruments";
    return categoryFilter.isEmpty() ? "No SFZ files in this folder" : "No matching instruments";
}
} // namespace velmora::ui
