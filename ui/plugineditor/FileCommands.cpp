#include "ui/plugineditor/FileCommands.h"

#include "engine/sampler/RemovedSampleTrash.h"
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "library/LibraryFileAccess.h"
#include "settings/library/LibraryPreferences.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/document/SfzSamplePathRelocator.h"
#include "ui/kit/KeyboardFocusReturn.h"
#include "ui/library/DesktopOpener.h"
#include "ui/plugineditor/EditorNotices.h"
#include "ui/plugineditor/LibraryImportReader.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

namespace velmora::ui
{
namespace
{
using Kind = FileChooserPort::Kind;
using DialogKind = file_dialog_settings::DialogKind;

constexpr const char* importPatterns = "*.sf2;*.exs;*.kmp;*.dspreset;*.dslibrary;*.nki;*.x7u;*.x8u";

class DesktopChooser final : public FileChooserPort
{
public:
    explicit DesktopChooser (juce::Component& ownerToUse) : owner (ownerToUse) {}

    void ask (const Question& question, Answer answer) override
    {
        keyboard_focus::releaseBeforeOtherWindow (owner);
        chooser = std::make_unique<juce::FileChooser> (question.title, question.startFolder, question.patterns);
        using Browser = juce::FileBrowserComponent;
        int flags = Browser::openMode | Browser::canSelectFiles;
        if (question.kind == Kind::openFiles)
            flags |= Browser::canSelectMultipleItems;
        else if (question.kind == Kind::saveFile)
            flags = Browser::saveMode | Browser::canSelectFiles; // the commands ask before replacing, in the window
        else if (question.kind == Kind::folder)
            flags = Browser::openMode | Browser::canSelectDirectories;
        chooser->launchAsync (flags, [answer = std::move (answer)] (const juce::FileChooser& done)
                              { answer (done.getResults()); });
    }

private:
    juce::Component& owner;
    std::unique_ptr<juce::FileChooser> chooser;
};

InstrumentPlaybackMode modeFromMarker (const juce::String& marker, InstrumentPlaybackMode fallback)
{
    if (marker == "Drums")
        return InstrumentPlaybackMode::drums;
    if (marker == "Tone")
        return InstrumentPlaybackMode::tone;
    return fallback;
}

FileLoadRequest sfzRequest (const juce::File& file, InstrumentPlaybackMode mode)
{
    FileLoadRequest request;
    request.file = file;
    request.format = engine::InstrumentFileFormat::sfz;
    request.mode = mode;
    return request;
}
} // namespace

std::unique_ptr<FileChooserPort> FileChooserPort::makeDesktopChooser (juce::Component& owner)
{
    return std::make_unique<DesktopChooser> (owner);
}

FileCommands::OpenAction FileCommands::actionFor (const juce::File& file)
{
    using engine::InstrumentFileFormat;
    const auto format = engine::instrumentFileFormatOf (file);
    if (format == InstrumentFileFormat::sfz)
        return OpenAction::loadSfz;
    if (format == InstrumentFileFormat::korgMultisample)
        return OpenAction::importKorg;
    if (format == InstrumentFileFormat::unknown)
        return OpenAction::unsupported;
    return OpenAction::importInstrument;
}

FileCommands::FileCommands (VelmoraAudioProcessorEditor& owner, std::unique_ptr<FileChooserPort> chooserPort,
                            LinkOpener opener)
    : editor (owner),
      chooser (chooserPort != nullptr ? std::move (chooserPort) : FileChooserPort::makeDesktopChooser (owner)),
      linkOpener (opener ? std::move (opener) : LinkOpener ([this] (const juce::URL& url) { return openOnDesktop (url); })),
      loader (owner.getProcessor(), [this] (const FileLoadOutcome& outcome) { loadFinished (outcome); }),
      handOff (owner.getProcessor(),
               [this] (const SampleEditorHandOff::Result& result)
               {
                   if (! result.started)
                       toast (result.message, true);
               })
{
}

FileCommands::~FileCommands()
{
    exportPool.removeAllJobs (false, 60000);
    libraryReadPool.removeAllJobs (false, 60000);
}

//==================================================================================================
void FileCommands::openFiles (const juce::Array<juce::File>& files, OpenReport report)
{
    // A preset question still waiting belongs to the open this one replaces.
    if (auto& choice = editor.getChoiceDialog(); choice.getMode() == Sf2PresetDialog::Mode::preset)
        choice.hide();
    chain = {};
    chain.report = std::move (report);

    juce::Array<juce::File> korg;
    for (const auto& file : files)
    {
        if (file.isDirectory())
        {
            chain.result.failures.push_back ({ file, "it is a folder, not an instrument file" });
            continue;
        }
        if (! library::LibraryFileAccess::exists (file))
        {
            chain.result.failures.push_back ({ file, "no such file (" + file.getFullPathName() + ")" });
            continue;
        }
        switch (actionFor (file))
        {
            case OpenAction::loadSfz:
                chain.remaining.push_back (sfzRequest (file, modeFromMarker (readInstrumentTypeMarker (file), InstrumentPlaybackMode::tone)));
                break;
            case OpenAction::importInstrument:
                chain.remaining.push_back ({});
                chain.remaining.back().file = file;
                break;
            case OpenAction::importKorg:
                // The multisamples given together are one import, tried where the first of them stands.
                if (korg.isEmpty())
                {
                    chain.remaining.push_back ({});
                    chain.remaining.back().file = file;
                    chain.remaining.back().format = engine::InstrumentFileFormat::korgMultisample;
                }
                korg.add (file);
                break;
            case OpenAction::unsupported:
                chain.result.failures.push_back ({ file, "not an instrument file" });
                break;
        }
    }
    for (auto& request : chain.remaining)
        if (request.format == engine::InstrumentFileFormat::korgMultisample)
            request.korgFiles = korg;

    if (chain.remaining.empty())
        return finishOpen (nullptr);
    auto first = chain.remaining.front();
    chain.remaining.erase (chain.remaining.begin());
    beginOpen (std::move (first));
}

void FileCommands::beginOpen (FileLoadRequest request)
{
    const auto format = request.format != engine::InstrumentFileFormat::unknown
                            ? request.format
                            : engine::instrumentFileFormatOf (request.file);
    if (format != engine::InstrumentFileFormat::soundFont)
        return startLoad (std::move (request));

    // A SoundFont of several presets asks which one; a single preset opens at once, and a list that
    // cannot be read leaves the import to report why.
    auto list = sf2::SampleMapImporter().listPresets (request.file);
    if (list.presets.size() < 2)
    {
        if (! list.presets.empty())
            request.presetIndex = list.presets.front().presetIndex;
        return startLoad (std::move (request));
    }
    const juce::WeakReference<FileCommands> self (this);
    editor.getChoiceDialog().showPresetChoices (request.file, std::move (list.presets),
                                                [self, request] (int presetIndex) mutable
                                                {
                                                    if (self == nullptr)
                                                        return;
                                                    request.presetIndex = presetIndex;
                                                    self->startLoad (std::move (request));
                                                },
                                                [self]
                                                {
                                                    // No preset chosen: this open ends, and says so.
                                                    if (self != nullptr)
                                                        self->finishOpen (nullptr);
                                                });
}

void FileCommands::finishOpen (const FileLoadOutcome* opened)
{
    auto done = std::move (chain);
    chain = {};
    if (opened != nullptr)
    {
        done.result.success = true;
        done.result.file = opened->request.file;
        done.result.regionCount = opened->regionCount;
        done.result.warnings = opened->warnings;
        editor.showLoadReport (done.result);
    }
    else if (! done.result.failures.empty())
    {
        juce::StringArray lines;
        for (const auto& failure : done.result.failures)
            lines.add ("Could not open " + failure.file.getFileName() + ": " + failure.error);
        toast (lines.joinIntoString ("\n"), true);
    }
    if (done.report)
        done.report (done.result);
    plugin::InstrumentFileOpener::reportOpen (done.result);
}

void FileCommands::openLibraryFile (const juce::File& file)
{
    if (actionFor (file) != OpenAction::loadSfz)
        return openFiles ({ file });
    chain = {};

    if (const auto marker = readInstrumentTypeMarker (file); marker.isNotEmpty())
        return startLoad (sfzRequest (file, modeFromMarker (marker, InstrumentPlaybackMode::tone)));

    // The file does not say how it plays: the user does.
    const juce::WeakReference<FileCommands> self (this);
    const auto loadAs = [self, file] (InstrumentPlaybackMode mode)
    {
        if (self == nullptr)
            return;
        self->chain = {};
        self->startLoad (sfzRequest (file, mode));
    };
    auto& dialog = editor.getDialog();
    dialog.showChoice ("Open Instrument", "Open \"" + file.getFileNameWithoutExtension() + "\" as Tone or as Drums?",
                       "Tone", "Drums", "Cancel", [loadAs] { loadAs (InstrumentPlaybackMode::tone); },
                       [loadAs] { loadAs (InstrumentPlaybackMode::drums); });
    dialog.toFront (false);
}

void FileCommands::startLoad (FileLoadRequest request)
{
    editor.flushAllPendingEdits();
    loader.load (request);
}

void FileCommands::loadFinished (const FileLoadOutcome& outcome)
{
    if (! outcome.success)
    {
        // The instrument that played before still plays, and the panels still show it; the next file
        // of the open is tried.
        auto error = outcome.error.isNotEmpty() ? outcome.error : juce::String ("it did not load");
        if (error.startsWith ("Could not load " + outcome.request.file.getFileName() + ": "))
            error = error.fromFirstOccurrenceOf (": ", false, false);
        chain.result.failures.push_back ({ outcome.request.file, error.upToFirstOccurrenceOf ("\n", false, false) });
        if (chain.remaining.empty())
            return finishOpen (nullptr);
        auto next = chain.remaining.front();
        chain.remaining.erase (chain.remaining.begin());
        return beginOpen (std::move (next));
    }

    if (outcome.isImport())
        editor.takeImportedInstrumentFromProcessor();
    else
        editor.takeInstrumentFromProcessor();
    editor.getMainView().getLibraryTable().refresh (false);
    navigationFile = outcome.request.file;
    navigationLoaded = editor.getProcessor().getLoadedSfzFile();
    finishOpen (&outcome);

    // Locating a folder finds only samples that are not there; one that is there but could not be read
    // is only named.
    if (const auto samples = samplesWithoutAudio(); ! samples.isEmpty())
    {
        auto& dialog = editor.getDialog();
        if (samples.missing.isEmpty())
            dialog.showMessage ("Unreadable Samples", samples.describe(), "OK");
        else
            dialog.show ("Missing Samples", samples.describe(), "Locate", "Not Now", [this] { locateMissingSamples(); });
        dialog.longMessage = true; // sample paths: the panel grows to hold them whole
        dialog.resized();
        dialog.toFront (false);
        editor.keepDialogBesideToast();
    }
}

void FileCommands::tick()
{
    loader.finishParkedLoad();
}

SamplesWithoutAudio FileCommands::samplesWithoutAudio() const
{
    const auto instrument = editor.getProcessor().getEngine().getInstrument();
    return instrument != nullptr ? SamplesWithoutAudio::of (*instrument) : SamplesWithoutAudio();
}

int FileCommands::countMissingSamples() const
{
    return samplesWithoutAudio().missing.size();
}

//==================================================================================================
void FileCommands::askForFile (FileChooserPort::Question question, DialogKind kind,
                               std::function<void (const juce::Array<juce::File>&)> then)
{
    if (question.startFolder == juce::File())
        question.startFolder = file_dialog_settings::getStartFolder (kind);
    const juce::WeakReference<FileCommands> self (this);
    chooser->ask (question,
                  [self, kind, then = std::move (then)] (const juce::Array<juce::File>& files)
                  {
                      if (self == nullptr || files.isEmpty() || files.getFirst() == juce::File())
                          return;
                      file_dialog_settings::saveLastFolder (kind, files.getFirst());
                      then (files);
                  });
}

void FileCommands::loadSfz()
{
    askForFile ({ Kind::openFile, "Load SFZ", {}, "*.sfz" }, DialogKind::openFile,
                [this] (const juce::Array<juce::File>& files) { openFiles (files); });
}

void FileCommands::importFormat (engine::InstrumentFileFormat format, bool yamahaX8u)
{
    using engine::InstrumentFileFormat;
    FileChooserPort::Question question{ Kind::openFile, "Import", {}, importPatterns };
    if (format == InstrumentFileFormat::soundFont)
        question = { Kind::openFile, "Import SoundFont", {}, "*.sf2" };
    else if (format == InstrumentFileFormat::exs)
        question = { Kind::openFile, "Import EXS", {}, "*.exs" };
    else if (format == InstrumentFileFormat::korgMultisample)
        question = { Kind::openFiles, "Import Korg Multisample", {}, "*.kmp" };
    else if (format == InstrumentFileFormat::decentSamplerPreset || format == InstrumentFileFormat::decentSamplerLibrary)
        question = { Kind::openFile, "Import DecentSampler", {}, "*.dspreset;*.dslibrary" };
    else if (format == InstrumentFileFormat::kontakt)
        question = { Kind::openFile, "Import Kontakt", {}, "*.nki" };
    else if (format == InstrumentFileFormat::yamaha)
        question = yamahaX8u ? FileChooserPort::Question{ Kind::openFile, "Import Yamaha X8U", {}, "*.x8u" }
                             : FileChooserPort::Question{ Kind::openFile, "Import Yamaha X7U", {}, "*.x7u" };
    askForFile (question, DialogKind::openFile, [this] (const juce::Array<juce::File>& files) { openFiles (files); });
}

void FileCommands::newInstrument (InstrumentPlaybackMode mode)
{
    editor.flushAllPendingEdits();
    auto& processor = editor.getProcessor();
    processor.getEngine().clearInstrument();
    processor.getEngine().setPlaybackMode (mode);
    processor.refreshPluginStateCache();

    const bool drums = mode != InstrumentPlaybackMode::tone;
    const auto name = juce::String (drums ? "New Drums" : "New Tone");
    auto& view = editor.getMainView();
    view.getEditState().resetForNewInstrument (drums ? MainView::InstrumentMode::drums : MainView::InstrumentMode::tone,
                                               name, true);
    view.getProjectNameHeader().setProjectName (name);
    view.setCurrentFileContext ({});
}

void FileCommands::convertInstrumentMode()
{
    editor.flushAllPendingEdits();
    auto& processor = editor.getProcessor();
    auto& engine = processor.getEngine();
    const auto instrument = engine.getInstrument();
    const auto current = instrument != nullptr ? instrument->structure.mode : processor.getLoadedInstrumentStructure().mode;
    const auto target = current == InstrumentPlaybackMode::tone ? InstrumentPlaybackMode::drums
                                                                : InstrumentPlaybackMode::tone;
    if (instrument == nullptr)
        return newInstrument (target);

    juce::String error;
    if (! engine.rebuildInstrumentFromCurrentDocument (target, &error, true, instrument))
        return toast (error.isNotEmpty() ? error : juce::String ("Could not convert the instrument."), true);
    engine.setPlaybackMode (target);
    processor.refreshPluginStateCache();
    editor.takeImportedInstrumentFromProcessor();
}

//==================================================================================================
void FileCommands::openNeighbour (int delta)
{
    // The step starts from the file last opened or stepped to (an import's own file, not the SFZ made
    // of it; a neighbour that did not open, so the next step passes it), while the instrument is still
    // the one it gave.
    const auto loaded = editor.getProcessor().getLoadedSfzFile();
    const auto current = navigationFile.existsAsFile() && loaded == navigationLoaded ? navigationFile : loaded;
    if (current == juce::File() || ! current.getParentDirectory().isDirectory())
        return;
    const auto files = neighbourFiles (current.getParentDirectory());
    if (files.isEmpty())
        return;
    const auto index = files.indexOf (current);
    const auto next = index < 0 ? (delta > 0 ? 0 : files.size() - 1) : (index + delta + files.size()) % files.size();
    if (next == index)
        return;
    navigationFile = files[next];
    openFiles ({ files[next] });
}

juce::Array<juce::File> FileCommands::neighbourFiles (const juce::File& folder)
{
    // Every kind of file Open and Import take, in one order: by name, numbers by value.
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*.sfz;") + importPatterns);
    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName());
        }
    } order;
    files.sort (order);
    return files;
}

