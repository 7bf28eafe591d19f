#pragma once

#include "engine/sampler/InstrumentFileFormat.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "settings/interface/FileDialogSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"
#include "sfz/structure/InstrumentStructure.h"
#include "ui/plugineditor/FileLoader.h"
#include "ui/plugineditor/SampleEditorHandOff.h"
#include "ui/plugineditor/SamplesWithoutAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::ui
{
class VelmoraAudioProcessorEditor;
struct LibraryImportOffer;

/** Where the file commands ask for files and folders. Each question completes later, on the message
    thread, with the chosen file, or with an empty juce::File when the user cancelled. */
class FileChooserPort
{
public:
    enum class Kind
    {
        openFile,
        openFiles, // several at once (Korg multisamples)
        saveFile,
        folder
    };
    struct Question
    {
        Kind kind = Kind::openFile;
        juce::String title;
        juce::File startFolder;
        juce::String patterns; // "*.sfz;*.sf2", empty for folders
    };
    using Answer = std::function<void (const juce::Array<juce::File>&)>;

    virtual ~FileChooserPort() = default;
    virtual void ask (const Question& question, Answer answer) = 0;

    /** Asynchronous juce::FileChoosers over the owner's window; the last one stays alive until it
        answered. */
    static std::unique_ptr<FileChooserPort> makeDesktopChooser (juce::Component& owner);
};

/** The editor's File menu, drops, command line and library opens: loads and imports through the
    FileLoader, new and converted instruments, saves, exports, the sample editor hand-off, locating
    missing samples, the neighbouring files, removal with the Trash, the About box and the manual.

    Every open takes one road, openFiles: what the chooser picked, what was dropped on the window and
    what the standalone program was started with. Message thread only; the editor owns it. */
class FileCommands
{
public:
    /** What opening one file does, by its extension. */
    enum class OpenAction
    {
        loadSfz,
        importInstrument,
        importKorg,
        unsupported
    };
    static OpenAction actionFor (const juce::File& file);

    /** The pages the About box and the help menu open: https only. */
    static constexpr const char* userManualUrl = "https://brevontaudio.com/velmora/manual";
    static constexpr const char* websiteUrl = "https://brevontaudio.com/velmora";

    /** Opens a link; the desktop's xdg-open unless a test replaces it. True when it was handed on. */
    using LinkOpener = std::function<bool (const juce::URL&)>;

    FileCommands (VelmoraAudioProcessorEditor& editor, std::unique_ptr<FileChooserPort> chooser = {},
                  LinkOpener linkOpener = {});
    ~FileCommands();

    FileCommands (const FileCommands&) = delete;
    FileCommands& operator= (const FileCommands&) = delete;

    /** How an open ended: the file that opened with its region count and warnings, and every file
        tried before it that did not (all of them when none opened). */
    using OpenResult = plugin::InstrumentFileOpener::Result;
    using OpenReport = std::function<void (const OpenResult&)>;

    /** The one road of every open: ".sfz" files load (a header marker naming Drums opens them as
        drums), the other instrument formats import ("*.kmp" files together as one Korg import). The
        files are tried in order and the first that opens stays: a missing file, a folder, a file of
        no known kind and a failed load are passed over, and named in a message when nothing opened.
        report, when given, hears how it ended (the standalone prints it). A later open replaces one
        still running. A SoundFont of more than one preset asks which one first (Cancel opens nothing). */
    void openFiles (const juce::Array<juce::File>& files, OpenReport report = {});

    /** A library file: loaded in the mode its header marker names, else after asking Tone or Drums. */
    void openLibraryFile (const juce::File& file);

    void loadSfz();
    void importFormat (engine::InstrumentFileFormat format, bool yamahaX8u = false);
    void newInstrument (InstrumentPlaybackMode mode);
    void convertInstrumentMode();
    void save();
    void saveAs();
    void exportAs();
    void previousFile() { openNeighbour (-1); }
    void nextFile() { openNeighbour (1); }
    void locateMissingSamples();
    void chooseLibraryFolder();
    /** Hands the instrument to the sample editor program; without one set, asks for it first. */
    void openInSampleEditor();
    /** Asks for the sample editor program with the chooser and stores it for the hand-off; then hands
        the instrument over, or confirms the choice with a toast. */
    void chooseSampleEditorProgram (bool thenHandOff);
    void removeRegionsWithSamples (const InstrumentStructure& structure, const std::vector<RegionEditState>& rows);

    /** The library import: the file is read in the background in the loaded instrument's mode, then its
        groups (a tone instrument) or its drum notes (a drum instrument) are offered in the choice dialog,
        and the chosen ones are pasted as the clipboard pastes: a group as a new group, notes from
        targetNote upwards (-1: each note on its own key). Then the library import ends and the editor
        shows. A file that offers nothing gives a message and changes nothing; the import still waits
        for another file. A later import replaces one still being read. */
    void importFromLibraryFile (const juce::File& file, int targetNote);
    bool isReadingLibraryFile() const noexcept { return libraryReadsRunning > 0; }
    void showAbout();
    void openUserManual();

    /** The timer's part: a parked load finished once it plays. */
    void tick();

    /** The editor's 250 ms after start: the library's startup patch unless a plug-in state was restored. */
    void loadStartupPatch();

    bool isLoading() const noexcept { return loader.isLoading(); }
    FileLoader& getLoader() noexcept { return loader; }
    bool isExporting() const noexcept { return exportsRunning > 0; }

    /** Writes the instrument to file now (no question asked); false with a message shown on failure. */
    bool saveTo (const juce::File& file);

    /** What Save asks before it first replaces a file without this program's header line. */
    static constexpr const char* madeForOtherPlayersQuestion =
        "This instrument was made for other players. Replace it, or save a copy?";

private:
    void startLoad (FileLoadRequest request);
    /** One file of an open: a SoundFont's preset asked for first, where it has several. */
    void beginOpen (FileLoadRequest request);
    void loadFinished (const FileLoadOutcome& outcome);
    void finishOpen (const FileLoadOutcome* opened);

    /** The files of the running open still to try after the one loading, and what failed so far. */
    struct OpenChain
    {
        std::vector<FileLoadRequest> remaining;
        OpenResult result;
        OpenReport report;
    };
    OpenChain chain;
    void askForFile (FileChooserPort::Question question, file_dialog_settings::DialogKind kind,
                     std::function<void (const juce::Array<juce::File>&)> then);
    /** Runs then at once when neither the file nor the samples folder (when given) exists; else asks
        whether to replace them, naming each that exists. */
    void confirmReplace (const juce::File& file, std::function<void()> then, const juce::File& samplesFolder = {});
    void exportTo (const juce::File& file);
    /** Save's Replace answer: the file is first copied beside itself as its original (see
        FileCommandsSave.cpp for the name), then replaced; nothing is replaced when the copy fails. */
    void replaceKeepingOriginal (const juce::File& file);
    /** saveTo with a sentence added to its toast. */
    bool saveTo (const juce::File& file, const juce::String& note);
    void openNeighbour (int delta);
    int countMissingSamples() const;
    void afterSave (const juce::File& file);
    void toast (const juce::String& text, bool error = false);
    bool openLink (const juce::String& url);

    VelmoraAudioProcessorEditor& editor;
    std::unique_ptr<FileChooserPort> chooser;
    void handOffToSampleEditor();
    /** The samples of the loaded instrument that did not load: missing, or there but unreadable. */
    SamplesWithoutAudio samplesWithoutAudio() const;
    /** The files of the folder "<<" and ">>" step through, in their order. */
    static juce::Array<juce::File> neighbourFiles (const juce::File& folder);
    juce::File navigationFile;   // the file last opened or stepped to
    juce::File navigationLoaded; // the processor's loaded file when navigationFile was last opened
    /** The desktop's opener for the address; its failure shows as a toast. */
    bool openOnDesktop (const juce::URL& url);
    LinkOpener linkOpener;
    FileLoader loader;
    SampleEditorHandOff handOff;
    juce::ThreadPool exportPool{ 1 };
    int exportsRunning = 0;

    // The library import (FileCommandsLibraryImport.cpp).
    void offerLibraryImport (const LibraryImportOffer& offer, int targetNote);
    void finishLibraryImport();
    juce::ThreadPool libraryReadPool{ 1 };
    int libraryReadsRunning = 0;
    std::uint64_t newestLibraryRead = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (FileCommands)
};
} // namespace velmora::ui
