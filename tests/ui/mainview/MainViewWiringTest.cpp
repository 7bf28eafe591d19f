/*
 * Checks that the callbacks of MainView's children are bound and that firing them ends in the
 * right public callback of the view. A table of bindings describes each child callback, how to
 * fire it and which public callback should be recorded; one test runs the whole table twice, first
 * with no public callback bound and then with a MainViewCallbackRecorder on a fresh view for each
 * row. Further tests cover the callbacks of the edit state, the recorder's own answers and the
 * merging of groups. The rows read the first two groups of the panel, so groups have to be loaded
 * before one is fired, and the recorder is attached after loading so that its log starts empty.
 */
#include "tests/ui/mainview/MainViewComponentFixture.h"
#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
/** One binding: how to fire the child's callback, and what the recorder then sees of it (empty: a
    handler whose body belongs to a later behaviour; firing it must stay silent). */
struct Binding
{
    // Also used as the trace text, so a failure inside the loops can be matched to its row.
    const char* name;
    // Takes the view as an argument instead of capturing one, because the second pass replaces the
    // view for each row and a captured reference would dangle.
    std::function<bool (MainView&)> isBound;
    // Calls the child's callback as the child itself would. Some rows also check the returned
    // value here, so an expectation can fail inside this function as well as after it.
    std::function<void (MainView&)> fire;
    // The name under which the recorder logs the public callback. With a name, at least one such
    // call is required and other calls are allowed; with null, the log has to stay completely
    // empty. Only the pointer is stored, so the text has to outlive the table, as string literals
    // do.
    const char* expected = nullptr;
};

// A template because the callbacks have many different signatures. The conversion of std::function
// to bool is explicit, so returning it as bool needs the cast.
template <typename Callback>
bool bound (const Callback& callback)
{
    return static_cast<bool> (callback);
}

