/*
 * Checks the conversion between one group's runtime settings and its XML element, without the
 * defaults file around it. A table of small XML texts shows how the reader limits, replaces or
 * ignores attribute values, and how older forms of an element are understood. A second test writes
 * the built-in settings of both modes, parses the resulting text and expects the same values back.
 */
#include "settings/defaults/RuntimeSettingsElement.h"
#include "sfz/settings/ModeDefaults.h"
#include "tests/support/GroupRuntimeSettingsFields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::defaults_store
{
namespace
{
// Parses one element and reads it on top of base, which supplies the value where a rule says that
// an unusable attribute keeps it. The parsed tree lives until the function returns, and a text
// that does not parse is reported together with its content.
GroupRuntimeSettings readText (const juce::String& text, const GroupRuntimeSettings& base = {})
{
    const auto element = juce::XmlDocument::parse (text);
    EXPECT_NE (element, nullptr) << text;
    return readGroupSettings (element.get(), base);
}
} // namespace

TEST (DefaultsStoreRuntimeElement, AttributesAreReadWithinTheirRules)
{
    // Rows are filled by position, so the order of these members has to match the table below.
    struct Case
    {
        const char* name;
        const char* text;
        // The generic lambdas in the table take auto&, which binds to the const settings passed
        // here, so a check cannot alter what it looks at.
        std::function<bool (const GroupRuntimeSettings&)> holds;
    };
    // Out-of-range numbers mostly move to the nearest limit: transpose 30 becomes 24 and polyphony
    // 500 becomes 128. Some fields differ: a portamentoLimit of 50 becomes 127 instead of a nearer
    // value, and a filter type of 9 leaves the base type. Related fields are adjusted together, so
    // keyLow 60 with keyHigh 10 gives keyHigh 60. Older forms are converted: portamentoMode alone
    // is read as the type, and a pitch route from source 5 to destination 43 with depth 2 becomes
    // a portamentoVelocityTimeDepth of 1, unless that attribute is present.
    const Case cases[] = {
        { "keyLow 200 takes keyHigh along", "<Group keyLow=\"200\"/>",
          [] (auto& s) { return s.keyLow == 127 && s.keyHigh == 127; } },
        { "keyHigh below keyLow", "<Group keyLow=\"60\" keyHigh=\"10\"/>", [] (auto& s) { return s.keyHigh == 60; } },
        { "velocityLow 0", "<Group velocityLow=\"0\"/>", [] (auto& s) { return s.velocityLow == 1; } },
        { "polyphony 0 and 500", "<Group polyphony=\"0\"/>", [] (auto& s) { return s.polyphony == 1; } },
        { "polyphony 500", "<Group polyphony=\"500\"/>", [] (auto& s) { return s.polyphony == 128; } },
        { "exclusive group -5", "<Group exclusiveGroup=\"-5\"/>", [] (auto& s) { return s.exclusiveGroup == 0; } },
        { "transpose 30", "<Group transpose=\"30\"/>", [] (auto& s) { return s.transpose == 24; } },
        { "limit 12 stays", "<Group portamentoLimit=\"12\"/>", [] (auto& s) { return s.portamentoLimit == 12; } },
        { "limit 50 is none", "<Group portamentoLimit=\"50\"/>", [] (auto& s) { return s.portamentoLimit == 127; } },
        { "limit 0", "<Group portamentoLimit=\"0\"/>", [] (auto& s) { return s.portamentoLimit == 1; } },
        { "crossfade curve 7", "<Group ccCrossfadeCurve=\"7\"/>",
          [] (auto& s) { return s.ccCrossfade.curve == CcCrossfadeCurve::power; } },
        { "old portamento type under mode", "<Group portamentoMode=\"1\"/>",
          [] (auto& s) { return s.portamentoType == 1 && s.portamentoMode == 0; } },
        { "type and mode each their own", "<Group portamentoType=\"0\" portamentoMode=\"1\"/>",
          [] (auto& s) { return s.portamentoType == 0 && s.portamentoMode == 1; } },
        { "non-finite volume keeps the base", "<Group volumeDb=\"nan\" pan=\"inf\"/>",
          [] (auto& s) { return s.volumeDb == 0.0 && s.pan == 0.0; } },
        { "filter type 9 keeps the base",
          "<Group><Filters><Filter index=\"0\" type=\"9\" cutoff=\"5\"/></Filters></Group>",
          [] (auto& s) { return s.filters[0].type == 0 && s.filters[0].cutoff == 20.0; } },
        { "LFO waveform 3 is square, 12 keeps, index 5 ignored",
          "<Group><Lfos><Lfo index=\"0\" waveform=\"3\"/><Lfo index=\"1\" waveform=\"12\"/>"
          "<Lfo index=\"5\" waveform=\"1\"/></Lfos></Group>",
          [] (auto& s) { return s.lfos[0].waveform == 2 && s.lfos[1].waveform == 0; } },
        { "one filter envelope without index sets both", "<Group><FilterEnvelope attack=\"0.5\"/></Group>",
          [] (auto& s) { return s.filterEnvelopes[0].attack == 0.5 && s.filterEnvelopes[1].attack == 0.5; } },
        { "negative envelope time", "<Group><AmpEnvelope attack=\"-3\" sustain1=\"4\"/></Group>",
          [] (auto& s) { return s.ampEnvelope.attack == 0.0 && s.ampEnvelope.sustain1 == 1.0; } },
        { "Amp with a capital is not amp",
          "<Group><Matrix name=\"Amp\"><Route index=\"0\" source=\"5\" destination=\"1\" "
          "depth=\"1\"/></Matrix></Group>",
          [] (auto& s) { return s.ampMatrix == ModulationMatrix{}; } },
        { "unknown ids give an empty route",
          "<Group><Matrix name=\"amp\"><Route index=\"0\" source=\"99\" destination=\"1\" depth=\"1\"/>"
          "<Route index=\"1\" source=\"5\" destination=\"8\" depth=\"1\"/></Matrix></Group>",
          [] (auto& s) { return s.ampMatrix == ModulationMatrix{}; } },
        { "old single filter matrix",
          "<Group><Matrix name=\"filter\"><Route index=\"0\" source=\"5\" destination=\"11\" "
          "depth=\"0.5\"/></Matrix></Group>",
          [] (auto& s)
          { return s.filterMatrices[0].routes[0].source == 5 && s.filterMatrices[0].routes[0].depth == 0.5; } },
        { "velocity to portamento time becomes the depth",
          "<Group><Matrix name=\"pitch\"><Route index=\"2\" source=\"5\" destination=\"43\" "
          "depth=\"2\"/></Matrix></Group>",
          [] (auto& s) { return s.portamentoVelocityTimeDepth == 1.0 && s.pitchMatrix == ModulationMatrix{}; } },
        { "with the depth attribute the route only goes",
          "<Group portamentoVelocityTimeDepth=\"-0.25\"><Matrix name=\"pitch\"><Route index=\"2\" source=\"5\" "
          "destination=\"43\" depth=\"2\"/></Matrix></Group>",
          [] (auto& s) { return s.portamentoVelocityTimeDepth == -0.25 && s.pitchMatrix == ModulationMatrix{}; } },
    };
    // Each row is read onto fresh default settings, so no case depends on an earlier one, and
    // EXPECT_TRUE lets the remaining rows run after a failure.
    for (const auto& c : cases)
    {
        // Adds the row's name to a failure message, which would otherwise show just the shared
        // expression.
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (c.holds (readText (c.text)));
    }

    // These three fields do not fall back to the base. They get values other than false and 0
    // here, so that an inherited value would show up after reading an element without attributes.
    GroupRuntimeSettings base;
    base.portamentoReferenceManual = true;
    base.portamentoReferenceMs = 300.0;
    base.portamentoVelocityMode = 2;
    const auto read = readText ("<Group/>", base);
    EXPECT_FALSE (read.portamentoReferenceManual) << "absent reads false, not the base";
    EXPECT_EQ (read.portamentoReferenceMs, 0.0);
    EXPECT_EQ (read.portamentoVelocityMode, 0);
}

// Goes through the text form rather than handing the element tree straight to the reader, so
// number formatting and parsing are covered too.
TEST (DefaultsStoreRuntimeElement, BuiltInSettingsReadBackAsThemselves)
{
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto defaults = hardcoded_defaults::makeForMode (mode);

        // Global and group settings share one type and one writer. Both are stored under the tag
        // "Group" here, since the tag is just an argument.
        for (const auto& settings : { defaults.global, defaults.group })
        {
            juce::XmlElement parent ("Mode");
            writeGroupSettings (parent, "Group", settings);
            const auto reparsed = juce::XmlDocument::parse (parent.toString());
            ASSERT_NE (reparsed, nullptr);
            // The base is default settings, not the originals, so a field the writer left out
            // cannot be filled in from the expected values.
            const auto read = readGroupSettings (reparsed->getChildByName ("Group"), GroupRuntimeSettings{});

            const auto expected = test::settingsFields (settings);
            const auto actual = test::settingsFields (read);
            // Has to stop the test on a mismatch, because the loop below indexes both lists by the
            // expected size.
            ASSERT_EQ (actual.size(), expected.size());
            // The tolerance allows for rounding in the decimal text, and the field's name is
            // printed when a value differs.
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-6) << expected[i].first;
        }
    }
}
} // namespace velmora::defaults_store
