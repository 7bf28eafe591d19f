/*
 * Checks that an instrument survives a canonical save. SFZ text is parsed and compiled, built into
 * a new document by SfzSaveDocumentBuilder, written as text, then parsed and compiled again, and
 * both results are compared. The comparison runs on plain text descriptions of the regions and the
 * structure and, in the second test, on the playback settings read from both documents. Changes
 * the save makes on purpose are named by Loss flags, which take the affected parts out of both
 * sides. The last test follows sample paths when the document moves to another folder.
 */
#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "tests/support/GroupRuntimeSettingsFields.h"
#include "tests/support/InstrumentStructureDump.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Builder = SfzSaveDocumentBuilder;

// The file gives the folder that relative sample paths start from; the text itself comes from the
// caller. The document is a member of a local result, so without std::move the return would copy
// it.
sfz::SfzDocument parse (const juce::String& text, const juce::File& file)
{
    auto result = sfz::SfzParser().parseText (text, file);
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return std::move (result.document);
}

// The playable instrument of a document as the sample store would make it, without loading any audio.
PlaybackInstrument compile (const sfz::SfzDocument& document, InstrumentPlaybackMode mode)
{
    auto compiled = SamplerInstrumentBuilder().build (document, mode, {}, false);
    EXPECT_TRUE (compiled.errorMessage.isEmpty()) << compiled.errorMessage;

    // Each region is paired with a null sample, so paths come from the compiled region and not
    // from loaded audio.
    PlaybackInstrument instrument;
    instrument.sourceFile = compiled.sourceFile;
    instrument.structure = compiled.structure;
    for (const auto& region : compiled.regions)
        instrument.regions.push_back ({ region, nullptr });
    return instrument;
}

// Three decimals keep the rounding of written opcodes from showing as a difference. Only these
// four stages are compared; a change in another envelope field goes unnoticed here.
juce::String envelopeText (const FlexEnvelopeSettings& e)
{
    return juce::String (e.attack, 3) + "/" + juce::String (e.decay1, 3) + "/" + juce::String (e.sustain1, 3) + "/" +
           juce::String (e.release, 3);
}

// What a canonical save changes on purpose, named per case of the round-trip table.
enum Loss
{
    // The values are single bits, so a case can join several with |. The result is an int, which
    // is why the flags are passed around as int.
    none = 0,
    laneSourceLabels = 1,  // a lane's "brevont_rr_label" is written, so its source label becomes its name
    triggerCrossfades = 2, // a region's or group's trigger condition is written as the crossfade the voices play
    explicitFades = 4,     // a group's automatic crossfade width is written as explicit fade ranges, whose
                           // middles are read back as its trigger range
    groupEnvelopes = 8     // a group's envelopes are written as flex envelopes, which its regions compile
};

