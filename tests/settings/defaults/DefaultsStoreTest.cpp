/*
 * Checks how the defaults for the tone and drums modes are loaded from and saved to one XML file.
 * A test first creates a temporary settings home and points XDG_CONFIG_HOME at it, so the store's
 * load and save calls work on a file the test can also write and inspect directly. Some tests
 * save, load again and compare; others put handwritten XML in place and check what the reader
 * makes of it. The last one compares the saved bytes with a golden file.
 */
#include "settings/defaults/DefaultsStore.h"
#include "fx/FxParameterTables.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/GroupRuntimeSettingsFields.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::defaults_store
{
namespace
{
using hardcoded_defaults::ModeDefaults;

// Must be alive before the first load or save of a test, since the store finds its file through
// the environment set here. A test that needs a second, fresh file opens a new scope with its own
// object.
struct DefaultsFolder
{
    test::TempFolder home;
    // Declared after the folder because its initialiser asks the folder for its path; members are
    // built in declaration order and destroyed in reverse.
    test::ScopedEnvironment environment{ { "XDG_CONFIG_HOME", home.getFolder().getFullPathName() } };

    juce::File file() const { return home.getFolder().getChildFile ("Brevont Audio/Velmora/defaults.xml"); }

    // Puts handwritten XML where the store looks for it, bypassing the save code. The function
    // returns void because ASSERT_TRUE needs that, and a failed assertion leaves this function but
    // not the calling test.
    void store (const juce::String& text) const
    {
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithText (text));
    }

    // Lists the root's children in document order as tag:name, for example "Mode:drums". A child
    // without a name attribute gives "Global:", and a file that is absent or does not parse gives
    // an empty list.
    juce::StringArray modeOrder() const
    {
        juce::StringArray names;
        if (const auto root = juce::XmlDocument::parse (file()))
            for (auto* child : root->getChildIterator())
                names.add (child->getTagName() + ":" + child->getStringAttribute ("name"));
        return names;
    }
};

// A missing result is recorded as a failure, then replaced by empty defaults so the caller can go
// on. ASSERT_TRUE cannot be used here because the function returns a value.
ModeDefaults load (InstrumentPlaybackMode mode)
{
    const auto loaded = loadForMode (mode);
    EXPECT_TRUE (loaded.has_value());
    return loaded.value_or (ModeDefaults{});
}

// Compares field by field with an absolute tolerance, since numbers that went through decimal text
// may differ in the last digits: a difference of 0.0000005 passes, 0.00001 does not.
bool sameSettings (const GroupRuntimeSettings& a, const GroupRuntimeSettings& b)
{
    const auto fa = test::settingsFields (a), fb = test::settingsFields (b);
    for (size_t i = 0; i < fa.size(); ++i)
        if (std::abs (fa[i].second - fb[i].second) > 1.0e-6)
            return false;
    return fa.size() == fb.size();
}

// A row's position in the definitions is also the index of its value in a slot's params, so tests
// can look up a parameter by id without fixing the table's order. Returns -1 when no row has the
// id.
int reverbRow (const char* id)
{
    const auto rows = fx::getParameterDefinitions (fx::EffectType::reverb);
    for (size_t i = 0; i < rows.size(); ++i)
        if (juce::String (rows[i].id) == id)
            return (int) i;
    return -1;
}
} // namespace

TEST (DefaultsStore, WithoutAFileEveryModeGetsTheBuiltInDefaultsAndNothingIsWritten)
{
    const DefaultsFolder f;
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto loaded = load (mode);
        const auto builtIn = makeHardcodedDefaults (mode);
        EXPECT_TRUE (sameSettings (loaded.global, builtIn.global));
        EXPECT_TRUE (sameSettings (loaded.group, builtIn.group));
        EXPECT_EQ (loaded.fx, builtIn.fx);
        EXPECT_EQ (loaded.drumNoteSends, builtIn.drumNoteSends);
    }
    // Checked after both loads, so reading alone must not create the file.
    EXPECT_FALSE (f.file().exists());
}

