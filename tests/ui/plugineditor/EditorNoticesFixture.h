#pragma once

#include "library/download/LibraryDownloadInstaller.h"
#include "library/download/ReleaseManifest.h"
#include "settings/interface/NetworkSettings.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/support/MessagePump.h"
#include "ui/plugineditor/EditorNotices.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <functional>

namespace velmora::ui::test
{
/** The loopback HTTPS server with a manifest ("sfz 2.0.0", library 1.1.0 and its digest) and a
    library served, and the "Network" settings that point at it. */
struct NoticesServer
{
    velmora::test::HttpsTestServer server;
    juce::MemoryBlock archive = libraryArchive ("1.1.0");
    juce::String digest = juce::SHA256 (archive).toHexString();

    NoticesServer()
    {
        if (! server.isAvailable())
            return;
        server.serve ("Downloads/Velmora/Library.sfzlib", archive);
        serveManifest ("2.0.0", "1.1.0");
    }

    /** A library the program opens, of the release version given. */
    static juce::MemoryBlock libraryArchive (const juce::String& releaseVersion)
    {
        velmora::test::SfzLibWriter w;
        w.index().setProperty ("releaseVersion", releaseVersion);
        w.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
        w.addEntry ("samples/a.wav", juce::MemoryBlock (100000, true));
        w.addPatch ("Piano.sfz");
        return w.toMemory();
    }

    void serveManifest (const juce::String& appVersion, const juce::String& libraryVersion,
                        const juce::String& libraryDigest = {}) const
    {
        const auto text = "sfz " + appVersion + "\nlibrary " + libraryVersion + "\nlibrary sha256 "
                          + (libraryDigest.isEmpty() ? digest : libraryDigest) + "\n";
        server.serve ("Downloads/Velmora/version.txt", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** The "Network" settings: the server (below prefix) and its certificate, and the web site. */
    void useServer (const juce::String& prefix = {}, const juce::String& webSite = "https://velmora.example/downloads",
                    int stallSeconds = 30) const
    {
        network_settings::Settings settings;
        settings.serverBase = server.base (prefix);
        settings.webSite = webSite;
        settings.caBundle = server.certificate().getFullPathName();
        settings.stallSeconds = stallSeconds;
        network_settings::save (settings);
    }
};

inline juce::File installedLibrary() { return library::LibraryDownloadInstaller::installedFile (true); }

inline juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Ticks (with the message loop running between them) until done holds, at most about 20 s. */
inline bool tickUntil (const std::function<void()>& tick, const std::function<bool()>& done)
{
    for (int i = 0; i < 4000; ++i)
    {
        if (done())
            return true;
        tick();
        pumpMessages (5);
    }
    return done();
}

/** EditorNotices over a dialog of its own, recording what it hands to the editor. */
struct NoticesRig
{
    explicit NoticesRig (std::atomic<std::uint8_t>& flags)
    {
        dialog.setBounds (0, 0, 900, 600);
        EditorNotices::Options options;
        options.openBrowser = [this] (const juce::StringArray& arguments)
        {
            browserCalls.add (arguments.joinIntoString (" "));
            return true;
        };
        notices = std::make_unique<EditorNotices> (
            EditorNotices::Host{ dialog, flags, [] { return false; }, [this] { ++installs; },
                                 [this] (const juce::String& message) { toasts.add (message); } },
            options);
        notices->start();
    }

    void tick()
    {
        notices->tick();
        if (dialog.isVisible())
            titlesShown.addIfNotAlreadyThere (dialog.getTitle());
    }

    SfzConfirmDialog dialog;
    std::unique_ptr<EditorNotices> notices;
    juce::StringArray browserCalls, toasts, titlesShown;
    int installs = 0;
};

/** The notices' own settings folder (the library is installed there, never in the user's) and the
    served release, with the update check's session back at its start. */
class EditorNoticesTest : public ::testing::Test
{
protected:
    velmora::test::TempFolder home;
    velmora::test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };
    NoticesServer served;

    void SetUp() override
    {
        if (! served.server.isAvailable())
            GTEST_SKIP() << served.server.skipReason();
        ASSERT_TRUE (installedLibrary().isAChildOf (home.getFolder())) << installedLibrary().getFullPathName();
        releases::ManifestCheckSession::resetForTesting();
    }

    void TearDown() override { releases::ManifestCheckSession::resetForTesting(); }
};
} // namespace velmora::ui::test
