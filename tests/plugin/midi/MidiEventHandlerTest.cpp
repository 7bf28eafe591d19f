/*
 * Feeds MIDI messages to the event handler and checks the modulation state, the notes held and the
 * regions started. The first tests call updateModulationInputs on a bare state, without voices.
 * The others send through applyMidiEvent into a real voice manager with one key region and one
 * release region. There the order of messages matters, since the pedal and repeated notes decide
 * when a release region starts. The last test passes broken events and also counts allocations.
 */
#include "plugin/midi/MidiEventHandler.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/VoiceManagerRig.h"

#include <gmock/gmock.h>

namespace velmora::plugin
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// Region 0 plays on key down and region 1 on release, both for keys 48 to 72. The expected lists
// below hold these indices.
const char* const keysWithRelease = R"(
<group> group_label=Keys ampeg_release=0.05
<region> sample=a.wav lokey=48 hikey=72
<group> group_label=Rel trigger=release
<region> sample=r.wav lokey=48 hikey=72
)";

/** The rig's voice manager, driven by the processor's MIDI handling instead of the test driver. */
struct HandlerRig : test::VoiceManagerRig
{
    HandlerRig() : test::VoiceManagerRig (keysWithRelease) {}

    void send (const juce::MidiMessage& message)
    {
        MidiEventHandler::applyMidiEvent (*manager, message.getRawData(), message.getRawDataSize(), playback.instrument,
                                          playback.state);
    }

    engine::MidiModulationState& midi() { return manager->getMidiState(); }
};

// Updates the modulation state alone, so no note is started or stopped, and returns the revision
// to compare with an earlier one.
std::uint32_t revisionAfter (engine::MidiModulationState& state, const juce::MidiMessage& message)
{
    MidiEventHandler::updateModulationInputs (state, message.getRawData(), message.getRawDataSize());
    return state.revision;
}
} // namespace

TEST (VelmoraAudioProcessorMidiEvents, ExpressionFollowsItsCurve)
{
    struct Case
    {
        int value;
        float gain;
    };

    // The gain isn't the value divided by 127. Between 100 and 127 the points fit a straight line
    // in decibels, from -5 dB to 0 dB: 101 gives -5 + 5/27 = -4.81 dB, which is 0.57446.
    const Case cases[] = { { 0, 0.0f },         { 1, 0.0000562341f }, { 50, 0.1405853f },
                           { 100, 0.5623413f }, { 101, 0.57446f },    { 127, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        engine::MidiModulationState state;
        revisionAfter (state, juce::MidiMessage::controllerEvent (1, 11, c.value));
        // The tolerance is relative, with a floor of 2e-6 so that gains at or near zero aren't
        // held to an impossible precision.
        EXPECT_NEAR (state.expression, c.gain, 2.0e-4f * std::max (c.gain, 0.01f));
        // The controller array keeps the plain value / 127; the curve applies to the expression
        // field alone.
        EXPECT_NEAR (state.controllers[11], (float) c.value / 127.0f, 1.0e-6f);
    }
}

TEST (VelmoraAudioProcessorMidiEvents, PitchBendAndPressuresAreScaled)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        float engine::MidiModulationState::*field;
        float expected;
    };

    // The bend is (value - 8192) / 8192, so the top value 16383 gives 8191 / 8192 = 0.99987793 and
    // not quite 1.
    const Case cases[] = {
        { "bend 0", juce::MidiMessage::pitchWheel (1, 0), &engine::MidiModulationState::pitchBend, -1.0f },
        { "bend 8192", juce::MidiMessage::pitchWheel (1, 8192), &engine::MidiModulationState::pitchBend, 0.0f },
        { "bend 16383", juce::MidiMessage::pitchWheel (1, 16383), &engine::MidiModulationState::pitchBend,
          0.99987793f },
        { "channel pressure", juce::MidiMessage::channelPressureChange (16, 127),
          &engine::MidiModulationState::channelPressure, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine::MidiModulationState state;
        // Starts away from 0, so the centre case passes only if the message really writes the
        // field.
        state.pitchBend = 0.5f;
        revisionAfter (state, c.message);
        EXPECT_FLOAT_EQ (state.*c.field, c.expected);
    }

    engine::MidiModulationState state;
    revisionAfter (state, juce::MidiMessage::aftertouchChange (3, 61, 64));
    EXPECT_FLOAT_EQ (state.polyPressure[61], 64.0f / 127.0f);
    // A new note on the key clears the pressure left from the one before.
    revisionAfter (state, juce::MidiMessage::noteOn (3, 61, 0.5f));
    EXPECT_EQ (state.polyPressure[61], 0.0f);
}

TEST (VelmoraAudioProcessorMidiEvents, OnlyARealChangeMovesTheRevision)
{
    engine::MidiModulationState state;
    const auto start = state.revision;

    const auto afterFirst = revisionAfter (state, juce::MidiMessage::controllerEvent (1, 1, 64));
    EXPECT_NE (afterFirst, start);
    // The same value on another channel is no change, because all channels share one state.
    EXPECT_EQ (revisionAfter (state, juce::MidiMessage::controllerEvent (2, 1, 64)), afterFirst);
    EXPECT_EQ (revisionAfter (state, juce::MidiMessage::programChange (1, 3)), afterFirst);
    EXPECT_EQ (revisionAfter (state, juce::MidiMessage::noteOff (1, 60)), afterFirst); // its pressure was 0

    state.revision = 0xffffffffu;
    // Adding 1 to 0xffffffff wraps to 0, which is skipped in favour of 1. The value 65 differs
    // from the stored 64, as an equal one would not move the revision.
    revisionAfter (state, juce::MidiMessage::controllerEvent (1, 1, 65));
    EXPECT_EQ (state.revision, 1u); // never 0

    revisionAfter (state, juce::MidiMessage::controllerEvent (1, 64, 100));
    EXPECT_TRUE (state.sustainPedal);
    // 63 is the highest value that MIDI counts as pedal up.
    revisionAfter (state, juce::MidiMessage::controllerEvent (1, 64, 63));
    EXPECT_FALSE (state.sustainPedal);
}