// Builds the table without touching a view: the lambdas run later, on whichever view they are
// given. Callbacks that take arguments or sit on different children are written out as rows, while
// the plain menu commands are appended by two loops at the end. A new child callback needs a row
// here and a new total in the test that runs the table.
std::vector<Binding> bindings()
{
    using Fx = fx::RackType;
    // The id is looked up when a row fires and not when the table is built, so it fits the view of
    // that moment. The rows copy this lambda with [=], since they live on after this function has
    // returned.
    const auto firstGroup = [] (MainView& v) { return v.getGroupsPanel().getGroupItems().front()->editGroupId; };
    // Index 1 is read without a check, so at least two groups must be loaded before a row that
    // uses it is fired.
    const auto secondGroup = [] (MainView& v) { return v.getGroupsPanel().getGroupItems()[1]->editGroupId; };
    // Rows without a last entry must record nothing. Clicking drum note 38, for example, stays
    // inside the view, while pressing the same note has to reach onAuditionNoteOn. The remove
    // request expects false in both passes: first nothing is bound that could carry it out, and
    // later the recorder has been given no answer and so returns false. Copying an empty list of
    // groups must return false as well. The {} arguments are default-built values, which is enough
    // here because the rows test the route and not the data that travels along it.
    std::vector<Binding> b{
        // Groups panel.
        { "selection", [] (MainView& v) { return bound (v.getGroupsPanel().onSelectionChanged); },
          [=] (MainView& v) { v.getGroupsPanel().onSelectionChanged (secondGroup (v), true, { secondGroup (v) }); },
          "onGroupRuntimeSettingsChanged" },
        { "enable toggled", [] (MainView& v) { return bound (v.getGroupsPanel().onGroupEnabledChanged); },
          [=] (MainView& v) { v.getGroupsPanel().onGroupEnabledChanged (firstGroup (v), false); },
          "onGroupEnabledChanged" },
        { "group added", [] (MainView& v) { return bound (v.getGroupsPanel().onGroupAdded); },
          [=] (MainView& v) { v.getGroupsPanel().onGroupAdded (99, firstGroup (v)); },
          "onGroupRuntimeSettingsChanged" },
        { "groups reordered", [] (MainView& v) { return bound (v.getGroupsPanel().onToneGroupsReordered); },
          [] (MainView& v)
          {
              // Starts from the order on display, so the list holds exactly the ids the panel
              // knows and is a valid permutation for any set of groups.
              auto order = v.getGroupsPanel().getEditGroupIdsInDisplayOrder();
              // Reversing gives a real change of order whenever there are two or more groups: ids
              // 1, 2, 3 become 3, 2, 1.
              std::reverse (order.begin(), order.end());
              v.getGroupsPanel().onToneGroupsReordered (order);
          },
          "onGroupOrderChanged" },
        { "copy group state", [] (MainView& v) { return bound (v.getGroupsPanel().onCopyGroupState); },
          [=] (MainView& v) { v.getGroupsPanel().onCopyGroupState (firstGroup (v), secondGroup (v)); },
          "onFxSlotEffectChanged" },
        { "copy group", [] (MainView& v) { return bound (v.getGroupsPanel().onCopyGroup); },
          [] (MainView& v) { EXPECT_FALSE (v.getGroupsPanel().onCopyGroup ({})); } },
        { "copy group settings", [] (MainView& v) { return bound (v.getGroupsPanel().onCopyGroupSettings); },
          [=] (MainView& v) { v.getGroupsPanel().onCopyGroupSettings (firstGroup (v)); } },
        { "import group", [] (MainView& v) { return bound (v.getGroupsPanel().onImportGroup); },
          [] (MainView& v) { v.getGroupsPanel().onImportGroup(); } },
        { "import note", [] (MainView& v) { return bound (v.getGroupsPanel().onImportNote); },
          [] (MainView& v) { v.getGroupsPanel().onImportNote (38); } },
        { "copy drum note", [] (MainView& v) { return bound (v.getGroupsPanel().onCopyDrumNotes); },
          [] (MainView& v) { v.getGroupsPanel().onCopyDrumNotes (38); },
          "onCopyDrumNoteContent" },
        { "paste drum note", [] (MainView& v) { return bound (v.getGroupsPanel().onPasteDrumNotes); },
          [] (MainView& v) { v.getGroupsPanel().onPasteDrumNotes (38); },
          "onPasteDrumNoteContent" },
        { "can paste drum note", [] (MainView& v) { return bound (v.getGroupsPanel().canPasteDrumNotes); },
          [] (MainView& v) { v.getGroupsPanel().canPasteDrumNotes(); },
          "hasDrumNoteContentClipboard" },
        { "copy drum settings", [] (MainView& v) { return bound (v.getGroupsPanel().onCopyDrumNoteSettings); },
          [] (MainView& v) { v.getGroupsPanel().onCopyDrumNoteSettings (38); } },
        { "paste drum settings", [] (MainView& v) { return bound (v.getGroupsPanel().onPasteDrumNoteSettings); },
          [] (MainView& v) { v.getGroupsPanel().onPasteDrumNoteSettings (38); } },
        { "can paste drum settings", [] (MainView& v) { return bound (v.getGroupsPanel().canPasteDrumNoteSettings); },
          [] (MainView& v) { v.getGroupsPanel().canPasteDrumNoteSettings(); } },
        { "remove requested", [] (MainView& v) { return bound (v.getGroupsPanel().onRemoveGroups); },
          [=] (MainView& v) { EXPECT_FALSE (v.getGroupsPanel().onRemoveGroups ({ firstGroup (v) })); },
          "onRemoveGroups" },
        { "groups removed", [] (MainView& v) { return bound (v.getGroupsPanel().onGroupsRemoved); },
          [] (MainView& v) { v.getGroupsPanel().onGroupsRemoved(); } },
        { "can paste group", [] (MainView& v) { return bound (v.getGroupsPanel().canPasteGroup); },
          [] (MainView& v) { v.getGroupsPanel().canPasteGroup(); } },
        { "can paste group settings", [] (MainView& v) { return bound (v.getGroupsPanel().canPasteGroupSettings); },
          [] (MainView& v) { v.getGroupsPanel().canPasteGroupSettings(); } },
        { "clipboard group", [] (MainView& v) { return bound (v.getGroupsPanel().getClipboardGroup); },
          [] (MainView& v) { v.getGroupsPanel().getClipboardGroup(); } },
        { "paste group", [] (MainView& v) { return bound (v.getGroupsPanel().onPasteGroup); },
          [=] (MainView& v) { v.getGroupsPanel().onPasteGroup (firstGroup (v), "Group A"); } },
        { "paste group settings", [] (MainView& v) { return bound (v.getGroupsPanel().onPasteGroupSettings); },
          [=] (MainView& v) { v.getGroupsPanel().onPasteGroupSettings (firstGroup (v)); },
          "onGroupEnabledChanged" },
        { "rename", [] (MainView& v) { return bound (v.getGroupsPanel().onGroupRenamed); },
          [=] (MainView& v) { v.getGroupsPanel().onGroupRenamed (firstGroup (v), "Group A", "Kick"); },
          "onRenameGroup" },
        { "merge", [] (MainView& v) { return bound (v.getGroupsPanel().onGroupsMerged); },
          [=] (MainView& v)
          { v.getGroupsPanel().onGroupsMerged (firstGroup (v), "Group A", { secondGroup (v) }, { "Group A", "Group B" }, false); },
          "onMergeGroups" },
        { "drum note clicked", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumNoteSelected); },
          [] (MainView& v) { v.getGroupsPanel().onDrumNoteSelected (38); } },
        { "drum notes selected", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumNotesSelected); },
          [] (MainView& v) { v.getGroupsPanel().onDrumNotesSelected (40, { 38, 40 }); } },
        { "drum note pressed", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumNotePressed); },
          [] (MainView& v) { v.getGroupsPanel().onDrumNotePressed (38, 0.8f); },
          "onAuditionNoteOn" },
        { "drum note released", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumNoteReleased); },
          [] (MainView& v) { v.getGroupsPanel().onDrumNoteReleased (38); },
          "onAuditionNoteOff" },
        { "layer focus", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumLayerSelected); },
          [] (MainView& v) { v.getGroupsPanel().onDrumLayerSelected (0); } },
        { "layers moved", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumLayersReordered); },
          [] (MainView& v) { v.getGroupsPanel().onDrumLayersReordered ({ 0 }, 1); } },
        { "send level", [] (MainView& v) { return bound (v.getGroupsPanel().onDrumSendLevelChanged); },
          [] (MainView& v) { v.getGroupsPanel().onDrumSendLevelChanged (1, 0.5f); } },

        // Sound editor and group settings.
        { "editor edit", [] (MainView& v) { return bound (v.getEditorPanel().onStateChanged); },
          [] (MainView& v) { v.getEditorPanel().onStateChanged(); }, "onGroupRuntimeSettingsChanged" },
        { "editor content", [] (MainView& v) { return bound (v.getEditorPanel().onContentVisibilityChanged); },
          [] (MainView& v) { v.getEditorPanel().onContentVisibilityChanged(); } },
        { "rr position", [] (MainView& v) { return bound (v.getGroupSettingsPanel().onRoundRobinPositionChanged); },
          [] (MainView& v) { v.getGroupSettingsPanel().onRoundRobinPositionChanged (2); }, "onRegionEditStatesChanged" },
        { "fx effect", [] (MainView& v) { return bound (v.getEditorPanel().onFxSlotEffectChanged); },
          [] (MainView& v) { v.getEditorPanel().onFxSlotEffectChanged (Fx::group, 0, fx::EffectType::reverb); },
          "onFxSlotEffectChanged" },
        { "fx amount", [] (MainView& v) { return bound (v.getEditorPanel().onFxSlotAmountChanged); },
          [] (MainView& v) { v.getEditorPanel().onFxSlotAmountChanged (Fx::send, 1, 0.4f); }, "onFxSlotAmountChanged" },
        { "fx enabled", [] (MainView& v) { return bound (v.getEditorPanel().onFxSlotEnabledChanged); },
          [] (MainView& v) { v.getEditorPanel().onFxSlotEnabledChanged (Fx::master, 2, false); },
          "onFxSlotEnabledChanged" },
        { "fx parameters", [] (MainView& v) { return bound (v.getEditorPanel().onFxSlotParameterValuesChanged); },
          [] (MainView& v) { v.getEditorPanel().onFxSlotParameterValuesChanged (Fx::group, 3, {}); },
          "onFxSlotParametersChanged" },
        { "settings edit", [] (MainView& v) { return bound (v.getGroupSettingsPanel().onSettingsChanged); },
          [] (MainView& v) { v.getGroupSettingsPanel().onSettingsChanged(); }, "onGroupRuntimeSettingsChanged" },
        { "settings portamento", [] (MainView& v) { return bound (v.getGroupSettingsPanel().onPortamentoStateChanged); },
          [] (MainView& v) { v.getGroupSettingsPanel().onPortamentoStateChanged ({}); } },
        { "portamento toggle", [] (MainView& v) { return bound (v.getGroupSettingsPanel().onPortamentoEditorToggled); },
          [] (MainView& v) { v.getGroupSettingsPanel().onPortamentoEditorToggled (true); } },
        { "editor portamento", [] (MainView& v) { return bound (v.getEditorPanel().onPortamentoStateChanged); },
          [] (MainView& v) { v.getEditorPanel().onPortamentoStateChanged ({}); },
          "onGroupRuntimeSettingsChanged" },
        { "drum cc", [] (MainView& v) { return bound (v.getGroupSettingsPanel().onDrumLayerCcChanged); },
          [] (MainView& v) { v.getGroupSettingsPanel().onDrumLayerCcChanged (v.getGroupSettingsPanel().getState(), {}); } },

        // Header buttons.
        { "previous", [] (MainView& v) { return bound (v.getPreviousFileButton().onClick); },
          [] (MainView& v) { v.getPreviousFileButton().onClick(); },
          "onPreviousFileRequested" },
        { "next", [] (MainView& v) { return bound (v.getNextFileButton().onClick); },
          [] (MainView& v) { v.getNextFileButton().onClick(); },
          "onNextFileRequested" },
        { "file", [] (MainView& v) { return bound (v.getFileButton().onClick); }, [] (MainView& v) { v.getFileButton().onClick(); },
          "onFileContextRefreshRequested" },
        { "settings", [] (MainView& v) { return bound (v.getSettingsButton().onClick); },
          [] (MainView& v) { v.getSettingsButton().onClick(); } },
        { "library", [] (MainView& v) { return bound (v.getLibraryButton().onClick); },
          [] (MainView& v) { v.getLibraryButton().onClick(); } },
        { "send fx view", [] (MainView& v) { return bound (v.getSendFxButton().onClick); },
          [] (MainView& v) { v.getSendFxButton().onClick(); } },
        { "group fx view", [] (MainView& v) { return bound (v.getGroupFxButton().onClick); },
          [] (MainView& v) { v.getGroupFxButton().onClick(); } },
        { "master fx view", [] (MainView& v) { return bound (v.getMasterFxButton().onClick); },
          [] (MainView& v) { v.getMasterFxButton().onClick(); } },
        { "scales", [] (MainView& v) { return bound (v.getScalesButton().onClick); },
          [] (MainView& v) { v.getScalesButton().onClick(); } },

        // Scales editor.
        { "scale", [] (MainView& v) { return bound (v.getMicrotuningEditor().onScaleChanged); },
          [] (MainView& v) { v.getMicrotuningEditor().onScaleChanged ({}); },
          "onMicrotuningScaleChanged" },
        { "status", [] (MainView& v) { return bound (v.getMicrotuningEditor().onStatusMessage); },
          [] (MainView& v) { v.getMicrotuningEditor().onStatusMessage ("Imported"); } },

        // Library.
        { "categories", [] (MainView& v) { return bound (v.getLibraryTable().onCategoriesChanged); },
          [] (MainView& v) { v.getLibraryTable().onCategoriesChanged(); } },
        { "category box", [] (MainView& v) { return bound (v.getLibraryCategoryBox().onChange); },
          [] (MainView& v) { v.getLibraryCategoryBox().onChange(); } },
        { "search text", [] (MainView& v) { return bound (v.getLibrarySearchEditor().onTextChange); },
          [] (MainView& v) { v.getLibrarySearchEditor().onTextChange(); } },
        { "search escape", [] (MainView& v) { return bound (v.getLibrarySearchEditor().onEscapeKey); },
          [] (MainView& v) { v.getLibrarySearchEditor().onEscapeKey(); } },
        { "search return", [] (MainView& v) { return bound (v.getLibrarySearchEditor().onReturnKey); },
          [] (MainView& v) { v.getLibrarySearchEditor().onReturnKey(); } },
        { "library settings", [] (MainView& v) { return bound (v.getLibraryTable().onLibrarySettingsChanged); },
          [] (MainView& v) { v.getLibraryTable().onLibrarySettingsChanged ({}); } },
        { "file chosen", [] (MainView& v) { return bound (v.getLibraryTable().onLoadFile); },
          [] (MainView& v) { v.getLibraryTable().onLoadFile (juce::File ("/library/Kick.sfz")); },
          "onLibraryFileOpened" },
        { "learn program change", [] (MainView& v) { return bound (v.getLibraryTable().onLearnProgramChange); },
          [] (MainView& v) { v.getLibraryTable().onLearnProgramChange (juce::File ("/library/Kick.sfz")); },
          "onLearnProgramChangeRequested" },
        { "program change assigned", [] (MainView& v) { return bound (v.getLibraryTable().onProgramChangeAssigned); },
          [] (MainView& v) { v.getLibraryTable().onProgramChangeAssigned ({ 0, 1, 5 }); },
          "onProgramChangeLearned" },
        { "import file", [] (MainView& v) { return bound (v.getLibraryTable().onImportFile); },
          [] (MainView& v) { v.getLibraryTable().onImportFile (juce::File ("/library/Kick.sfz")); },
          "onImportGroupFromLibraryFile" },
        { "import cancelled", [] (MainView& v) { return bound (v.getLibraryTable().onCancelImport); },
          [] (MainView& v) { v.getLibraryTable().onCancelImport(); } },
        { "one click", [] (MainView& v) { return bound (v.getOneClickLoadButton().onClick); },
          [] (MainView& v) { v.getOneClickLoadButton().onClick(); } },
        { "close on load", [] (MainView& v) { return bound (v.getCloseOnLoadButton().onClick); },
          [] (MainView& v) { v.getCloseOnLoadButton().onClick(); } },
        { "kestrelle", [] (MainView& v) { return bound (v.getKestrelleEditButton().onClick); },
          [] (MainView& v) { v.getKestrelleEditButton().onClick(); },
          "onOpenInKestrelleRequested" },

        // Settings menu and the project name.
        { "size", [] (MainView& v) { return bound (v.getSettingsMenu().onInterfaceSizeSelected); },
          [] (MainView& v) { v.getSettingsMenu().onInterfaceSizeSelected (80); },
          "onUiScaleChanged" },
        { "loading", [] (MainView& v) { return bound (v.getSettingsMenu().onSampleLoadingSelected); },
          [] (MainView& v) { v.getSettingsMenu().onSampleLoadingSelected ({}); },
          "onSampleLoadingModeChanged" },
        { "preload", [] (MainView& v) { return bound (v.getSettingsMenu().onLibraryPreloadSelected); },
          [] (MainView& v) { v.getSettingsMenu().onLibraryPreloadSelected ({}); },
          "onLibraryPreloadModeChanged" },
        { "cache", [] (MainView& v) { return bound (v.getSettingsMenu().onSampleCacheToggled); },
          [] (MainView& v) { v.getSettingsMenu().onSampleCacheToggled (true); },
          "onSamplePoolOptionChanged" },
        { "interpolation", [] (MainView& v) { return bound (v.getSettingsMenu().onSampleInterpolationSelected); },
          [] (MainView& v) { v.getSettingsMenu().onSampleInterpolationSelected ({}); },
          "onSampleInterpolationModeChanged" },
        { "midi selection", [] (MainView& v) { return bound (v.getSettingsMenu().onMidiSelectionChanged); },
          [] (MainView& v) { v.getSettingsMenu().onMidiSelectionChanged (true, false, true); } },
        { "set defaults", [] (MainView& v) { return bound (v.getSettingsMenu().onSetDefaults); },
          [] (MainView& v) { v.getSettingsMenu().onSetDefaults(); } },
        { "project name", [] (MainView& v) { return bound (v.getProjectNameHeader().onNameChanged); },
          [] (MainView& v) { v.getProjectNameHeader().onNameChanged ("Drums"); } },

        // Region table.
        { "region edited", [] (MainView& v) { return bound (v.getEditorPanel().onRegionEdited); },
          [] (MainView& v) { v.getEditorPanel().onRegionEdited ({}); },
          "onRegionEditStateChanged" },
        { "regions edited", [] (MainView& v) { return bound (v.getEditorPanel().onRegionsEdited); },
          [] (MainView& v) { v.getEditorPanel().onRegionsEdited ({ RegionEditState{} }); },
          "onRegionEditStatesChanged" },
        { "region selected", [] (MainView& v) { return bound (v.getEditorPanel().onRegionSelected); },
          [] (MainView& v) { v.getEditorPanel().onRegionSelected ({}); } },
        { "remove regions", [] (MainView& v) { return bound (v.getEditorPanel().onRemoveRegions); },
          [] (MainView& v) { v.getEditorPanel().onRemoveRegions ({ RegionEditState{} }); } },
        { "locate samples", [] (MainView& v) { return bound (v.getEditorPanel().onLocateMissingSamples); },
          [] (MainView& v) { v.getEditorPanel().onLocateMissingSamples(); },
          "onLocateMissingSamplesRequested" },
        { "remove with samples", [] (MainView& v) { return bound (v.getEditorPanel().onRemoveRegionsAndDeleteSamples); },
          [] (MainView& v) { v.getEditorPanel().onRemoveRegionsAndDeleteSamples ({ RegionEditState{} }); } },
    };

    // The menu rows that each end in one command.
    const std::tuple<const char*, std::function<void()> FileMenuDropdown::*, const char*> fileRows[] = {
        { "load", &FileMenuDropdown::onLoad, "onLoadSfzRequested" },
        { "import sf2", &FileMenuDropdown::onImportSoundFont, "onImportSoundFontRequested" },
        { "import exs", &FileMenuDropdown::onImportExs, "onImportExsRequested" },
        { "import korg", &FileMenuDropdown::onImportKorg, "onImportKorgRequested" },
        { "import decent", &FileMenuDropdown::onImportDecentSampler, "onImportDecentSamplerRequested" },
        { "import kontakt", &FileMenuDropdown::onImportKontakt, "onImportKontaktRequested" },
        { "import x7u", &FileMenuDropdown::onImportYamahaX7u, "onImportYamahaX7uRequested" },
        { "import x8u", &FileMenuDropdown::onImportYamahaX8u, "onImportYamahaX8uRequested" },
        { "new tone", &FileMenuDropdown::onNewTone, "onNewToneInstrumentRequested" },
        { "new drums", &FileMenuDropdown::onNewDrums, "onNewDrumInstrumentRequested" },
        { "convert", &FileMenuDropdown::onConvert, "onConvertInstrumentModeRequested" },
        { "save", &FileMenuDropdown::onSave, "onSaveRequested" },
        { "save as", &FileMenuDropdown::onSaveAs, "onSaveAsRequested" },
        { "export", &FileMenuDropdown::onExport, "onExportAsRequested" },
    };
    // The member pointer selects one std::function inside the menu, so a single pair of lambdas
    // serves all 14 rows. It is captured as `member = member` because a lambda cannot capture a
    // structured binding by its plain name before C++20, and the copy keeps it valid after the
    // loop. The parentheses around `.*member` are needed, since a call binds more tightly than
    // `.*`.
    for (const auto& [name, member, expected] : fileRows)
        b.push_back ({ name, [member = member] (MainView& v) { return bound (v.getFileMenu().*member); },
                       [member = member] (MainView& v) { (v.getFileMenu().*member)(); }, expected });
    // A second table is needed because the type of a member pointer includes its class: one that
    // points into the file menu cannot be applied to the settings menu.
    const std::tuple<const char*, std::function<void()> SettingsMenuDropdown::*, const char*> settingsRows[] = {
        { "user path", &SettingsMenuDropdown::onUserPath, "onChooseLibraryFolderRequested" },
        { "sample editor", &SettingsMenuDropdown::onSampleEditor, "onChooseSampleEditorRequested" },
        { "download library", &SettingsMenuDropdown::onDownloadLibrary, "onDownloadLibraryRequested" },
        { "user manual", &SettingsMenuDropdown::onUserManual, "onUserManualRequested" },
        { "about", &SettingsMenuDropdown::onAbout, "onAboutRequested" },
    };
    // Works like the loop for the file menu, with the settings menu as the object. These rows all
    // carry an expected name, so in the second pass each command has to reach the recorder.
    for (const auto& [name, member, expected] : settingsRows)
        b.push_back ({ name, [member = member] (MainView& v) { return bound (v.getSettingsMenu().*member); },
                       [member = member] (MainView& v) { (v.getSettingsMenu().*member)(); }, expected });
    return b;
}

