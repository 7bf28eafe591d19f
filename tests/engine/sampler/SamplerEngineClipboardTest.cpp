/*
 * Checks copying and pasting of tone groups and drum notes through the sampler engine. A copy is a
 * snapshot of document blocks and, where given, their audio, so several tests delete the sample
 * files after copying and then look for sound in the paste. A paste is judged by the text of the
 * document, the playback instrument built from it and the rendered output. Refused pastes are
 * compared with what was recorded before them, including the identity of the instrument object.
 * The constant SFZ texts set the keys and velocity ranges on which the expected numbers rest.
 */
#include "engine/sampler/SamplerEngine.h"
#include "engine/samples/ImportedSampleData.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::engine
{
namespace
{
// Turns the document into text, so that two of its states can be compared in one check.
juce::String printed (const sfz::SfzDocument& document)
{
    return sfz::SfzWriter().writeToString (document, {});
}

// Lists the labels in document order, so comparing the result also checks where a pasted group was
// put.
juce::StringArray groupLabels (const sfz::SfzDocument& document)
{
    juce::StringArray labels;
    for (const auto& block : document.blocks)
        if (block.type == sfz::SfzHeaderType::group)
            labels.add (block.getLastOpcodeValue ("group_label"));
    return labels;
}

std::vector<int> drumNotes (const PlaybackInstrument& instrument)
{
    std::vector<int> notes;
    for (const auto& note : instrument.structure.drumNotes)
        notes.push_back (note.note);
    // Sorted so that the expected lists do not depend on the order in which the structure holds
    // its notes.
    std::sort (notes.begin(), notes.end());
    return notes;
}

// The result points into the instrument and is valid as long as that object lives. It is null when
// the note has no entry, so a caller has to know that the note exists before it reads through the
// pointer.
const DrumNoteStructure* findNote (const PlaybackInstrument& instrument, int note)
{
    for (const auto& entry : instrument.structure.drumNotes)
        if (entry.note == note)
            return &entry;
    return nullptr;
}

/** The region of the instrument whose sample file has the name, or null. */
const PlaybackRegion* regionPlaying (const PlaybackInstrument& instrument, const juce::String& fileName)
{
    for (const auto& region : instrument.regions)
        if (region.region.sampleFile.getFileName() == fileName)
            return &region;
    return nullptr;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}

/** Audio held in memory for the file: a constant level, unlike any file the fixture writes. */
std::shared_ptr<const SampleData> memoryCopyOf (const juce::File& file)
{
    // One second of mono audio at 48 kHz. The level of 0.25 lies well above the 0.01 that the
    // tests take as proof of sound.
    juce::AudioBuffer<float> buffer (1, 48000);
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f);
    return std::make_shared<const ImportedSampleData> (file, buffer, 48000.0);
}

/** The group of the loaded document as the copy command takes it: blocks and, optionally, the audio. */
sfz::SfzGroupClipboardSnapshot copyOf (const sfz::SfzDocument& document, const juce::String& group,
                                       const juce::File& sample = {})
{
    auto snapshot = sfz::SfzGroupClipboard::copyGroup (document, group);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a snapshot; the early return below takes its place.
    EXPECT_TRUE (snapshot.has_value() && ! snapshot->regions.empty()) << group;
    if (! snapshot)
        return {};
    if (sample != juce::File())
        snapshot->sampleData.push_back (memoryCopyOf (sample));
    return *snapshot;
}

// The two texts use different keys, 60 and 48, so a note picks out one group or the other.
constexpr const char* leadSfz = "<group> group_label=Lead\n<region> sample=lead.wav key=60\n";
constexpr const char* padSfz = "<group> group_label=Pad\n<region> sample=sample0.wav key=48\n";

TEST (SamplerEnginePasteGroup, PastedGroupPlaysFromTheCopiedAudio)
{
    struct Case
    {
        const char* name;
        bool withAudio;
        // Whether the paste takes the place of the target group Pad or is added after it.
        bool replace;
        juce::StringArray groups;
    };
    const Case cases[] = {
        { "appended, with its audio", true, false, { "Pad", "Lead copy" } },
        { "in place of the target, with its audio", true, true, { "Lead copy" } },
        { "appended, without audio: its deleted file cannot load", false, false, { "Pad", "Lead copy" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture source;
        const auto leadFile = source.writeSample ("lead.wav");
        source.load (source.temp.writeText ("lead.sfz", leadSfz));
        const auto snapshot = copyOf (source.engine->document, "Lead", c.withAudio ? leadFile : juce::File());
        // The copy outlives its file: a paste that read the file again would find nothing.
        ASSERT_TRUE (leadFile.deleteFile());

        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("pad.sfz", padSfz, 1));
        f.engine->setAudioProcessingActive (true);
        // One voice must sound before the paste; otherwise the count of 0 afterwards would prove
        // nothing.
        f.noteOn (48);
        ASSERT_EQ (f.renderBlocks (1), 1);

        juce::String error;
        ASSERT_TRUE (f.engine->pasteGroupFromClipboard (snapshot, "Lead copy", "Pad", c.replace, &error)) << error;
        EXPECT_EQ (groupLabels (f.engine->document), c.groups);
        EXPECT_EQ (f.renderBlocks (1), 0) << "a paste resets the voices";

        const auto instrument = f.engine->getInstrument();
        const auto* pasted = regionPlaying (*instrument, "lead.wav");
        ASSERT_NE (pasted, nullptr);
        EXPECT_EQ (pasted->region.sampleFile, leadFile) << "the sample is named where it was copied from";

        if (! c.withAudio)
        {
            // The region is still pasted and keeps its path but has no audio, so this row ends
            // before the check for sound.
            EXPECT_EQ (pasted->sampleData, nullptr);
            continue;
        }

        // Compares pointers: the instrument shares the audio object of the snapshot and has not
        // made another one.
        EXPECT_EQ (pasted->sampleData, snapshot.sampleData.front());
        f.noteOn (60);
        f.renderBlocks (1);
        EXPECT_GT (peakOf (f.output), 0.01f) << "the copied audio plays";
    }
}

TEST (SamplerEnginePasteGroup, RefusedPasteChangesNothing)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("pad.sfz", padSfz, 1));
    const auto snapshot = copyOf (f.engine->document, "Pad");
    const auto before = printed (f.engine->document);
    const auto instrument = f.engine->getInstrument();

    juce::String error;
    // The snapshot itself is usable, so the refusal comes from the new name, which is blank.
    EXPECT_FALSE (f.engine->pasteGroupFromClipboard (snapshot, "  ", {}, false, &error));
    EXPECT_EQ (error, "Could not paste group.");
    EXPECT_EQ (printed (f.engine->document), before);
    // The same object, not merely an equal one: a refused paste does not replace the instrument.
    EXPECT_EQ (f.engine->getInstrument(), instrument);
}