TEST (VelmoraAudioProcessorMidiEvents, VelocityZeroIsANoteOffAndChannelsActAlike)
{
    for (const int channel : { 1, 16 })
    {
        SCOPED_TRACE (channel);
        HandlerRig rig;
        rig.send (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100));
        // Taking the started regions also empties the list, so the next check sees just what the
        // following message started.
        EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0));
        EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);

        rig.send (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 0));
        EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1)); // the release region
        EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    }
}

TEST (VelmoraAudioProcessorMidiEvents, PedalUpPlaysTheReleaseOwedToAKeyReleasedUnderIt)
{
    HandlerRig rig;
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.render (512);
    rig.send (juce::MidiMessage::noteOff (1, 60));
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0)); // the release waits for the pedal
    EXPECT_TRUE (rig.manager->isAnyNoteSustained());
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (0));

    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127)); // down again: nothing changes
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty());

    // Pedal up starts the release region that the earlier note off left waiting.
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));
    EXPECT_FALSE (rig.manager->isAnyNoteSustained());
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (1)); // the key's voice releases, the release region plays
}

TEST (VelmoraAudioProcessorMidiEvents, PedalUpLeavesAKeyThatIsHeldAgain)
{
    HandlerRig rig;
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.send (juce::MidiMessage::noteOff (1, 60));
    // The key is pressed again before the pedal rises, so it is held by a finger and not by the
    // pedal.
    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    // Discards what started so far, so that the check after pedal up sees its effect alone.
    rig.takeStartedRegions();

    rig.send (juce::MidiMessage::controllerEvent (1, 64, 0));
    // The earlier note off owes no release any more, and the key keeps its active note.
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty());
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);
}

TEST (VelmoraAudioProcessorMidiEvents, AllNotesOffReleasesEachHeldNoteOnce)
{
    HandlerRig rig;
    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.send (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100)); // held twice
    rig.send (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 80));
    rig.takeStartedRegions();

    // Sent on channel 5 although the notes came on channels 1 and 2: the channel plays no part.
    // Three note-ons on two keys give two releases.
    rig.send (juce::MidiMessage::allNotesOff (5));
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1, 1)); // one release per note
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (1, 1));
}

TEST (VelmoraAudioProcessorMidiEvents, AllSoundOffFadesEveryVoiceAndClearsTheControllers)
{
    HandlerRig rig;
    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // Bend, a controller and the pedal are moved off their rest values, so the zeros checked later
    // prove a reset.
    rig.send (juce::MidiMessage::pitchWheel (1, 16383));
    rig.send (juce::MidiMessage::controllerEvent (1, 1, 90));
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.takeStartedRegions();

    rig.send (juce::MidiMessage::allSoundOff (1));
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty()); // no release regions
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    EXPECT_EQ (rig.midi().pitchBend, 0.0f);
    EXPECT_EQ (rig.midi().controllers[1], 0.0f);
    EXPECT_FALSE (rig.midi().sustainPedal);
    // The pedal is checked in the voice manager as well as in the modulation state, since both
    // must agree that it is up.
    EXPECT_FALSE (rig.manager->isSustainPedalDown());

    rig.render (48000 / 50); // 20 ms: past the 10 ms fade
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
}

TEST (VelmoraAudioProcessorMidiEvents, MalformedEventsAreHandledWithoutAllocating)
{
    HandlerRig rig;
    // Covers empty and cut-off messages, one that begins with a data byte, system messages, data
    // bytes with the top bit set and a note on with extra bytes.
    const std::vector<std::vector<std::uint8_t>> events = {
        {},
        { 0x90 },
        { 0x90, 60 },
        { 0x45, 0x22, 0x11 },
        { 0xf0, 0x7e, 0x01, 0xf7 },
        { 0xf8 },
        { 0xb0, 0xff, 0xff },
        { 0x93, 0xbc, 0x80 },
        { 0xe0, 0x7f },
        { 0xc0 },
        { 0xa0, 200, 20 },
        { 0x90, 60, 100, 1, 2, 3, 4, 5, 6, 7, 8 },
    };

    // Created after the rig and the event list, so their own allocations aren't counted.
    test::AllocationProbe probe;
    for (const auto& bytes : events)
        MidiEventHandler::applyMidiEvent (*rig.manager, bytes.data(), (int) bytes.size(), rig.playback.instrument,
                                          rig.playback.state);
    // The length claims 3 bytes behind a null pointer, so the handler has to test the pointer
    // before it reads.
    MidiEventHandler::applyMidiEvent (*rig.manager, nullptr, 3, rig.playback.instrument, rig.playback.state);
    EXPECT_EQ (probe.getAllocationCount(), 0);

    // 0x93 0xbc 0x80 reads as note 60 velocity 0 (an off, ignored); the long note on starts note 60.
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);
    // The controller event with two 0xff bytes keeps the low 7 bits of each: controller 127, value
    // 127, stored as 127 / 127 = 1.
    EXPECT_EQ (rig.midi().controllers[127], 1.0f);
}
} // namespace velmora::plugin
