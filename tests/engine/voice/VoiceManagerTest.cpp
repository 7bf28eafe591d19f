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