// The two passes check different things. The first shows that each callback is bound and copes
// with public callbacks that are empty; the second shows where the call ends up. In the first pass
// the rows share one view and run in table order, so a row may find changes that earlier rows
// made.
TEST_F (MainViewComponentTest, EveryChildCallbackIsBoundAndReachesItsHandlerOnceThePublicOnesAre)
{
    // Must come before any row fires, because many of them look up the first or second group of
    // the panel.
    loadEightGroups();
    const auto all = bindings();
    // 82 rows written out, 14 from the file menu and 5 from the settings menu make 101. The fixed
    // number reveals a row that was dropped by accident, and has to be raised along with each new
    // one.
    EXPECT_EQ (all.size(), 101u);

    // First with no public callback bound: the handlers that would publish skip the empty ones (calling
    // one would throw). Then each on a fresh view with all of them bound.
    for (const auto& binding : all)
    {
        // Adds the row's name to each failure in this scope, including those raised inside the
        // fire function.
        SCOPED_TRACE (binding.name);
        // Ends the whole test and not just this row, since firing an unbound callback would throw
        // std::bad_function_call and hide the real cause.
        ASSERT_TRUE (binding.isBound (*view));
        EXPECT_NO_THROW (binding.fire (*view));
    }

    for (const auto& binding : all)
    {
        SCOPED_TRACE (binding.name);
        // A fresh view keeps the effects of one row away from the next, so a row that must stay
        // silent cannot be upset by an earlier one. The new view is built before the old one is
        // destroyed, so two exist for a moment.
        view = std::make_unique<MainView>();
        loadEightGroups();
        // Attached after the groups are loaded, so whatever loading does cannot appear in the log.
        // It lives inside the loop body and is gone before the next round replaces the view it is
        // bound to.
        MainViewCallbackRecorder recorder (*view);
        binding.fire (*view);
        // At least one call is asked for and not exactly one, because a handler may publish the
        // same change more than once or publish others beside it. In the silent case the failure
        // text reads the first recorded call; googletest evaluates that text only when the check
        // fails, so the log is not empty at that point.
        if (binding.expected != nullptr)
            EXPECT_GE (recorder.count (binding.expected), 1);
        else
            EXPECT_TRUE (recorder.getCalls().empty()) << "first call: " << recorder.getCalls().front().name;
    }
}