// What a canonical save keeps of a region, one line each.
juce::String describeRegions (const PlaybackInstrument& instrument, int losses)
{
    juce::StringArray lines;
    for (const auto& playable : instrument.regions)
    {
        const auto& r = playable.region;
        juce::String line;
        // The file name is used without its folder, so this text can't show a sample that resolves
        // to the wrong place; the last test compares full paths. Most numbers are printed
        // unrounded and must come back exactly.
        line << r.sampleFile.getFileName() << " keys " << r.keyLow << "-" << r.keyHigh << " vel " << r.velocityLow
             << "-" << r.velocityHigh << " root " << r.pitchKeycenter << " track " << r.pitchKeytrackCentsPerKey
             << " tr " << r.transpose << " tune " << r.tuneCents << " vol " << r.volumeDb << " pan " << r.pan << " off "
             << (int) r.offset << " trig " << r.trigger << (r.oneShot ? " oneshot" : "");
        if (r.loopEnabled)
            line << " loop " << (int) r.loopStart << "-" << (int) r.loopEnd;
        if (r.sequentialRoundRobin)
            line << " seq " << r.seqPosition << "/" << r.seqLength;
        // Limits such as 1/3 are written with few digits, so both sides are rounded before the
        // comparison.
        if (r.randomRoundRobin)
            line << " rand " << juce::String (r.randomLow, 3) << "-" << juce::String (r.randomHigh, 3);
        // With triggerCrossfades, only the condition on the trigger controller is skipped.
        // Conditions on other controllers must still match.
        for (const auto& c : r.ccConditions)
            if ((losses & triggerCrossfades) == 0 || c.controller != r.ccTriggerController)
                line << " cc" << c.controller << "=" << c.low << "-" << c.high;
        // This is compared whatever the losses are: even when the condition became a crossfade,
        // the trigger controller must read back the same.
        if (r.ccTriggerController >= 0)
            line << " trigger cc" << r.ccTriggerController;
        // Under groupEnvelopes the regions of the saved file compile an envelope that the source
        // gave to the group, so the two sides would differ here by design.
        if ((losses & groupEnvelopes) == 0)
            line << " amp " << envelopeText (r.ampEnvelope);
        if (r.filters[0].type != 0)
            line << " filter " << r.filters[0].type << "@" << juce::String (r.filters[0].cutoff, 1);
        lines.add (line);
    }
    return lines.joinIntoString ("\n");
}

// One row of the tables in the first two tests: a source text, the mode it is compiled for and the
// differences that are expected.
struct RoundTripCase
{
    const char* name;
    InstrumentPlaybackMode mode;
    int losses; // the Loss flags the comparison allows for
    const char* sfz;
};

// The structure with region block ordinals replaced by rows: the saved file has no sample-less blocks.
juce::String describeStructure (const InstrumentStructure& structure, int losses)
{
    // The copy is changed while the lookups go to the untouched original. With blocks 0, 1 and 2,
    // where 1 has no sample, the references 0 and 2 become rows 0 and 1. The saved file, which has
    // just two region blocks, gives the same numbers.
    auto copy = structure;
    const auto toRows = [&structure] (std::vector<RegionRef>& refs)
    {
        for (auto& ref : refs)
            ref.regionIndex = static_cast<std::uint32_t> (structure.findRegionRow (ref));
    };
    const auto fixLanes = [&] (std::vector<RoundRobinLane>& lanes)
    {
        for (auto& lane : lanes)
        {
            toRows (lane.regions);
            // The label is cleared on both sides, so the lanes are still compared in everything
            // else that is described.
            if ((losses & laneSourceLabels) != 0)
                lane.sourceLabel = {};
        }
    };

    // A list of references must be converted exactly once. A list left out here would still hold
    // block ordinals, and a second pass would look up rows as if they were ordinals.
    for (auto& group : copy.toneGroups)
    {
        toRows (group.regions);
        fixLanes (group.lanes);
    }
    for (auto& note : copy.drumNotes)
    {
        toRows (note.regions);
        fixLanes (note.lanes);
        for (auto& layer : note.layers)
        {
            toRows (layer.regions);
            fixLanes (layer.lanes);
        }
    }
    return test::describeStructure (copy);
}

