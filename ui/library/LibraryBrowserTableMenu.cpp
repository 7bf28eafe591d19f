/*
 * Opens a menu for the table's rows and carries out what is picked in it, from setting a category
 * to moving rows in the manual order. showBankMenu fixes the target files when the menu opens and
 * hands the menu callbacks that hold a safe pointer to the table. Handlers that change the shared
 * settings report them through onLibrarySettingsChanged and refresh or repaint. The menu is
 * destroyed from a later message, since its own callback is still running when a choice arrives.
 */
#include "ui/library/LibraryBrowserTable.h"

#include "ui/kit/UiMath.h"
#include "ui/library/LibraryBankMenuDropdown.h"
#include "ui/widgets/ValueEditDialog.h"

#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/SfzLibraryArchive.h"
#include "settings/library/LibraryPaths.h"

#include <algorithm>
#include <utility>

namespace velmora::ui
{
namespace
{
using library::platform_paths::samePath;
using SafeTable = juce::Component::SafePointer<LibraryBrowserTable>;

juce::Component& topLevelOf (juce::Component& component)
{
    auto* top = &component;
    while (auto* parent = top->getParentComponent())
        top = parent;
    return *top;
}

// The empty check is needed because containsOnly is true for an empty string. Signs and decimal
// points are refused, so "-3" and "2.5" both fail.
bool isAllDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}
} // namespace

// Makes the row the whole selection, or with Shift selects the range between it and the topmost
// selected visible row. With rows 3 to 6 selected, a Shift-click on row 1 finds anchor 3 and
// selects 1 to 3, while one on row 8 selects 3 to 8.
void LibraryBrowserTable::selectRow (int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) visibleRows.size())
        return;

    if (event.mods.isShiftDown() && ! selectedFiles.isEmpty())
    {
        auto anchor = row;
        for (int r = 0; r < (int) visibleRows.size(); ++r)
            if (selectedFiles.contains (visibleRows[(size_t) r].file.getFullPathName()))
            {
                anchor = r;
                break;
            }
        selectedFiles.clear();
        for (int r = std::min (anchor, row); r <= std::max (anchor, row); ++r)
            selectedFiles.addIfNotAlreadyThere (visibleRows[(size_t) r].file.getFullPathName());
    }
    else
        selectedFiles = juce::StringArray (visibleRows[(size_t) row].file.getFullPathName());
    repaint();
}

// A clicked row inside the selection stands for the selected rows that are visible, in display
// order; a row outside it stands for itself alone and leaves the selection as it was. A row out of
// range gives an empty list, and showBankMenu then opens nothing.
std::vector<juce::File> LibraryBrowserTable::bankMenuTargets (int row) const
{
    std::vector<juce::File> targets;
    if (row < 0 || row >= (int) visibleRows.size())
        return targets;
    const auto& clicked = visibleRows[(size_t) row].file;
    if (! selectedFiles.contains (clicked.getFullPathName()))
        return { clicked };
    for (const auto& r : visibleRows)
        if (selectedFiles.contains (r.file.getFullPathName()))
            targets.push_back (r.file);
    return targets;
}