// Calls the callbacks that the view has set on its edit state and checks that they come out as
// public callbacks, in the same order and with their arguments and answers intact.
TEST_F (MainViewComponentTest, EditStateCallbacksEndInThePublicOnes)
{
    MainViewCallbackRecorder recorder (*view);
    auto& s = state();
    // The only row of a new view is named after its id, so "Group A" is not one of its groups. The
    // call is still expected to be recorded, which shows that the name is passed on without a
    // lookup.
    s.onGroupEnabledChanged ("Group A", false);
    s.onOutputTrimChanged (-6.0, 10.0);
    s.onToneGroupOrderChanged ({ 2, 1 });
    // The structure to be returned has one tone group with a name that can be recognised, so the
    // check below can tell that this very answer came back through the state's callback.
    InstrumentStructure merged;
    merged.toneGroups.push_back (velmora::test::toneGroup ("Merged", 1, { 0 }));
    // Has to be set before the merge is requested. It serves a single call, after which the
    // recorder goes back to giving no result.
    recorder.answerStructure ("onMergeGroups", merged);
    const auto answer = s.onToneGroupsMerged ({ "A", "B" }, "Merged", true);
    // Stops the test before the optional is dereferenced on the next line.
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->toneGroups.front().name, "Merged");
    // The second request finds no answer left and yields an empty optional, which is how a refused
    // merge looks to the caller. It is still logged, and so adds a second onMergeGroups to the
    // list below.
    EXPECT_FALSE (s.onToneGroupsMerged ({ "A", "B" }, "Merged", true).has_value()) << "one answer per call";
    // Compares the full list in order, so an additional call or a swapped pair fails too. The five
    // entries are the enable, trim and order calls followed by the two merges.
    EXPECT_EQ (recorder.names(), (std::vector<std::string>{ "onGroupEnabledChanged", "onOutputTrimChanged",
                                                            "onGroupOrderChanged", "onMergeGroups", "onMergeGroups" }));
    // Argument 0 is the first of the two values passed to the trim callback, the -6.0 and not the
    // 10.0.
    EXPECT_EQ (recorder.last ("onOutputTrimChanged").argument<double> (0), -6.0);
    // The order has to arrive as it was given, with 2 before 1. Sorting the ids on the way would
    // lose the order the user chose.
    EXPECT_EQ (recorder.last ("onGroupOrderChanged").argument<std::vector<int>> (0), (std::vector<int>{ 2, 1 }));
}

