#pragma once

#include "library/download/LibraryDownloadInstaller.h"
#include "library/download/UpdateCheck.h"

#include <juce_core/juce_core.h>

/** Where the update check and the library download go, kept as the section "Network" of the
    application settings file. Both addresses are empty until set, and then no check and no automatic
    offer happen. Free functions over a plain record, like the other interface settings; message thread. */
namespace velmora::network_settings
{
struct Settings
{
    juce::String serverBase; // the download server, "https://..."; anything else reads as empty
    juce::String webSite;    // the maker's site the update notice opens; https only
    juce::String caBundle;   // a PEM file of extra trusted certificates; empty: the system's
    int stallSeconds = 30;   // a download with no byte for this long is broken off
    // A library download that brings fewer bytes a second over a stall window is broken off; 0: none.
    // 1 KB/s keeps a slow but honest link (a dial-up line brings 5 KB/s) and ends a trickle.
    int minBytesPerSecond = 1024;
    juce::int64 maxLibraryBytes = (juce::int64) 16 << 30;

    bool operator== (const Settings&) const = default;
};

inline constexpr int minStallSeconds = 1;
inline constexpr int maxStallSeconds = 600;
inline constexpr int maxMinBytesPerSecond = 1 << 20;
inline constexpr juce::int64 minLibraryBytes = 1 << 20;
inline constexpr juce::int64 maxLibraryBytesLimit = (juce::int64) 1 << 44;

Settings load();
void save (const Settings& settings);

Settings readFromElement (const juce::XmlElement& section);
juce::XmlElement makeElement (const Settings& settings);

/** The update check's configuration for these settings. */
releases::UpdateCheckConfig updateCheckConfig (const Settings& settings);

/** The download's endpoint for these settings; lock files go to the product folder. */
brevont::library_download::DownloadEndpoint downloadEndpoint (const Settings& settings);
} // namespace velmora::network_settings