// Posts the reset because the callers can run inside a callback that the menu owns; resetting at
// once would destroy the function being executed. The table can be gone before the message
// arrives, hence the safe pointer.
void LibraryBrowserTable::closeBankMenuLater()
{
    juce::MessageManager::callAsync ([safe = SafeTable (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->bankMenu.reset();
                                     });
}

void LibraryBrowserTable::showBankMenu (juce::Point<int> screenPosition, int row)
{
    const auto targets = bankMenuTargets (row);
    if (targets.empty())
        return;

    bankMenu.reset();

    // Items for a single file act on the first target, the topmost in display order, so the menu's
    // startup and program change states are read from it.
    const auto first = targets.front();
    const auto firstPath = first.getFullPathName();
    const auto hasProgramChange = settings.programChanges.count (firstPath) > 0;

    auto menu = std::make_unique<LibraryBankMenuDropdown>();
    menu->categoryNames = LibraryBrowserModel::getOrderedCategoryNames (settings, rows);
    menu->uiScale = uiScale;
    menu->isStartupPatch = settings.startupPatch != juce::File()
                           && samePath (settings.startupPatch.getFullPathName(), firstPath);
    menu->hasProgramChange = hasProgramChange;
    menu->canEdit = std::none_of (targets.begin(), targets.end(), [this] (const juce::File& f)
                                  { return library_settings::isFactoryPatch (settings, f); });
    menu->hoveredItem = -1;
    menu->hoveredSubmenuItem = -1;
    menu->submenuOpen = false;

    auto& top = topLevelOf (*this);
    menu->menuPosition = top.getLocalPoint (nullptr, screenPosition);

    const SafeTable safe (this);
    menu->onCategoryChosen = [safe, targets] (const juce::String& name)
    {
        if (safe == nullptr)
            return;
        // The assignment has to come before refresh, which copies the settings for its scan.
        LibraryBrowserModel::assignBank (safe->settings, targets, name);
        if (safe->onLibrarySettingsChanged)
            safe->onLibrarySettingsChanged (safe->settings);
        safe->refresh (false);
        safe->closeBankMenuLater();
    };
    menu->onNewCategoryChosen = [safe, targets] (juce::Rectangle<int> anchor)
    {
        if (safe == nullptr)
            return;
        safe->promptNewBank (targets, &topLevelOf (*safe), anchor);
        safe->closeBankMenuLater();
    };
    menu->onOpenOnStartupChosen = [safe, targets]
    {
        if (safe != nullptr)
            safe->chooseOpenOnStartup (targets);
    };
    menu->onShowLocationChosen = [safe, targets]
    {
        if (safe != nullptr)
            safe->chooseShowLocation (targets);
    };
    menu->onEditAsTextChosen = [safe, targets]
    {
        if (safe != nullptr)
            safe->chooseEditAsText (targets);
    };
    menu->onProgramChangeChosen = [safe, first, hasProgramChange]
    {
        if (safe != nullptr)
            safe->chooseProgramChange (first, hasProgramChange);
    };
    menu->onDismissed = [safe]
    {
        if (safe != nullptr)
            safe->closeBankMenuLater();
    };
    menu->onMoveChosen = [safe, targets] (int kind)
    {
        if (safe == nullptr)
            return;
        // chooseMove destroys the menu at once, and with it this callback, so the call has to wait
        // for a later message.
        juce::MessageManager::callAsync ([safe, targets, kind]
                                         {
                                             if (safe != nullptr)
                                                 safe->chooseMove (kind, targets);
                                         });
    };

    menu->setVisible (true);
    top.addAndMakeVisible (*menu);
    menu->setBounds (0, 0, top.getWidth(), top.getHeight());
    menu->toFront (true);
    if (menu->isShowing())
        menu->grabKeyboardFocus();
    bankMenu = std::move (menu);
}

// Works as a toggle: choosing the current startup patch again clears it. A repaint is enough,
// since paintRows reads the startup patch from the settings and the rows do not change.
void LibraryBrowserTable::chooseOpenOnStartup (const std::vector<juce::File>& targets)
{
    if (! targets.empty())
    {
        const auto& first = targets.front();
        if (settings.startupPatch != juce::File()
            && samePath (settings.startupPatch.getFullPathName(), first.getFullPathName()))
            settings.startupPatch = juce::File();
        else
            settings.startupPatch = first;
        if (onLibrarySettingsChanged)
            onLibrarySettingsChanged (settings);
        repaint();
    }
    closeBankMenuLater();
}

void LibraryBrowserTable::chooseShowLocation (const std::vector<juce::File>& targets)
{
    if (! targets.empty())
    {
        juce::File archive;
        juce::String entry;
        const auto& first = targets.front();
        // An archive entry has no file of its own on disk, so the archive is revealed in its
        // place.
        shell->revealToUser (library::SfzLibraryArchive::splitEntryPath (first, archive, entry) ? archive : first);
    }
    closeBankMenuLater();
}

void LibraryBrowserTable::chooseEditAsText (const std::vector<juce::File>& targets)
{
    if (! targets.empty())
    {
        const auto& file = targets.front();
        if (library::LibraryFileAccess::isReadOnlyDestination (file))
            shell->showInformation ("Read-only Factory Instrument",
                                    "Load this instrument and use Save As to create your own SFZ file before "
                                    "editing it as text.");
        else if (library::LibraryFileAccess::exists (file))
            shell->openInTextEditor (file);
    }
    closeBankMenuLater();
}

void LibraryBrowserTable::chooseProgramChange (const juce::File& file, bool hadProgramChange)
{
    const auto path = file.getFullPathName();
    if (! hadProgramChange)
    {
        learnProgramChange (file);
    }
    else
    {
        // Ends a learn that waits for this same file; otherwise the next address passed to
        // assignProgramChange would bring the entry back.
        if (programChangeLearnFile.isNotEmpty() && samePath (programChangeLearnFile, path))
            programChangeLearnFile = {};
        if (! library_settings::isFactoryPatch (settings, file))
            settings.programChanges.erase (path);
        if (onLibrarySettingsChanged)
            onLibrarySettingsChanged (settings);
        refresh (false);
    }
    closeBankMenuLater();
}

// Marks the file as waiting for an address, which assignProgramChange then supplies. One file can
// wait at a time: a new call replaces the last, and a file that does not exist cancels the wait.
void LibraryBrowserTable::learnProgramChange (const juce::File& file)
{
    programChangeLearnFile = library::LibraryFileAccess::exists (file) ? file.getFullPathName() : juce::String();
    if (programChangeLearnFile.isNotEmpty() && onLearnProgramChange)
        onLearnProgramChange (file);
    repaint();
}

bool LibraryBrowserTable::assignProgramChange (const library_settings::ProgramChangeAddress& address)
{
    if (programChangeLearnFile.isEmpty())
        return false;
    // Emptied before the existence check, so one learn consumes one address even when the file is
    // gone.
    const juce::File file (std::exchange (programChangeLearnFile, {}));
    if (! library::LibraryFileAccess::exists (file))
        return false;

    settings.programChanges[file.getFullPathName()] = address;
    if (onLibrarySettingsChanged)
        onLibrarySettingsChanged (settings);
    refresh (false);
    selectFile (file);
    if (onProgramChangeAssigned)
        onProgramChangeAssigned (address);
    return true;
}

// Kind 0 moves the targets to the front, 2 to the end, and 1 asks for the position. It runs from a
// posted message, so the menu can be destroyed directly.
void LibraryBrowserTable::chooseMove (int kind, const std::vector<juce::File>& targets)
{
    bankMenu.reset();
    // The last start position at which the block still fits: 10 rows and 3 targets give 8, so the
    // block fills 8 to 10.
    const auto last = (int) rows.size() - (int) targets.size() + 1;
    if (kind == 0)
        moveFilesToPosition (1, targets);
    else if (kind == 2)
        moveFilesToPosition (last, targets);
    else if (kind == 1)
    {
        const SafeTable safe (this);
        const auto count = targets.size();
        ValueEditDialog::showFor (
            *this, "First position (1-" + juce::String (last) + ")", "1",
            [safe, targets] (const juce::String& text)
            {
                if (safe != nullptr && isAllDigits (text))
                    safe->moveFilesToPosition (text.getIntValue(), targets);
            },
            {}, {},
            [safe, count] (const juce::String& text)
            {
                // Nine digits at most keep the later getIntValue within int, as 999999999 is below
                // 2147483647.
                if (safe == nullptr || ! isAllDigits (text) || text.length() > 9)
                    return false;
                const auto value = text.getLargeIntValue();
                const auto highest = (juce::int64) safe->rows.size() - (juce::int64) count + 1;
                return value >= 1 && value <= highest;
            });
    }
}

// Moves the named rows as one block to a 1-based position and stores the new manual order. Block
// and remaining rows keep their list order, whatever the order of files: without factory rows,
// moving E and D to 2 in A B C D E gives A D E B C.
void LibraryBrowserTable::moveFilesToPosition (int position, const std::vector<juce::File>& files)
{
    const auto named = [&files] (const juce::File& f)
    {
        const auto path = f.getFullPathName();
        return std::any_of (files.begin(), files.end(), [&path] (const juce::File& g)
                            { return samePath (g.getFullPathName(), path); });
    };

    std::vector<LibraryPatchRow> block, others;
    // A factory patch stays with the others even when named, so it is not moved.
    for (const auto& row : rows)
        (named (row.file) && ! library_settings::isFactoryPatch (settings, row.file) ? block : others).push_back (row);

    if (block.empty() || position < 1 || position > (int) others.size() + 1)
        return;

    const auto factoryCount = (int) std::count_if (others.begin(), others.end(), [this] (const LibraryPatchRow& r)
                                                   { return library_settings::isFactoryPatch (settings, r.file); });
    // Leaves at least as many places in front as there are factory rows: with 4 of them, position
    // 1 becomes 5. The result cannot exceed others.size() + 1, so the insertion stays in range.
    const auto start = std::max (position, factoryCount + 1);

    auto reordered = others;
    reordered.insert (reordered.begin() + (start - 1), block.begin(), block.end());

    const auto unchanged = std::equal (reordered.begin(), reordered.end(), rows.begin(), rows.end(),
                                       [] (const LibraryPatchRow& a, const LibraryPatchRow& b)
                                       { return samePath (a.file.getFullPathName(), b.file.getFullPathName()); });
    if (unchanged)
        return;

    rows = std::move (reordered);
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k].index = (std::int32_t) k + 1;
    LibraryBrowserModel::updateManualOrder (settings, rows);
    // Another sort column would hide the effect of the move, so index order is set before the
    // visible rows are rebuilt.
    sortState = { LibraryBrowserModel::sortByIndex, true };
    rebuildVisibleRows();

    const auto firstMoved = block.front().file.getFullPathName();
    for (size_t j = 0; j < visibleRows.size(); ++j)
        if (samePath (visibleRows[j].file.getFullPathName(), firstMoved))
        {
            scrollOffset = (int) j * getLayout().rowHeight;
            break;
        }
    clampScrollOffset();

    if (onLibrarySettingsChanged)
        onLibrarySettingsChanged (settings);
    repaint();
}

// Takes the files by value because the dialog answers later, when the menu and its captured list
// may be gone.
void LibraryBrowserTable::promptNewBank (std::vector<juce::File> files, juce::Component* parent,
                                         juce::Rectangle<int> anchor)
{
    if (parent == nullptr)
        return;
    const SafeTable safe (this);
    ValueEditDialog::showFor (*parent, "Create New Category", {},
                              [safe, files = std::move (files)] (const juce::String& text)
                              {
                                  if (safe == nullptr)
                                      return;
                                  LibraryBrowserModel::assignBank (safe->settings, files, text);
                                  if (safe->onLibrarySettingsChanged)
                                      safe->onLibrarySettingsChanged (safe->settings);
                                  safe->refresh (false);
                              },
                              {}, anchor, {});
}
} // namespace velmora::ui
