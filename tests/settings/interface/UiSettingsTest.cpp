/*
 * Checks the UI settings record against its UiSettings section in both directions. Reading judges
 * each attribute by itself, so an unusable text leaves that field at its default and the others
 * untouched. Writing replaces the whole section with the record, stores modes as words and leaves
 * the size out unless its flag is set. The read cases run twice, on the element directly and then
 * through a settings file in a temporary configuration folder.
 */
#include "settings/interface/UiSettings.h"
#include "settings/store/AppSettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::ui_settings
{
namespace
{
using engine::LibraryPreloadMode;
using engine::SampleInterpolationMode;
using engine::SampleLoadingMode;

// The environment reads home's path while it is being built, so the order of these two members
// matters.
struct SettingsFolder
{
    test::TempFolder home;
    test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };
};

/** The section of the attribute texts given as "name=value" pairs. */
juce::XmlElement sectionOf (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    // Values go in as raw text, so a case can hold what a saved record would not contain, such as
    // "120%" or "ramdisk".
    juce::XmlElement section ("UiSettings");
    for (const auto& [name, value] : attributes)
        section.setAttribute (name, value);
    return section;
}
} // namespace

TEST (UiSettings, NoSettingsFileGivesTheDefaults)
{
    const SettingsFolder folder;
    const auto settings = load();
    EXPECT_EQ (settings, Settings{});
    EXPECT_EQ (settings.interfaceSizePercent, 100);
    // Joined with ||, so both flags must be false for this to pass.
    EXPECT_FALSE (settings.interfaceSizePreferenceSet || settings.sampleCacheEnabled);
    EXPECT_EQ (settings.sampleLoading, SampleLoadingMode::fastDisk);
    EXPECT_EQ (settings.libraryPreload, LibraryPreloadMode::off);
    EXPECT_EQ (settings.sampleInterpolation, SampleInterpolationMode::normal);
    EXPECT_TRUE (settings.midiSelectionNotes && settings.midiSelectionRegions && settings.midiSelectionLayers);
}

