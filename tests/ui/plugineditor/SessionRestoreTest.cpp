// A session brought back as it was left: the editor's edits, the effect racks and the sound, through a
// host's saved state and through the standalone's restart.

#include "tests/ui/plugineditor/FileCommandsFixture.h"

#include "engine/state/PluginStateSerializer.h"

namespace velmora::ui::test
{
namespace
{
using fx::RackType;

class SessionRestore : public FileCommandsTest
{
protected:
    /** The processor's state handed to a fresh processor and editor, as a host reopening its project. */
    void restart (bool editorFirst)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        editor.reset();
        processor = makePrepared (sampleRate, blockSize);
        processor->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        auto options = scriptedEditorOptions (chooser);
        if (editorFirst)
            editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, options);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        if (! editorFirst)
            editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, options);
        pumpMessages (50);
        editor->runTimerTick();
        pumpMessages (50);
        editor->runTimerTick();
    }

    /** A note from silence, its release and tail. */
    juce::AudioBuffer<float> playNote()
    {
        processor->getEngine().requestVoiceReset (engine::SamplerEngine::VoiceReset::hardReset);
        processor->getFxEngine().requestReset();
        render (*processor, blockSize);
        // The wheel fully up, so that the bend range is heard too.
        auto audio = renderBlocks (*processor, 16, midiOf ({ { 0, juce::MidiMessage::pitchWheel (1, 16383) }, { 1, noteOn (69) } }));
        auto tail = renderBlocks (*processor, 8, midiOf ({ { 0, noteOff (69) } }));
        audio.setSize (2, audio.getNumSamples() + tail.getNumSamples(), true);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 16 * blockSize, tail, c, 0, tail.getNumSamples());
        return audio;
    }

    static float slotAmount (const fx::FxState& state, RackType rack, int slot)
    {
        return state.slots[(size_t) fx::FxState::slotIndex (rack, slot)].amount;
    }
};

// The standalone builds its editor after the processor brought the kept session back, a host may do
// either: both ways the racks come back as they were, the send of 0 % at 0 %.
TEST_F (SessionRestore, ASendAmountSetToNothingStaysThere)
{
    for (const auto editorFirst : { false, true })
    {
        SCOPED_TRACE (editorFirst ? "editor first" : "restore first");
        editor->openFiles ({ copyTone() });
        finishLoads();
        ASSERT_GT (slotAmount (processor->getFxEngine().getState(), RackType::send, 0), 0.0f) << "a reverb sends";
        editor->getMainView().getEditState().handleFxSlotAmountEdited (RackType::send, 0, 0.0f);
        editor->flushAllPendingEdits();
        ASSERT_EQ (slotAmount (processor->getFxEngine().getState(), RackType::send, 0), 0.0f);

        restart (editorFirst);
        EXPECT_EQ (slotAmount (processor->getFxEngine().getState(), RackType::send, 0), 0.0f);
        EXPECT_EQ (slotAmount (editor->getMainView().getEditState().defaultFxState, RackType::send, 0), 0.0f);
        EXPECT_EQ (processor->getFxEngine().getState().slots[0].type, fx::EffectType::reverb);
    }
}

/** One edit of a field, as its panel sends it, and the value the field shows afterwards. */
struct FieldCase
{
    const char* name;
    std::function<void (GroupRuntimeSettings&)> edit;
    std::function<double (const GroupRuntimeSettings&)> shown;
    bool audible = true;           // one held note at its root changes with it
    bool bakedIntoMapping = false; // shows its default again after the restore, the keys moved instead
    /** Set where the edit is made on a control of the main view rather than in the group's panels. */
    std::function<void (MainView&)> editInView = {};
    /** What that control shows, in the field's unit. */
    std::function<double (MainView&)> shownInView = {};
};

