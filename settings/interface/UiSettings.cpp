/*
 * Translates the interface preferences between a plain record and the "UiSettings" section.
 * Loading passes readFromElement to the store, and saving hands it the result of makeElement.
 * Modes are stored as words and switches as "1" or "0", with unknown loading and preload words
 * falling back to a default mode. The interface size is written only once a preference has been
 * set.
 */
#include "settings/interface/UiSettings.h"

#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsFile.h"

#include <algorithm>

namespace velmora::ui_settings
{
namespace
{
constexpr const char* sectionTag = "UiSettings";

// Lower-cases the stored word so that its spelling in the file does not matter; callers must
// therefore compare with lower-case literals. "slowDisk" is written, but "slowdisk" is what gets
// compared. The absent word is used only when the attribute is missing, not when it is empty.
juce::String readWord (const juce::XmlElement& section, const char* attribute, const char* absent)
{
    return section.getStringAttribute (attribute, absent).trim().toLowerCase();
}

// These words are the file format: renaming one makes files already written read as fastDisk,
// unless readFromElement still accepts the old word.
const char* loadingModeName (engine::SampleLoadingMode mode)
{
    switch (mode)
    {
        case engine::SampleLoadingMode::slowDisk:
            return "slowDisk";
        case engine::SampleLoadingMode::fullLoad:
            return "fullLoad";
        case engine::SampleLoadingMode::fastDisk:
            break;
    }

    return "fastDisk"; // also for a value outside the three modes
}

const char* preloadModeName (engine::LibraryPreloadMode mode)
{
    switch (mode)
    {
        case engine::LibraryPreloadMode::sampleStarts:
            return "sampleStarts";
        case engine::LibraryPreloadMode::fullLibrary:
            return "fullLibrary";
        // Shares the final return with values outside the enum, so preloading stays off for them.
        case engine::LibraryPreloadMode::off:
            break;
    }

    return "off";
}
} // namespace

Settings readFromElement (const juce::XmlElement& section)
{
    Settings settings;

    // A stored 200 becomes 160 and a stored 10 becomes 67.
    settings.interfaceSizePercent =
        juce::jlimit (minInterfaceSizePercent, maxInterfaceSizePercent,
                      settings_file::readInteger (section, "interfaceSizePercent", settings.interfaceSizePercent));

    settings.interfaceSizePreferenceSet = section.getBoolAttribute ("interfaceSizePreferenceSet", false);
    // Negative sizes become 0. Each side is read by itself, so 800 x 0 can appear in the record;
    // makeElement then writes neither side, and the next load gives 0 x 0.
    settings.interfaceWidth = std::max (0, section.getIntAttribute ("interfaceWidth", 0));
    settings.interfaceHeight = std::max (0, section.getIntAttribute ("interfaceHeight", 0));

    // An unknown or empty word ends in the last branch, fastDisk, the same mode as for a missing
    // attribute.
    const auto loading = readWord (section, "sampleLoading", "fastDisk");
    settings.sampleLoading = loading == "slowdisk"   ? engine::SampleLoadingMode::slowDisk
                             : loading == "fullload" ? engine::SampleLoadingMode::fullLoad
                                                     : engine::SampleLoadingMode::fastDisk;

    const auto preload = readWord (section, "libraryPreload", "off");
    settings.libraryPreload = preload == "samplestarts"  ? engine::LibraryPreloadMode::sampleStarts
                              : preload == "fulllibrary" ? engine::LibraryPreloadMode::fullLibrary
                                                         : engine::LibraryPreloadMode::off;

    settings.sampleCacheEnabled = section.getBoolAttribute ("sampleCacheEnabled", false);
    settings.sampleInterpolation =
        engine::sampleInterpolationModeFromText (section.getStringAttribute ("sampleInterpolation", "normal").trim());
    // These fallbacks repeat the defaults in Settings. Change both together, or a section lacking
    // the attribute would differ from a fresh record.
    settings.midiSelectionNotes = section.getBoolAttribute ("midiSelectionNotes", true);
    settings.midiSelectionRegions = section.getBoolAttribute ("midiSelectionRegions", true);
    settings.midiSelectionLayers = section.getBoolAttribute ("midiSelectionLayers", true);
    return settings;
}

juce::XmlElement makeElement (const Settings& settings)
{
    juce::XmlElement section (sectionTag);

    // Without a preference no size is written at all: a record with 120 percent and the flag unset
    // reads back as 100 percent.
    if (settings.interfaceSizePreferenceSet)
    {
        section.setAttribute ("interfaceSizePercent", juce::jlimit (minInterfaceSizePercent, maxInterfaceSizePercent,
                                                                    settings.interfaceSizePercent));
        section.setAttribute ("interfaceSizePreferenceSet", "1");
        // The pixel size counts only as a pair, and it sits inside this block so that it is never
        // stored without its percent.
        if (settings.interfaceWidth > 0 && settings.interfaceHeight > 0)
        {
            section.setAttribute ("interfaceWidth", settings.interfaceWidth);
            section.setAttribute ("interfaceHeight", settings.interfaceHeight);
        }
    }

    section.setAttribute ("sampleLoading", loadingModeName (settings.sampleLoading));
    section.setAttribute ("libraryPreload", preloadModeName (settings.libraryPreload));
    section.setAttribute ("sampleCacheEnabled", settings.sampleCacheEnabled ? "1" : "0");
    section.setAttribute ("sampleInterpolation", engine::sampleInterpolationModeText (settings.sampleInterpolation));
    section.setAttribute ("midiSelectionNotes", settings.midiSelectionNotes ? "1" : "0");
    section.setAttribute ("midiSelectionRegions", settings.midiSelectionRegions ? "1" : "0");
    section.setAttribute ("midiSelectionLayers", settings.midiSelectionLayers ? "1" : "0");
    return section;
}

Settings load()
{
    return app_settings_store::loadRecord<Settings> (sectionTag, readFromElement);
}

void save (const Settings& settings)
{
    // The element is built from the record alone, so a caller changing one preference should load
    // the record, alter that field and save the whole.
    app_settings_store::saveSection (makeElement (settings));
}
} // namespace velmora::ui_settings