TEST (SfzSaveDocumentRoundTrip, CompileSaveAndCompileAgainKeepsRegionsAndStructure)
{
    // Cases marked none must come back with nothing taken out of the comparison. The others allow
    // for one named loss: lane source labels for the round robins, trigger crossfades for the drum
    // layers on a controller.
    const RoundTripCase cases[] = {
        { "tone groups with trims, loops and keytrack", InstrumentPlaybackMode::tone, none,
          "<group> group_label=Keys\n"
          "<region> sample=a.wav lokey=40 hikey=50 pitch_keycenter=45 tune=-12 volume=-3.5 pan=20 offset=10\n"
          "<region> sample=b.wav key=52 pitch_keytrack=50 loop_mode=loop_continuous loop_start=10 loop_end=900\n"
          "<group> group_label=Pad transpose=2\n"
          "<region> sample=c.wav lokey=60 hikey=72 lovel=64 hivel=127\n" },
        { "group-level CC conditions in either order", InstrumentPlaybackMode::tone, none,
          "<group> group_label=Soft locc1=0 hicc1=63 locc64=64 hicc64=127\n"
          "<region> sample=a.wav lokey=40 hikey=50\n"
          "<group> group_label=Loud hicc64=127 locc64=64 hicc1=127 locc1=64\n"
          "<region> sample=b.wav lokey=40 hikey=50 locc11=5 hicc11=6\n" },
        { "a region block without a sample between two regions", InstrumentPlaybackMode::tone, none,
          "<group> group_label=Keys\n"
          "<region> sample=a.wav key=40\n"
          "<region> key=41\n"
          "<region> sample=b.wav key=42\n" },
        { "sequential round robin lanes", InstrumentPlaybackMode::tone, laneSourceLabels,
          "<group> group_label=Snare seq_length=2\n"
          "<region> sample=a.wav key=38 seq_position=1\n"
          "<region> sample=b.wav key=38 seq_position=2\n" },
        { "random round robin", InstrumentPlaybackMode::tone, laneSourceLabels,
          "<group> group_label=Hat\n"
          "<region> sample=a.wav key=42 lorand=0 hirand=0.5\n"
          "<region> sample=b.wav key=42 lorand=0.5 hirand=1\n" },
        { "drum notes with velocity layers", InstrumentPlaybackMode::drums, none,
          "<group> group_label=Kick soft\n"
          "<region> sample=k1.wav key=36 lovel=1 hivel=64\n"
          "<group> group_label=Kick hard\n"
          "<region> sample=k2.wav key=36 lovel=65 hivel=127 volume=-2\n"
          "<group> group_label=Snare\n"
          "<region> sample=s1.wav key=38\n" },
        { "drum layers on a controller", InstrumentPlaybackMode::drums, triggerCrossfades,
          "<group> group_label=Closed locc4=0 hicc4=63\n"
          "<region> sample=h1.wav key=42\n"
          "<group> group_label=Open locc4=64 hicc4=127\n"
          "<region> sample=h2.wav key=42 pitch_keycenter=43\n" },
    };

    const test::TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No file is written. The name only gives both parses the same base folder, so the sample
        // paths resolve alike.
        const auto file = folder.getFolder().getChildFile ("kit.sfz");
        const auto source = parse (c.sfz, file);
        const auto before = compile (source, c.mode);
        // Two instruments without regions would have equal, empty descriptions, so a source that
        // compiles to nothing ends the test here.
        ASSERT_FALSE (before.regions.empty());

        sfz::SfzDocument saved;
        juce::String label;
        std::vector<int> indices;
        // The null argument means that no playback state is given, so this test covers regions and
        // structure alone.
        Builder::buildDocument (sfz::SfzDocumentEditor(), source, &before, nullptr, fx::FxState(), saved, label,
                                indices);
        // There is one index per playable region, not per source block: the case with a block
        // without a sample has three region blocks and two regions.
        EXPECT_EQ (indices.size(), before.regions.size());

        // Going through text brings the writer and the parser into the check, where a comparison
        // of the documents in memory would pass over both.
        const auto text = sfz::SfzWriter().writeToString (saved, label);
        const auto after = compile (parse (text, file), c.mode);

        EXPECT_EQ (describeRegions (after, c.losses), describeRegions (before, c.losses)) << text;
        EXPECT_EQ (describeStructure (after.structure, c.losses), describeStructure (before.structure, c.losses))
            << text;
    }
}