// Tests the recorder itself, because the other tests trust its log and its default answers.
TEST_F (MainViewComponentTest, RecorderBindsEverySixtyFiveCallbacks)
{
    MainViewCallbackRecorder recorder (*view);
    // The number of names the recorder knows. A public callback added to the recorder changes it,
    // so this line has to follow.
    EXPECT_EQ (MainViewCallbackRecorder::callbackNames().size(), 65u);
    // Called on the view's public member and not through a child, so just the recorder's binding
    // and its storing of arguments are involved.
    view->onAuditionNoteOn (38, 100);
    // Prepares true for one call. The first rename uses it up, and the second falls back to false,
    // the same default the remove row of the table relies on.
    recorder.answerBool ("onRenameGroup", true);
    EXPECT_TRUE (view->onRenameGroup ("A", "B"));
    EXPECT_FALSE (view->onRenameGroup ("A", "B"));
    // With no answer prepared, a callback that returns an optional gives an empty one.
    EXPECT_FALSE (view->onCopyGroup ("A").has_value());
    // The search goes by name, so the rename and copy calls made later do not hide the note-on.
    const auto& call = recorder.last ("onAuditionNoteOn");
    EXPECT_EQ (call.argument<int> (0), 38);
    EXPECT_EQ (call.argument<int> (1), 100);
    // Both renames count, the one that used the prepared answer and the one that got the default.
    EXPECT_EQ (recorder.count ("onRenameGroup"), 2);
}
} // namespace
} // namespace velmora::ui::test

