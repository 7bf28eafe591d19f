#include "tests/support/VoiceManagerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// Region 0 sounds at note-on, region 1 at note-off; group 3 is not held by the pedal.
const char* const pedalInstrument = R"(
<group> group_label=Keys ampeg_release=0.05
<region> sample=a.wav key=60
<group> group_label=KeysRelease trigger=release
<region> sample=r.wav key=60
<group> group_label=Dry sustain_sw=off ampeg_release=0.05
<region> sample=d.wav key=62
<group> group_label=DryRelease sustain_sw=off trigger=release
<region> sample=dr.wav key=62
)";

const SamplerVoice* releaseVoice (VoiceManagerRig& rig, int region)
{
    return rig.findVoice (region);
}
} // namespace

TEST (VoiceManagerMidi, TwoNoteOnsAndOneNoteOffReleaseTheNoteButKeepItHeld)
{
    VoiceManagerRig rig (pedalInstrument);
    rig.noteOn (60, 90);
    rig.noteOn (60, 40);
    rig.render (480);
    rig.takeStartedRegions();

    rig.noteOff (60);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (1)); // both attack voices release, the release plays
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));
    EXPECT_EQ (releaseVoice (rig, 1)->velocity, 40); // the last note-on's velocity

    rig.noteOff (60);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
}

TEST (VoiceManagerMidi, ThePedalHoldsANoteAndPlaysItsReleaseAtPedalUp)
{
    VoiceManagerRig rig (pedalInstrument);
    rig.pedal (true);
    rig.noteOn (60);
    rig.render (24000);
    rig.noteOff (60);

    EXPECT_TRUE (rig.manager->isAnyNoteSustained());
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (0));
    EXPECT_TRUE (rig.findVoice (0)->sustainedByPedal);
    rig.takeStartedRegions();

    rig.render (12000);
    rig.pedal (false);
    EXPECT_FALSE (rig.manager->isAnyNoteSustained());
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (1));
    // Held from the note-on to the pedal release: 0.75 s.
    EXPECT_NEAR (releaseVoice (rig, 1)->startModifiers.noteHeldSeconds, 0.75, 1.0e-9);
}

TEST (VoiceManagerMidi, AGroupThePedalDoesNotHoldReleasesAtOnce)
{
    VoiceManagerRig rig (pedalInstrument);
    rig.pedal (true);
    rig.noteOn (62);
    rig.render (4800);
    rig.takeStartedRegions();

    rig.noteOff (62);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (3));
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (3));
    EXPECT_FALSE (rig.manager->isAnyNoteSustained());
    EXPECT_NEAR (releaseVoice (rig, 3)->startModifiers.noteHeldSeconds, 0.1, 1.0e-9);

    rig.pedal (false);
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty()); // nothing was owed
}

TEST (VoiceManagerMidi, AllNotesOffEndsANotePressedTwiceWithItsNoteOnVelocity)
{
    VoiceManagerRig rig (pedalInstrument);
    rig.noteOn (60, 90);
    rig.noteOn (60, 30);
    rig.noteOn (62, 70);
    rig.takeStartedRegions();

    rig.controller (123, 0);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1, 3)); // one release per note
    EXPECT_EQ (releaseVoice (rig, 1)->velocity, 30);
    EXPECT_EQ (releaseVoice (rig, 3)->velocity, 70);
}

TEST (VoiceManagerMidi, AfterAllSoundOffANoteOffActsAsOneWithoutNoteOn)
{
    VoiceManagerRig rig (pedalInstrument);
    rig.noteOn (60, 90);
    rig.render (4800);
    rig.controller (120, 0);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    EXPECT_EQ (rig.manager->getSampleClock(), 0u);

    rig.render (480); // the 10 ms fade
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
    rig.takeStartedRegions();

    rig.noteOff (60, 45);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));
    EXPECT_EQ (releaseVoice (rig, 1)->velocity, 45);
    EXPECT_EQ (releaseVoice (rig, 1)->startModifiers.noteHeldSeconds, -1.0);
}

TEST (VoiceManagerMidi, ChannelPressureReturnsToZeroAtTheFirstNoteAndAfterTheLast)
{
    VoiceManagerRig rig (pedalInstrument);
    auto& midi = rig.manager->getMidiState();

    rig.driver.handle (juce::MidiMessage::channelPressureChange (1, 64));
    auto revision = midi.revision;
    rig.noteOn (60);
    EXPECT_EQ (midi.channelPressure, 0.0f);
    EXPECT_NE (midi.revision, revision);

    rig.driver.handle (juce::MidiMessage::channelPressureChange (1, 100));
    rig.noteOn (62); // another key is down: the pressure stays
    EXPECT_GT (midi.channelPressure, 0.7f);

    rig.noteOff (60);
    EXPECT_GT (midi.channelPressure, 0.7f);
    revision = midi.revision;
    rig.noteOff (62);
    EXPECT_EQ (midi.channelPressure, 0.0f);
    EXPECT_NE (midi.revision, revision);
}
