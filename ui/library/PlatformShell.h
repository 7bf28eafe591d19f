#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::ui
{
/** What the library browser asks of the desktop: show a file in the file manager, open a patch in
    the user's text editor, and tell the user something in a native box. The table holds one; tests put
    a recorder in its place. Message thread only. */
class PlatformShell
{
public:
    virtual ~PlatformShell() = default;

    /** Shows the file in the file manager (on Linux its folder opens; the file is not selected). */
    virtual void revealToUser (const juce::File& file) = 0;
    /** Starts the desktop's editor for the file, without a shell and without waiting; a failed start is
        not reported. */
    virtual void openInTextEditor (const juce::File& file) = 0;
    /** An asynchronous information box with one OK button. */
    virtual void showInformation (const juce::String& title, const juce::String& message) = 0;

    /** The desktop's own: the file's folder, or the file, handed to the desktop's opener (xdg-open) with
        the full path as its one argument, and JUCE's native message box. When the opener is missing or
        fails, its text (naming the path) goes to onFailure on the message thread. */
    static std::shared_ptr<PlatformShell> createSystemShell (std::function<void (const juce::String&)> onFailure = {});
};
} // namespace velmora::ui
