/*
 * Hooks a lambda onto the view's callbacks, so that each one the view fires becomes an entry in
 * calls holding its name and copies of its arguments. Callbacks that return something log first
 * and then take the front answer from a queue that the test filled earlier through the answer
 * methods. Structure and bool queues are kept per callback name, while the group copy has a single
 * queue. Tests therefore script answers before they trigger the view, and read the log afterwards.
 * Names are plain strings, so each must be spelled alike wherever it appears.
 */
#include "tests/ui/support/MainViewCallbackRecorder.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::ui::test
{
// The lambdas keep a raw pointer to this recorder, so they may run only while it is alive and at
// the same address; a copy of the recorder receives nothing. The view itself is not remembered.
// Assigning replaces whatever handler a callback had before.
MainViewCallbackRecorder::MainViewCallbackRecorder (MainView& view)
{
    view.onLoadSfzRequested = [this] { record ("onLoadSfzRequested"); };
    view.onImportSoundFontRequested = [this] { record ("onImportSoundFontRequested"); };
    view.onImportExsRequested = [this] { record ("onImportExsRequested"); };
    view.onImportKorgRequested = [this] { record ("onImportKorgRequested"); };
    view.onImportDecentSamplerRequested = [this] { record ("onImportDecentSamplerRequested"); };
    view.onImportKontaktRequested = [this] { record ("onImportKontaktRequested"); };
    view.onImportYamahaX7uRequested = [this] { record ("onImportYamahaX7uRequested"); };
    view.onImportYamahaX8uRequested = [this] { record ("onImportYamahaX8uRequested"); };
    view.onChooseLibraryFolderRequested = [this] { record ("onChooseLibraryFolderRequested"); };
    view.onChooseSampleEditorRequested = [this] { record ("onChooseSampleEditorRequested"); };
    view.onDownloadLibraryRequested = [this] { record ("onDownloadLibraryRequested"); };
    view.onLocateMissingSamplesRequested = [this] { record ("onLocateMissingSamplesRequested"); };
    // Arguments are stored by value under their exact type, and reading one back needs that same
    // type: index 0 here is a juce::File, and asking for it as a juce::String makes std::any_cast
    // throw.
    view.onLibraryFileOpened = [this] (const juce::File& a0) { record ("onLibraryFileOpened", a0); };
    view.onLearnProgramChangeRequested = [this] (const juce::File& a0) { record ("onLearnProgramChangeRequested", a0); };
    view.onProgramChangeLearned = [this] (const library_settings::ProgramChangeAddress& a0) { record ("onProgramChangeLearned", a0); };
    view.onImportGroupFromLibraryFile = [this] (const juce::File& a0) { record ("onImportGroupFromLibraryFile", a0); };
    view.onImportDrumNotesFromLibraryFile = [this] (const juce::File& a0, int a1) { record ("onImportDrumNotesFromLibraryFile", a0, a1); };
    view.onCopyDrumNoteContent = [this] (int a0) { record ("onCopyDrumNoteContent", a0); };
    view.onPasteDrumNoteContent = [this] (int a0) { record ("onPasteDrumNoteContent", a0); };
    // A query is logged like any other call, so each time the view asks, the log grows by one
    // entry and one scripted answer is used up. Tests that compare the whole list of names have to
    // expect these entries.
    view.hasDrumNoteContentClipboard = [this] { record ("hasDrumNoteContentClipboard"); return boolFor ("hasDrumNoteContentClipboard"); };
    view.onPreviousFileRequested = [this] { record ("onPreviousFileRequested"); };
    view.onNextFileRequested = [this] { record ("onNextFileRequested"); };
    view.onNewToneInstrumentRequested = [this] { record ("onNewToneInstrumentRequested"); };
    view.onNewDrumInstrumentRequested = [this] { record ("onNewDrumInstrumentRequested"); };
    view.onConvertInstrumentModeRequested = [this] { record ("onConvertInstrumentModeRequested"); };
    view.onSaveRequested = [this] { record ("onSaveRequested"); };
    view.onSaveAsRequested = [this] { record ("onSaveAsRequested"); };
    view.onExportAsRequested = [this] { record ("onExportAsRequested"); };
    view.onOpenInKestrelleRequested = [this] { record ("onOpenInKestrelleRequested"); };
    view.onFileContextRefreshRequested = [this] { record ("onFileContextRefreshRequested"); };
    view.onLibraryRefreshRequested = [this] { record ("onLibraryRefreshRequested"); };
    view.onUserManualRequested = [this] { record ("onUserManualRequested"); };
    view.onAboutRequested = [this] { record ("onAboutRequested"); };
    view.onGroupEnabledChanged = [this] (const juce::String& a0, bool a1) { record ("onGroupEnabledChanged", a0, a1); };
    view.onOutputTrimChanged = [this] (double a0, double a1) { record ("onOutputTrimChanged", a0, a1); };
    view.onGlobalRuntimeSettingsChanged = [this] (const GroupRuntimeSettings& a0) { record ("onGlobalRuntimeSettingsChanged", a0); };
    view.onMicrotuningScaleChanged = [this] (const MicrotuningScale& a0) { record ("onMicrotuningScaleChanged", a0); };
    view.onGroupRuntimeSettingsChanged = [this] (const juce::String& a0, const GroupRuntimeSettings& a1) { record ("onGroupRuntimeSettingsChanged", a0, a1); };
    view.onNoteRuntimeSettingsChanged = [this] (int a0, const GroupRuntimeSettings& a1) { record ("onNoteRuntimeSettingsChanged", a0, a1); };
    view.onRegionEditStateChanged = [this] (const RegionEditState& a0) { record ("onRegionEditStateChanged", a0); };
    view.onRegionEditStatesChanged = [this] (const std::vector<RegionEditState>& a0) { record ("onRegionEditStatesChanged", a0); };
    view.onRegionsRemoved = [this] (const InstrumentStructure& a0, const std::vector<RegionEditState>& a1) { record ("onRegionsRemoved", a0, a1); };
    view.onRegionsRemovedWithSamples = [this] (const InstrumentStructure& a0, const std::vector<RegionEditState>& a1) { record ("onRegionsRemovedWithSamples", a0, a1); };
    view.onAuditionRegion = [this] (const RegionEditState& a0) { record ("onAuditionRegion", a0); };
    view.onStopAudition = [this] { record ("onStopAudition"); };
    view.onAuditionNoteOn = [this] (int a0, int a1) { record ("onAuditionNoteOn", a0, a1); };
    view.onAuditionNoteOff = [this] (int a0) { record ("onAuditionNoteOff", a0); };
    view.onUiScaleChanged = [this] (int a0) { record ("onUiScaleChanged", a0); };
    view.onSampleLoadingModeChanged = [this] (engine::SampleLoadingMode a0) { record ("onSampleLoadingModeChanged", a0); };
    view.onLibraryPreloadModeChanged = [this] (engine::LibraryPreloadMode a0) { record ("onLibraryPreloadModeChanged", a0); };
    view.onSamplePoolOptionChanged = [this] (bool a0) { record ("onSamplePoolOptionChanged", a0); };
    view.onSampleInterpolationModeChanged = [this] (engine::SampleInterpolationMode a0) { record ("onSampleInterpolationModeChanged", a0); };
    view.onFxSlotEffectChanged = [this] (const juce::String& a0, fx::RackType a1, int a2, fx::EffectType a3) { record ("onFxSlotEffectChanged", a0, a1, a2, a3); };
    // The amount at index 3 is held as a float, so asking for a double throws even though the
    // value would convert.
    view.onFxSlotAmountChanged = [this] (const juce::String& a0, fx::RackType a1, int a2, float a3) { record ("onFxSlotAmountChanged", a0, a1, a2, a3); };
    view.onFxSlotEnabledChanged = [this] (const juce::String& a0, fx::RackType a1, int a2, bool a3) { record ("onFxSlotEnabledChanged", a0, a1, a2, a3); };
    view.onFxSlotParametersChanged = [this] (const juce::String& a0, fx::RackType a1, int a2, const std::array<float, 25>& a3) { record ("onFxSlotParametersChanged", a0, a1, a2, a3); };
    // Recording comes before the answer is taken, so the call is in the log even when the answer
    // is no value.
    view.onDuplicateGroup = [this] (const juce::String& a0, const juce::String& a1) { record ("onDuplicateGroup", a0, a1); return structureFor ("onDuplicateGroup"); };
    // The only callback that returns a snapshot, which is why its queue needs no name.
    view.onCopyGroup = [this] (const juce::String& a0) { record ("onCopyGroup", a0); return clipboardFor(); };
    view.onPasteGroup = [this] (const sfz::SfzGroupClipboardSnapshot& a0, const juce::String& a1, const juce::String& a2, bool a3) { record ("onPasteGroup", a0, a1, a2, a3); return structureFor ("onPasteGroup"); };
    view.onMergeGroups = [this] (const juce::StringArray& a0, const juce::String& a1, bool a2) { record ("onMergeGroups", a0, a1, a2); return structureFor ("onMergeGroups"); };
    view.onRemoveGroups = [this] (const juce::StringArray& a0) { record ("onRemoveGroups", a0); return structureFor ("onRemoveGroups"); };
    // Without a scripted answer the view is told false, so a test of a successful rename has to
    // queue true first.
    view.onRenameGroup = [this] (const juce::String& a0, const juce::String& a1) { record ("onRenameGroup", a0, a1); return boolFor ("onRenameGroup"); };
    view.onRoundRobinStructureChanged = [this] (const InstrumentStructure& a0) { record ("onRoundRobinStructureChanged", a0); return structureFor ("onRoundRobinStructureChanged"); };
    view.onDrumLayerOrderChanged = [this] (const std::vector<DrumLayerGroupOrder>& a0) { record ("onDrumLayerOrderChanged", a0); return structureFor ("onDrumLayerOrderChanged"); };
    view.onGroupOrderChanged = [this] (const std::vector<int>& a0) { record ("onGroupOrderChanged", a0); return structureFor ("onGroupOrderChanged"); };
}

// The list is written out by hand and nothing ties it to the constructor, so a new callback has to
// be added in both places, at the same position.
const std::vector<std::string>& MainViewCallbackRecorder::callbackNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid without a recorder.
    static const std::vector<std::string> all{
        "onLoadSfzRequested",
        "onImportSoundFontRequested",
        "onImportExsRequested",
        "onImportKorgRequested",
        "onImportDecentSamplerRequested",
        "onImportKontaktRequested",
        "onImportYamahaX7uRequested",
        "onImportYamahaX8uRequested",
        "onChooseLibraryFolderRequested",
        "onChooseSampleEditorRequested",
        "onDownloadLibraryRequested",
        "onLocateMissingSamplesRequested",
        "onLibraryFileOpened",
        "onLearnProgramChangeRequested",
        "onProgramChangeLearned",
        "onImportGroupFromLibraryFile",
        "onImportDrumNotesFromLibraryFile",
        "onCopyDrumNoteContent",
        "onPasteDrumNoteContent",
        "hasDrumNoteContentClipboard",
        "onPreviousFileRequested",
        "onNextFileRequested",
        "onNewToneInstrumentRequested",
        "onNewDrumInstrumentRequested",
        "onConvertInstrumentModeRequested",
        "onSaveRequested",
        "onSaveAsRequested",
        "onExportAsRequested",
        "onOpenInKestrelleRequested",
        "onFileContextRefreshRequested",
        "onLibraryRefreshRequested",
        "onUserManualRequested",
        "onAboutRequested",
        "onGroupEnabledChanged",
        "onOutputTrimChanged",
        "onGlobalRuntimeSettingsChanged",
        "onMicrotuningScaleChanged",
        "onGroupRuntimeSettingsChanged",
        "onNoteRuntimeSettingsChanged",
        "onRegionEditStateChanged",
        "onRegionEditStatesChanged",
        "onRegionsRemoved",
        "onRegionsRemovedWithSamples",
        "onAuditionRegion",
        "onStopAudition",
        "onAuditionNoteOn",
        "onAuditionNoteOff",
        "onUiScaleChanged",
        "onSampleLoadingModeChanged",
        "onLibraryPreloadModeChanged",
        "onSamplePoolOptionChanged",
        "onSampleInterpolationModeChanged",
        "onFxSlotEffectChanged",
        "onFxSlotAmountChanged",
        "onFxSlotEnabledChanged",
        "onFxSlotParametersChanged",
        "onDuplicateGroup",
        "onCopyGroup",
        "onPasteGroup",
        "onMergeGroups",
        "onRemoveGroups",
        "onRenameGroup",
        "onRoundRobinStructureChanged",
        "onDrumLayerOrderChanged",
        "onGroupOrderChanged"
    };
    return all;
}