namespace velmora::ui::test
{
// The groups panel's merge, with no editor behind the view: the view merges its own structure and the
// list follows; with one, the editor's merge is asked and its refusal leaves everything as it was.
TEST_F (MainViewComponentTest, AMergeWithoutAnEditorMergesTheViewsOwnStructure)
{
    // Gives the panel enough rows for two merges in a row, each of which takes the first two that
    // are left.
    loadEightGroups();
    auto& groups = view->getGroupsPanel();
    // Taken as a plain number before the merge, so it cannot follow the change it is compared
    // with.
    const auto before = state().instrumentStructure.toneGroups.size();
    // A reference to the panel's own list, which the merge changes. Everything needed from it is
    // therefore copied out before the merge, and the list is fetched again afterwards.
    const auto& rows = groups.getGroupItems();
    // The ids are copied by value, so they stay usable even if the merge removes the row they came
    // from.
    const auto first = rows[0]->editGroupId, second = rows[1]->editGroupId;
    // The target's name comes first and the source's name second. The call below passes the
    // target's name separately as well, as names[0].
    const juce::StringArray names{ rows[0]->groupName, rows[1]->groupName };

    // No public callback is bound yet, so nobody outside can be asked, and true means that the
    // view did the merge itself. The test stops if that fails, because the counts below would then
    // mean nothing.
    ASSERT_TRUE (groups.onGroupsMerged (first, names[0], { second }, names, false));
    // Lets posted updates run before the rows are counted, so the check does not depend on whether
    // the list is rebuilt at once or by a message.
    pumpMessages();
    // One source goes into one target, so exactly one group disappears: eight become seven. The
    // structure and the row list are both checked, because they are separate and could drift
    // apart.
    EXPECT_EQ (state().instrumentStructure.toneGroups.size(), before - 1);
    EXPECT_EQ (groups.getGroupItems().size(), before - 1);

    // From here on the view has someone to ask. The recorder has no merge answer prepared, so its
    // empty result plays the part of an editor that refuses.
    MainViewCallbackRecorder recorder (*view);
    // `auto` without a reference makes a copy, so the snapshot stays as it was even if the refused
    // merge were to alter the live structure.
    const auto now = state().instrumentStructure;
    // Fetched again, since the first merge changed the rows. The first two that remain are the new
    // target and source.
    const auto& left = groups.getGroupItems();
    const juce::StringArray more{ left[0]->groupName, left[1]->groupName };
    // The empty answer has to turn into false. Falling back to the view's own merge here would
    // leave the view with one group fewer than the editor that refused.
    EXPECT_FALSE (groups.onGroupsMerged (left[0]->editGroupId, more[0], { left[1]->editGroupId }, more, false));
    EXPECT_EQ (recorder.count ("onMergeGroups"), 1) << "the editor's merge was asked";
    // The size still matches the snapshot, so the first merge stands and the second took nothing
    // away.
    EXPECT_EQ (state().instrumentStructure.toneGroups.size(), now.toneGroups.size()) << "and its refusal kept";
}
} // namespace velmora::ui::test
