#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/VoiceManagerRig.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;

namespace
{
const char* const toneGroups = R"(
<group> group_label=Keys
<region> sample=a.wav lokey=40 hikey=50 pitch_keycenter=45
<group> group_label=Tail trigger=release
<region> sample=r.wav key=70
)";

const char* const kit = R"(
<group> group_label=Kick
<region> sample=k.wav key=36 pitch_keycenter=60
<group> group_label=Snare
<region> sample=s.wav key=38
)";

/** The preview voices that sound (active, not fading), in pool order. */
std::vector<const SamplerVoice*> soundingPreviews (VoiceManagerRig& rig)
{
    std::vector<const SamplerVoice*> previews;
    for (int i = 0; i < VoiceManager::numVoices; ++i)
        if (rig.voice (i).active && rig.voice (i).preview && ! rig.voice (i).shortFading)
            previews.push_back (&rig.voice (i));
    return previews;
}

bool preview (VoiceManagerRig& rig, int regionIndex)
{
    return rig.manager->startRegionPreview (rig.playback.instrument, rig.playback.state, regionIndex, 100);
}

GroupRuntimeSettings quieter (GroupRuntimeSettings settings)
{
    settings.volumeDb = -20.0;
    return settings;
}
} // namespace

TEST (VoiceManagerPreview, PlaysTheRegionAtItsKeyCentreUntilStoppedWhateverTheKeysDo)
{
    VoiceManagerRig rig (toneGroups);

    ASSERT_TRUE (preview (rig, 0));
    const auto previews = soundingPreviews (rig);
    ASSERT_EQ (previews.size(), 1u);
    EXPECT_EQ (previews[0]->regionIndex, 0);
    EXPECT_EQ (previews[0]->note, 45);
    EXPECT_EQ (rig.manager->getActiveNoteCount(), 0) << "an audition holds no key";

    const auto sound = rig.render (4800);
    EXPECT_NEAR (test::estimateHz (sound.getReadPointer (0, 480), 4320, 48000.0), 440.0, 1.0)
        << "the sample at its recorded pitch";

    // The key it sounds on, and the pedal, belong to the player.
    rig.noteOn (45);
    rig.noteOff (45);
    rig.pedal (true);
    rig.pedal (false);
    EXPECT_EQ (soundingPreviews (rig).size(), 1u);

    rig.manager->stopPreviewVoices();
    EXPECT_TRUE (soundingPreviews (rig).empty());
    rig.render (4800);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0) << "gone after the short fade";
    EXPECT_LT (test::peakOf (rig.render (512)), 1.0e-6f);
}

TEST (VoiceManagerPreview, ReleaseRegionSoundsAtOnceAndANewAuditionReplacesTheOld)
{
    VoiceManagerRig rig (toneGroups);

    ASSERT_TRUE (preview (rig, 0));
    ASSERT_TRUE (preview (rig, 1));
    const auto previews = soundingPreviews (rig);
    ASSERT_EQ (previews.size(), 1u);
    EXPECT_EQ (previews[0]->regionIndex, 1);
    EXPECT_GT (test::peakOf (rig.render (960), 480), 0.2f);
}

TEST (VoiceManagerPreview, TakesItsGroupsOrNotesSettingsFromTheState)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        InstrumentPlaybackMode mode;
        int region;
        int expectedNote;
        std::function<std::shared_ptr<const GroupPlaybackState> (const std::shared_ptr<const GroupPlaybackState>&)> edit;
    };
    const Case cases[] = {
        { "tone: its group's entry", toneGroups, InstrumentPlaybackMode::tone, 0, 45,
          [] (const auto& state)
          {
              return GroupPlaybackStateEditor::withGroupSettings (state, "__velmora_group_1",
                                                                  quieter (state->getSettingsForGroup ("__velmora_group_1")));
          } },
        { "drums: its note's entry, played on its note", kit, InstrumentPlaybackMode::drums, 0, 36,
          [] (const auto& state)
          { return GroupPlaybackStateEditor::withNoteSettings (state, 36, quieter (state->getSettingsForNote (36))); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig loud (c.sfz, c.mode);
        // The voices read their group's settings from the state they start and render with.
        VoiceManagerRig soft (test::SfzPlayback{ loud.playback.instrument, c.edit (loud.playback.state) });

        ASSERT_TRUE (preview (loud, c.region));
        ASSERT_TRUE (preview (soft, c.region));
        ASSERT_EQ (soundingPreviews (soft).size(), 1u);
        EXPECT_EQ (soundingPreviews (soft)[0]->note, c.expectedNote);

        const auto loudPeak = test::peakOf (loud.render (4800), 2400);
        const auto softPeak = test::peakOf (soft.render (4800), 2400);
        ASSERT_GT (loudPeak, 0.05f);
        EXPECT_NEAR (softPeak / loudPeak, 0.1f, 0.01f) << "-20 dB";
    }
}

TEST (VoiceManagerPreview, NothingToPlayStartsNothing)
{
    VoiceManagerRig rig (toneGroups);
    const auto noSample = test::makeInstrument ({ PlaybackRegion{} });

    EXPECT_FALSE (rig.manager->startRegionPreview (nullptr, rig.playback.state, 0, 100));
    EXPECT_FALSE (preview (rig, -1));
    EXPECT_FALSE (preview (rig, 2));
    EXPECT_FALSE (rig.manager->startRegionPreview (noSample, nullptr, 0, 100));
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
}

TEST (VoiceManagerPreview, StartAndStopNeitherAllocateNorLock)
{
    VoiceManagerRig rig (toneGroups);
    rig.render (512);
    auto instrument = rig.playback.instrument;
    auto state = rig.playback.state;

    test::AllocationProbe allocations;
    test::LockProbe locks;
    for (int i = 0; i < 200; ++i) // past the pool's size: voices are reused
    {
        rig.manager->startRegionPreview (instrument, state, i % 2, 100);
        rig.manager->stopPreviewVoices();
    }
    EXPECT_EQ (allocations.getAllocationCount(), 0);
    EXPECT_EQ (allocations.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
}
