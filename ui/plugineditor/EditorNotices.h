#pragma once

#include "library/download/LibraryDownloadInstaller.h"
#include "library/download/UpdateCheck.h"
#include "library/download/WebSiteOpener.h"
#include "ui/dialogs/SfzConfirmDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::ui
{
/** What the editor tells the user once after it opens, and the factory library download it may lead
    to: the once-per-process update check and its "Update Available" notice, then the "Velmora Library"
    offer, and a running download with its waiting dialog and its result. The editor's timer calls
    tick(); the destructor cancels a running download and joins both worker threads. Message thread
    only; dialog actions reach this object through a weak reference, so a closed editor is never
    touched. */
class EditorNotices
{
public:
    /** What the notices need of the editor. */
    struct Host
    {
        SfzConfirmDialog& dialog;
        std::atomic<std::uint8_t>& offerFlags; // the processor's once-per-process offer bits
        std::function<bool()> loadInProgress;
        std::function<void()> libraryInstalled;                    // reload the library preferences
        std::function<void (const juce::String& message)> showToast; // a short notice over the view
    };

    struct Options
    {
        releases::VersionCheckLauncher::Post post; // empty: the message loop
        releases::ProgramRunner openBrowser;       // empty: xdg-open
    };

    /** Where the sequence stands. */
    enum class Step
    {
        notStarted,
        waitForDialog,     // (1) until no dialog shows
        startCheck,        // (2) launch the update check on the next tick
        waitForCheck,      // (3) until the check has finished and no dialog shows, then the notice
        waitForNotice,     // (4) until the notice is closed
        offerLibrary,      // (5) until the library offer step is done
        done
    };

    static constexpr const char* downloadTitle = "Library Download";
    static constexpr const char* waitingTitle = "Downloading Library";
    static constexpr const char* notStartedMessage = "Could not start the library download.";
    /** The message of a download asked for with no download server set: what is missing and where to
        set it (the application settings file). */
    static juce::String noServerText();
    static constexpr const char* notCompletedMessage = "The library download has not completed.";
    static constexpr const char* noWebSiteMessage =
        "No web site is set: add an https address as \"webSite\" in the \"Network\" settings.";

    /** Reads the "Network" settings for the update check. */
    EditorNotices (Host host, Options options = {});
    ~EditorNotices();

    EditorNotices (const EditorNotices&) = delete;
    EditorNotices& operator= (const EditorNotices&) = delete;

    /** Posts the start of the sequence (at the launch of the update check) to the message loop. */
    void start();

    /** One timer tick: the running download's progress, or one step of the sequence. */
    void tick();

    /** True when the offer step is done, false when it must be tried again later. Forced (the
        "Download Library" command) it downloads at once, whatever is installed or silenced. */
    bool offerLibraryDownloadWhenReady (bool force);

    /** Starts downloading the library of the kind (the full library in this program) behind the
        waiting dialog; a download already running is cancelled first. */
    void beginLibraryDownload (bool full);

    Step getStep() const noexcept { return step; }
    bool isDownloadActive() const noexcept { return libraryDownloadActive; }
    const velmora::library::LibraryDownloadInstaller* getInstaller() const noexcept { return installer.get(); }
    const releases::VersionCheckLauncher& getVersionCheck() const noexcept { return versionCheck; }

    /** The About box's lines for the two libraries: "\nDemo Library: ..." and "\nLibrary: ...". */
    static juce::String aboutLibraryLines();

private:
    void showUpdateNotice();
    void openWebSite();
    bool handleRunningDownload();
    void finishDownload (bool succeeded, const juce::String& message);
    void cancelDownload();

    Host host;
    Options options;
    releases::VersionCheckLauncher versionCheck;
    bool automaticOffer = true; // off while no download server is set
    Step step = Step::notStarted;
    bool libraryDownloadActive = false;
    bool libraryDownloadKind = true;
    std::unique_ptr<velmora::library::LibraryDownloadInstaller> installer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorNotices)
};
} // namespace velmora::ui
