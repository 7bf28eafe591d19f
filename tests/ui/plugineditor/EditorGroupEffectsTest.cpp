#include "tests/ui/plugineditor/EditorFixture.h"

#include "engine/state/PluginStateSerializer.h"
#include "ui/plugineditor/FileCommands.h"

#include <functional>

namespace velmora::ui::test
{
namespace
{
constexpr int plainKey = 60; // the first group, without a label
constexpr int leadKey = 64;  // the second group, labelled "Lead"
constexpr auto boostDb = 12.0f;

// Quiet enough that the boost stays below full scale.
const juce::String loopedSine = " sample=sine.wav volume=-12 loop_mode=loop_continuous loop_start=0 loop_end=1199";

/** A compressor that leaves the level alone (threshold 0 dB, ratio 1) and adds its makeup. */
fx::FxSlotState boostSlot (float makeupDb = boostDb)
{
    fx::FxSlotState slot;
    slot.type = fx::EffectType::compressor;
    slot.params[0] = 0.0f;   // threshold
    slot.params[1] = 1.0f;   // ratio
    slot.params[2] = 2.0f;   // attack
    slot.params[3] = 200.0f; // release
    slot.params[4] = makeupDb;
    slot.params[5] = 100.0f; // mix
    return slot;
}

fx::FxState boostRack (float makeupDb = boostDb)
{
    fx::FxState state;
    state.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)] = boostSlot (makeupDb);
    return state;
}

/** Two groups told apart by their keys; the opcodes go on the group headers. */
juce::String twoGroups (const juce::String& plainOpcodes = {}, const juce::String& leadOpcodes = {})
{
    return "// Velmora: Tone\n<group>" + plainOpcodes + "\n<region>" + loopedSine + " key=60 pitch_keycenter=60\n" +
           "<group> group_label=Lead" + leadOpcodes + "\n<region>" + loopedSine + " key=64 pitch_keycenter=64\n";
}

const juce::String boostOpcodes =
    " brevont_group_fx1=compressor brevont_group_fx1_threshold=0 brevont_group_fx1_ratio=1"
    " brevont_group_fx1_makeup=12";

int groupIdOf (int key)
{
    return key == plainKey ? 1 : 2;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int from)
{
    return std::max (buffer.getMagnitude (0, from, buffer.getNumSamples() - from),
                     buffer.getMagnitude (1, from, buffer.getNumSamples() - from));
}
} // namespace

class VelmoraAudioProcessorEditorGroupEffects : public EditorTest
{
protected:
    /** Lets the effect worker prepare every effect waiting for it. The send and master racks are
        emptied first (a new document gets the mode's send effects, whose tails would blur the levels);
        the group racks stay. */
    void prepareEffects (plugin::VelmoraAudioProcessor& processor)
    {
        auto& effects = processor.getFxEngine();
        for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
        {
            effects.getSendRack().setSlotState (slot, {});
            effects.getMasterRack().setSlotState (slot, {});
        }
        for (int i = 0; i < 1000 && processor.getFxEngine().isPreparationPending(); ++i)
            worker->runPass();
        ASSERT_FALSE (processor.getFxEngine().isPreparationPending());
    }

    /** The key held for 30 blocks and released until silent: the peak after the first 10 blocks. */
    float heldPeak (plugin::VelmoraAudioProcessor& processor, int key)
    {
        prepareEffects (processor);
        const auto audio = renderBlocks (processor, 30, midiOf ({ { 0, noteOn (key) } }));
        render (processor, blockSize, midiOf ({ { 0, noteOff (key) } }));
        for (int i = 0; i < 400 && processor.getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
            render (processor, blockSize);
        return peakOf (audio, 10 * blockSize);
    }

    /** What the key plays at without any group effect. */
    float dryPeak (int key)
    {
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoGroups());
        return heldPeak (*processor, key);
    }

