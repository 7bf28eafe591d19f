#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
using ::testing::ElementsAre;
using Note = VelmoraAudioProcessor::MidiNoteUiEvent;
using Controller = VelmoraAudioProcessor::MidiControllerUiEvent;
using Program = VelmoraAudioProcessor::MidiProgramChangeUiEvent;

namespace
{
juce::MidiBuffer bufferOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& message : messages)
        midi.addEvent (message, position++);
    return midi;
}
} // namespace

TEST_F (VelmoraAudioProcessorTest, ThreeHundredNotesBeforeADrainGiveTheNewest255OldestFirst)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    for (int i = 0; i < 300; ++i)
    {
        auto midi = bufferOf ({ juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100) });
        play (*processor, midi);
    }

    const auto notes = processor->drainMidiNoteUiEvents();
    ASSERT_EQ (notes.size(), 255u);
    EXPECT_EQ (notes.front(), (Note{ 45 % 128, true }));
    EXPECT_EQ (notes.back(), (Note{ 299 % 128, true }));
    EXPECT_TRUE (processor->drainMidiNoteUiEvents().empty());
}

TEST_F (VelmoraAudioProcessorTest, NotesAndTheTwoPassedControllersKeepTheirOrder)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    auto midi = bufferOf (
        { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), juce::MidiMessage::noteOn (3, 62, (juce::uint8) 0),
          juce::MidiMessage::noteOff (16, 60, (juce::uint8) 40), juce::MidiMessage::controllerEvent (1, 7, 100),
          juce::MidiMessage::controllerEvent (1, 10, 20), juce::MidiMessage::controllerEvent (2, 7, 101) });
    play (*processor, midi);

    EXPECT_THAT (processor->drainMidiNoteUiEvents(),
                 ElementsAre (Note{ 60, true }, Note{ 62, false }, Note{ 60, false }));
    EXPECT_THAT (processor->drainMidiControllerUiEvents(),
                 ElementsAre (Controller{ 7, 100 }, Controller{ 10, 20 }, Controller{ 7, 101 }));
    EXPECT_TRUE (processor->consumeMidiActivityFlag());
    EXPECT_FALSE (processor->consumeMidiActivityFlag());
}

TEST_F (VelmoraAudioProcessorTest, ProgramChangesCarryTheirChannelsBankSelect)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    auto midi = bufferOf ({ juce::MidiMessage::controllerEvent (5, 0, 2), juce::MidiMessage::controllerEvent (5, 32, 5),
                            juce::MidiMessage::programChange (5, 10), juce::MidiMessage::programChange (6, 10) });
    play (*processor, midi);

    EXPECT_THAT (processor->drainMidiProgramChangeUiEvents(), ElementsAre (Program{ 2, 5, 10 }, Program{ 0, 0, 10 }));
    EXPECT_TRUE (processor->drainMidiControllerUiEvents().empty());

    // Preparation forgets the bank selects, even with unchanged settings.
    processor->prepareToPlay (48000.0, 512);
    auto again = bufferOf ({ juce::MidiMessage::programChange (5, 11) });
    play (*processor, again);
    EXPECT_THAT (processor->drainMidiProgramChangeUiEvents(), ElementsAre (Program{ 0, 0, 11 }));
}

TEST_F (VelmoraAudioProcessorTest, MessagesTheEditorDoesNotFollowNeverReachTheRings)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    const std::uint8_t sysex[] = { 0x7e, 0x7f, 0x09, 0x01 };
    auto midi =
        bufferOf ({ juce::MidiMessage::channelPressureChange (1, 64), juce::MidiMessage::aftertouchChange (1, 60, 64),
                    juce::MidiMessage::pitchWheel (1, 0), juce::MidiMessage::controllerEvent (1, 11, 64),
                    juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::createSysExMessage (sysex, 4),
                    juce::MidiMessage::midiClock(), juce::MidiMessage::midiStart(),
                    juce::MidiMessage::songPositionPointer (12) });
    play (*processor, midi);

    EXPECT_TRUE (processor->drainMidiNoteUiEvents().empty());
    EXPECT_TRUE (processor->drainMidiControllerUiEvents().empty());
    EXPECT_TRUE (processor->drainMidiProgramChangeUiEvents().empty());
    EXPECT_TRUE (processor->consumeMidiActivityFlag());
}

TEST_F (VelmoraAudioProcessorTest, ABlockWithoutMidiLeavesTheActivityFlagClear)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    juce::MidiBuffer empty;
    play (*processor, empty);
    EXPECT_FALSE (processor->consumeMidiActivityFlag());
}

TEST_F (VelmoraAudioProcessorTest, MalformedShortAndOverlongMessagesAreRecordedSafely)
{
    const auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    const std::uint8_t shortNote[] = { 0x90, 60 };
    const std::uint8_t highDataBytes[] = { 0x93, 0xff, 0xff };
    const std::uint8_t longController[] = { 0xb0, 7, 99, 1, 2, 3 };
    midi.addEvent (shortNote, 2, 0);
    midi.addEvent (highDataBytes, 3, 1);
    midi.addEvent (longController, 6, 2);
    play (*processor, midi);

    EXPECT_THAT (processor->drainMidiNoteUiEvents(), ElementsAre (Note{ 127, true }));
    EXPECT_THAT (processor->drainMidiControllerUiEvents(), ElementsAre (Controller{ 7, 99 }));
}
} // namespace velmora::plugin::test