void FileCommands::locateMissingSamples()
{
    const auto nearest = sfz::SfzSamplePathRelocator::searchStartFolder (editor.getProcessor().getEngine().document);
    askForFile ({ Kind::folder, "Locate Missing Samples", nearest, {} }, DialogKind::locateSamples,
                [this] (const juce::Array<juce::File>& folders)
                {
                    auto& processor = editor.getProcessor();
                    auto& engine = processor.getEngine();
                    const auto before = engine.getInstrument();
                    if (before == nullptr)
                        return;
                    const auto missingBefore = countMissingSamples();
                    const auto document = engine.document;
                    sfz::SfzSamplePathRelocator::relocateMissingSamples (engine.document, folders.getFirst());
                    juce::String error;
                    if (! engine.rebuildInstrumentFromCurrentDocument (before->structure.mode, &error, false, before))
                    {
                        engine.document = document;
                        return toast (error.isNotEmpty() ? error : juce::String ("Could not locate the samples."), true);
                    }
                    processor.refreshPluginStateCache();
                    editor.takeSavedInstrumentFromProcessor();
                    const auto found = juce::jmax (0, missingBefore - countMissingSamples());
                    toast (juce::String (found) + " of " + juce::String (missingBefore) + " missing samples found.",
                           found < missingBefore);
                });
}

