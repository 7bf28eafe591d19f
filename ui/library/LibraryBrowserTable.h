#pragma once

#include "ui/kit/ModifierReorder.h"
#include "ui/library/LibraryBrowserModel.h"
#include "ui/library/LibraryTableLayout.h"
#include "ui/library/PlatformShell.h"

#include "settings/library/LibrarySettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::ui
{
class LibraryBankMenuDropdown;

/** The library browser's table: a header of eight sortable columns over the scanned patches, with a
    search and category filter, a multi-row selection, Ctrl-drag reordering into the stored manual order,
    the right-click bank menu and, in import mode, a prompt banner with Cancel. Scans run on one shared
    background thread (refresh); the table's timer takes a finished scan over on the message thread.
    Message thread only, apart from the scan job, which touches nothing but its ScanState. */
class LibraryBrowserTable : public juce::Component, private juce::Timer
{
public:
    using LibrarySettings = library_settings::LibrarySettings;
    /** What a scan job runs: settings, read file details, cancel predicate. */
    using ScanFunction = std::function<std::vector<LibraryPatchRow> (const LibrarySettings&, bool,
                                                                    const std::function<bool()>&)>;

    /** Shared by the table and each queued scan job; every field below the mutex is guarded by it. */
    struct ScanState
    {
        std::atomic<std::uint64_t> generation{ 0 };
        std::mutex mutex;
        std::uint64_t completedGeneration = 0;
        std::vector<LibraryPatchRow> rows;
        std::optional<LibrarySettings> loadedSettings;
        juce::String startupPatchAtStart;
        std::vector<juce::String> orderAtStart;
        juce::String errorText;
    };

    LibraryBrowserTable();
    ~LibraryBrowserTable() override;

    //==============================================================================================
    std::function<void (const LibrarySettings&)> onLibrarySettingsChanged;
    std::function<void()> onCategoriesChanged; // the category list may have changed (a scan was taken over)
    std::function<void()> onScanStateChanged;  // a scan started or was taken over
    std::function<void (const juce::File&)> onLoadFile;
    std::function<void (const juce::File&)> onImportFile;
    std::function<void()> onCancelImport;
    std::function<void (const juce::File&)> onLearnProgramChange;
    /** The desktop could not show a location or open a file (its text names the path). */
    std::function<void (const juce::String&)> onDesktopFailure;
    std::function<void (const juce::String&)> onNotice; // something the user must be told (a damaged file set aside)
    /** A learned program change was stored for the file that waited for one. */
    std::function<void (const library_settings::ProgramChangeAddress&)> onProgramChangeAssigned;

    LibrarySettings settings;
    std::vector<LibraryPatchRow> rows;        // every scanned row, in manual order
    std::vector<LibraryPatchRow> visibleRows; // after the filters and the sort
    juce::String searchText;
    juce::String categoryFilter; // empty: every category
    bool uncategorisedOnly = false;
    bool lastScanSucceeded = false;
    float uiScale = 1.0f;
    bool importMode = false;
    int importKind = 0; // 1: only "Tone" rows can be picked, 2: only "Drums" rows
    juce::String importPrompt;

    //==============================================================================================
    /** Starts a background scan of settings; a pending metadata reload is never lost to a later plain
        refresh. Returns at once. */
    void refresh (bool reloadMetadata);
    /** Takes a finished scan over, when it belongs to the latest refresh (run by the timer). */
    void publishCompletedScan();

    void rebuildVisibleRows();
    bool selectFile (const juce::File& file);
    void selectSingleRow (int index);
    void selectRow (int row, const juce::MouseEvent& event);
    void clampScrollOffset();
    std::vector<juce::Rectangle<int>> getReorderBounds() const;
    void updateLoadingIndicator();
    void updateCursor (juce::ModifierKeys modifiers = {});

    juce::Rectangle<int> getScrollbarBounds() const;
    void scrollThumbTo (int thumbTop);
    /** The thumb's top and length in the current scroll position; empty without a scrollbar. */
    juce::Range<int> getThumbRange() const;

    void showBankMenu (juce::Point<int> screenPosition, int row);
    void moveFilesToPosition (int position, const std::vector<juce::File>& files);
    void promptNewBank (std::vector<juce::File> files, juce::Component* parent, juce::Rectangle<int> anchor);

    /** The layout of the current size, scale, banner and visible row count. */
    LibraryTableLayout getLayout() const;
    /** The message the rows area shows when no row is visible and no scan runs. */
    juce::String getEmptyMessage() const;

    //==============================================================================================
    const juce::StringArray& getSelectedFiles() const noexcept { return selectedFiles; }
    const LibraryBrowserModel::SortState& getSortState() const noexcept { return sortState; }
    void setSortState (LibraryBrowserModel::SortState state);
    int getScrollOffset() const noexcept { return scrollOffset; }
    void setScrollOffset (int offset);
    bool isScanning() const noexcept { return scanning; }
    bool isReloadMetadataPending() const noexcept { return reloadMetadataPending; }
    const juce::String& getScanMessage() const noexcept { return scanMessage; }
    const juce::String& getProgramChangeLearnFile() const noexcept { return programChangeLearnFile; }
    void clearProgramChangeLearnFile() { programChangeLearnFile = {}; }
    /** A program change arrived while a file waits for one: the address is stored for that file (which
        stops waiting), the settings are reported, the table rescans and selects the file, and
        onProgramChangeAssigned hears the address. False, with nothing stored, when no file waits or
        the waiting file no longer exists (it stops waiting all the same). */
    bool assignProgramChange (const library_settings::ProgramChangeAddress& address);
    /** "Learn PC": the file (when it exists; else none) waits for the next program change, and
        onLearnProgramChange asks for it. */
    void learnProgramChange (const juce::File& file);
    LibraryBankMenuDropdown* getBankMenu() const noexcept { return bankMenu.get(); }
    const std::shared_ptr<ScanState>& getScanState() const noexcept { return scanState; }
    const ModifierReorder& getReorder() const noexcept { return reorder; }
    ModifierReorder& getReorder() noexcept { return reorder; }
    bool isTimerRunningForTest() const noexcept { return isTimerRunning(); }
    int getTimerIntervalForTest() const noexcept { return getTimerInterval(); }

    /** Replaces the scan the jobs run (LibraryBrowserModel::scan); for tests that hold a scan back. */
    void setScanFunction (ScanFunction function) { scanFunction = std::move (function); }
    /** Replaces the shell that reveals and edits files; null restores the system's. */
    void setPlatformShell (std::shared_ptr<PlatformShell> shell);

    //==============================================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;

private:
    void timerCallback() override;
    void updateTimer();
    void endReorder();
    bool canPublish() const;
    bool isPickable (const LibraryPatchRow& row) const;
    int rowAt (juce::Point<int> position) const;
    void persistManualOrder();
    void commitReorder();
    void loadRow (int index);
    void closeBankMenuLater();
    std::vector<juce::File> bankMenuTargets (int row) const;
    void chooseOpenOnStartup (const std::vector<juce::File>& targets);
    void chooseShowLocation (const std::vector<juce::File>& targets);
    void chooseEditAsText (const std::vector<juce::File>& targets);
    void chooseProgramChange (const juce::File& file, bool hadProgramChange);
    void chooseMove (int kind, const std::vector<juce::File>& targets);
    void paintRows (juce::Graphics&, const LibraryTableLayout&);
    void paintHeader (juce::Graphics&, const LibraryTableLayout&, juce::Colour accent);
    void paintBanner (juce::Graphics&, const LibraryTableLayout&, juce::Colour accent);
    void paintScrollbar (juce::Graphics&, const LibraryTableLayout&, juce::Colour accent);

    std::shared_ptr<ScanState> scanState = std::make_shared<ScanState>();
    bool scanning = false;
    bool reloadMetadataPending = false;
    double progressValue = -1.0;
    juce::ProgressBar progressBar{ progressValue };
    juce::String scanMessage;
    juce::StringArray selectedFiles;
    LibraryBrowserModel::SortState sortState;
    int scrollOffset = 0;
    bool scrollbarDragging = false;
    bool scrollbarHovered = false;
    int thumbGrabOffset = 0;
    ModifierReorder reorder;
    int reorderSourceRow = -1; // the row a Ctrl-press prepared a reorder on
    int lastMouseY = 0;
    std::unique_ptr<LibraryBankMenuDropdown> bankMenu;
    juce::String programChangeLearnFile;
    ScanFunction scanFunction;
    std::shared_ptr<PlatformShell> makeSystemShell();
    std::shared_ptr<PlatformShell> shell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryBrowserTable)
};
} // namespace velmora::ui
