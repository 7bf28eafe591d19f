#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens the maker's web site (the update notice's "Download") in the desktop's browser through
    xdg-open. Only an https address is ever handed on, as one argument and never through a shell, so a
    setting cannot make it run anything else. Message thread. */
namespace velmora::releases
{
/** Runs a program with its arguments and reports whether it started; the default starts the process. */
using ProgramRunner = std::function<bool (const juce::StringArray& arguments)>;

/** False, with nothing run, for an empty or non-https address or when the program did not start. */
bool openWebSite (const juce::String& address, const ProgramRunner& run = {});
} // namespace velmora::releases