void FileCommands::chooseLibraryFolder()
{
    askForFile ({ Kind::folder, "Choose Library Folder", {}, {} }, DialogKind::libraryFolder,
                [this] (const juce::Array<juce::File>& folders)
                {
                    auto settings = editor.getMainView().getLibraryTable().settings;
                    settings.path = folders.getFirst();
                    if (! library_settings::save (settings))
                        toast ("Could not store the library folder.", true);
                    editor.getMainView().setLibrarySettings (settings, true);
                });
}

void FileCommands::openInSampleEditor()
{
    // The first hand-off asks for the program, stores it where the hand-off reads it and goes on; so
    // does one whose program has gone (uninstalled, moved).
    if (! SampleEditorHandOff::isProgramAvailable())
        return chooseSampleEditorProgram (true);
    handOffToSampleEditor();
}

void FileCommands::chooseSampleEditorProgram (bool thenHandOff)
{
    const juce::WeakReference<FileCommands> self (this);
    chooser->ask ({ Kind::openFile, "Choose the Sample Editor Program", juce::File ("/usr/bin"), {} },
                  [self, thenHandOff] (const juce::Array<juce::File>& files)
                  {
                      if (self == nullptr || files.isEmpty() || files.getFirst() == juce::File())
                          return;
                      const auto program = files.getFirst();
                      if (! SampleEditorHandOff::setProgram (program.getFullPathName()))
                          return self->toast ("Could not store the sample editor program in "
                                                  + settings_paths::getApplicationSettingsFile().getFullPathName() + ".",
                                              true);
                      if (thenHandOff)
                          self->handOffToSampleEditor();
                      else
                          self->toast ("Sample editor: " + program.getFullPathName(), false);
                  });
}

