#include "ui/library/PlatformShell.h"

#include "ui/library/DesktopOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
namespace
{
class SystemShell final : public PlatformShell
{
public:
    explicit SystemShell (std::function<void (const juce::String&)> failure) : onFailure (std::move (failure)) {}

    // On Linux the file manager opens the folder; the file itself is not selected.
    void revealToUser (const juce::File& file) override
    {
        desktop_open::open ((file.isDirectory() ? file : file.getParentDirectory()).getFullPathName(), onFailure);
    }

    // The path is a full path, so it begins with "/" and cannot read as an option.
    void openInTextEditor (const juce::File& file) override { desktop_open::open (file.getFullPathName(), onFailure); }

    void showInformation (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
    }

private:
    std::function<void (const juce::String&)> onFailure;
};
} // namespace

std::shared_ptr<PlatformShell> PlatformShell::createSystemShell (std::function<void (const juce::String&)> onFailure)
{
    return std::make_shared<SystemShell> (std::move (onFailure));
}
} // namespace velmora::ui
