#include "library/download/LibraryOffer.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/ui/plugineditor/EditorNoticesFixture.h"

namespace velmora::ui::test
{
namespace
{
constexpr const char* invalidLibrary = "The Factory Library is incomplete or is not a valid SFZ library.";

bool showing (const SfzConfirmDialog& dialog, const juce::String& title)
{
    return dialog.isVisible() && dialog.getTitle() == title;
}

} // namespace

TEST_F (EditorNoticesTest, WithNoServerSetNothingIsFetchedOrOffered)
{
    // The server would announce 2.0.0 and a library; with no address set nothing may reach it.
    std::atomic<std::uint8_t> flags{ 0 };
    NoticesRig rig (flags);
    bool everRunning = false;
    ASSERT_TRUE (tickUntil ([&] { rig.tick(); everRunning |= rig.notices->getVersionCheck().isRunning(); },
                            [&] { return rig.notices->getStep() == EditorNotices::Step::done; }));

    const auto& session = releases::ManifestCheckSession::instance();
    EXPECT_TRUE (session.started);
    EXPECT_TRUE (session.finished);
    EXPECT_TRUE (rig.notices->getVersionCheck().isFinished());
    EXPECT_FALSE (everRunning);
    EXPECT_FALSE (session.manifest.valid);
    EXPECT_TRUE (rig.titlesShown.isEmpty());
    EXPECT_EQ (flags.load(), 0);
}

// A download killed mid-way left its part file; the editor's start removes it, held by no download.
TEST_F (EditorNoticesTest, StartRemovesAPartFileNoDownloadHolds)
{
    const auto part =
        installedLibrary().getSiblingFile ("Library.sfzlib." + juce::Uuid().toString() + ".part.sfzlib");
    ASSERT_TRUE (part.getParentDirectory().createDirectory());
    ASSERT_TRUE (part.replaceWithText ("half a library"));

    std::atomic<std::uint8_t> flags{ 0 };
    NoticesRig rig (flags);
    EXPECT_FALSE (part.exists());
}

TEST_F (EditorNoticesTest, ANewerVersionShowsTheNoticeThenTheLibraryOffer)
{
    struct Case
    {
        const char* webSite;
        bool opensBrowser;
    };
    for (const auto& c : { Case{ "https://velmora.example/downloads", true }, Case{ "", false } })
    {
        SCOPED_TRACE (c.webSite);
        releases::ManifestCheckSession::resetForTesting();
        served.useServer ({}, c.webSite);
        std::atomic<std::uint8_t> flags{ 0 };
        NoticesRig rig (flags);

        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return rig.dialog.isVisible(); }));
        EXPECT_EQ (rig.dialog.getTitle(), "Update Available");
        EXPECT_EQ (rig.dialog.getMessage(),
                   "A newer version of Velmora is available.\n\nInstalled version: 1.0.0\n\nLatest version: 2.0.0");
        EXPECT_EQ (rig.dialog.getConfirmButton().getButtonText(), "Download");
        EXPECT_EQ (rig.dialog.getCancelButton().getButtonText(), "Cancel");
        EXPECT_TRUE (rig.dialog.getCancelButton().isVisible());
        EXPECT_FALSE (rig.dialog.getSecondaryButton().isVisible());

        rig.dialog.confirm();
        if (c.opensBrowser)
        {
            EXPECT_EQ (rig.browserCalls, juce::StringArray ("xdg-open https://velmora.example/downloads"));
            EXPECT_TRUE (rig.toasts.isEmpty());
        }
        else
        {
            EXPECT_TRUE (rig.browserCalls.isEmpty());
            ASSERT_EQ (rig.toasts.size(), 1);
            EXPECT_TRUE (rig.toasts[0].contains ("\"webSite\"") && rig.toasts[0].contains ("\"Network\""))
                << rig.toasts[0];
        }

        // The notice closed: the library, not installed, is offered with the server's version.
        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return showing (rig.dialog, "Velmora Library"); }));
        EXPECT_EQ (rig.dialog.getMessage(), releases::offerMessage (false, {}, "1.1.0"));
        EXPECT_TRUE (rig.dialog.getMessage().endsWith ("\n\nVersion: 1.1.0"));
        EXPECT_EQ (rig.dialog.getConfirmButton().getButtonText(), "Download");
        EXPECT_EQ (rig.dialog.getSecondaryButton().getButtonText(), "Do Not Remind");
        EXPECT_EQ (rig.dialog.getCancelButton().getButtonText(), "Cancel");
        EXPECT_EQ (flags.load() & releases::fullLibraryOfferBit, releases::fullLibraryOfferBit);
        EXPECT_EQ (rig.notices->getStep(), EditorNotices::Step::done);

        rig.dialog.cancel();
        for (int i = 0; i < 5; ++i)
            rig.tick();
        EXPECT_FALSE (rig.dialog.isVisible());
        EXPECT_FALSE (installedLibrary().exists());
    }
}