// Repeats stay in: two saves followed by an about request give three names, in the order they were
// fired. The strings are copies, so the result survives clear().
std::vector<std::string> MainViewCallbackRecorder::names() const
{
    std::vector<std::string> result;
    for (const auto& call : calls)
        result.push_back (call.name);
    return result;
}

// A name that was never recorded gives 0, and so does a misspelled one; a test expecting 0 cannot
// tell the two apart.
int MainViewCallbackRecorder::count (const std::string& name) const
{
    return (int) std::count_if (calls.begin(), calls.end(), [&] (const Call& c) { return c.name == name; });
}

// The reference points into calls, so the next recorded callback or clear() may invalidate it.
// Copy the entry if the view is triggered again before it is read.
const MainViewCallbackRecorder::Call& MainViewCallbackRecorder::last (const std::string& name) const
{
    // Searching from the back finds the newest entry first: with note-ons for 60 and then 64 in
    // the log, the one for 64 is returned.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name)
            return *it;
    throw std::out_of_range ("no call of " + name);
}

// Queues one answer behind those already waiting for that callback. An explicit empty answer takes
// up a turn: queue no value and then a structure, and the first call is refused while the second
// gets the structure. A name that no structure callback uses is accepted, but its answer is never
// taken.
void MainViewCallbackRecorder::answerStructure (const std::string& name, std::optional<InstrumentStructure> answer)
{
    structureAnswers[name].push_back (std::move (answer));
}

