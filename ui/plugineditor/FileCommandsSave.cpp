// The save commands of the file commands: Save, Save As and Export, each asking before it replaces a
// file, and the question before the first save over an instrument made for other players.

#include "engine/sampler/SfzLoadFixups.h"
#include "engine/saving/SamplerSfzFileWriter.h"
#include "library/LibraryFileAccess.h"
#include "ui/plugineditor/FileCommands.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

namespace velmora::ui
{
namespace
{
using Kind = FileChooserPort::Kind;
using DialogKind = file_dialog_settings::DialogKind;

/** Where the original of a replaced file is kept: "<name>.sfz.orig" beside it, or, when that name is
    taken by other bytes, the first free "<name>.sfz.N.orig" from 2 up; an earlier copy of the same
    bytes is the copy itself. */
juce::File originalCopyFor (const juce::File& file)
{
    const auto first = file.getSiblingFile (file.getFileName() + ".orig");
    for (int n = 1;; ++n)
    {
        const auto candidate = n == 1 ? first : file.getSiblingFile (file.getFileName() + "." + juce::String (n) + ".orig");
        if (! candidate.exists() || (candidate.existsAsFile() && candidate.hasIdenticalContentTo (file)))
            return candidate;
    }
}
} // namespace

void FileCommands::confirmReplace (const juce::File& file, std::function<void()> then, const juce::File& samplesFolder)
{
    const auto isSamplesFolderThere = samplesFolder != juce::File() && samplesFolder.exists();
    if (! file.exists() && ! isSamplesFolderThere)
        return then();

    juce::String question;
    if (! isSamplesFolderThere)
        question = "\"" + file.getFileName() + "\" already exists. Do you want to replace it?";
    else if (! file.exists())
        question = "The samples folder \"" + samplesFolder.getFileName() + "\" already exists. Do you want to replace it?";
    else
        question = "\"" + file.getFileName() + "\" and its samples folder \"" + samplesFolder.getFileName()
                   + "\" already exist. Do you want to replace them?";

    auto& dialog = editor.getDialog();
    dialog.show ("Replace File", question, "Replace", "Cancel", std::move (then));
    dialog.toFront (false);
    editor.keepDialogBesideToast();
}

bool FileCommands::saveTo (const juce::File& file)
{
    return saveTo (file, {});
}

bool FileCommands::saveTo (const juce::File& file, const juce::String& note)
{
    // The panels' last edits belong in the file.
    editor.flushAllPendingEdits();
    auto& processor = editor.getProcessor();
    auto& effects = processor.getFxEngine();
    const auto groupFx = effects.getGroupStates();
    juce::String error;
    const auto numIncluded = processor.getEngine().getNumIncludedFiles();
    if (! processor.getEngine().saveCanonicalFile (file, effects.getState(), &groupFx, &error))
    {
        toast (error.isNotEmpty() ? error : "Could not save " + file.getFileName() + ".", true);
        return false;
    }
    processor.refreshPluginStateCache();
    editor.takeSavedInstrumentFromProcessor();
    editor.getMainView().getLibraryTable().refresh (false);
    // Nothing is written into the files the instrument included: the one file saved holds all of it.
    juce::String message;
    if (numIncluded == 1)
        message = "Saved as one file: the included file was not changed.";
    else if (numIncluded > 1)
        message = "Saved as one file: the " + juce::String (numIncluded) + " included files were not changed.";
    else
        message = "Saved " + engine::SamplerSfzFileWriter::sfzTargetFor (file).getFileName();
    toast (note.isEmpty() ? message : message.trimCharactersAtEnd (".") + ". " + note);
    return true;
}

void FileCommands::save()
{
    const auto current = editor.getProcessor().getLoadedSfzFile();
    if (current == juce::File() || ! current.hasFileExtension ("sfz")
        || library::LibraryFileAccess::isReadOnlyDestination (current) || ! current.getParentDirectory().isDirectory())
        return saveAs();
    // A file without this program's header line is someone else's work: the first save over it asks,
    // with the copy as the answer that keeps it.
    if (current.existsAsFile() && ! engine::sfz_load_fixups::markedPlaybackMode (current).has_value())
    {
        auto& dialog = editor.getDialog();
        dialog.showChoice ("Save", madeForOtherPlayersQuestion, "Save a Copy", "Replace", "Cancel",
                           [this] { saveAs(); }, [this, current] { replaceKeepingOriginal (current); });
        dialog.toFront (false);
        editor.keepDialogBesideToast();
        return;
    }

    saveTo (current);
}

void FileCommands::replaceKeepingOriginal (const juce::File& file)
{
    // The instrument's own file is kept as it was before anything replaces it; the files it includes
    // are never written.
    const auto original = originalCopyFor (file);
    if (! original.existsAsFile())
    {
        if (! file.copyFileTo (original) || ! original.hasIdenticalContentTo (file))
        {
            original.deleteFile();
            toast ("Could not keep the original as " + original.getFileName() + ": " + file.getFileName()
                       + " was not replaced.",
                   true);
            return;
        }
    }

    saveTo (file, "The original is kept as " + original.getFileName() + ".");
}

void FileCommands::saveAs()
{
    editor.flushAllPendingEdits();
    // Beside the instrument, where its samples are; else where the last Save As went.
    const auto current = editor.getProcessor().getLoadedSfzFile();
    const auto folder = current.getParentDirectory();
    const auto besideInstrument = current != juce::File() && folder.isDirectory()
                                  && ! library::LibraryFileAccess::isReadOnlyDestination (current);
    askForFile ({ Kind::saveFile, "Save As", besideInstrument ? folder : juce::File(), "*.sfz" }, DialogKind::saveFile,
                [this] (const juce::Array<juce::File>& files)
                {
                    const auto target = engine::SamplerSfzFileWriter::sfzTargetFor (files.getFirst());
                    confirmReplace (target, [this, target] { saveTo (target); });
                });
}

void FileCommands::exportAs()
{
    editor.flushAllPendingEdits();
    askForFile ({ Kind::saveFile, "Export with Samples", {}, "*.sfz" }, DialogKind::exportFile,
                [this] (const juce::Array<juce::File>& files)
                {
                    const auto target = engine::SamplerSfzFileWriter::sfzTargetFor (files.getFirst());
                    confirmReplace (target, [this, target] { exportTo (target); },
                                    target.getSiblingFile (target.getFileNameWithoutExtension() + " Samples"));
                });
}

void FileCommands::exportTo (const juce::File& file)
{
    editor.flushAllPendingEdits();
    auto& processor = editor.getProcessor();
    auto& effects = processor.getFxEngine();
    auto task = processor.getEngine().makeExportCopyTask (file, effects.getState(), {}, effects.getGroupStates());
    ++exportsRunning;
    exportPool.addJob (
        [task = std::move (task), file, self = juce::WeakReference<FileCommands> (this)]
        {
            const auto result = task();
            juce::MessageManager::callAsync (
                [self, result, file]
                {
                    if (self == nullptr)
                        return;
                    --self->exportsRunning;
                    if (result.failed())
                        return self->toast (result.getErrorMessage(), true);
                    self->editor.takeSavedInstrumentFromProcessor();
                    self->editor.getMainView().getLibraryTable().refresh (false);
                    self->toast ("Exported " + file.getFileName());
                });
        });
}
} // namespace velmora::ui