    /** The processor's saved state with the group racks replaced, handed to a fresh processor. */
    std::unique_ptr<plugin::VelmoraAudioProcessor> restoredWith (plugin::VelmoraAudioProcessor& from,
                                                                 const fx::GroupFxStateMap& racks)
    {
        juce::MemoryBlock block;
        from.getStateInformation (block);
        auto snapshot = engine::PluginStateSerializer::readFromData (block.getData(), (int) block.getSize());
        EXPECT_TRUE (snapshot.has_value());
        snapshot->groupFxStates = racks;
        block.reset();
        engine::PluginStateSerializer::writeToMemoryBlock (*snapshot, block);

        auto restored = makePrepared (sampleRate, blockSize);
        restored->setStateInformation (block.getData(), (int) block.getSize());
        restored->consumeDeferredSfzActivationFlag();
        return restored;
    }
};

// A group's own effects are heard on its notes however they reached the processor, whether the group
// has a label or not: set in the effects panel with the group shown, read from the file's rack opcodes,
// or restored from a saved state (under the group's identity, as the editor saves it, or under its
// label, as older states hold it). The editor shows the rack that plays.
TEST_F (VelmoraAudioProcessorEditorGroupEffects, EachGroupsOwnEffectsAreHeardOnItsNotes)
{
    writeSine ("sine.wav", 440.0, 1200);
    const std::map<int, float> dry{ { plainKey, dryPeak (plainKey) }, { leadKey, dryPeak (leadKey) } };
    ASSERT_NEAR (dry.at (plainKey), 0.5f * juce::Decibels::decibelsToGain (-12.0f), 0.01f);
    ASSERT_NEAR (dry.at (leadKey), dry.at (plainKey), 0.01f);

    enum class Source
    {
        editor,
        file,
        restored
    };
    struct Case
    {
        const char* what;
        int key;
        Source source;
        fx::GroupFxStateMap racks; // restored: the saved state's racks
        float expectedDb;          // the key's level over its dry level
    };
    const Case cases[] = {
        { "unlabelled, effects panel", plainKey, Source::editor, {}, boostDb },
        { "labelled, effects panel", leadKey, Source::editor, {}, boostDb },
        { "unlabelled, the file's rack", plainKey, Source::file, {}, boostDb },
        { "labelled, the file's rack", leadKey, Source::file, {}, boostDb },
        { "unlabelled, restored under its identity",
          plainKey,
          Source::restored,
          { { "__velmora_group_1", boostRack() } },
          boostDb },
        { "labelled, restored under its identity",
          leadKey,
          Source::restored,
          { { "__velmora_group_2", boostRack() } },
          boostDb },
        { "labelled, restored under its label", leadKey, Source::restored, { { "Lead", boostRack() } }, boostDb },
        { "labelled, restored under both: the identity's rack plays",
          leadKey,
          Source::restored,
          { { "Lead", boostRack (-12.0f) }, { "__velmora_group_2", boostRack() } },
          boostDb },
        { "the other group's rack is not heard",
          plainKey,
          Source::restored,
          { { "Lead", boostRack() }, { "__velmora_group_2", boostRack() } },
          0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makePrepared (sampleRate, blockSize);
        std::unique_ptr<VelmoraAudioProcessorEditor> editor;

        switch (c.source)
        {
            case Source::editor:
            {
                loadSfz (*processor, twoGroups());
                editor = makeEditor (*processor);
                auto& state = editor->getMainView().getEditState();
                pumpMessages();
                const auto id = groupIdOf (c.key);
                state.handleSelectionChanged (id, true, { id });
                state.handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::compressor);
                state.handleFxSlotParameterValuesEdited (fx::RackType::group, 0, boostSlot().params);
                pumpMessages();
                break;
            }
            case Source::file:
                loadSfz (*processor, c.key == plainKey ? twoGroups (boostOpcodes) : twoGroups ({}, boostOpcodes));
                break;
            case Source::restored:
            {
                auto source = makePrepared (sampleRate, blockSize);
                loadSfz (*source, twoGroups());
                processor = restoredWith (*source, c.racks);
                break;
            }
        }

        const auto levelDb = [&]
        { return juce::Decibels::gainToDecibels (heldPeak (*processor, c.key) / dry.at (c.key)); };
        EXPECT_NEAR (levelDb(), c.expectedDb, 0.5f);

        // An editor opened on what plays shows the group's rack and leaves the sound as it was.
        editor = nullptr;
        editor = makeEditor (*processor);
        pumpMessages();
        EXPECT_NEAR (levelDb(), c.expectedDb, 0.5f) << "with the editor open";
        if (c.expectedDb != 0.0f)
        {
            const auto& shown = editor->getMainView().getEditState().groupFxStates;
            const auto found = shown.find (groupIdOf (c.key));
            const auto slot = found != shown.end()
                                  ? found->second.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)]
                                  : fx::FxSlotState{};
            EXPECT_EQ (slot.type, fx::EffectType::compressor) << "the editor's record";
            EXPECT_FLOAT_EQ (slot.params[4], boostDb);
        }
    }
}