// The fields of two settings records that differ (beyond the rounding of the written opcodes).
juce::String differingFields (const GroupRuntimeSettings& after, const GroupRuntimeSettings& before, int losses)
{
    const auto a = test::settingsFields (after);
    const auto b = test::settingsFields (before);
    juce::StringArray names;
    // Fields are paired by position, so both lists must name the same fields in the same order. A
    // difference counts above 0.001, or above a thousandth of the old value when that is larger:
    // 800 may move by 0.8, 0.25 by 0.001. rfind with position 0 gives 0 only when the name starts
    // with the prefix, which is how explicitFades skips the ccCrossfade and ccTrigger fields.
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::abs (a[i].second - b[i].second) > 1.0e-3 * std::max (1.0, std::abs (b[i].second)) &&
            ((losses & explicitFades) == 0 || a[i].first.rfind ("ccCrossfade", 0) != 0) &&
            ((losses & explicitFades) == 0 || a[i].first.rfind ("ccTrigger", 0) != 0))
            names.add (juce::String (a[i].first) + " " + juce::String (b[i].second) + " -> " +
                       juce::String (a[i].second));
    return names.joinIntoString (", ");
}

// The playback state a load reads from the document: one entry per tone group or drum note.
GroupPlaybackState readState (const sfz::SfzDocument& document, const PlaybackInstrument& instrument,
                              InstrumentPlaybackMode mode)
{
    const RuntimeSettingsReader reader;
    const PlaybackInstrumentGroupView view (instrument);
    GroupPlaybackState state;
    state.mode = mode;
    state.globalSettings = reader.readGlobalSettings (document, mode, false);
    for (const auto& group : instrument.structure.toneGroups)
    {
        // The settings are looked up by name. A group's first runtime name is used when it has
        // one, otherwise its display name.
        const auto name = group.runtimeGroupNames.isEmpty() ? group.name : group.runtimeGroupNames[0];
        state.groupSettings.push_back ({ name, reader.readGroupSettings (document, view, name, mode, false), false });
    }
    // The settings come back as a plain list and are matched to the notes by index, so the order
    // has to be that of structure.drumNotes.
    const auto notes = reader.readAllNoteSettings (document, view, mode, false);
    for (std::size_t i = 0; i < notes.size(); ++i)
        state.noteSettings.push_back ({ instrument.structure.drumNotes[i].note, notes[i], false });
    return state;
}