//==================================================================================================

constexpr const char* kitSfz = "<group> group_label=Kick\n<region> sample=sample0.wav key=36\n"
                               "<group> group_label=Snare\n<region> sample=sample1.wav key=38\n"
                               "<group> group_label=Hat\n<region> sample=sample2.wav key=42\n";

// Pairs a note number with a labelled group without checking that the group plays on that note.
// This lets the tests build lists which the engine's own copy command does not return, such as
// notes out of order or two entries for one key.
std::vector<sfz::SfzDrumNoteClipboardSnapshot> copyNotes (const sfz::SfzDocument& document,
                                                          const std::vector<std::pair<int, const char*>>& notes)
{
    std::vector<sfz::SfzDrumNoteClipboardSnapshot> copied;
    for (const auto& [note, group] : notes)
        copied.push_back ({ note, { copyOf (document, group) } });
    return copied;
}

TEST (SamplerEnginePasteDrumNotes, CopiedNotesLandFromTheTargetKey)
{
    // The first copied note lands on the target and the others keep their distance from it. From
    // 36, 38 and 42 to target 60 the shift is 24, giving 60, 62 and 66; for target 90 it is 54.
    // The kit's own notes stay.
    const std::pair<int, std::vector<int>> cases[] = {
        { 60, { 36, 38, 42, 60, 62, 66 } },
        { 90, { 36, 38, 42, 90, 92, 96 } },
    };
    for (const auto& [target, expected] : cases)
    {
        SCOPED_TRACE (target);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("kit.sfz", kitSfz, 3), InstrumentPlaybackMode::drums);
        const auto copied = copyNotes (f.engine->document, { { 36, "Kick" }, { 38, "Snare" }, { 42, "Hat" } });

        juce::String error;
        ASSERT_TRUE (f.engine->pasteDrumNotesFromClipboard (copied, target, &error)) << error;
        EXPECT_EQ (drumNotes (*f.engine->getInstrument()), expected);
        // A successful paste leaves the flag cleared; the next test finds it still set after a
        // refusal.
        EXPECT_FALSE (f.engine->useModeDefaults);
        EXPECT_EQ (f.engine->getPlaybackState()->mode, InstrumentPlaybackMode::drums);

        // The hat lies 42 - 36 = 6 keys above the first copied note.
        f.noteOn (target + 6);
        EXPECT_EQ (f.renderBlocks (1), 1) << "the pasted hat plays";
    }
}

