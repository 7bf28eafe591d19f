/*
 * Starts an external program on a target and reports only failures. open looks the program up on
 * the calling thread, then a launched thread starts it and waits for a limited time. Every
 * failure, wherever it is found, goes through failureText for its wording and through one lambda
 * that posts it to the message thread.
 */
#include "ui/library/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace velmora::ui::desktop_open
{
namespace
{
constexpr const char* openerName = "xdg-open";
/** How long the opener is watched: long enough for it to find no program, short enough that a browser
    it keeps in the foreground is not waited for. */
constexpr int watchMs = 8000;
} // namespace

juce::File findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // juce::File needs an absolute path, so relative PATH entries are passed over.
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (openerName);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The flags are tested in order, so exitCode is read only once the program was found and started;
// callers pass -1 before that. Code 3 gives "no program to open it is installed", while 1 or 4
// gives the general last text.
juce::String failureText (const juce::String& target, bool openerFound, bool started, int exitCode)
{
    if (! openerFound)
        return "Could not open " + target + ": no opener (" + openerName
               + ") is installed. Install xdg-utils, or open it yourself.";
    if (! started)
        return "Could not open " + target + ": " + openerName + " did not start.";
    // xdg-open's exit codes: 2 no such file, 3 no program for it, 4 the program failed.
    const juce::String why = exitCode == 2   ? "it was not found"
                             : exitCode == 3 ? "no program to open it is installed"
                                             : "the program that opens it failed";
    return "Could not open " + target + " (" + why + ").";
}

void open (const juce::String& target, std::function<void (const juce::String& failure)> onFailure)
{
    const auto opener = findOpener();
    // Holds its own copy of the callback, so it stays usable after open has returned. Posting also
    // means the callback never runs inside open, even when the opener is missing.
    const auto report = [onFailure] (juce::String text)
    {
        juce::MessageManager::callAsync ([onFailure, text]
                                         {
                                             if (onFailure)
                                                 onFailure (text);
                                         });
    };
    if (! opener.existsAsFile())
        return report (failureText (target, false, false, -1));

    juce::Thread::launch (
        [opener, target, report]
        {
            juce::ChildProcess process;
            if (! process.start (juce::StringArray{ opener.getFullPathName(), target }, 0))
                return report (failureText (target, true, false, -1));
            if (! process.waitForProcessToFinish (watchMs))
                return; // still running: it opened something
            if (const auto code = (int) process.getExitCode(); code != 0)
                report (failureText (target, true, true, code));
        });
}
} // namespace velmora::ui::desktop_open
