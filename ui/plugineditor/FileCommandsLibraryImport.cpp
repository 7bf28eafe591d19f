// The library import of the file commands: groups or drum notes of a library file added to the
// instrument being edited.

#include "ui/models/GroupActionIndexModel.h"
#include "ui/plugineditor/FileCommands.h"
#include "ui/plugineditor/LibraryImportReader.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <algorithm>
#include <memory>

namespace velmora::ui
{
namespace
{
/** The file's group name, or the first free one after it when the instrument already has a group so
    named (ignoring case). */
juce::String freeGroupName (const juce::String& wanted, const juce::StringArray& taken)
{
    const auto name = wanted.trim().isNotEmpty() ? wanted.trim() : juce::String ("Group");
    const auto isTaken = [&taken] (const juce::String& candidate) { return taken.contains (candidate.trim(), true); };
    return isTaken (name) ? GroupActionIndexModel::makeDuplicateName (name, isTaken) : name;
}
} // namespace

void FileCommands::importFromLibraryFile (const juce::File& file, int targetNote)
{
    auto& processor = editor.getProcessor();
    const auto mode = targetNote >= 0 ? InstrumentPlaybackMode::drums : processor.getEngine().getPlaybackMode();
    const auto id = ++newestLibraryRead;
    ++libraryReadsRunning;
    // The copies play in the editor's instrument: their audio is read as that instrument reads its own.
    const auto profile = processor.getEngine().sampleStore.getLoadingProfile();
    libraryReadPool.addJob (
        [file, mode, id, targetNote, profile, &pool = processor.getSamplePool(),
         self = juce::WeakReference<FileCommands> (this)]
        {
            auto offer =
                std::make_shared<const LibraryImportOffer> (readLibraryImportOffer (file, mode, pool, profile));
            juce::MessageManager::callAsync (
                [self, offer, id, targetNote]
                {
                    if (self == nullptr)
                        return;
                    --self->libraryReadsRunning;
                    if (id == self->newestLibraryRead) // else a later import replaced this one
                        self->offerLibraryImport (*offer, targetNote);
                });
        });
}

void FileCommands::offerLibraryImport (const LibraryImportOffer& offer, int targetNote)
{
    if (! offer.offersSomething())
        return toast (offer.error, true);

    const juce::WeakReference<FileCommands> self (this);
    const auto fileName = offer.file.getFileNameWithoutExtension();
    auto& choice = editor.getChoiceDialog();
    if (offer.mode == InstrumentPlaybackMode::tone)
    {
        choice.showGroupChoices (offer.file, offer.getGroupNames(),
                                 [self, groups = offer.groups, fileName] (const juce::String& chosen)
                                 {
                                     const auto group = std::find_if (groups.begin(), groups.end(),
                                                                      [&chosen] (const auto& g) { return g.groupName == chosen; });
                                     if (self == nullptr || group == groups.end())
                                         return;
                                     auto& owner = self->editor;
                                     juce::StringArray taken;
                                     for (const auto& own : owner.getProcessor().getLoadedInstrumentStructure().toneGroups)
                                         taken.add (own.name);
                                     const auto name = freeGroupName (group->groupName, taken);
                                     if (! owner.pasteGroupAsNew (*group, name))
                                         return;
                                     self->finishLibraryImport();
                                     self->toast ("Imported " + name + " from " + fileName);
                                 });
    }
    else
    {
        choice.showNoteChoices (offer.file, offer.getNoteNumbers(),
                                [self, notes = offer.notes, targetNote, fileName] (const std::vector<int>& chosen)
                                {
                                    std::vector<sfz::SfzDrumNoteClipboardSnapshot> picked;
                                    for (const auto& note : notes) // lowest first, as the paste wants them
                                        if (std::find (chosen.begin(), chosen.end(), note.note) != chosen.end())
                                            picked.push_back (note);
                                    if (self == nullptr || picked.empty())
                                        return;
                                    const auto at = targetNote >= 0 ? targetNote : picked.front().note;
                                    if (! self->editor.pasteDrumNotes (picked, at))
                                        return;
                                    self->finishLibraryImport();
                                    const auto count = (int) picked.size();
                                    self->toast ("Imported " + juce::String (count) + (count == 1 ? " note" : " notes")
                                                 + " from " + fileName);
                                });
    }
}

void FileCommands::finishLibraryImport()
{
    auto& view = editor.getMainView();
    view.endGroupImportFromLibrary();
    view.setContentView (MainView::ContentView::Editor);
}
} // namespace velmora::ui
