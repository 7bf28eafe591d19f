#pragma once

#include "library/download/LibraryDownloadInstaller.h"
#include "library/download/ReleaseManifest.h"
#include "settings/interface/NetworkSettings.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/ui/plugineditor/EditorFixture.h"
#include "ui/plugineditor/EditorNotices.h"

#include <juce_cryptography/juce_cryptography.h>

#include <functional>

namespace velmora::ui::test
{
/** The editor's fixture with the loopback HTTPS server: a manifest and a library served, the
    "Network" settings pointing at the server (with its certificate) and the session of the update
    check back at its start. */
class EditorNoticesTest : public EditorTest
{
protected:
    velmora::test::HttpsTestServer server;
    juce::MemoryBlock archive = libraryArchive ("1.1.0");
    juce::String digest = juce::SHA256 (archive).toHexString();

    void SetUp() override
    {
        EditorTest::SetUp();
        if (! server.isAvailable())
            GTEST_SKIP() << server.skipReason();
        // The library is installed into the test's own settings folder, never the user's.
        ASSERT_TRUE (installedLibrary().isAChildOf (root)) << installedLibrary().getFullPathName();
        releases::ManifestCheckSession::resetForTesting();
        server.serve ("Downloads/Velmora/Library.sfzlib", archive);
        serveManifest ("2.0.0", "1.1.0");
    }

    void TearDown() override { releases::ManifestCheckSession::resetForTesting(); }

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
                        const juce::String& libraryDigest = {})
    {
        const auto text = "sfz " + appVersion + "\nlibrary " + libraryVersion + "\nlibrary sha256 "
                          + (libraryDigest.isEmpty() ? digest : libraryDigest) + "\n";
        server.serve ("Downloads/Velmora/version.txt", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** The "Network" settings: the server (below prefix) and its certificate, and the web site. */
    void useServer (const juce::String& prefix = {}, const juce::String& webSite = "https://velmora.example/downloads",
                    int stallSeconds = 30)
    {
        network_settings::Settings settings;
        settings.serverBase = server.base (prefix);
        settings.webSite = webSite;
        settings.caBundle = server.certificate().getFullPathName();
        settings.stallSeconds = stallSeconds;
        network_settings::save (settings);
    }

    static juce::MemoryBlock contents (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    static juce::File installedLibrary() { return library::LibraryDownloadInstaller::installedFile (true); }

    /** Ticks (with the message loop running between them) until done holds, at most about 20 s. */
    static bool tickUntil (const std::function<void()>& tick, const std::function<bool()>& done)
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
};
} // namespace velmora::ui::test