// The group settings the editor publishes are heard on the group's notes, labelled or not: its
// volume, its pitch and its switch.
TEST_F (VelmoraAudioProcessorEditorGroupEffects, EachGroupsSettingsFromTheEditorAreHeard)
{
    writeSine ("sine.wav", 440.0, 1200);
    for (const auto key : { plainKey, leadKey })
    {
        SCOPED_TRACE (key == plainKey ? "unlabelled" : "labelled");
        const auto dry = dryPeak (key);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoGroups());
        auto editor = makeEditor (*processor);
        auto& view = editor->getMainView();
        auto& state = view.getEditState();
        pumpMessages();
        const auto id = groupIdOf (key);
        state.handleSelectionChanged (id, true, { id });
        pumpMessages();

        // The panels show the changed records and report the edits, as typing into them does.
        auto sound = state.editorStates.at (id);
        sound.volumeDb = -12.0;
        sound.pitchCoarse = 12.0;
        state.applyPanelState (state.groupSettingsStates.at (id), sound, false);
        state.handleEditorPanelStateChanged (false);
        pumpMessages();
        ASSERT_EQ (state.editorStates.at (id).volumeDb, -12.0);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak (*processor, key) / dry), -12.0f, 0.5f);
        EXPECT_NEAR (cents (playedFrequency (*processor, key), 880.0), 0.0, 2.0);

        view.getGroupsPanel().onGroupEnabledChanged (id, false);
        pumpMessages();
        EXPECT_EQ (heldPeak (*processor, key), 0.0f) << "switched off";
        const auto other = key == plainKey ? leadKey : plainKey;
        EXPECT_GT (heldPeak (*processor, other), 0.05f) << "the other group plays on";
    }
}

