#include "tests/support/VoiceManagerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;
using ::testing::ElementsAre;

namespace
{
const char* const twoGroups = R"(
<group> group_label=Keys ampeg_release=0.05
<region> sample=a.wav lokey=60 hikey=60
<region> sample=b.wav lokey=60 hikey=72
<group> group_label=Rel trigger=release
<region> sample=r.wav lokey=60 hikey=60
)";
} // namespace

TEST (VoiceManager, NoteOnSoundsTheMatchingRegionsAndNoteOffReleasesThem)
{
    VoiceManagerRig rig (twoGroups);

    rig.noteOn (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0, 1));
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);
    EXPECT_GT (test::peakOf (rig.render (480)), 0.4f);

    rig.noteOff (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (2)); // the release region
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (2));

    rig.render (48000);                                // past the 50 ms release and the release region's own
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 1); // the release sample plays on (no envelope release)
}

TEST (VoiceManager, BadInputStartsNothingAndKeepsPlaying)
{
    VoiceManagerRig rig (twoGroups);

    rig.manager->noteOn (rig.playback.instrument, rig.playback.state, -1, 100);
    rig.manager->noteOn (rig.playback.instrument, rig.playback.state, 128, 100);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);

    // No instrument: the note is counted but nothing sounds.
    rig.manager->noteOn (nullptr, rig.playback.state, 60, 100);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 1);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
    rig.manager->noteOff (nullptr, nullptr, 60, 0);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0);

    // No state: default settings, tone-mode contexts.
    rig.manager->noteOn (rig.playback.instrument, nullptr, 60, 100);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 2);
}

// A reset skips the voices that are idle and reset already; every voice that sounded since must still
// let go of its instrument, and the manager must then play as a new one does.
TEST (VoiceManager, ResetLetsGoOfEveryVoiceThatSoundedAndPlaysAsNew)
{
    const auto shortA = [] (const sfz::EffectiveRegion& region)
    {
        static const auto shortSample = test::makeSineSample (440.0, 64);
        return region.samplePath.contains ("a.wav") ? shortSample : test::defaultRegionSample (region);
    };
    VoiceManagerRig used (test::makeSfzPlayback (twoGroups, InstrumentPlaybackMode::tone, shortA));
    VoiceManagerRig fresh (test::makeSfzPlayback (twoGroups, InstrumentPlaybackMode::tone, shortA));
    const auto ownUses = used.playback.instrument.use_count();

    used.noteOn (60);
    used.render (512); // region a's voice runs out of sample and goes idle by itself
    used.noteOn (72);
    ASSERT_EQ (used.manager->getActiveVoiceCount(), 2);
    ASSERT_GT (used.playback.instrument.use_count(), ownUses);

    for (int round = 0; round < 2; ++round)
    {
        used.manager->reset();
        EXPECT_EQ (used.manager->getActiveVoiceCount(), 0);
        EXPECT_EQ (used.playback.instrument.use_count(), ownUses);
    }

    used.takeStartedRegions();
    used.noteOn (60);
    fresh.noteOn (60);
    const auto afterReset = used.render (1024);
    const auto asNew = fresh.render (1024);
    for (int c = 0; c < asNew.getNumChannels(); ++c)
        for (int i = 0; i < asNew.getNumSamples(); ++i)
            ASSERT_EQ (afterReset.getSample (c, i), asNew.getSample (c, i)) << "channel " << c << ", sample " << i;
}