void FileCommands::handOffToSampleEditor()
{
    editor.flushAllPendingEdits();
    auto name = editor.getProcessor().getLoadedSfzFile().getFileNameWithoutExtension();
    if (name.isEmpty())
        name = editor.getProcessor().getLoadedSfzName();
    handOff.handOff (name.isNotEmpty() ? name : juce::String ("Instrument"),
                     editor.getProcessor().getLoadedSfzFile().getFullPathName());
}

void FileCommands::removeRegionsWithSamples (const InstrumentStructure& structure,
                                             const std::vector<RegionEditState>& rows)
{
    if (rows.empty())
        return;
    const auto title = juce::String (rows.size() == 1 ? "Remove and Delete Sample" : "Remove and Delete Samples");
    const auto text = juce::String (rows.size() == 1
                                        ? "The region is removed and its sample file is moved to the Trash."
                                        : "The regions are removed and their sample files are moved to the Trash.");
    auto& dialog = editor.getDialog();
    dialog.show (title, text, title, "Cancel",
                 [this, structure, rows]
                 {
                     editor.flushAllPendingEdits();
                     auto& processor = editor.getProcessor();
                     const auto outcome =
                         engine::RemovedSampleTrash::removeRegionsWithSamples (processor.getEngine(), structure, rows);
                     processor.refreshPluginStateCache();
                     editor.getMainView().getEditState().drumLayerStateStore.clear();
                     editor.takeRegionEditStructure();
                     if (! outcome.removed)
                         return editor.showRegionEditMessage ("Could not remove the selected regions.");
                     if (! outcome.failures.isEmpty())
                         toast (outcome.failures.joinIntoString ("\n"), true);
                 });
    dialog.toFront (false);
}

