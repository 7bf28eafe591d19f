/*
 * Checks the network settings record on its way from section text to values, through the settings
 * file, and on into the update check and download configurations. The read table works on elements
 * in memory and needs no files. The other tests redirect XDG_CONFIG_HOME to a temporary folder
 * before they call load or save.
 */
#include "settings/interface/NetworkSettings.h"
#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsPaths.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::network_settings
{
namespace
{
// home must be declared before environment, whose initialiser takes its path. Here the temporary
// folder is itself the configuration folder.
struct SettingsFolder
{
    test::TempFolder home;
    test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };
};

TEST (NetworkSettings, DefaultsLeaveBothAddressesEmpty)
{
    const SettingsFolder folder;
    const auto settings = load();
    EXPECT_EQ (settings, Settings{});
    EXPECT_TRUE (settings.serverBase.isEmpty());
    EXPECT_TRUE (settings.webSite.isEmpty());
    EXPECT_EQ (settings.stallSeconds, 30);
    EXPECT_EQ (settings.minBytesPerSecond, 1024);
    EXPECT_EQ (downloadEndpoint (settings).minBytesPerSecond, 1024);
    // 16 GiB, that is 16 * 1073741824, which needs more than 32 bits.
    EXPECT_EQ (settings.maxLibraryBytes, (juce::int64) 17179869184);
    EXPECT_TRUE (updateCheckConfig (settings).serverBase.isEmpty());
}

TEST (NetworkSettings, ReadTable)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        // A predicate for each case, because the fields compared have different types.
        std::function<bool (const Settings&)> holds;
    };

    // Addresses are trimmed and kept only with an https scheme in either case; anything else reads
    // as empty. Numbers outside their range are clamped, so a stall time of 0 gives the minimum.
    // maxLibraryBytes differs for texts that are no usable size: "-5" and the twenty-digit number,
    // too large for 64 bits, give the default, while "12" is raised to the minimum and the
    // eighteen-digit number, which fits, is lowered to the limit.
    const Case cases[] = {
        { "serverBase", " https://downloads.example.com ",
          [] (const Settings& s) { return s.serverBase == "https://downloads.example.com"; } },
        { "serverBase", "http://downloads.example.com", [] (const Settings& s) { return s.serverBase.isEmpty(); } },
        { "serverBase", "downloads.example.com", [] (const Settings& s) { return s.serverBase.isEmpty(); } },
        { "webSite", "HTTPS://example.com/velmora", [] (const Settings& s) { return s.webSite == "HTTPS://example.com/velmora"; } },
        { "webSite", "javascript:alert(1)", [] (const Settings& s) { return s.webSite.isEmpty(); } },
        { "webSite", "file:///etc/passwd", [] (const Settings& s) { return s.webSite.isEmpty(); } },
        { "caBundle", "/tmp/ca.pem", [] (const Settings& s) { return s.caBundle == "/tmp/ca.pem"; } },
        { "stallSeconds", "5", [] (const Settings& s) { return s.stallSeconds == 5; } },
        { "stallSeconds", "0", [] (const Settings& s) { return s.stallSeconds == minStallSeconds; } },
        { "stallSeconds", "99999", [] (const Settings& s) { return s.stallSeconds == maxStallSeconds; } },
        { "minBytesPerSecond", "0", [] (const Settings& s) { return s.minBytesPerSecond == 0; } },
        { "minBytesPerSecond", "-3", [] (const Settings& s) { return s.minBytesPerSecond == 0; } },
        { "minBytesPerSecond", "99999999", [] (const Settings& s) { return s.minBytesPerSecond == maxMinBytesPerSecond; } },
        { "maxLibraryBytes", "1073741824", [] (const Settings& s) { return s.maxLibraryBytes == 1073741824; } },
        { "maxLibraryBytes", "12", [] (const Settings& s) { return s.maxLibraryBytes == minLibraryBytes; } },
        { "maxLibraryBytes", "-5", [] (const Settings& s) { return s.maxLibraryBytes == Settings{}.maxLibraryBytes; } },
        { "maxLibraryBytes", "99999999999999999999",
          [] (const Settings& s) { return s.maxLibraryBytes == Settings{}.maxLibraryBytes; } },
        { "maxLibraryBytes", "999999999999999999", [] (const Settings& s) { return s.maxLibraryBytes == maxLibraryBytesLimit; } },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement section ("Network");
        section.setAttribute (c.attribute, c.text);
        EXPECT_TRUE (c.holds (readFromElement (section))) << c.attribute << "=" << c.text;
    }
}

TEST (NetworkSettings, SaveAndLoadKeepOtherSections)
{
    const SettingsFolder folder;
    // Another section is stored first, so a save that rewrote the file with the Network section
    // alone would be caught below.
    juce::XmlElement other ("UiSettings");
    other.setAttribute ("interfaceSizePercent", 120);
    ASSERT_TRUE (app_settings_store::saveSection (other));

    // The numbers differ from the defaults of 30, 1024 and 16 GiB, so one that was skipped on
    // saving would come back as its default and fail the comparison.
    Settings settings;
    settings.serverBase = "https://127.0.0.1:8443";
    settings.webSite = "https://example.com";
    settings.caBundle = "/certs/test.pem";
    settings.stallSeconds = 7;
    settings.minBytesPerSecond = 300;
    // The cast applies before the shift. 3 << 30 is 3221225472, which would overflow a 32-bit int.
    settings.maxLibraryBytes = (juce::int64) 3 << 30;
    save (settings);

    EXPECT_EQ (load(), settings);
    ASSERT_NE (app_settings_store::loadSection ("UiSettings"), nullptr);

    const auto check = updateCheckConfig (settings);
    EXPECT_EQ (check.serverBase, settings.serverBase);
    EXPECT_EQ (check.caBundle, settings.caBundle);

    const auto endpoint = downloadEndpoint (settings);
    EXPECT_EQ (endpoint.serverBase, settings.serverBase);
    EXPECT_EQ (endpoint.stallSeconds, 7);
    EXPECT_EQ (endpoint.minBytesPerSecond, 300);
    EXPECT_EQ (endpoint.maxLibraryBytes, settings.maxLibraryBytes);
    // The lock folder is no value set in the record above; it has to match the directory given by
    // the settings paths.
    EXPECT_EQ (endpoint.lockFolder, settings_paths::getVelmoraDirectory());
}
} // namespace
} // namespace velmora::network_settings