TEST (SamplerEnginePasteDrumNotes, NotesThatDoNotFitChangeNothing)
{
    struct Case
    {
        const char* name;
        InstrumentPlaybackMode mode;
        std::vector<std::pair<int, const char*>> notes;
        int target;
    };
    // In the first row, note 38 lies 2 above note 36 and would land on 126 + 2 = 128, one past the
    // last MIDI note.
    const Case cases[] = {
        { "past MIDI note 127", InstrumentPlaybackMode::drums, { { 36, "Kick" }, { 38, "Snare" } }, 126 },
        { "the first note is not the lowest", InstrumentPlaybackMode::drums, { { 40, "Kick" }, { 38, "Snare" } }, 60 },
        { "a tone instrument", InstrumentPlaybackMode::tone, { { 36, "Kick" } }, 60 },
        { "two notes on one key", InstrumentPlaybackMode::drums, { { 36, "Kick" }, { 36, "Snare" } }, 60 },
        { "nothing copied", InstrumentPlaybackMode::drums, {}, 60 },
        { "a target below the keyboard", InstrumentPlaybackMode::drums, { { 36, "Kick" } }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("kit.sfz", kitSfz, 3), c.mode);
        const auto copied = copyNotes (f.engine->document, c.notes);
        // Document, instrument and playback state are recorded after the copying, so a change seen
        // later comes from the paste.
        const auto before = printed (f.engine->document);
        const auto instrument = f.engine->getInstrument();
        const auto state = f.engine->getPlaybackState();

        juce::String error;
        EXPECT_FALSE (f.engine->pasteDrumNotesFromClipboard (copied, c.target, &error));
        EXPECT_EQ (error, "The copied notes do not fit from this key through MIDI note 127.");
        EXPECT_EQ (printed (f.engine->document), before);
        EXPECT_EQ (f.engine->getInstrument(), instrument);
        EXPECT_EQ (f.engine->getPlaybackState(), state);
        EXPECT_TRUE (f.engine->useModeDefaults);
    }
}