TEST (UiSettings, AttributesReadAsTheirRulesSay)
{
    struct Case
    {
        const char* name;
        juce::XmlElement section;
        // The whole record is compared, which also shows that a bad attribute does not disturb the
        // other fields.
        Settings expected;
    };
    // Starts from the default record and applies one change, so each case states only what differs
    // from the defaults.
    const auto with = [] (auto change)
    {
        Settings s;
        change (s);
        return s;
    };
    // A size must be a number as a whole once blanks are trimmed, and is then clamped to 67..160:
    // 500 gives 160 and 10 gives 67. JUCE's getIntValue would read "120%" as 120 and "abc" as 0,
    // which would clamp to 67; both must give the default 100 instead. Mode words ignore case and
    // outer blanks but must match completely, so "higher" is not "high". In the "yes is true" case
    // the layers flag is true by default already, so only the cache flag shows as a change.
    const Case cases[] = {
        { "size above the range", sectionOf ({ { "interfaceSizePercent", "500" } }),
          with ([] (Settings& s) { s.interfaceSizePercent = 160; }) },
        { "size below the range", sectionOf ({ { "interfaceSizePercent", "10" } }),
          with ([] (Settings& s) { s.interfaceSizePercent = 67; }) },
        { "size that is no number takes the default", sectionOf ({ { "interfaceSizePercent", "abc" } }),
          with ([] (Settings& s) { s.interfaceSizePercent = 100; }) },
        { "size with a unit takes the default", sectionOf ({ { "interfaceSizePercent", "120%" } }),
          with ([] (Settings& s) { s.interfaceSizePercent = 100; }) },
        { "size with blanks around it", sectionOf ({ { "interfaceSizePercent", " 120 " } }),
          with ([] (Settings& s) { s.interfaceSizePercent = 120; }) },
        { "absent size with the flag", sectionOf ({ { "interfaceSizePreferenceSet", "1" } }),
          with ([] (Settings& s) { s.interfaceSizePreferenceSet = true; }) },
        { "the size in pixels", sectionOf ({ { "interfaceSizePreferenceSet", "1" }, { "interfaceWidth", "1292" }, { "interfaceHeight", "867" } }),
          with (
              [] (Settings& s)
              {
                  // The percentage stays at its default of 100, because the pixel size does not
                  // stand in for the absent attribute.
                  s.interfaceSizePreferenceSet = true;
                  s.interfaceWidth = 1292;
                  s.interfaceHeight = 867;
              }) },
        { "pixels that are no number", sectionOf ({ { "interfaceWidth", "wide" }, { "interfaceHeight", "-5" } }), Settings{} },
        { "loading in capitals with blanks", sectionOf ({ { "sampleLoading", " SLOWDISK " } }),
          with ([] (Settings& s) { s.sampleLoading = SampleLoadingMode::slowDisk; }) },
        { "full load in capitals", sectionOf ({ { "sampleLoading", "FULLLOAD" } }),
          with ([] (Settings& s) { s.sampleLoading = SampleLoadingMode::fullLoad; }) },
        { "unknown loading word", sectionOf ({ { "sampleLoading", "ramdisk" } }), Settings{} },
        { "sample starts in any case", sectionOf ({ { "libraryPreload", "SampleSTARTS" } }),
          with ([] (Settings& s) { s.libraryPreload = LibraryPreloadMode::sampleStarts; }) },
        { "full library", sectionOf ({ { "libraryPreload", "fullLibrary" } }),
          with ([] (Settings& s) { s.libraryPreload = LibraryPreloadMode::fullLibrary; }) },
        { "on is no preload word", sectionOf ({ { "libraryPreload", "on" } }), Settings{} },
        { "high in capitals", sectionOf ({ { "sampleInterpolation", "HIGH" } }),
          with ([] (Settings& s) { s.sampleInterpolation = SampleInterpolationMode::high; }) },
        { "a longer word is normal", sectionOf ({ { "sampleInterpolation", "higher" } }), Settings{} },
        { "no is false", sectionOf ({ { "midiSelectionLayers", "no" } }),
          with ([] (Settings& s) { s.midiSelectionLayers = false; }) },
        { "yes is true", sectionOf ({ { "midiSelectionLayers", "yes" }, { "sampleCacheEnabled", " yes" } }),
          with ([] (Settings& s) { s.sampleCacheEnabled = true; }) },
        { "empty is false", sectionOf ({ { "midiSelectionNotes", "" }, { "midiSelectionRegions", "0" } }),
          with (
              [] (Settings& s)
              {
                  // Both flags are true by default, so this shows that an empty text and "0" are
                  // read as false and not skipped as unusable.
                  s.midiSelectionNotes = false;
                  s.midiSelectionRegions = false;
              }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readFromElement (c.section), c.expected);

        // A new folder for each case keeps the section of the previous one out of the file.
        const SettingsFolder folder;
        // The raw section is stored without going through save, which would write the cleaned
        // values and leave load nothing to correct.
        ASSERT_TRUE (app_settings_store::saveSection (c.section));
        EXPECT_EQ (load(), c.expected) << "the same through the settings file";
    }
}

TEST (UiSettings, SaveWritesTheRecordAloneInItsOrder)
{
    const SettingsFolder folder;
    // The old section holds a size and an unknown attribute, to show that save replaces the
    // section instead of merging into it.
    ASSERT_TRUE (app_settings_store::saveSection (sectionOf (
        { { "interfaceSizePercent", "120" }, { "interfaceSizePreferenceSet", "1" }, { "unknownKey", "kept?" } })));
    Settings settings;
    settings.sampleLoading = SampleLoadingMode::slowDisk;
    settings.libraryPreload = LibraryPreloadMode::fullLibrary;
    settings.sampleCacheEnabled = true;
    settings.sampleInterpolation = SampleInterpolationMode::high;
    settings.midiSelectionRegions = false;
    save (settings);

    const auto stored = app_settings_store::loadSection ("UiSettings");
    ASSERT_NE (stored, nullptr);
    // Comparing the text fixes the order of the attributes as well as their values. It also shows
    // that unknownKey is gone and that no size is written while the flag is false.
    EXPECT_EQ (stored->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<UiSettings sampleLoading=\"slowDisk\" libraryPreload=\"fullLibrary\" sampleCacheEnabled=\"1\" "
               "sampleInterpolation=\"high\" midiSelectionNotes=\"1\" midiSelectionRegions=\"0\" "
               "midiSelectionLayers=\"1\"/>")
        << "a record without the size flag drops the stored size";
    // The record survives without a stored size because its size fields still hold the defaults
    // that load fills in.
    EXPECT_EQ (load(), settings);

    settings.interfaceSizePercent = 400;
    settings.interfaceSizePreferenceSet = true;
    save (settings);
    EXPECT_EQ (load().interfaceSizePercent, 160) << "written clamped";
    EXPECT_TRUE (load().interfaceSizePreferenceSet);

    // The size to the pixel goes with the flag.
    settings.interfaceSizePercent = 86;
    settings.interfaceWidth = 1292;
    settings.interfaceHeight = 867;
    save (settings);
    // The flag is still set from the step above. Without it the size would not be written, and 86
    // would come back as 100.
    EXPECT_EQ (load(), settings);
}

TEST (UiSettings, ModesOutsideTheirRangeAreWrittenAsTheFirstMode)
{
    Settings settings;
    // The casts make values that no mode has, both above and below the range. makeElement must
    // still write a word that reads back, and the word it picks is the one for the default mode.
    settings.sampleLoading = static_cast<SampleLoadingMode> (7);
    settings.libraryPreload = static_cast<LibraryPreloadMode> (-1);
    settings.sampleInterpolation = static_cast<SampleInterpolationMode> (9);
    const auto element = makeElement (settings);
    EXPECT_EQ (element.getStringAttribute ("sampleLoading"), "fastDisk");
    EXPECT_EQ (element.getStringAttribute ("libraryPreload"), "off");
    EXPECT_EQ (element.getStringAttribute ("sampleInterpolation"), "normal");
}
} // namespace velmora::ui_settings