TEST_F (EditorNoticesTest, TheOfferedDownloadInstallsOrReportsWhyNot)
{
    struct Case
    {
        const char* name;
        bool rightDigest;
    };
    for (const auto& c : { Case{ "right digest", true }, Case{ "wrong digest", false } })
    {
        SCOPED_TRACE (c.name);
        releases::ManifestCheckSession::resetForTesting();
        installedLibrary().deleteFile();
        served.serveManifest ("1.0.0", "1.1.0", c.rightDigest ? served.digest : juce::String::repeatedString ("0", 64));
        served.useServer();
        std::atomic<std::uint8_t> flags{ 0 };
        NoticesRig rig (flags);

        // Up to date: no update notice, straight to the offer.
        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return showing (rig.dialog, "Velmora Library"); }));
        rig.dialog.confirm();
        ASSERT_TRUE (showing (rig.dialog, "Downloading Library"));
        EXPECT_EQ (rig.dialog.getMessage(), "Connecting...");
        EXPECT_TRUE (rig.notices->isDownloadActive());

        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return ! rig.notices->isDownloadActive(); }));
        EXPECT_EQ (rig.notices->getInstaller(), nullptr);
        EXPECT_FALSE (rig.titlesShown.contains ("Update Available"));
        if (c.rightDigest)
        {
            EXPECT_FALSE (rig.dialog.isVisible());
            EXPECT_EQ (rig.installs, 1);
            EXPECT_EQ (contents (installedLibrary()), served.archive);
        }
        else
        {
            ASSERT_TRUE (showing (rig.dialog, "Library Download"));
            EXPECT_EQ (rig.dialog.getMessage(), invalidLibrary);
            EXPECT_EQ (rig.dialog.getConfirmButton().getButtonText(), "OK");
            EXPECT_EQ (rig.installs, 0);
            EXPECT_FALSE (installedLibrary().exists());
        }
    }
}

// Before, a download after a failed fetch said that the release list "names no checksum".
TEST_F (EditorNoticesTest, AReleaseListThatCouldNotBeFetchedIsNamedWithItsCause)
{
    const auto list = served.server.base ("/Downloads/Velmora/version.txt");
    struct Case
    {
        const char* name;
        std::function<void()> serve;
        juce::String message;
    };
    const Case cases[] = {
        { "not there", [&] { served.server.root().getChildFile ("Downloads/Velmora/version.txt").deleteFile(); },
          "The release list " + list + " could not be fetched: the server answered 404." },
        { "not a release list", [&] { served.server.serve ("Downloads/Velmora/version.txt", juce::MemoryBlock ("hello", 5)); },
          "The release list " + list + " could not be read: it is not a release list this program understands." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        releases::ManifestCheckSession::resetForTesting();
        c.serve();
        served.useServer();
        std::atomic<std::uint8_t> flags{ 0 };
        NoticesRig rig (flags);
        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return releases::ManifestCheckSession::instance().finished; }));

        rig.notices->offerLibraryDownloadWhenReady (true);
        ASSERT_TRUE (showing (rig.dialog, "Library Download"));
        EXPECT_EQ (rig.dialog.getMessage(), c.message + " The library cannot be downloaded without it. Check your "
                                                         "connection and try again.");
        EXPECT_FALSE (installedLibrary().exists());
    }
}

TEST_F (EditorNoticesTest, ASkippedVersionIsNotOfferedAgain)
{
    served.useServer();
    struct Case
    {
        const char* skipped;
        const char* served;
        bool offered;
    };
    for (const auto& c : { Case{ nullptr, "1.1.0", true }, Case{ "1.1.0", "1.1.0", false },
                           Case{ "1.1.0", "1.2.0", true } })
    {
        SCOPED_TRACE (c.served);
        releases::ManifestCheckSession::resetForTesting();
        served.serveManifest ("1.0.0", c.served);
        juce::XmlElement section (releases::downloadSectionName);
        if (c.skipped != nullptr)
            section = releases::doNotRemindSection (nullptr, c.skipped);
        ASSERT_TRUE (app_settings_store::saveSection (section));

        std::atomic<std::uint8_t> flags{ 0 };
        NoticesRig rig (flags);
        ASSERT_TRUE (tickUntil ([&] { rig.tick(); }, [&] { return rig.notices->getStep() == EditorNotices::Step::done; }));
        EXPECT_EQ (showing (rig.dialog, "Velmora Library"), c.offered);
        if (! c.offered)
            continue;

        // "Do Not Remind" keeps the version offered; the next start (a new process) offers nothing.
        rig.dialog.getSecondaryButton().onClick();
        EXPECT_FALSE (rig.dialog.isVisible());
        const auto stored = app_settings_store::loadSection (releases::downloadSectionName);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getStringAttribute ("skipFull"), "1");
        EXPECT_EQ (stored->getStringAttribute ("skipFullVersion"), c.served);

        releases::ManifestCheckSession::resetForTesting();
        std::atomic<std::uint8_t> nextProcessFlags{ 0 };
        NoticesRig next (nextProcessFlags);
        ASSERT_TRUE (tickUntil ([&] { next.tick(); }, [&] { return next.notices->getStep() == EditorNotices::Step::done; }));
        EXPECT_TRUE (releases::ManifestCheckSession::instance().finished);
        EXPECT_FALSE (next.titlesShown.contains ("Velmora Library"));
        EXPECT_EQ (nextProcessFlags.load(), 0);
    }
}
} // namespace velmora::ui::test
