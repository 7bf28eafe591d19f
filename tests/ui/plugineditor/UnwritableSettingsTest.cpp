// Settings that cannot be saved (settings.xml a folder, or its folder read-only) were once never saved,
// silently. The window now says so once as it opens, and the program runs with its defaults.

#include "settings/interface/UiSettings.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/ui/plugineditor/EditorFixture.h"

#include <gmock/gmock.h>

#include <iostream>

#include <unistd.h>

namespace velmora::ui::test
{
namespace
{
using ::testing::HasSubstr;

class UnwritableSettings : public EditorTest
{
protected:
    juce::File settingsFolder() const { return root.getChildFile ("Brevont Audio/Velmora"); }
};

TEST_F (UnwritableSettings, TheWindowSaysSoOnceAndTheDefaultsAreUsed)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& folder)> prepare;
        const char* reason;
        bool needsOrdinaryUser; // root writes a read-only folder
    };
    const Case cases[] = {
        { "settings.xml is a folder", [] (const juce::File& folder)
          { ASSERT_TRUE (folder.getChildFile ("settings.xml").createDirectory()); }, "settings.xml is a folder", false },
        { "the folder is read-only", [] (const juce::File& folder)
          {
              ASSERT_TRUE (folder.createDirectory());
              ASSERT_TRUE (folder.setReadOnly (true));
          },
          "cannot be written", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.needsOrdinaryUser && ::geteuid() == 0)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": run as root, which writes a read-only folder" << std::endl;
            continue;
        }
        const auto folder = settingsFolder();
        folder.setReadOnly (false);
        folder.deleteRecursively();
        c.prepare (folder);

        auto processor = makePrepared (sampleRate, blockSize);
        auto editor = makeEditor (*processor);
        const auto& toast = editor->getMainView().getToast();
        EXPECT_THAT (toast.getMessage().toStdString(), HasSubstr (c.reason));
        EXPECT_THAT (toast.getMessage().toStdString(), HasSubstr ("runs with its default settings"));
        EXPECT_EQ (ui_settings::load(), ui_settings::Settings{}) << "the defaults";
        EXPECT_FALSE (app_settings_store::saveSection (juce::XmlElement ("UiSettings")));

        folder.setReadOnly (false);
    }

    settingsFolder().deleteRecursively();
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    EXPECT_EQ (editor->getMainView().getToast().getMessage(), "") << "nothing to say when settings save";
}
TEST_F (UnwritableSettings, ADamagedSettingsFileSetAsideIsToldWithWhatWasReset)
{
    // Before, it was told on the standard error stream only, and only at the next save.
    const auto settings = settingsFolder().getChildFile ("settings.xml");
    const auto defaults = settingsFolder().getChildFile ("defaults.xml");
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<VelmoraSettings version=\"1\"><UiSettings"));
    ASSERT_TRUE (defaults.replaceWithText ("not XML"));

    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    const auto message = editor->getMainView().getToast().getMessage().toStdString();
    EXPECT_THAT (message, HasSubstr (settings.getFullPathName().toStdString() + " could not be read: it was kept as "
                                                                                "\"settings.xml.corrupt\", and these start from their defaults: every setting"));
    EXPECT_THAT (message, HasSubstr (defaults.getFullPathName().toStdString() + " could not be read: it was kept as "
                                                                                "\"defaults.xml.corrupt\", and these start from their defaults: the saved defaults"));
    EXPECT_EQ (settings.getSiblingFile ("settings.xml.corrupt").loadFileAsString(), "<VelmoraSettings version=\"1\"><UiSettings");
    EXPECT_TRUE (editor->getMainView().getToast().isLargeForm());
}
} // namespace
} // namespace velmora::ui::test
