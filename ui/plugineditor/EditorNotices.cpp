#include "ui/plugineditor/EditorNotices.h"

#include "library/download/LibraryOffer.h"
#include "library/download/LibraryValidation.h"
#include "settings/defaults/DefaultsStore.h"
#include "settings/interface/NetworkSettings.h"
#include "settings/library/LibraryPreferences.h"
#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsPaths.h"

namespace velmora::ui
{
namespace
{
using velmora::library::LibraryDownloadInstaller;

/** The installed library of the kind, as the offer and the About box look for it. */
juce::File installedLibrary (bool full)
{
    return releases::findInstalledLibraryFile (full, LibraryDownloadInstaller::installedFile (full),
                                               library_settings::loadPreferences().factoryPath);
}
} // namespace

EditorNotices::EditorNotices (Host h, Options o)
    : host (std::move (h)),
      options (std::move (o)),
      versionCheck (network_settings::updateCheckConfig (network_settings::load()), options.post)
{
    // Without a download server there is nothing to check against and nothing to offer automatically.
    automaticOffer = releases::serverAddress (network_settings::load().serverBase, "/").isNotEmpty();
}

EditorNotices::~EditorNotices()
{
    // The installer's destructor cancels the request and joins its worker; the update check's request
    // thread is joined by the launcher (its request has a deadline of its own).
    libraryDownloadActive = false;
    installer.reset();
}

void EditorNotices::start()
{
    // A download that a killed process left unfinished leaves its part file beside the library.
    LibraryDownloadInstaller::removeStalePartFiles (network_settings::downloadEndpoint (network_settings::load()));

    // Settings that cannot be saved, and damaged settings files set aside, are told as the window opens,
    // not left to saves failing or resetting silently.
    juce::StringArray told;
    told.add (app_settings_store::whySettingsCannotBeSaved());
    told.add (app_settings_store::setDamagedFileAside());
    told.add (defaults_store::setDamagedFileAside());
    told.removeEmptyStrings();
    if (! told.isEmpty() && host.showToast)
        host.showToast (told.joinIntoString ("\n"));

    juce::MessageManager::callAsync ([weak = juce::WeakReference<EditorNotices> (this)]
                                     {
                                         if (auto* self = weak.get(); self != nullptr && self->step == Step::notStarted)
                                             self->step = Step::startCheck;
                                     });
}

void EditorNotices::tick()
{
    // While a download runs, its progress is all the timer looks after; the sequence waits.
    if (libraryDownloadActive)
    {
        offerLibraryDownloadWhenReady (false);
        return;
    }

    const bool dialogShown = host.dialog.isVisible();
    const bool loading = host.loadInProgress != nullptr && host.loadInProgress();
    switch (step)
    {
        case Step::notStarted:
        case Step::done:
            return;

        case Step::waitForDialog:
            if (! dialogShown)
                step = Step::startCheck;
            return;

        case Step::startCheck:
            versionCheck.start (loading);
            step = Step::waitForCheck;
            return;

        case Step::waitForCheck:
            if (! versionCheck.isFinished())
            {
                versionCheck.start (loading);
                return;
            }
            if (dialogShown)
                return;
            if (versionCheck.pendingNoticeTitle().isNotEmpty())
            {
                showUpdateNotice();
                step = Step::waitForNotice;
            }
            else
            {
                step = Step::offerLibrary;
            }
            return;

        case Step::waitForNotice:
            if (! dialogShown)
                step = Step::offerLibrary;
            return;

        case Step::offerLibrary:
            if (! dialogShown && offerLibraryDownloadWhenReady (false))
                step = Step::done;
            return;
    }
}

void EditorNotices::showUpdateNotice()
{
    const auto title = versionCheck.pendingNoticeTitle();
    const auto message = versionCheck.pendingNoticeMessage();
    versionCheck.clearNotice();
    host.dialog.show (title, message, "Download", "Cancel",
                      [weak = juce::WeakReference<EditorNotices> (this)]
                      {
                          if (auto* self = weak.get())
                              self->openWebSite();
                      });
}

void EditorNotices::openWebSite()
{
    // Only an https address is handed to the browser; with none set the user learns which setting to fill.
    if (! releases::openWebSite (network_settings::load().webSite, options.openBrowser) && host.showToast != nullptr)
        host.showToast (noWebSiteMessage);
}

bool EditorNotices::offerLibraryDownloadWhenReady (bool force)
{
    if (libraryDownloadActive)
        return handleRunningDownload();

    const bool inQuillon = settings_paths::isRunningInQuillonHost();
    const bool loading = host.loadInProgress != nullptr && host.loadInProgress();
    const bool dialogShown = host.dialog.isVisible();

    if (! force && ! automaticOffer)
        return true;

    // The installed library is looked for only when the decision can get as far as comparing versions,
    // not on every tick while a load runs or a dialog shows.
    const bool comparesVersions = ! force && ! inQuillon && ! loading && ! dialogShown;
    juce::File installed;
    juce::String installedVersion;
    if (comparesVersions)
    {
        installed = installedLibrary (true);
        installedVersion = releases::installedLibraryVersion (installed);
    }

    const auto section = app_settings_store::loadSection (releases::downloadSectionName);
    const auto available = releases::ManifestCheckSession::instance().manifest.libraryVersion;
    const auto decision = releases::LibraryOfferDecision (force, inQuillon, loading, dialogShown, section.get(),
                                                          available, installed.existsAsFile(), installedVersion,
                                                          host.offerFlags);
    using Action = releases::LibraryOfferStep::Action;
    switch (decision.action)
    {
        case Action::notYet:
            return false;
        case Action::done:
            return true;
        case Action::beginDownload:
            beginLibraryDownload (true);
            return true;
        case Action::showOffer:
            break;
    }

    const auto weak = juce::WeakReference<EditorNotices> (this);
    host.dialog.showChoice (
        releases::offerTitle, decision.message, "Download", "Do Not Remind", "Cancel",
        [weak]
        {
            if (auto* self = weak.get())
                self->beginLibraryDownload (true);
        },
        [available]
        {
            // Silences the offer for the version offered when the dialog opened (possibly none).
            const auto stored = app_settings_store::loadSection (releases::downloadSectionName);
            app_settings_store::saveSection (releases::doNotRemindSection (stored.get(), available));
        });
    return true;
}

bool EditorNotices::handleRunningDownload()
{
    if (installer == nullptr)
        return false;

    if (! installer->isFinished())
    {
        if (host.dialog.isVisible() && host.dialog.waiting)
            host.dialog.setWaitingMessage (
                releases::downloadProgressText (installer->getBytesReceived(), installer->getTotalBytes()));
        return false;
    }

    libraryDownloadActive = false;
    const auto result = installer->getResult();
    const bool complete = result.finished && result.full == libraryDownloadKind;
    finishDownload (complete && result.succeeded, complete ? result.message : juce::String (notCompletedMessage));
    return true;
}

void EditorNotices::finishDownload (bool succeeded, const juce::String& message)
{
    installer.reset();
    host.dialog.hide();

    if (succeeded)
    {
        if (host.libraryInstalled != nullptr)
            host.libraryInstalled();
        return;
    }
    host.dialog.showMessage (downloadTitle, message, "OK");
}

juce::String EditorNotices::noServerText()
{
    return juce::String (brevont::library_download::noServerMessage)
           + " Set the server's https address as the attribute \"serverBase\" of the section \"Network\" in "
           + settings_paths::getApplicationSettingsFile().getFullPathName() + ", then try again.";
}

void EditorNotices::beginLibraryDownload (bool full)
{
    libraryDownloadKind = full;
    libraryDownloadActive = false;
    installer.reset();
    // Nothing to download from: say so, and where the server is set, rather than try.
    if (releases::serverAddress (network_settings::load().serverBase, "/").isEmpty())
    {
        host.dialog.showMessage (downloadTitle, noServerText(), "OK");
        host.dialog.longMessage = true;
        host.dialog.resized();
        return;
    }
    installer = std::make_unique<LibraryDownloadInstaller> (
        network_settings::downloadEndpoint (network_settings::load()));

    // Without the release list there is no checksum to download against: say why there is no list.
    const auto& session = releases::ManifestCheckSession::instance();
    if (! session.manifest.valid && session.fetchFailure.isNotEmpty())
    {
        installer.reset();
        host.dialog.showMessage (downloadTitle,
                                 session.fetchFailure + " The library cannot be downloaded without it. Check your "
                                                        "connection and try again.",
                                 "OK");
        host.dialog.longMessage = true;
        host.dialog.resized();
        return;
    }

    const auto& manifest = session.manifest;
    if (! installer->start (LibraryDownloadInstaller::installedFile (full), full,
                            full ? manifest.librarySha256 : manifest.demoLibrarySha256))
    {
        installer.reset();
        host.dialog.showMessage (downloadTitle, notStartedMessage, "OK");
        return;
    }

    libraryDownloadActive = true;
    host.dialog.showWaiting (waitingTitle, releases::downloadProgressText (0, -1), "Cancel",
                             [weak = juce::WeakReference<EditorNotices> (this)]
                             {
                                 if (auto* self = weak.get())
                                     self->cancelDownload();
                             });
}

void EditorNotices::cancelDownload()
{
    // A cancelled download says nothing; the installed library stays as it was.
    libraryDownloadActive = false;
    installer.reset();
}

juce::String EditorNotices::aboutLibraryLines()
{
    return "\nDemo Library: " + releases::installedLibraryVersionLabel (installedLibrary (false))
           + "\nLibrary: " + releases::installedLibraryVersionLabel (installedLibrary (true));
}
} // namespace velmora::ui
