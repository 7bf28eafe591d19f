#include "ui/library/PlatformShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
namespace
{
class SystemShell final : public PlatformShell
{
public:
    void revealToUser (const juce::File& file) override { file.revealToUser(); }

    void openInTextEditor (const juce::File& file) override
    {
        // The path goes as one argument, never through a shell; it is a full path, so it begins with
        // "/" and cannot read as an option. The child is left to run on its own.
        juce::ChildProcess process;
        process.start (juce::StringArray{ "xdg-open", file.getFullPathName() }, 0);
    }

    void showInformation (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
    }
};
} // namespace

std::shared_ptr<PlatformShell> PlatformShell::createSystemShell()
{
    return std::make_shared<SystemShell>();
}
} // namespace velmora::ui
