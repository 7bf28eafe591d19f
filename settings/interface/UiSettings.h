#pragma once

#include "sfz/settings/EngineModes.h"

#include <juce_core/juce_core.h>

/** The interface and sample-loading preferences, kept as the section "UiSettings" of the application
    settings file. Free functions over a plain record; nothing is held between calls. Message thread
    (the processor reads them at construction, the editor and its menus change one at a time). */
namespace velmora::ui_settings
{
struct Settings
{
    int interfaceSizePercent = 100;          // 67..160 whenever it comes from a stored size
    bool interfaceSizePreferenceSet = false; // a size was stored; until then the editor picks one
    // The editor's size in pixels where the user left it at one between the percents (0 x 0: the
    // percent's own size); it comes back only with the percent it belongs to.
    int interfaceWidth = 0, interfaceHeight = 0;
    bool sampleCacheEnabled = false;         // the sample pool keeps idle samples (up to 2 GiB)
    engine::SampleLoadingMode sampleLoading = engine::SampleLoadingMode::fastDisk;
    engine::LibraryPreloadMode libraryPreload = engine::LibraryPreloadMode::off;
    engine::SampleInterpolationMode sampleInterpolation = engine::SampleInterpolationMode::normal;
    bool midiSelectionNotes = true; // incoming MIDI notes select notes, regions, layers
    bool midiSelectionRegions = true;
    bool midiSelectionLayers = true;

    bool operator== (const Settings&) const = default;
};

inline constexpr int minInterfaceSizePercent = 67;
inline constexpr int maxInterfaceSizePercent = 160;

/** The defaults, overridden by what the stored section holds; every value in range. */
Settings load();

/** Replaces the section with one built from the record alone. A failed write is not reported: the
    caller applies the preference to the running program either way. */
void save (const Settings& settings);

/** The reading and the writing of the section's element, without the file. */
Settings readFromElement (const juce::XmlElement& section);
juce::XmlElement makeElement (const Settings& settings);
} // namespace velmora::ui_settings