// A labelled group's rack set in the editor goes into the saved file and plays from it: in the
// processor that saved it and in one that opens the file afresh.
TEST_F (VelmoraAudioProcessorEditorGroupEffects, ALabelledGroupsRackSurvivesTheSave)
{
    writeSine ("sine.wav", 440.0, 1200);
    const auto dry = dryPeak (leadKey);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, twoGroups());
    auto editor = makeEditor (*processor);
    auto& state = editor->getMainView().getEditState();
    pumpMessages();
    state.handleSelectionChanged (2, true, { 2 });
    state.handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::compressor);
    state.handleFxSlotParameterValuesEdited (fx::RackType::group, 0, boostSlot().params);
    pumpMessages();

    const auto saved = files.getFolder().getChildFile ("saved.sfz");
    ASSERT_TRUE (editor->getFileCommands().saveTo (saved));
    pumpMessages();
    ASSERT_TRUE (saved.loadFileAsString().contains ("brevont_group_fx1=compressor")) << saved.loadFileAsString();

    const auto levelOf = [&] (plugin::VelmoraAudioProcessor& p)
    { return juce::Decibels::gainToDecibels (heldPeak (p, leadKey) / dry); };
    EXPECT_NEAR (levelOf (*processor), boostDb, 0.5f) << "after the save";
    EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak (*processor, plainKey) / dryPeak (plainKey)), 0.0f, 0.5f)
        << "the unlabelled group stays dry";

    editor = nullptr;
    auto reopened = makePrepared (sampleRate, blockSize);
    loadSfz (*reopened, saved.loadFileAsString());
    auto reopenedEditor = makeEditor (*reopened);
    pumpMessages();
    EXPECT_NEAR (levelOf (*reopened), boostDb, 0.5f) << "the saved file opened again";
    EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak (*reopened, plainKey) / dryPeak (plainKey)), 0.0f, 0.5f)
        << "the saved file opened again: the rack stayed on its own group";
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
// Each group's effects stay with it through the groups panel's edits, and so does a copy's: renamed,
// reordered, duplicated, copied and pasted, then saved and opened again. The unlabelled group on key 60
// carries +6 dB, "Lead" on key 64 +12 dB; a copy of "Lead" plays on key 64 too, so the key sums both.
TEST_F (VelmoraAudioProcessorEditorGroupEffects, EachGroupsEffectsStayWithItThroughGroupEdits)
{
    writeSine ("sine.wav", 440.0, 1200);
    const std::map<int, float> dry{ { plainKey, dryPeak (plainKey) }, { leadKey, dryPeak (leadKey) } };
    const auto twice = juce::Decibels::gainToDecibels (2.0f * juce::Decibels::decibelsToGain (boostDb));
    struct Case
    {
        const char* what;
        std::function<void (GroupsPanel&)> edit;
        float leadDb;            // key 64 over its dry level
        bool underLabel = false; // "Lead"'s rack comes from an older state, kept under its label
    };
    const Case cases[] = {
        { "renamed", [] (GroupsPanel& p) { EXPECT_TRUE (p.onGroupRenamed (2, "Lead", "Solo")); }, boostDb },
        { "renamed, its rack kept under its label",
          [] (GroupsPanel& p) { EXPECT_TRUE (p.onGroupRenamed (2, "Lead", "Solo")); }, boostDb, true },
        { "reordered",
          [] (GroupsPanel& p) {
              EXPECT_TRUE (p.onToneGroupsReordered ({ 2, 1 }).has_value());
          },
          boostDb },
        { "reordered, its rack kept under its label",
          [] (GroupsPanel& p) {
              EXPECT_TRUE (p.onToneGroupsReordered ({ 2, 1 }).has_value());
          },
          boostDb, true },
        { "duplicated",
          [] (GroupsPanel& p) { p.addGroup (false, "Lead", true, 2, 0, false, RoundRobinKind::none, 0, true, 0); },
          twice },
        { "copied and pasted as a new group",
          [] (GroupsPanel& p)
          {
              EXPECT_TRUE (p.onCopyGroup ({ 2, "Lead", true }));
              const auto id = p.addGroup (false, "Lead copy", true, 0, 0, false, RoundRobinKind::none, 0, true, 0);
              EXPECT_TRUE (p.onPasteGroup (id, {}));
          },
          twice },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoGroups());
        if (c.underLabel)
            processor =
                restoredWith (*processor, { { "__velmora_group_1", boostRack (6.0f) }, { "Lead", boostRack() } });
        auto editor = makeEditor (*processor);
        auto& view = editor->getMainView();
        auto& state = view.getEditState();
        pumpMessages();
        if (! c.underLabel)
        {
            for (const auto& [id, makeupDb] : { std::pair (1, 6.0f), std::pair (2, boostDb) })
            {
                state.handleSelectionChanged (id, true, { id });
                state.handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::compressor);
                state.handleFxSlotParameterValuesEdited (fx::RackType::group, 0, boostSlot (makeupDb).params);
            }
            pumpMessages();
        }

        c.edit (view.getGroupsPanel());
        pumpMessages();

        const auto expectLevels = [&] (plugin::VelmoraAudioProcessor& p, const char* where)
        {
            SCOPED_TRACE (where);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak (p, plainKey) / dry.at (plainKey)), 6.0f, 0.5f);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak (p, leadKey) / dry.at (leadKey)), c.leadDb, 0.5f);
        };
        expectLevels (*processor, "edited");

        const auto saved = files.getFolder().getChildFile ("edited.sfz");
        ASSERT_TRUE (editor->getFileCommands().saveTo (saved));
        pumpMessages();
        expectLevels (*processor, "saved");

        editor = nullptr;
        auto reopened = makePrepared (sampleRate, blockSize);
        loadSfz (*reopened, saved.loadFileAsString());
        auto reopenedEditor = makeEditor (*reopened);
        pumpMessages();
        expectLevels (*reopened, "the saved file opened again");
    }
}
} // namespace velmora::ui::test