//==================================================================================================
void FileCommands::showAbout()
{
    auto& dialog = editor.getDialog();
    dialog.showChoice ("About Velmora",
                       "Velmora " + juce::String (VELMORA_VERSION_STRING)
                           + "\nA sampler for SFZ instruments by Brevont Audio."
                           + EditorNotices::aboutLibraryLines(),
                       "OK", "Website", {}, {}, [this] { openLink (websiteUrl); });
    dialog.toFront (false);
}

void FileCommands::openUserManual()
{
    if (! openLink (userManualUrl))
        toast ("Could not open the user manual.", true);
}

bool FileCommands::openLink (const juce::String& url)
{
    const juce::URL link (url);
    if (! url.startsWithIgnoreCase ("https://") || link.getDomain().isEmpty())
        return false;
    return linkOpener (link);
}

bool FileCommands::openOnDesktop (const juce::URL& url)
{
    // A missing or failing opener says so in a toast with the address, which the user can then open.
    juce::Component::SafePointer<VelmoraAudioProcessorEditor> safe (&editor);
    desktop_open::open (url.toString (true), [safe] (const juce::String& failure)
                        {
                            if (safe != nullptr)
                                safe->getMainView().showToast (failure, true);
                        });
    return true;
}

void FileCommands::loadStartupPatch()
{
    auto& processor = editor.getProcessor();
    if (processor.pluginStateRestored.load() || processor.getEngine().getInstrument() != nullptr || isLoading())
        return;
    if (const auto startup = editor.getMainView().getLibraryTable().settings.startupPatch; startup.existsAsFile())
        openLibraryFile (startup);
}

void FileCommands::toast (const juce::String& text, bool error)
{
    if (text.isNotEmpty())
        editor.getMainView().showToast (text, error);
}
} // namespace velmora::ui