TEST (DefaultsStore, BothModesRoundTripAndASaveMovesItsModeLast)
{
    const DefaultsFolder f;
    auto drums = makeHardcodedDefaults (InstrumentPlaybackMode::drums);
    drums.group.volumeDb = -6.0;
    // The sends and the slot's amount are binary fractions that survive the text form exactly;
    // they are compared below without a tolerance.
    drums.drumNoteSends[36] = { 0.5f, 0.0f, 0.25f, 1.0f };
    auto& slot = drums.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::send, 1)];
    slot.type = fx::EffectType::delay;
    slot.amount = 0.75f;
    // Changing the type leaves the slot's parameters as they were, so each row of the new effect
    // gets its own default before saving.
    const auto rows = fx::getParameterDefinitions (fx::EffectType::delay);
    for (size_t i = 0; i < rows.size(); ++i)
        slot.params[i] = rows[i].defaultValue;
    ASSERT_TRUE (saveForMode (InstrumentPlaybackMode::drums, drums));

    auto tone = makeHardcodedDefaults (InstrumentPlaybackMode::tone);
    tone.global.bendUp = 7.0;
    tone.fx = {};
    ASSERT_TRUE (saveForMode (InstrumentPlaybackMode::tone, tone));
    EXPECT_EQ (f.modeOrder(), juce::StringArray ({ "Mode:drums", "Mode:tone" }));

    // A second save replaces the mode's element rather than adding another: the list still has two
    // entries, with drums now behind tone.
    ASSERT_TRUE (saveForMode (InstrumentPlaybackMode::drums, drums));
    EXPECT_EQ (f.modeOrder(), juce::StringArray ({ "Mode:tone", "Mode:drums" }));

    // Both modes are read after the last save, which shows that writing one mode leaves the
    // other's values in place.
    const auto readDrums = load (InstrumentPlaybackMode::drums);
    EXPECT_TRUE (sameSettings (readDrums.group, drums.group));
    EXPECT_EQ (readDrums.fx, drums.fx);
    EXPECT_EQ (readDrums.drumNoteSends, drums.drumNoteSends);
    EXPECT_EQ (load (InstrumentPlaybackMode::tone).global.bendUp, 7.0);
    EXPECT_EQ (juce::XmlDocument::parse (f.file())->getStringAttribute ("version"), "2");
}

// One handwritten file covers many rules at once. The lower-case root, the version 9 and the mode
// name "TONE" do not stop it from being read, and rack and effect names match in either case.
TEST (DefaultsStore, StoredElementsReadWithTheirRules)
{
    const DefaultsFolder f;
    f.store ("<defaultsettings version=\"9\"><Mode name=\"TONE\"><Group volumeDb=\"-3\"/><Fx>"
             "<Slot rack=\"SEND\" index=\"2\" effect=\"Reverb\" amount=\"2\" param_time=\"0.5\" param_mix=\"250\"/>"
             "<Slot rack=\"group\" index=\"4\" effect=\"delay\"/><Slot rack=\"group\" effect=\"delay\"/>"
             "<Slot rack=\"nowhere\" index=\"0\" effect=\"flanger\" param_rate=\"3\"/>"
             "<Slot rack=\"master\" index=\"1\" effect=\"eq\" param_output=\"nan\"/></Fx>"
             "<DrumNoteSends><Note midi=\"128\" send1=\"1\"/><Note send1=\"1\"/>"
             "<Note midi=\"40\" send2=\"1.5\" send3=\"-1\"/></DrumNoteSends></Mode></defaultsettings>");

    const auto tone = load (InstrumentPlaybackMode::tone);
    EXPECT_EQ (tone.group.volumeDb, -3.0);

    const auto& reverb = tone.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::send, 2)];
    ASSERT_EQ (reverb.type, fx::EffectType::reverb);
    // The stored amount of 2 is limited to 1.
    EXPECT_EQ (reverb.amount, 1.0f);
    const auto rows = fx::getParameterDefinitions (fx::EffectType::reverb);
    EXPECT_FLOAT_EQ (reverb.params[(size_t) reverbRow ("time")], 0.5f);
    // The file has no param_damp, so the row's default is expected rather than 0.
    EXPECT_FLOAT_EQ (reverb.params[(size_t) reverbRow ("damp")], rows[(size_t) reverbRow ("damp")].defaultValue);
    EXPECT_FLOAT_EQ (reverb.params[(size_t) reverbRow ("mix")], rows[(size_t) reverbRow ("mix")].maximum)
        << "a stored 250 is clamped to the row's range";
    // Params has room for more values than reverb has rows; the rest must stay 0.
    for (size_t i = rows.size(); i < reverb.params.size(); ++i)
        EXPECT_EQ (reverb.params[i], 0.0f);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tone.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, i)].type, fx::EffectType::none)
            << "index 4 and a missing index are skipped";
    EXPECT_EQ (tone.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::master, 0)], fx::FxSlotState{})
        << "an unknown rack is the master rack; an unknown effect is none with every parameter 0";

    // The last eq row is taken as the one for param_output, so this checks the stored nan only
    // while output stays last in the table.
    const auto& eq = tone.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::master, 1)];
    const auto eqRows = fx::getParameterDefinitions (fx::EffectType::eq);
    EXPECT_EQ (eq.params[eqRows.size() - 1], eqRows[eqRows.size() - 1].defaultValue) << "non-finite takes the default";

    // Midi 128 lies past the last note, 127, and the second element has no midi at all; both are
    // dropped, which leaves note 40.
    ASSERT_EQ (tone.drumNoteSends.size(), 1u);
    // Sends count from 1 in the file and from 0 in the array: send2 of 1.5 becomes 1 at index 1,
    // send3 of -1 becomes 0, and the absent send1 and send4 are 0.
    EXPECT_EQ (tone.drumNoteSends.at (40), (std::array<float, 4>{ 0.0f, 1.0f, 0.0f, 0.0f }));

    const auto drums = load (InstrumentPlaybackMode::drums);
    EXPECT_EQ (drums.fx, makeHardcodedDefaults (InstrumentPlaybackMode::drums).fx) << "no drums element: built in";
}

