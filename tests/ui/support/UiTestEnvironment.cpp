#include "tests/ui/support/IgnoreXErrors.h"
#include "ui/kit/SFZLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
/** Holds JUCE's GUI initialisation for the whole run of the interface tests (the shared TestMain stays
    GUI-free for the other layers) and installs the editor's look-and-feel as the default, as the editor
    does, so fonts named "Montserrat" resolve to the embedded faces. Without a display the components
    still paint into images. */
class UiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ignoreXErrors();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<SFZLookAndFeel>();
        installAsDefaultLookAndFeel (lookAndFeel.get());
    }

    void TearDown() override
    {
        installAsDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<SFZLookAndFeel> lookAndFeel;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new UiTestEnvironment());
} // namespace
} // namespace velmora::ui::test
