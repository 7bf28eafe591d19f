/*
 * Converts between the "Network" section, the settings record and the configurations handed to the
 * update check and the library download. Addresses pass through httpsOrEmpty in every direction,
 * while the numeric ranges are applied only when the element is read or written.
 */
#include "settings/interface/NetworkSettings.h"

#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsFile.h"
#include "settings/store/SettingsPaths.h"

namespace velmora::network_settings
{
namespace
{
constexpr const char* sectionTag = "Network";

// Trims before testing, so blanks around a pasted address do no harm; an address that is not https
// becomes empty, which means not set.
juce::String httpsOrEmpty (const juce::String& text)
{
    const auto trimmed = text.trim();
    return brevont::library_download::HttpClient::isHttpsAddress (trimmed) ? trimmed : juce::String();
}
} // namespace

Settings readFromElement (const juce::XmlElement& section)
{
    Settings settings;
    settings.serverBase = httpsOrEmpty (section.getStringAttribute ("serverBase"));
    settings.webSite = httpsOrEmpty (section.getStringAttribute ("webSite"));
    settings.caBundle = section.getStringAttribute ("caBundle").trim();

    // The fallback is the record's own default, and the result is clamped: a stored 0 becomes 1
    // and 5000 becomes 600.
    settings.stallSeconds = juce::jlimit (minStallSeconds, maxStallSeconds,
                                          settings_file::readInteger (section, "stallSeconds", settings.stallSeconds));
    // The lower bound is 0, not 1, because 0 switches the speed check off.
    settings.minBytesPerSecond = juce::jlimit (
        0, maxMinBytesPerSecond, settings_file::readInteger (section, "minBytesPerSecond", settings.minBytesPerSecond));

    if (section.hasAttribute ("maxLibraryBytes"))
    {
        const auto text = section.getStringAttribute ("maxLibraryBytes").trim();

        // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. The empty test
        // is needed because containsOnly accepts an empty text. A sign, a letter or a longer
        // number keeps the default, while "500" is a valid number and is raised to 1048576.
        if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 18)
            settings.maxLibraryBytes = juce::jlimit (minLibraryBytes, maxLibraryBytesLimit, text.getLargeIntValue());
    }

    return settings;
}

juce::XmlElement makeElement (const Settings& settings)
{
    juce::XmlElement section (sectionTag);
    section.setAttribute ("serverBase", httpsOrEmpty (settings.serverBase));
    section.setAttribute ("webSite", httpsOrEmpty (settings.webSite));
    section.setAttribute ("caBundle", settings.caBundle);
    section.setAttribute ("stallSeconds", juce::jlimit (minStallSeconds, maxStallSeconds, settings.stallSeconds));
    section.setAttribute ("minBytesPerSecond", juce::jlimit (0, maxMinBytesPerSecond, settings.minBytesPerSecond));
    // Written as text because the value can exceed an int: the default alone is 17179869184.
    section.setAttribute ("maxLibraryBytes",
                          juce::String (juce::jlimit (minLibraryBytes, maxLibraryBytesLimit, settings.maxLibraryBytes)));
    return section;
}

Settings load()
{
    return app_settings_store::loadRecord<Settings> (sectionTag, readFromElement);
}

void save (const Settings& settings)
{
    app_settings_store::saveSection (makeElement (settings));
}

// The address is checked again because a caller may have filled the record without
// readFromElement. The stall time is passed on as it stands, so such a caller has to keep it in
// range.
releases::UpdateCheckConfig updateCheckConfig (const Settings& settings)
{
    releases::UpdateCheckConfig config;
    config.serverBase = httpsOrEmpty (settings.serverBase);
    config.caBundle = settings.caBundle;
    config.stallSeconds = settings.stallSeconds;
    return config;
}

// As in updateCheckConfig, only the address is checked here; the three numeric limits are copied
// unclamped.
brevont::library_download::DownloadEndpoint downloadEndpoint (const Settings& settings)
{
    brevont::library_download::DownloadEndpoint endpoint;
    endpoint.serverBase = httpsOrEmpty (settings.serverBase);
    endpoint.caBundle = settings.caBundle;
    endpoint.stallSeconds = settings.stallSeconds;
    endpoint.minBytesPerSecond = settings.minBytesPerSecond;
    endpoint.maxLibraryBytes = settings.maxLibraryBytes;
    endpoint.lockFolder = settings_paths::getVelmoraDirectory();
    return endpoint;
}
} // namespace velmora::network_settings