TEST (DefaultsStore, OlderRootsAndDamagedFiles)
{
    {
        const DefaultsFolder f;
        // Here the settings sit directly under the root with no Mode element. They count as the
        // tone mode, while drums keeps its built-in defaults.
        f.store ("<DefaultSettings><Global bendUp=\"5\"/></DefaultSettings>");
        EXPECT_EQ (load (InstrumentPlaybackMode::tone).global.bendUp, 5.0);
        EXPECT_EQ (load (InstrumentPlaybackMode::tone).fx, fx::FxState{}) << "a stored mode without Fx has no effects";
        EXPECT_EQ (load (InstrumentPlaybackMode::drums).fx, makeHardcodedDefaults (InstrumentPlaybackMode::drums).fx);

        ASSERT_TRUE (saveForMode (InstrumentPlaybackMode::tone, makeHardcodedDefaults (InstrumentPlaybackMode::tone)));
        EXPECT_EQ (f.modeOrder(), juce::StringArray ({ "Global:", "Mode:tone" })) << "the old children stay";
        // The old Global with bendUp 5 is still in the file, but the saved Mode element takes
        // precedence over it.
        EXPECT_EQ (load (InstrumentPlaybackMode::tone).global.bendUp,
                   makeHardcodedDefaults (InstrumentPlaybackMode::tone).global.bendUp);
    }
    {
        const DefaultsFolder f;
        // A root with another name is treated as holding no defaults, even though its child looks
        // like a valid tone mode.
        f.store ("<Other><Mode name=\"tone\"/></Other>");
        EXPECT_EQ (load (InstrumentPlaybackMode::tone).fx, makeHardcodedDefaults (InstrumentPlaybackMode::tone).fx);
        ASSERT_TRUE (
            saveForMode (InstrumentPlaybackMode::drums, makeHardcodedDefaults (InstrumentPlaybackMode::drums)));
        // The save starts a new document, so the tone element is not carried over; the former text
        // is kept unchanged in a sibling file.
        EXPECT_EQ (f.modeOrder(), juce::StringArray ({ "Mode:drums" }));
        EXPECT_EQ (f.file().getSiblingFile ("defaults.xml.corrupt").loadFileAsString(),
                   "<Other><Mode name=\"tone\"/></Other>");
    }
}
} // namespace velmora::defaults_store

namespace velmora::defaults_store
{
// The exact bytes of a saved file: declaration, CR LF, two-space indent, attribute lists wrapped past
// 60 characters, every attribute and child in its place and decimals as JUCE writes them. The golden
// file was read against the file format line by line; a change here changes what other installations
// read, so it must be deliberate.
TEST (DefaultsStore, ASavedFileHasItsExactForm)
{
    const DefaultsFolder f;
    auto drums = makeHardcodedDefaults (InstrumentPlaybackMode::drums);
    // Clears the built-in effects so that the slots set below decide the Fx part. The global and
    // group values still come from the built-in drum defaults, so changing those also changes the
    // expected bytes.
    drums.fx = {};
    auto& reverb = drums.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::send, 0)];
    reverb.type = fx::EffectType::reverb;
    reverb.amount = 0.5f;
    const auto rows = fx::getParameterDefinitions (fx::EffectType::reverb);
    for (size_t i = 0; i < rows.size(); ++i)
        reverb.params[i] = rows[i].defaultValue;
    drums.fx.slots[(size_t) fx::FxState::slotIndex (fx::RackType::master, 3)].enabled = false;
    // 0.1f has no exact binary form, so note 38 pins down how such a decimal is written, next to
    // the exact fractions of note 36.
    drums.drumNoteSends = { { 36, { 0.5f, 0.0f, 0.25f, 1.0f } }, { 38, { 0.1f, 0.0f, 0.0f, 0.0f } } };
    ASSERT_TRUE (saveForMode (InstrumentPlaybackMode::drums, drums));

    // Loaded as raw bytes because line ends are part of the form being compared.
    juce::MemoryBlock written;
    ASSERT_TRUE (f.file().loadFileAsData (written));
    EXPECT_TRUE (test::matchesGoldenFile ("settings/defaults-drums.xml", written));
}
} // namespace velmora::defaults_store