const FieldCase fieldCases[] = {
    { "volume", [] (auto& s) { s.volumeDb = -7.5; }, [] (const auto& s) { return s.volumeDb; } },
    { "pan", [] (auto& s) { s.pan = 35.0; }, [] (const auto& s) { return s.pan; } },
    { "tune", [] (auto& s) { s.tuneCents = -40.0; }, [] (const auto& s) { return s.tuneCents; } },
    { "transpose", [] (auto& s) { s.transpose = 5; }, [] (const auto& s) { return (double) s.transpose; }, true, true },
    { "polyphony", [] (auto& s) { s.polyphony = 3; }, [] (const auto& s) { return (double) s.polyphony; }, false },
    { "key range", [] (auto& s) { s.keyLow = 40, s.keyHigh = 90; }, [] (const auto& s) { return s.keyLow * 1000.0 + s.keyHigh; }, false },
    { "velocity range", [] (auto& s) { s.velocityLow = 20, s.velocityHigh = 120; },
      [] (const auto& s) { return s.velocityLow * 1000.0 + s.velocityHigh; }, false },
    { "exclusive group", [] (auto& s) { s.exclusiveGroup = 4; }, [] (const auto& s) { return (double) s.exclusiveGroup; }, false },
    { "pitch keytrack", [] (auto& s) { s.pitchKeytrackCentsPerKey = 50; },
      [] (const auto& s) { return (double) s.pitchKeytrackCentsPerKey; }, false },
    { "glide time", [] (auto& s) { s.portamentoMs = 120.0; }, [] (const auto& s) { return s.portamentoMs; }, false },
    { "send 2", [] (auto& s) { s.sends[1] = 0.25f; }, [] (const auto& s) { return (double) s.sends[1]; }, false },
    { "amp attack", [] (auto& s) { s.ampEnvelope.attack = 0.05; }, [] (const auto& s) { return s.ampEnvelope.attack; } },
    { "amp sustain", [] (auto& s) { s.ampEnvelope.sustain1 = 0.5; }, [] (const auto& s) { return s.ampEnvelope.sustain1; } },
    { "filter", [] (auto& s) { s.filters[0].type = 1, s.filters[0].cutoff = 2500.0; },
      [] (const auto& s) { return s.filters[0].type * 100000.0 + s.filters[0].cutoff; } },
    { "bend up", [] (auto& s) { s.bendUp = 7.0; }, [] (const auto& s) { return s.bendUp; }, true, false,
      [] (MainView& view)
      {
          // As a drag or a typed value reports it.
          auto& control = view.getPitchBendUpControl();
          control.setValue (7.0f / 12.0f);
          control.onValueChange (control.getValue());
      },
      [] (MainView& view) { return MainViewEditState::bendSemitonesForValue (view.getPitchBendUpControl().getValue()); } },
    { "LFO 1 rate, nothing routed", [] (auto& s) { s.lfos[0].frequency = 2.5f; },
      [] (const auto& s) { return (double) s.lfos[0].frequency; }, false },
};

// Each field of the group settings and the sound editor, edited once, comes back with the session:
// on one of this program's instruments and on one made for other players, the field shows what was set
// and the instrument plays as it did.
TEST_F (SessionRestore, EveryEditedFieldComesBackWithTheSession)
{
    const auto tone = copyTone();
    const auto foreign = tone.getSiblingFile ("foreign.sfz");
    ASSERT_TRUE (foreign.replaceWithText ("// made elsewhere\n<group> group_label=Tone volume=-2 label_cc1=Mod\n"
                                          "<region> sample=tone.wav pitch_keycenter=69\n",
                                          false, false, "\n"));
    for (const auto& instrument : { tone, foreign })
        for (const auto& c : fieldCases)
        {
            SCOPED_TRACE (instrument.getFileName() + ": " + c.name);
            editor->openFiles ({ instrument });
            finishLoads();
            auto settings = processor->getLoadedGroupRuntimeSettings ("Tone");
            const auto before = c.shown (settings);
            const auto unedited = playNote();
            const auto asLoaded = settings;
            c.edit (settings);
            const auto edited = c.shown (settings);
            // A control of the main view is followed by an edit in the group's panels, which sends the
            // group's record as the panels hold it.
            if (c.editInView)
                c.editInView (editor->getMainView());
            editor->getMainView().getEditState().onGroupRuntimeSettingsChanged (
                "Tone", c.editInView ? asLoaded : settings);
            editor->flushAllPendingEdits();
            pumpMessages (20);
            const auto played = playNote();
            if (c.audible)
            {
                EXPECT_GT (largestDifference (unedited, played), 1.0e-4f) << "the edit is heard";
            }

            restart (false);
            const auto back = c.shown (processor->getLoadedGroupRuntimeSettings ("Tone"));
            if (c.bakedIntoMapping)
                EXPECT_EQ (back, before);
            else
                EXPECT_NEAR (back, edited, 1.0e-6);
            if (c.shownInView)
            {
                EXPECT_NEAR (c.shownInView (editor->getMainView()), edited, 1.0e-6) << "the control shows it";
            }
            const auto again = playNote();
            const auto worst = largestDifference (played, again);
            EXPECT_LT (worst, 1.0e-6f);
            std::cout << instrument.getFileName() << " | " << c.name << " | loaded " << before << " | edited " << edited
                      << " | restored " << back << " | largest difference " << worst << std::endl;
        }
}
} // namespace
} // namespace velmora::ui::test
