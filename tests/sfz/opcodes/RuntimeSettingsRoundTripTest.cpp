// Settings written into a group block by the group runtime writer and read back by the group block
// reader come back as they were, apart from the losses the opcode mapping names. Each loss is listed
// below as a named change of the expected record.
#include "sfz/settings/ModeDefaults.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"
#include "tests/support/GroupRuntimeSettingsFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::engine
{
namespace
{
using Settings = GroupRuntimeSettings;
using Destination = ModulationDestination;

// The opcodes carry 3 decimals (6 for envelope times) of physical amounts; the coarsest step that
// comes back is a per-key amount of 3 decimals spread over 60 keys (0.0002 of a route depth).
void expectNear (const Settings& actual, const Settings& expected)
{
    // Route rows are compared sorted: the reader fills them in its own reading order.
    const auto a = test::settingsFields (actual);
    const auto e = test::settingsFields (expected);
    // The loop reads both lists with one index, so their lengths must match first. A failure here
    // leaves only this helper, and the calling test goes on with its next case.
    ASSERT_EQ (a.size(), e.size());

    // The tolerance is two and a half times the coarsest step of 0.0002 named above. It is
    // absolute and the same for each field, whether it holds a time, a level or a route depth.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i].second, e[i].second, 5.0e-4) << a[i].first;
}

//==============================================================================
// The losses

struct Loss
{
    const char* why;
    // Changes the expected record in the way the round trip does. It is never applied to the
    // settings that were read, so a loss that stops happening makes the test fail as well.
    std::function<void (Settings&)> apply;
};

// What no group block keeps, whatever the record holds.
const Loss alwaysLost[]{
    { "transpose has no opcode: \"transpose\" carries the whole semitones of the tuning",
      [] (Settings& s) { s.transpose = 0; } },
    { "the envelope overrides are not stored; the settings readers restore them from the envelopes present",
      [] (Settings& s) { s.ampEnvelopeOverride = s.filterEnvelopeOverride = false; } },
    { "the mixed flags belong to the editor",
      [] (Settings& s) { s.ampEnvelopeMixed = s.filterEnvelopeMixed = false; } },
    { "the pitch-bend range lives in the global block",
      [] (Settings& s)
      {
          // 2.0 is what a fresh record holds. The group block says nothing about the bend range,
          // so the reader leaves that value in place.
          s.bendUp = 2.0;
          s.bendDown = 2.0;
      } },
    // And route rows come back in reading order, not in the record's (compared sorted, see expectNear).
};

const Loss selectedFilterFollowsWrittenOrder{
    "the selected filter is the first filter written: an off selected filter gives way to the other",
    [] (Settings& s)
    {
        const auto selected = s.selectedFilterIndex > 0 ? 1 : 0;
        // With selected index 0, a first filter of type 0 and a second of type 2, the index
        // becomes 1. If both are off it becomes 0, and if the selected filter is on nothing
        // changes.
        if (s.filters[(size_t) selected].type == 0)
            s.selectedFilterIndex = s.filters[(size_t) (1 - selected)].type != 0 ? 1 - selected : 0;
    }
};

const Loss lfoDepthControllerSplitAtPeak{
    "an LFO depth under one controller comes back as the LFO route at the product and the controller at 1",
    [] (Settings& s)
    {
        // The product has to be taken before the next line overwrites the controller's depth. With
        // 0.5 and 0.5 the rows become 0.25 and 1.0. This works on rows 0 and 1 of the amplitude
        // matrix, so a record using this loss must keep the LFO route and its controller there.
        s.ampMatrix.routes[0].depth *= s.ampMatrix.routes[1].depth;
        s.ampMatrix.routes[1].depth = 1.0;
    }
};

const Loss inactivePortamentoKeepsOnlyItsReference{
    "portamento without glide time or route writes no type, mode, curve or limit",
    [] (Settings& s)
    {
        // A fresh record supplies the neutral values, so this loss follows a change of the
        // defaults. The velocity mode is not in the list and is expected to survive.
        const Settings neutral;
        s.portamentoType = neutral.portamentoType;
        s.portamentoMode = neutral.portamentoMode;
        s.portamentoCurve = neutral.portamentoCurve;
        s.portamentoLimit = neutral.portamentoLimit;
    }
};

const Loss tinySendRemoved{ "a send level of 0.0001 or less is written as no send",
                            [] (Settings& s) { s.sends[2] = 0.0f; } };

//==============================================================================
// The records

void route (ModulationMatrix& matrix, std::size_t row, int source, Destination destination, double depth)
{
    // Replaces the whole row and leaves the others at their defaults. The source is either a named
    // constant or a plain number, and the depth may be negative.
    matrix.routes[row] = { source, destination, depth };
}

// A filter type other than 0 means on, so both filters are on here. Their values differ, as do
// those of their envelopes, so settings that come back under the wrong filter do not compare
// equal.
Settings filtersOn()
{
    Settings s;
    s.filters[0] = { 1, 1000.0, 6.0, 2400.0 };
    s.filters[1] = { 3, 4000.0, 12.0, -1200.0 };
    s.filterEnvelopes[0].attack = 0.5;
    s.filterEnvelopes[0].sustain1 = 0.8;
    s.filterEnvelopes[1].decay1 = 1.0;
    return s;
}

// LFO index i with waveform w, used by a route of its matrix.
Settings lfoWithWaveform (int lfoIndex, int waveform)
{
    // The index must be below the number of LFOs. The caller sees to that by taking the waveform
    // modulo that number.
    auto s = filtersOn();
    auto& lfo = s.lfos[(size_t) lfoIndex];
    lfo.waveform = waveform;
    lfo.frequency = 2.5f;
    lfo.delay = 0.25f;
    lfo.attack = 0.5f;
    // Both flags follow from the waveform number, so they vary over the cases: 6 sets both, 4 sets
    // only bipolar and 5 sets neither.
    lfo.bipolar = waveform % 2 == 0;
    lfo.freeRunning = waveform % 3 == 0;

    // Puts the LFO to use in a destination of its own: volume, first filter cutoff, pitch, pan or
    // first filter resonance. The last branch takes index 4.
    switch (lfoIndex)
    {
        case 0:
            route (s.ampMatrix, 0, modulation_source::lfo1, Destination::volume, 0.5);
            break;
        case 1:
            route (s.filterMatrices[0], 0, modulation_source::lfo2, Destination::filter1Cutoff, 0.5);
            break;
        case 2:
            route (s.pitchMatrix, 0, modulation_source::lfo3, Destination::pitch, 0.25);
            break;
        case 3:
            route (s.ampMatrix, 0, modulation_source::lfo4, Destination::pan, 0.5);
            break;
        default:
            route (s.filterMatrices[0], 0, modulation_source::lfo5, Destination::filter1Resonance, 0.5);
            break;
    }
    return s;
}

// Holds the routes to attack, hold, decay1 and sustain1 of the amplitude envelope. Those to
// release, decay2 and sustain2 are in ampLaterStagesAndLfo1. No other record built here reaches
// these destinations, so removing one of the routes can make the destination count in the test
// fall short.
Settings ampStages()
{
    Settings s;
    s.ampEnvelope.attack = 0.5;
    s.ampEnvelope.hold = 1.0;
    s.ampEnvelope.decay1 = 2.0;
    s.ampEnvelope.sustain1 = 0.8;
    auto& m = s.ampMatrix;
    route (m, 0, modulation_source::modulationWheel, Destination::volume, 0.5);
    route (m, 1, 107, Destination::pan, -0.5);
    route (m, 2, modulation_source::modulationWheel, Destination::ampEnvelopeAttack, 0.25);
    route (m, 3, modulation_source::velocity, Destination::ampEnvelopeHold, -0.5);
    route (m, 4, modulation_source::pitchBend, Destination::ampEnvelopeDecay1, 0.5);
    route (m, 5, modulation_source::channelAftertouch, Destination::ampEnvelopeSustain1, -0.5);
    return s;
}

Settings ampLaterStagesAndLfo1()
{
    Settings s;
    s.volumeDb = -12.0;
    s.ampEnvelope.release = 0.3;
    s.ampEnvelope.decay2 = 1.5;
    s.ampEnvelope.sustain2 = 0.6;
    auto& m = s.ampMatrix;
    route (m, 0, modulation_source::lfo1, Destination::volume, 0.5);
    // The depth of 1.0 matters: the LFO route comes back as the product, 0.5 times 1.0, so both
    // rows return unchanged and the case needs no loss.
    route (m, 1, modulation_source::modulationWheel, Destination::lfo1Depth, 1.0);
    route (m, 2, modulation_source::sustainPedal, Destination::ampEnvelopeRelease, 0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::ampEnvelopeDecay2, 0.5);
    route (m, 4, modulation_source::modulationWheel, Destination::ampEnvelopeSustain2, -0.5);
    route (m, 5, modulation_source::modulationWheel, Destination::lfo1Rate, 0.5);
    return s;
}

// The counterpart with a controller depth below 1. The LFO route returns at 0.25 and the wheel at
// 1.0, which lfoDepthControllerSplitAtPeak puts into the expected record.
Settings lfo1DepthByHalfAWheel()
{
    Settings s;
    route (s.ampMatrix, 0, modulation_source::lfo1, Destination::volume, 0.5);
    route (s.ampMatrix, 1, modulation_source::modulationWheel, Destination::lfo1Depth, 0.5);
    return s;
}

// Both depth controllers stand at 1.0, so they return as written beside their LFO routes. The
// rates are driven by other LFOs, once with a positive and once with a negative depth.
Settings lfo4And5()
{
    Settings s;
    auto& m = s.ampMatrix;
    route (m, 0, modulation_source::lfo4, Destination::volume, 0.5);
    route (m, 1, modulation_source::modulationWheel, Destination::lfo4Depth, 1.0);
    route (m, 2, modulation_source::lfo1, Destination::lfo4Rate, 0.5);
    route (m, 3, modulation_source::lfo5, Destination::pan, 0.5);
    route (m, 4, 102, Destination::lfo5Depth, 1.0);
    route (m, 5, modulation_source::lfo3, Destination::lfo5Rate, -0.5);
    return s;
}

// The destinations for attack, hold and decay1 name no filter. The matrix they stand in tells
// whose envelope is meant, here that of the first filter.
Settings filter1Destinations()
{
    auto s = filtersOn();
    auto& m = s.filterMatrices[0];
    route (m, 0, modulation_source::modulationWheel, Destination::filter1Cutoff, 0.5);
    route (m, 1, 107, Destination::filter1Resonance, 0.5);
    route (m, 2, modulation_source::velocity, Destination::filter1EnvelopeDepth, 0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::filterEnvelopeAttack, 0.5);
    route (m, 4, modulation_source::modulationWheel, Destination::filterEnvelopeHold, 0.5);
    route (m, 5, modulation_source::modulationWheel, Destination::filterEnvelopeDecay1, 0.5);
    return s;
}

Settings filter1LaterDestinations()
{
    auto s = filtersOn();
    auto& m = s.filterMatrices[0];
    // The sustain routes have negative depths while the time routes have positive ones, so a sign
    // lost in the opcodes would show.
    route (m, 0, modulation_source::modulationWheel, Destination::filterEnvelopeSustain1, -0.5);
    route (m, 1, modulation_source::modulationWheel, Destination::filterEnvelopeRelease, 0.5);
    route (m, 2, modulation_source::modulationWheel, Destination::filterEnvelopeDecay2, 0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::filterEnvelopeSustain2, -0.5);
    route (m, 4, modulation_source::lfo2, Destination::filter1Cutoff, 0.5);
    // Again a controller at 1.0, so the LFO 2 route above keeps its depth of 0.5.
    route (m, 5, modulation_source::modulationWheel, Destination::lfo2Depth, 1.0);
    return s;
}

// No row has LFO 2 as its source, so there is no route into which the controller depths could be
// multiplied. They must come back as -0.5 and 0.5, without the loss that applies to a controller
// on a routed LFO.
Settings filterLfoControllers()
{
    auto s = filtersOn();
    route (s.filterMatrices[0], 0, modulation_source::modulationWheel, Destination::lfo2Rate, 0.5);
    route (s.filterMatrices[0], 1, modulation_source::lfo1, Destination::lfo2Depth, -0.5);
    // Without an LFO 2 route of its own, a controller on its depth is kept in the program's own opcode.
    route (s.filterMatrices[1], 0, modulation_source::channelAftertouch, Destination::lfo2Depth, 0.5);
    return s;
}

// Three routes lead to the cutoff of the second filter, from the wheel, aftertouch and velocity.
// They have to stay three separate rows and must not be summed or overwrite each other.
Settings filter2Destinations()
{
    auto s = filtersOn();
    auto& m = s.filterMatrices[1];
    route (m, 0, modulation_source::modulationWheel, Destination::filter2Cutoff, 0.5);
    route (m, 1, modulation_source::channelAftertouch, Destination::filter2Cutoff, -0.5);
    route (m, 2, modulation_source::modulationWheel, Destination::filter2Resonance, 0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::filter2EnvelopeDepth, 0.5);
    // The same destination as in filter1Destinations, but in the second matrix, so it has to
    // return with the second filter.
    route (m, 4, modulation_source::modulationWheel, Destination::filterEnvelopeAttack, 0.5);
    route (m, 5, modulation_source::velocity, Destination::filter2Cutoff, 0.5);
    return s;
}

Settings pitchDestinations()
{
    Settings s;
    // More than one semitone, so the tuning is shared between the opcode for whole semitones and
    // the one for the remaining cents. The two must add up to 150 again, while the separate
    // transpose field returns as 0.
    s.tuneCents = 150.0;
    s.pitchEnvelopeDepthCents = 1200.0;
    s.pitchEnvelope.attack = 0.2;
    auto& m = s.pitchMatrix;
    route (m, 0, modulation_source::modulationWheel, Destination::pitch, 0.5);
    route (m, 1, modulation_source::velocity, Destination::pitch, -0.5);
    // No row here uses LFO 3 as its source, so the depth of 0.5 stays as it is, as with LFO 2 in
    // filterLfoControllers.
    route (m, 2, modulation_source::modulationWheel, Destination::lfo3Depth, 0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::lfo3Rate, 0.5);
    route (m, 4, modulation_source::modulationWheel, Destination::pitchEnvelopeDepth, 0.5);
    route (m, 5, modulation_source::modulationWheel, Destination::pitchEnvelopeAttack, 0.5);
    return s;
}

// Only hold and sustain1 of the envelope are set, yet routes to the other stages must survive too.
// Routes to the pitch envelope's attack and depth are in pitchDestinations.
Settings pitchEnvelopeStages()
{
    Settings s;
    s.pitchEnvelope.hold = 0.5;
    s.pitchEnvelope.sustain1 = 0.5;
    auto& m = s.pitchMatrix;
    route (m, 0, modulation_source::modulationWheel, Destination::pitchEnvelopeHold, 0.5);
    route (m, 1, modulation_source::modulationWheel, Destination::pitchEnvelopeDecay1, 0.5);
    route (m, 2, modulation_source::modulationWheel, Destination::pitchEnvelopeSustain1, -0.5);
    route (m, 3, modulation_source::modulationWheel, Destination::pitchEnvelopeRelease, 0.5);
    route (m, 4, modulation_source::modulationWheel, Destination::pitchEnvelopeDecay2, 0.5);
    route (m, 5, modulation_source::modulationWheel, Destination::pitchEnvelopeSustain2, -0.5);
    return s;
}

Settings keytracking()
{
    auto s = filtersOn();
    s.keytracks[0].root = 67; // 60 keys up to 127: the per-key amounts stay exact in 3 decimals
    // From 47 there are 80 keys up to 127. The volume and pan routes use the first key track and
    // the two cutoff routes use this one, with opposite signs.
    s.keytracks[1].root = 47;
    route (s.ampMatrix, 0, modulation_source::keytrack1, Destination::volume, 0.5);
    route (s.ampMatrix, 1, modulation_source::keytrack1, Destination::pan, -0.5);
    route (s.filterMatrices[0], 0, modulation_source::keytrack2, Destination::filter1Cutoff, 0.5);
    route (s.filterMatrices[1], 0, modulation_source::keytrack2, Destination::filter2Cutoff, -0.5);
    return s;
}

Settings selectedSecondFilter()
{
    auto s = filtersOn();
    s.filters[0] = { 4, 2500.0, 3.0, 0.0 };
    s.filters[1] = { 6, 300.0, 20.0, 600.0 };
    // Both filters are on, so the selected one can be written first and index 1 comes back without
    // a loss.
    s.selectedFilterIndex = 1;
    // Does not come back from the block. The losses applied to every case clear it in the expected
    // record.
    s.filterEnvelopeOverride = true;
    return s;
}

// The selected filter is the one that is off, so the index is expected to return as 1, the only
// filter that is written.
Settings onlySecondFilterOn()
{
    Settings s;
    s.filters[1] = { 2, 800.0, 0.0, 0.0 };
    s.selectedFilterIndex = 0;
    return s;
}

Settings portamento()
{
    Settings s;
    // A glide time above 0 makes the portamento active, so its type, mode, curve and limit are
    // written and no loss is needed.
    s.portamentoMs = 120.0;
    s.portamentoType = 1;
    s.portamentoVelocityMode = 2;
    s.portamentoReferenceManual = true;
    s.portamentoReferenceMs = 250.5;
    s.portamentoMode = 1;
    s.portamentoCurve = -35.5f;
    s.portamentoLimit = 12;
    s.portamentoVelocityTimeDepth = 0.4;
    route (s.pitchMatrix, 0, modulation_source::sustainPedal, Destination::portamentoTime, 0.3);
    route (s.pitchMatrix, 1, modulation_source::lfo2, Destination::portamentoTime, -0.5);
    return s;
}

// Neither a glide time nor a route is set, so type, mode, curve and limit return to neutral. The
// velocity mode of 1 must still come back.
Settings portamentoWithoutGlide()
{
    Settings s;
    s.portamentoType = 1;
    s.portamentoMode = 1;
    s.portamentoCurve = 20.0f;
    s.portamentoLimit = 5;
    s.portamentoVelocityMode = 1;
    return s;
}

Settings levelsAndSends()
{
    Settings s;
    s.trigger = 2;
    s.keyLow = 36;
    s.keyHigh = 72;
    s.velocityLow = 10;
    s.velocityHigh = 110;
    s.ccTriggerController = 64;
    s.ccTriggerLow = 10;
    s.ccTriggerHigh = 90;
    s.repeat = 2;
    s.polyphony = 8;
    s.exclusiveGroup = 3;
    s.volumeDb = -12.5;
    s.pan = -30.0;
    // Twelve whole semitones and 34.5 cents, so the fraction of a cent has to survive the split as
    // well.
    s.tuneCents = 1234.5;
    s.pitchKeytrackCentsPerKey = 50;
    s.sustainPedalEnabled = false;
    // The third level lies below the limit of 0.0001 and comes back as 0, which tinySendRemoved
    // expects.
    s.sends = { 0.25f, 0.5f, 0.00005f, 1.0f };
    return s;
}

struct Case
{
    std::string name;
    Settings record;
    // Points to the constants above, which outlive the table. These losses come on top of the ones
    // applied to every case.
    std::vector<const Loss*> losses;
};

std::vector<Case> makeCases()
{
    std::vector<Case> cases{
        { "tone defaults", hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group, {} },
        { "drum defaults", hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).group, {} },
        { "neutral settings", Settings(), {} },
        { "amplitude destinations", ampStages(), {} },
        { "later amplitude destinations and an LFO 1 depth controller", ampLaterStagesAndLfo1(), {} },
        { "an LFO 1 depth under half a wheel", lfo1DepthByHalfAWheel(), { &lfoDepthControllerSplitAtPeak } },
        { "LFO 4 and LFO 5 depth controllers and rates", lfo4And5(), {} },
        { "filter 1 destinations", filter1Destinations(), {} },
        { "later filter 1 destinations and an LFO 2 depth controller", filter1LaterDestinations(), {} },
        { "controllers on the rate and depth of LFO 2", filterLfoControllers(), {} },
        { "filter 2 destinations", filter2Destinations(), {} },
        { "pitch destinations", pitchDestinations(), {} },
        { "pitch envelope stages", pitchEnvelopeStages(), {} },
        { "keytracking", keytracking(), {} },
        { "filters on, the second selected", selectedSecondFilter(), {} },
        { "only the second filter on", onlySecondFilterOn(), { &selectedFilterFollowsWrittenOrder } },
        { "portamento with routes", portamento(), {} },
        { "portamento without glide", portamentoWithoutGlide(), { &inactivePortamentoKeepsOnlyItsReference } },
        { "levels, ranges and sends", levelsAndSends(), { &tinySendRemoved } },
    };

    // Each waveform becomes its own case, on the LFO given by the waveform modulo the number of
    // LFOs. With five LFOs, waveform 7 lands on index 2, and the eight cases use each LFO at least
    // once.
    for (const auto waveform : { 0, 1, 2, 4, 5, 6, 7, 8 })
        cases.push_back ({ "an LFO with waveform " + std::to_string (waveform),
                           lfoWithWaveform (waveform % GroupRuntimeSettings::numLfos, waveform),
                           {} });

    return cases;
}

TEST (RuntimeSettingsBlockReader, ReadsBackWhatTheGroupWriterWrote)
{
    const auto cases = makeCases();

    // The table reaches every destination (1 to 43; 8 has no meaning) from some matrix.
    std::set<int> destinations;
    // Counts what the records hold, not what the reader returns, so it guards the table itself. A
    // new destination needs a record with a route to it and a higher number below.
    for (const auto& c : cases)
        for (const auto* matrix :
             { &c.record.ampMatrix, &c.record.filterMatrices[0], &c.record.filterMatrices[1], &c.record.pitchMatrix })
            for (const auto& route : matrix->routes)
                destinations.insert (static_cast<int> (route.destination));
    // Rows without a route have destination 0. Of the numbers 1 to 43 one is without meaning,
    // which leaves 42.
    destinations.erase (0);
    EXPECT_EQ (destinations.size(), 42u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        sfz::SfzBlock block;
        block.type = sfz::SfzHeaderType::group;
        sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (block, c.record);

        // Starts neutral, so a setting the writer left out shows up as its neutral value and not
        // as the one from the record.
        Settings read;
        RuntimeSettingsBlockReader::applyGroupBlockSettings (block, read);

        // A copy, because the losses change it and the record in the table is const. The general
        // losses go first, then those of the case.
        auto expected = c.record;
        for (const auto& loss : alwaysLost)
            loss.apply (expected);
        for (const auto* loss : c.losses)
            loss->apply (expected);

        expectNear (read, expected);
    }
}

// A group block of another program keeps its SFZ v1 envelopes until its settings are written: then the
// numbered envelopes stand for them, also where an edit drops one, so the block reads back as written.
TEST (RuntimeSettingsBlockReader, AnEditedBlockOfAnotherProgramReadsBackAsWritten)
{
    sfz::SfzBlock block;
    block.type = sfz::SfzHeaderType::group;
    for (const auto* opcode : { "ampeg_release=1", "fileg_attack=0.2", "fileg_depth=2400", "pitcheg_decay=0.5",
                                "pitcheg_depth=1200", "ampeg_vel2release=1" })
    {
        const juce::String text (opcode);
        // Splits at the first equals sign, so "ampeg_release=1" becomes a name and a value.
        block.addOpcode (text.upToFirstOccurrenceOf ("=", false, false),
                         text.fromFirstOccurrenceOf ("=", false, false), 1);
    }

    Settings settings;
    // The v1 names land in the same fields as the numbered envelopes: fileg_ in the first filter's
    // envelope and depth, and pitcheg_decay in decay1. The checks below establish this before the
    // edit.
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings);
    EXPECT_EQ (settings.ampEnvelope.release, 1.0);
    EXPECT_EQ (settings.filterEnvelopes[0].attack, 0.2);
    EXPECT_EQ (settings.filters[0].depth, 2400.0);
    EXPECT_EQ (settings.pitchEnvelope.decay1, 0.5);
    EXPECT_EQ (settings.pitchEnvelopeDepthCents, 1200.0);

    // The user takes the pitch and filter envelopes away.
    settings.pitchEnvelope = {};
    // The depths have to go along with the stages, since the block gave both of them a value of
    // their own.
    settings.pitchEnvelopeDepthCents = 0.0;
    settings.filters[0].depth = 0.0;
    settings.filterEnvelopes[0] = {};
    settings.ampEnvelopeOverride = true;
    // Writes into the block that still holds the opcodes of the other program. Had the old
    // pitcheg_depth=1200 stayed, the next read would bring back the pitch envelope that was just
    // removed.
    sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (block, settings);

    for (const auto& opcode : block.opcodes)
        EXPECT_FALSE (opcode.name.text().startsWith ("fileg_") || opcode.name.text().startsWith ("pitcheg_") ||
                      opcode.name == "ampeg_release")
            << opcode.name;
    EXPECT_TRUE (block.hasOpcode ("ampeg_vel2release")); // not one of the envelope's stages: not the writer's

    Settings read;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, read);
    // The flag is not stored in the block, so it is set by hand to match the edited settings. The
    // general losses are not applied here; the other fields they reset were never changed in this
    // test.
    read.ampEnvelopeOverride = true;
    expectNear (read, settings);
}
} // namespace
} // namespace velmora::engine
