#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::ui::desktop_open
{
/** Hands a folder, a file or an https address to the desktop's opener ("xdg-open", looked up on the
    PATH), as one argument and never through a shell. The opener runs on a thread of its own; when it
    is missing, does not start, or ends with a failure within a few seconds (no browser or file manager
    for the target), the failure's text reaches onFailure on the message thread, naming the target. An
    opener still running by then counts as opened (a browser it started in the foreground). Message
    thread; the text is empty on success and onFailure is then not called. */
void open (const juce::String& target, std::function<void (const juce::String& failure)> onFailure);

/** The opener's program on the PATH, or an invalid File when there is none. */
juce::File findOpener();

/** The failure text for the target: opener missing (exitCode < 0 and not started), not started, or
    ended with that exit code. */
juce::String failureText (const juce::String& target, bool openerFound, bool started, int exitCode);
} // namespace velmora::ui::desktop_open