TEST (SamplerEnginePasteDrumNotes, KeyCentreMovedOffTheKeyboardKeepsItsPitchThroughTune)
{
    struct Case
    {
        const char* opcodes;
        const char* keyCentre;
        // Null when the pasted region must have no tune opcode.
        const char* tune;
    };
    // The note moves from 36 to 76, so the key centre moves up by 40 too. A centre of 100 would
    // become 140; it stops at 127 and the missing 13 semitones go into tune as -1300 cents. The
    // pitch stays: (36 - 100) * 100 = -6400 before, (76 - 127) * 100 - 1300 = -6400 after. With 50
    // cents per key the 13 keys count 650, and the region's own tune of 10 makes it -640. A centre
    // of 60 fits at 100 and needs no tune.
    const Case cases[] = {
        { "pitch_keycenter=100", "127", "-1300.000000" },
        { "pitch_keycenter=100 pitch_keytrack=50 tune=10", "127", "-640.000000" },
        { "pitch_keycenter=G6", "127", "-400.000000" }, // G6 is 91: 131 limited to 127
        { "pitch_keycenter=60", "100", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        test::SamplerEngineFixture f;
        // Uses lokey and hikey because key would also set the key centre, which the row gives
        // itself.
        f.load (f.writeSfz ("kit.sfz",
                            juce::String ("<group> group_label=Tom\n<region> sample=sample0.wav lokey=36 hikey=36 ") +
                                c.opcodes + "\n",
                            1),
                InstrumentPlaybackMode::drums);
        const auto copied = copyNotes (f.engine->document, { { 36, "Tom" } });

        juce::String error;
        ASSERT_TRUE (f.engine->pasteDrumNotesFromClipboard (copied, 76, &error)) << error;

        // The source region stays in the document at key 36, so the pasted one is found by its new
        // lokey.
        const sfz::SfzBlock* pasted = nullptr;
        for (const auto& block : f.engine->document.blocks)
            if (block.type == sfz::SfzHeaderType::region && block.getLastOpcodeValue ("lokey") == "76")
                pasted = &block;
        ASSERT_NE (pasted, nullptr) << printed (f.engine->document);
        EXPECT_EQ (pasted->getLastOpcodeValue ("hikey"), "76");
        EXPECT_EQ (pasted->getLastOpcodeValue ("pitch_keycenter"), c.keyCentre);
        if (c.tune != nullptr)
            EXPECT_EQ (pasted->getLastOpcodeValue ("tune"), c.tune);
        else
            EXPECT_FALSE (pasted->hasOpcode ("tune"));
    }
}

TEST (SamplerEnginePasteDrumNotes, DestinationNotesLoseEveryLayerAndOthersKeepTheirs)
{
    test::SamplerEngineFixture source;
    const auto kickFile = source.writeSample ("kick.wav");
    source.load (source.temp.writeText ("kick.sfz", "<group> group_label=Kick\n<region> sample=kick.wav key=36\n"),
                 InstrumentPlaybackMode::drums);
    // One note with one layer, written out here because the layer carries audio, which copyNotes
    // does not add.
    std::vector<sfz::SfzDrumNoteClipboardSnapshot> copied{ { 36,
                                                             { copyOf (source.engine->document, "Kick", kickFile) } } };
    ASSERT_TRUE (kickFile.deleteFile());

    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz",
                        "<group> group_label=Snare Soft\n<region> sample=sample0.wav key=38 hivel=64\n"
                        "<group> group_label=Snare Hard\n<region> sample=sample1.wav key=38 lovel=65\n"
                        "<group> group_label=Tom\n<region> sample=sample2.wav key=40\n",
                        3),
            InstrumentPlaybackMode::drums);
    // Confirms the starting point: two snare groups split key 38 by velocity, so the paste has two
    // layers to remove.
    ASSERT_EQ (findNote (*f.engine->getInstrument(), 38)->layers.size(), 2u);

    juce::String error;
    ASSERT_TRUE (f.engine->pasteDrumNotesFromClipboard (copied, 38, &error)) << error;

    const auto instrument = f.engine->getInstrument();
    EXPECT_EQ (drumNotes (*instrument), (std::vector<int>{ 38, 40 }));
    const auto* snare = findNote (*instrument, 38);
    ASSERT_EQ (snare->layers.size(), 1u);
    EXPECT_EQ (snare->layers[0].name, "Kick");
    EXPECT_EQ (findNote (*instrument, 40)->layers.size(), 1u);
    // Both snare groups are gone from the document as well, and the pasted group comes after the
    // one that stayed.
    EXPECT_EQ (groupLabels (f.engine->document), juce::StringArray ({ "Tom", "Kick" }));

    // The kick's file is gone: it plays from the copied audio.
    const auto* kick = regionPlaying (*instrument, "kick.wav");
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->sampleData, copied[0].layers[0].sampleData.front());
    f.noteOn (38, 100);
    f.renderBlocks (1);
    EXPECT_GT (peakOf (f.output), 0.01f);
}

// The snare's two layers meet between velocities 64 and 65, so the velocity of a note decides
// which one plays.
constexpr const char* layeredKitSfz = "<group> group_label=Kick\n<region> sample=sample0.wav key=36\n"
                                      "<group> group_label=Snare Soft\n<region> sample=sample1.wav key=38 hivel=64\n"
                                      "<group> group_label=Snare Hard\n<region> sample=sample2.wav key=38 lovel=65\n"
                                      "<group> group_label=Tom\n<region> sample=sample3.wav key=40\n";