TEST (SfzSaveDocumentRoundTrip, GroupAndNoteSettingsSurviveTheSave)
{
    // The tone case needs all three flags: Keys sets ampeg opcodes on its group, and the two Pad
    // groups split controller 1 at 63 and 64. The drum case only has a group envelope to allow
    // for.
    const RoundTripCase cases[] = {
        { "tone groups", InstrumentPlaybackMode::tone, groupEnvelopes | triggerCrossfades | explicitFades,
          "<global> volume=-1 bend_up=400\n"
          "<group> group_label=Keys volume=-6 pan=10 ampeg_attack=0.2 ampeg_release=0.5 transpose=2\n"
          "<region> sample=a.wav lokey=40 hikey=50\n"
          "<group> group_label=Pad cutoff=800 fil_type=lpf_2p locc1=0 hicc1=63\n"
          "<region> sample=b.wav lokey=60 hikey=70\n"
          "<group> group_label=Pad top locc1=64 hicc1=127\n"
          "<region> sample=c.wav lokey=60 hikey=70\n" },
        { "drum notes", InstrumentPlaybackMode::drums, groupEnvelopes,
          "<group> group_label=Kick volume=-3 ampeg_release=0.25\n"
          "<region> sample=k.wav key=36\n"
          "<group> group_label=Snare pan=-20\n"
          "<region> sample=s.wav key=38\n" },
    };

    const test::TempFolder folder;
    const auto file = folder.getFolder().getChildFile ("kit.sfz");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = parse (c.sfz, file);
        const auto before = compile (source, c.mode);
        // The state is read from the source before the save and handed to buildDocument, so the
        // settings in the saved file come from it.
        const auto state = readState (source, before, c.mode);

        sfz::SfzDocument saved;
        juce::String label;
        std::vector<int> indices;
        Builder::buildDocument (sfz::SfzDocumentEditor(), source, &before, &state, fx::FxState(), saved, label,
                                indices);
        const auto text = sfz::SfzWriter().writeToString (saved, label);
        // The label depends on the mode alone and has already gone to the writer along with the
        // document.
        EXPECT_EQ (label, c.mode == InstrumentPlaybackMode::drums ? "Velmora: Drums" : "Velmora: Tone");

        const auto reloaded = parse (text, file);
        const auto after = compile (reloaded, c.mode);
        // The saved text is read in the same way as the source, so a difference between the two
        // states comes from the save and not from the reading.
        const auto stateAfter = readState (reloaded, after, c.mode);

        EXPECT_EQ (describeRegions (after, c.losses), describeRegions (before, c.losses)) << text;
        // Global settings are compared exactly, without the tolerance that the groups and notes
        // get below.
        EXPECT_TRUE (stateAfter.globalSettings == state.globalSettings) << text;
        // A size that differs must end the test, because the loop indexes both lists by the length
        // of the first.
        ASSERT_EQ (stateAfter.groupSettings.size(), state.groupSettings.size());
        for (std::size_t i = 0; i < state.groupSettings.size(); ++i)
            EXPECT_EQ (
                differingFields (stateAfter.groupSettings[i].settings, state.groupSettings[i].settings, c.losses), "")
                << state.groupSettings[i].groupName;
        ASSERT_EQ (stateAfter.noteSettings.size(), state.noteSettings.size());
        for (std::size_t i = 0; i < state.noteSettings.size(); ++i)
            EXPECT_EQ (differingFields (stateAfter.noteSettings[i].settings, state.noteSettings[i].settings, c.losses),
                       "")
                << state.noteSettings[i].note;
    }
}

TEST (SfzSaveDocumentRoundTrip, SamplesFoundFromAnotherFolderAfterTheRewrite)
{
    const test::TempFolder folder;
    const auto library = folder.getFolder().getChildFile ("library");
    // default_path goes in front of each sample, so a.wav stands for library/samples/a.wav. The
    // rewritten document has to reach the same files.
    const auto source = parse ("<control> default_path=samples/\n<group> group_label=Keys\n"
                               "<region> sample=a.wav key=40\n<region> sample=sub/b.wav key=41\n",
                               library.getChildFile ("keys.sfz"));
    const auto before = compile (source, InstrumentPlaybackMode::tone);
    ASSERT_EQ (before.regions.size(), 2u);

    // The first target stays in the library folder, with the samples below it. The second lies in
    // a sibling folder, so a path that works from the library would miss them there.
    for (const auto& target : { library.getChildFile ("copy.sfz"), folder.getFolder().getChildFile ("else/x.sfz") })
    {
        SCOPED_TRACE (target.getFullPathName());
        sfz::SfzDocument saved;
        juce::String label;
        std::vector<int> indices;
        Builder::buildDocument (sfz::SfzDocumentEditor(), source, &before, nullptr, fx::FxState(), saved, label,
                                indices);
        // This must follow buildDocument, which fills both the document and the indices it uses,
        // and come before the text is written.
        Builder::rewriteSamplePathsForTarget (saved, indices, before, target);

        // Parsing against the target makes relative paths start from the new folder, as they would
        // when the saved file is opened there.
        const auto after =
            compile (parse (sfz::SfzWriter().writeToString (saved, label), target), InstrumentPlaybackMode::tone);
        ASSERT_EQ (after.regions.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ (after.regions[i].region.sampleFile, before.regions[i].region.sampleFile);
    }

    // The loop only compares one result with the other, so two equally wrong paths would pass.
    // This pins the source side to the expected file.
    EXPECT_EQ (before.regions[1].region.sampleFile, library.getChildFile ("samples/sub/b.wav"));
}
} // namespace
} // namespace velmora::engine
