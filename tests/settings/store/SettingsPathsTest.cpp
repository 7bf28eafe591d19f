#include "settings/store/SettingsPaths.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::settings_paths
{
namespace
{
using test::ScopedEnvironment;
using test::TempFolder;

/** Judges the given executable as the host for the scope. */
struct ScopedHost
{
    explicit ScopedHost (const char* path) { overrideHostExecutableForTesting (juce::File (path)); }
    ~ScopedHost() { overrideHostExecutableForTesting ({}); }
};
} // namespace

TEST (SettingsPaths, FoldersLieInTheConfigurationFolderAndAreMadeOnlyWhenAFileIsAskedFor)
{
    const TempFolder home;
    const auto config = home.getFolder().getChildFile ("config");
    const ScopedEnvironment environment{ { "HOME", home.getFolder().getFullPathName() },
                                         { "XDG_CONFIG_HOME", config.getFullPathName() } };
    const ScopedHost host ("/usr/bin/velmora");

    EXPECT_EQ (getApplicationSupportRoot(), config);
    EXPECT_EQ (getVelmoraDirectory(), config.getChildFile ("Brevont Audio/Velmora"));
    EXPECT_FALSE (config.exists()) << "resolving the folder creates nothing";

    EXPECT_EQ (getSettingsFile ("defaults.xml"), config.getChildFile ("Brevont Audio/Velmora/defaults.xml"));
    EXPECT_TRUE (getVelmoraDirectory().isDirectory());
    EXPECT_EQ (getApplicationSettingsFile(), config.getChildFile ("Brevont Audio/Velmora/settings.xml"));

    {
        const ScopedEnvironment unset{ { "XDG_CONFIG_HOME", std::nullopt } };
        EXPECT_EQ (getVelmoraDirectory(), home.getFolder().getChildFile (".config/Brevont Audio/Velmora"));
    }
    {
        const ScopedEnvironment relative{ { "XDG_CONFIG_HOME", juce::String ("relative/config") } };
        EXPECT_EQ (getVelmoraDirectory(), home.getFolder().getChildFile (".config/Brevont Audio/Velmora"))
            << "a relative XDG value is ignored";
    }
}

TEST (SettingsPaths, InsideQuillonTheSettingsFileMovesToItsSettingsFolder)
{
    const TempFolder home;
    const ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };
    const ScopedHost host ("/opt/Quillon/QUILLON");

    ASSERT_TRUE (isRunningInQuillonHost());
    const auto file = getApplicationSettingsFile();
    EXPECT_EQ (file, home.getFolder().getChildFile ("Brevont Audio/QUILLON/Settings/Velmora.settings"));
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_FALSE (getVelmoraDirectory().exists()) << "the product folder is not needed for it";
}

TEST (SettingsPaths, HostIsRecognisedByTheBeginningOfItsExecutableName)
{
    struct Case
    {
        const char* path;
        bool isHost;
    };
    const Case cases[] = {
        { "/opt/Quillon/QUILLON", true },
        { "/usr/bin/quillon", true },
        { "/opt/Quillon/Quillon.exe", true },
        { "/Applications/Quillon.app/Contents/MacOS/Quillon", true },
        { "/usr/bin/QuillonBeta", true },
        { "/usr/bin/Quillon-2", true },
        { "/usr/bin/Quillon 2.exe", true },
        { "/usr/bin/Quillon.app.exe", true },
        { "/usr/bin/Quillo", false },
        { "/usr/bin/MyQuillon", false },
        { "/usr/bin/Q", false },
        { "/QUILLON/velmora_engine_tests", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (isQuillonHostExecutable (juce::File (c.path)), c.isHost);

        if (*c.path != 0)
        {
            const ScopedHost host (c.path);
            EXPECT_EQ (isRunningInQuillonHost(), c.isHost);
        }
    }
}

TEST (SettingsPaths, TheTestProgramItselfIsNotTheHost)
{
    EXPECT_FALSE (isRunningInQuillonHost());
}
} // namespace velmora::settings_paths