TEST (SamplerEngineCopyDrumNotes, CopiesEachNamedNoteWithItsLayersLowestFirst)
{
    struct Case
    {
        const char* name;
        InstrumentPlaybackMode mode;
        std::vector<int> asked;
        std::vector<std::pair<int, juce::StringArray>> expected; // note and its layers' names
    };
    // Layers are expected in the order of their groups in the document, Snare Soft before Snare
    // Hard.
    const Case cases[] = {
        { "two notes, one asked twice, out of order", InstrumentPlaybackMode::drums, { 38, 36, 38 },
          { { 36, { "Kick" } }, { 38, { "Snare Soft", "Snare Hard" } } } },
        { "a note the kit lacks is left out", InstrumentPlaybackMode::drums, { 99, 40 }, { { 40, { "Tom" } } } },
        { "nothing asked", InstrumentPlaybackMode::drums, {}, {} },
        { "a tone instrument has no drum notes", InstrumentPlaybackMode::tone, { 36 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::SamplerEngineFixture f;
        f.load (f.writeSfz ("kit.sfz", layeredKitSfz, 4), c.mode);

        const auto copied = f.engine->copyDrumNotesToClipboard (c.asked);

        ASSERT_EQ (copied.size(), c.expected.size());
        for (size_t i = 0; i < copied.size(); ++i)
        {
            EXPECT_EQ (copied[i].note, c.expected[i].first);
            juce::StringArray names;
            for (const auto& layer : copied[i].layers)
            {
                names.add (layer.groupName);
                ASSERT_EQ (layer.regions.size(), 1u) << layer.groupName;
                // The SFZ text names its samples relative to its own folder; a document elsewhere
                // could not find them by such a path.
                EXPECT_TRUE (juce::File::isAbsolutePath (layer.regions[0].block.getLastOpcodeValue ("sample")));
                ASSERT_EQ (layer.sampleData.size(), 1u) << "the audio the instrument holds travels along";
                EXPECT_NE (layer.sampleData[0], nullptr);
            }
            EXPECT_EQ (names, c.expected[i].second);
        }
    }
}

TEST (SamplerEngineCopyDrumNotes, ANewDrumInstrumentTakesPastedNotesAsItsFirst)
{
    test::SamplerEngineFixture source;
    source.load (source.writeSfz ("kit.sfz", layeredKitSfz, 4), InstrumentPlaybackMode::drums);
    const auto copied = source.engine->copyDrumNotesToClipboard ({ 36, 38 });
    ASSERT_EQ (copied.size(), 2u);

    for (const auto mode : { InstrumentPlaybackMode::drums, InstrumentPlaybackMode::tone })
    {
        SCOPED_TRACE (mode == InstrumentPlaybackMode::drums ? "new drums" : "new tone");
        test::SamplerEngineFixture f;
        // Leaves the engine without an instrument, so the mode is set directly instead of coming
        // with a load.
        f.engine->clearInstrument();
        f.engine->setPlaybackMode (mode);
        juce::String error;
        const bool pasted = f.engine->pasteDrumNotesFromClipboard (copied, 48, &error);
        ASSERT_EQ (pasted, mode == InstrumentPlaybackMode::drums) << error;
        if (! pasted)
        {
            EXPECT_EQ (f.engine->getInstrument(), nullptr) << "a tone instrument takes no drum notes";
            continue;
        }
        const auto instrument = f.engine->getInstrument();
        ASSERT_NE (instrument, nullptr);
        EXPECT_EQ (drumNotes (*instrument), (std::vector<int>{ 48, 50 }));
        f.engine->setAudioProcessingActive (true);
        // Note 38 was copied 2 above note 36, so it lands on 48 + 2 = 50; velocity 120 reaches its
        // hard layer.
        f.noteOn (50, 120);
        f.renderBlocks (1);
        EXPECT_GT (peakOf (f.output), 0.01f) << "the pasted note plays";
    }
}

TEST (SamplerEngineCopyDrumNotes, CopiedNotesPasteBackAndPlayFromTheirAudio)
{
    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("kit.sfz", layeredKitSfz, 4), InstrumentPlaybackMode::drums);
    const auto copied = f.engine->copyDrumNotesToClipboard ({ 36, 38 });
    ASSERT_EQ (copied.size(), 2u);
    // The copy holds the audio: the files may go.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (f.temp.getFolder().getChildFile ("sample" + juce::String (i) + ".wav").deleteFile());

    juce::String error;
    ASSERT_TRUE (f.engine->pasteDrumNotesFromClipboard (copied, 60, &error)) << error;

    const auto instrument = f.engine->getInstrument();
    EXPECT_EQ (drumNotes (*instrument), (std::vector<int>{ 36, 38, 40, 60, 62 }));
    ASSERT_NE (findNote (*instrument, 62), nullptr);
    EXPECT_EQ (findNote (*instrument, 62)->layers.size(), 2u);

    // Velocity 30 falls into the soft layer, index 0, and 120 into the hard one, index 1.
    for (const auto& [velocity, layer] : { std::pair{ 30, 0 }, std::pair{ 120, 1 } })
    {
        SCOPED_TRACE (velocity);
        // Clears the voice of the previous round, which the search below could otherwise take for
        // the new one.
        f.engine->voiceManager.reset();
        f.noteOn (62, velocity);
        f.renderBlocks (1);
        EXPECT_GT (peakOf (f.output), 0.01f) << "the pasted snare layer plays";
        // Walks through the voices up to the first active one. If none is active the search ends
        // on the last voice, and the assertion after it fails.
        const auto* voice = &f.engine->voiceManager.getVoices()[0];
        for (int i = 0; i < VoiceManager::numVoices && ! voice->active; ++i)
            voice = &f.engine->voiceManager.getVoices()[i];
        ASSERT_TRUE (voice->active);
        // Entry 1 of the copy is note 38, because notes are copied lowest first. Sound alone would
        // not tell the layers apart; the shared audio object does.
        EXPECT_EQ (voice->getRegion()->sampleData, copied[1].layers[(size_t) layer].sampleData[0]);
    }
}
TEST (SamplerEngineCopyToneGroups, EveryGroupIsCopiedWithItsAudioAndPastesIntoAnotherInstrument)
{
    test::SamplerEngineFixture source;
    // The second group has no label, and its two regions use different files, one of them shared
    // with the first group.
    source.load (source.writeSfz ("two.sfz",
                                  "<group> group_label=Low\n<region> sample=sample0.wav key=48\n"
                                  "<group>\n<region> sample=sample1.wav key=50\n<region> sample=sample0.wav key=52\n",
                                  2));
    const auto copied = source.engine->copyToneGroupsToClipboard();
    ASSERT_EQ (copied.size(), 2u);
    const auto structure = source.engine->getInstrument()->structure;
    EXPECT_EQ (copied[0].groupName, "Low");
    EXPECT_EQ (copied[1].groupName, structure.toneGroups[1].name) << "named as the structure shows it";
    EXPECT_EQ (copied[0].sampleData.size(), 1u);
    EXPECT_EQ (copied[1].sampleData.size(), 2u) << "each file's audio once";
    // With the files gone, sound after the paste has to come from the audio in the copy.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (source.temp.getFolder().getChildFile ("sample" + juce::String (i) + ".wav").deleteFile());

    test::SamplerEngineFixture f;
    f.load (f.writeSfz ("pad.sfz", padSfz, 1));
    juce::String error;
    ASSERT_TRUE (f.engine->pasteGroupFromClipboard (copied[1], "Pasted", {}, false, &error)) << error;
    // Key 50 belongs to the pasted group alone; the pad's own region answers to 48.
    f.noteOn (50);
    f.renderBlocks (1);
    EXPECT_GT (peakOf (f.output), 0.01f) << "the copy plays from its audio, its files gone";

    // A drum instrument has no tone groups to give.
    test::SamplerEngineFixture kit;
    kit.load (kit.writeSfz ("kit.sfz", "<region> sample=sample0.wav key=36\n", 1), InstrumentPlaybackMode::drums);
    EXPECT_TRUE (kit.engine->copyToneGroupsToClipboard().empty());
}
} // namespace
} // namespace velmora::engine