// One queued true serves one call: the first returns true, and the second falls back to false.
void MainViewCallbackRecorder::answerBool (const std::string& name, bool answer)
{
    boolAnswers[name].push_back (answer);
}

// Answers are handed out in the order they were queued, one for each group copy.
void MainViewCallbackRecorder::answerClipboard (std::optional<sfz::SfzGroupClipboardSnapshot> answer)
{
    clipboardAnswers.push_back (std::move (answer));
}

// Takes the oldest answer queued for this callback. No value is returned both for a queued refusal
// and for an exhausted queue, so the caller sees no difference.
std::optional<InstrumentStructure> MainViewCallbackRecorder::structureFor (const char* name)
{
    // Looking up an unknown name inserts an empty queue, which then leads to the default like a
    // used-up one.
    auto& queue = structureAnswers[name];
    if (queue.empty())
        return std::nullopt;
    // The answer is moved out before the pop, because pop_front destroys the element that front()
    // refers to.
    auto answer = std::move (queue.front());
    queue.pop_front();
    return answer;
}

// Works like structureFor, with false in place of no value once the queue is empty.
bool MainViewCallbackRecorder::boolFor (const char* name)
{
    auto& queue = boolAnswers[name];
    if (queue.empty())
        return false;
    const auto answer = queue.front();
    queue.pop_front();
    return answer;
}

std::optional<sfz::SfzGroupClipboardSnapshot> MainViewCallbackRecorder::clipboardFor()
{
    if (clipboardAnswers.empty())
        return std::nullopt;
    // Same order as in structureFor: move the front out first, then remove the emptied element.
    auto answer = std::move (clipboardAnswers.front());
    clipboardAnswers.pop_front();
    return answer;
}
} // namespace velmora::ui::test
