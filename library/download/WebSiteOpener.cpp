#include "library/download/WebSiteOpener.h"

#include "library/download/HttpClient.h"

namespace velmora::releases
{
bool openWebSite (const juce::String& address, const ProgramRunner& run)
{
    const auto trimmed = address.trim();

    if (! brevont::library_download::HttpClient::isHttpsAddress (trimmed))
        return false;

    const juce::StringArray arguments { "xdg-open", trimmed };

    if (run)
        return run (arguments);

    // The child is not waited for: xdg-open hands the address to the browser and exits on its own.
    juce::ChildProcess child;
    return child.start (arguments, 0);
}
} // namespace velmora::releases
