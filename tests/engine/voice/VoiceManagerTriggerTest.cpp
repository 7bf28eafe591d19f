#include "tests/support/VoiceManagerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
/** The regions each note-on of the note starts, note by note (each released before the next). */
std::vector<std::vector<int>> startsOfRepeatedNote (VoiceManagerRig& rig, int note, int count)
{
    std::vector<std::vector<int>> starts;
    for (int i = 0; i < count; ++i)
    {
        rig.noteOn (note);
        starts.push_back (rig.takeStartedRegions());
        rig.noteOff (note);
        rig.takeStartedRegions();
    }
    return starts;
}
} // namespace

TEST (VoiceManagerTrigger, SequentialRoundRobinCyclesItsLanes)
{
    VoiceManagerRig rig (R"(
<group> group_label=Snare seq_length=3
<region> sample=1.wav seq_position=1
<region> sample=2.wav seq_position=2
<region> sample=3.wav seq_position=3
<group> group_label=Snare
<region> sample=always.wav
)");

    // The region outside the lanes shares the context and plays on its first step only.
    const std::vector<std::vector<int>> expected{ { 0, 3 }, { 1 }, { 2 }, { 0, 3 }, { 1 } };
    EXPECT_EQ (startsOfRepeatedNote (rig, 60, 5), expected);
}

TEST (VoiceManagerTrigger, AMatchingReleaseEventAdvancesTheCycle)
{
    VoiceManagerRig rig (R"(
<group> group_label=Hat seq_length=2
<region> sample=1.wav seq_position=1
<region> sample=2.wav seq_position=2
<group> group_label=Hat trigger=release
<region> sample=rel.wav
)");

    // note-on: step 1; note-off (a release candidate in the context): step 2, where the release region,
    // on step 1, stays silent; next note-on: step 1 again.
    const std::vector<std::vector<int>> expected{ { 0 }, { 0 } };
    EXPECT_EQ (startsOfRepeatedNote (rig, 60, 2), expected);
}

TEST (VoiceManagerTrigger, RandomLanesPlayOneAtATime)
{
    VoiceManagerRig rig (R"(
<group> group_label=Kick
<region> sample=low.wav lorand=0 hirand=0.5
<region> sample=high.wav lorand=0.5 hirand=1
<group> group_label=Kick2
<region> sample=always.wav lorand=0.7 hirand=0.7
)");

    std::set<int> seen;
    for (const auto& starts : startsOfRepeatedNote (rig, 60, 40))
    {
        ASSERT_EQ (starts.size(), 2u);
        EXPECT_EQ (starts[1], 2); // an empty window always plays
        seen.insert (starts[0]);
    }
    EXPECT_EQ (seen, (std::set<int>{ 0, 1 }));
}

TEST (VoiceManagerTrigger, VoiceLimitsCutWhatTheGroupAsksFor)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        InstrumentPlaybackMode mode;
        std::vector<int> notes;           // played in turn, all held
        std::vector<int> soundingRegions; // afterwards, in pool order
        int shortFading;
    };

    const Case cases[] = {
        { "repeat: the same note cuts its earlier voice",
          "<group> note_selfmask=on\n<region> sample=a.wav",
          InstrumentPlaybackMode::tone,
          { 60, 60 },
          { 0 },
          1 },
        { "repeat: layered regions of one group cut each other",
          "<group> note_selfmask=on\n<region> sample=a.wav\n<region> sample=b.wav",
          InstrumentPlaybackMode::tone,
          { 60 },
          { 1 },
          1 },
        { "no repeat: the same note stacks",
          "<group>\n<region> sample=a.wav",
          InstrumentPlaybackMode::tone,
          { 60, 60 },
          { 0, 0 },
          0 },
        { "exclusive group: the second drum note cuts the first",
          "<group> group=2\n<region> sample=k.wav key=36\n<group> group=2\n<region> sample=s.wav key=38",
          InstrumentPlaybackMode::drums,
          { 36, 38 },
          { 1 },
          1 },
        { "exclusive group: the same drum note twice is not cut",
          "<group> group=2\n<region> sample=k.wav key=36",
          InstrumentPlaybackMode::drums,
          { 36, 36 },
          { 0, 0 },
          0 },
        { "polyphony 1: each note cuts the previous",
          "<group> polyphony=1\n<region> sample=a.wav",
          InstrumentPlaybackMode::tone,
          { 60, 62, 64 },
          { 0 },
          2 },
        { "polyphony 4 with 5 notes cuts only the oldest",
          "<group> polyphony=4\n<region> sample=a.wav",
          InstrumentPlaybackMode::tone,
          { 60, 62, 64, 65, 67 },
          { 0, 0, 0, 0 },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (c.sfz, c.mode);
        for (const auto note : c.notes)
            rig.noteOn (note);

        EXPECT_EQ (rig.soundingRegions(), c.soundingRegions);
        int fading = 0;
        for (int i = 0; i < VoiceManager::numVoices; ++i)
            fading += rig.voice (i).active && rig.voice (i).shortFading ? 1 : 0;
        EXPECT_EQ (fading, c.shortFading);
    }
}

// Sounding voices have rendered with the snapshot, so their group's settings come from what each found
// then; a voice whose group takes another exclusive group is left alone.
TEST (VoiceManagerTrigger, ExclusiveGroupsCutVoicesThatHaveRendered)
{
    VoiceManagerRig rig (R"(
<group> group=2 group_label=A
<region> sample=a.wav key=60
<group> group=3 group_label=B
<region> sample=b.wav key=62
<group> group=2 group_label=C
<region> sample=c.wav key=64
)");

    rig.noteOn (60);
    rig.render (512);
    rig.noteOn (62);
    rig.render (512);
    EXPECT_EQ (rig.soundingRegions(), (std::vector<int>{ 0, 1 }));

    rig.noteOn (64);
    ASSERT_NE (rig.findVoice (0, 60), nullptr);
    EXPECT_TRUE (rig.findVoice (0, 60)->shortFading);
    EXPECT_FALSE (rig.findVoice (1, 62)->shortFading);
    rig.render (1024);
    EXPECT_EQ (rig.soundingRegions(), (std::vector<int>{ 1, 2 }));
}

TEST (VoiceManagerTrigger, PolyphonyCutsTheOldestVoiceOfTheContext)
{
    VoiceManagerRig rig ("<group> polyphony=2\n<region> sample=a.wav");
    rig.noteOn (60);
    rig.noteOn (62);
    rig.noteOn (64);

    EXPECT_TRUE (rig.findVoice (0, 60)->shortFading);
    EXPECT_FALSE (rig.findVoice (0, 62)->shortFading);
    EXPECT_FALSE (rig.findVoice (0, 64)->shortFading);
}

TEST (VoiceManagerTrigger, FirstAndLegatoTriggersFollowWhetherAnotherNoteIsHeld)
{
    VoiceManagerRig rig (R"(
<group> group_label=First trigger=first polyphony=1
<region> sample=first.wav
<group> group_label=Legato trigger=legato
<region> sample=legato.wav
)");

    rig.noteOn (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0));

    rig.noteOn (64); // legato: the first-trigger voice of a polyphony-1 group gives way
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));
    EXPECT_TRUE (rig.findVoice (0, 60)->shortFading);

    rig.noteOff (60);
    rig.noteOff (64);
    rig.noteOn (67);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0));
}

// A legato note cuts the sounding voices of monophonic first-trigger groups only; a snapshot without
// any monophonic group leaves every voice alone, and a monophonic group among others cuts only its own.
TEST (VoiceManagerTrigger, LegatoCutsOnlyMonophonicFirstTriggerVoicesTable)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        std::vector<bool> cutAfterLegato; // per region, its voice on note 60 fades once 64 is pressed
    };

    const Case cases[]{
        { "monophonic first group", "<group> trigger=first polyphony=1\n<region> sample=a.wav", { true } },
        { "polyphonic first group", "<group> trigger=first polyphony=2\n<region> sample=a.wav", { false } },
        { "no polyphony stated", "<group> trigger=first\n<region> sample=a.wav", { false } },
        { "monophonic attack group", "<group> polyphony=1\n<region> sample=a.wav lokey=0 hikey=61", { false } },
        { "monophonic group beside others",
          "<group> group_label=Mono trigger=first polyphony=1\n<region> sample=a.wav\n"
          "<group> group_label=Poly trigger=first polyphony=4\n<region> sample=b.wav\n"
          "<group> group_label=Free\n<region> sample=c.wav lokey=0 hikey=61",
          { true, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (c.sfz);
        rig.noteOn (60);
        for (int r = 0; r < (int) c.cutAfterLegato.size(); ++r)
            ASSERT_NE (rig.findVoice (r, 60), nullptr) << "region " << r;

        rig.noteOn (64);
        for (int r = 0; r < (int) c.cutAfterLegato.size(); ++r)
            EXPECT_EQ (rig.findVoice (r, 60)->shortFading, c.cutAfterLegato[(size_t) r]) << "region " << r;
    }
}

TEST (VoiceManagerTrigger, TransposeMovesTheRegionKeyButNotTheGroupRange)
{
    auto playback = test::makeSfzPlayback ("<group> group_label=Up\n<region> sample=a.wav key=72");
    auto settings = playback.state->getSettingsForGroup (playback.instrument->regions[0].region.groupId);
    settings.transpose = 12;
    settings.keyLow = 60;
    settings.keyHigh = 60;
    playback.state = GroupPlaybackStateEditor::withGroupSettings (
        playback.state, playback.instrument->regions[0].region.groupId, settings);
    VoiceManagerRig rig (playback);

    rig.noteOn (72);
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty()); // 84 lies outside the region
    rig.noteOn (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0));
}

TEST (VoiceManagerTrigger, ControllerConditionsAndCrossfadeGains)
{
    VoiceManagerRig tone ("<group>\n<region> sample=a.wav locc1=64 hicc1=127");
    tone.noteOn (60);
    EXPECT_THAT (tone.takeStartedRegions(), IsEmpty());
    tone.controller (1, 100);
    tone.noteOn (62);
    EXPECT_THAT (tone.takeStartedRegions(), ElementsAre (0));

    // A drum layer outside its crossfaded range still starts, silent and unreported.
    VoiceManagerRig drums ("<group>\n<region> sample=k.wav key=36 locc1=0 hicc1=40", InstrumentPlaybackMode::drums);
    drums.controller (1, 127);
    drums.noteOn (36);
    EXPECT_THAT (drums.takeStartedRegions(), IsEmpty());
    ASSERT_EQ (drums.manager->getActiveVoiceCount(), 1);
    EXPECT_EQ (test::peakOf (drums.render (2048)), 0.0f);
}

TEST (VoiceManagerTrigger, DisabledGroupsAndRegionsWithoutAudioNeverSound)
{
    auto playback = test::makeSfzPlayback (
        "<group> group_label=Off\n<region> sample=a.wav\n<group>\n<region> sample=b.wav", InstrumentPlaybackMode::tone,
        [] (const sfz::EffectiveRegion& region)
        { return region.samplePath.contains ("b.wav") ? nullptr : test::defaultRegionSample (region); });
    auto state = GroupPlaybackStateEditor::copyOf (playback.state);
    state->disabledGroups.add (playback.instrument->regions[0].region.groupId.toUpperCase());
    playback.state = state;
    VoiceManagerRig rig (playback);

    rig.noteOn (60);
    EXPECT_THAT (rig.takeStartedRegions(), IsEmpty());
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
}

TEST (VoiceManagerTrigger, OnceMoreThan127VoicesSoundTheOldestIsCut)
{
    // Two groups below their own limits: only the pool's budget cuts.
    VoiceManagerRig rig ("<group> group_label=A polyphony=100\n<region> sample=a.wav lokey=0 hikey=63\n"
                         "<group> group_label=B polyphony=100\n<region> sample=b.wav");
    for (int note = 0; note < 64; ++note)
        rig.noteOn (note);
    EXPECT_EQ (rig.soundingRegions().size(), 128u);

    rig.noteOn (64);
    EXPECT_TRUE (rig.findVoice (0, 0)->shortFading);
    EXPECT_FALSE (rig.findVoice (1, 0)->shortFading);
    EXPECT_EQ (rig.soundingRegions().size(), 128u);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 129);
}

TEST (VoiceManagerTrigger, ARegionsOwnTriggerAndOneShotModeCount)
{
    VoiceManagerRig rig (R"(
<group> group_label=Piano ampeg_release=0.1
<region> sample=a.wav key=60
<region> sample=r.wav key=60 trigger=release
<region> sample=s.wav key=62 loop_mode=one_shot
)");

    rig.noteOn (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (0)); // the release sample waits for note-off
    rig.noteOff (60);
    EXPECT_THAT (rig.takeStartedRegions(), ElementsAre (1));

    rig.noteOn (62);
    rig.noteOff (62); // a one-shot plays on to the end of its sample
    EXPECT_THAT (rig.soundingRegions(), ElementsAre (1, 2));
}

TEST (VoiceManagerTrigger, TheIndexedScanStartsTheRegionsTheFullOneDoes)
{
    // The same note events on the instrument as the store builds it (its scan entries and key runs
    // taken), on one with the scan entries alone and on a copy without either, which reads every
    // region: groups running apart and coming back, one of them transposed, regions without a sample
    // among them, overlapping key ranges, velocity layers and a keyswitch range that one group's
    // regions ask for.
    const auto* const text = R"(
<group> group_label=Low sw_lokey=24 sw_hikey=25 sw_last=24
<region> sample=a.wav lokey=36 hikey=59 hivel=64
<region> sample=missing.wav lokey=36 hikey=72
<region> sample=b.wav lokey=36 hikey=59 lovel=65
<group> group_label=High
<region> sample=c.wav lokey=48 hikey=84
<region> sample=d.wav key=60
<group> group_label=Low sw_lokey=24 sw_hikey=25 sw_last=25
<region> sample=e.wav lokey=40 hikey=66
<group> group_label=Plain
<region> sample=f.wav lokey=0 hikey=127 lovel=100
<region> sample=g.wav lokey=70 hikey=80
)";
    const auto sampleOf = [] (const sfz::EffectiveRegion& region) -> std::shared_ptr<const SampleData>
    { return region.sampleFile.getFileName() == "missing.wav" ? nullptr : test::defaultRegionSample (region); };
    const auto playback = test::makeSfzPlayback (text, InstrumentPlaybackMode::tone, sampleOf);
    ASSERT_NE (playback.instrument->scanEntries(), nullptr);
    ASSERT_NE (playback.instrument->keyRunsIndex(), nullptr);

    auto state = std::make_shared<GroupPlaybackState> (*playback.state);
    const auto highGroup = playback.instrument->regions[3].region.groupId;
    auto transposed = false;
    for (auto& entry : state->groupSettings)
        if (entry.groupName == highGroup)
        {
            entry.settings.transpose = -12;
            transposed = true;
        }
    ASSERT_TRUE (transposed);

    // A copy holds regions of its own, and no scan entries; the other has scan entries without the key
    // runs, as an instrument too large for them has.
    const auto variantsOf = [] (const std::shared_ptr<const PlaybackInstrument>& indexed)
    {
        const auto unindexed = std::make_shared<PlaybackInstrument> (*indexed);
        const auto entriesOnly = std::make_shared<PlaybackInstrument> (*indexed);
        entriesOnly->indexRegions();
        entriesOnly->keyRuns = {};
        EXPECT_EQ (unindexed->scanEntries(), nullptr);
        EXPECT_NE (entriesOnly->scanEntries(), nullptr);
        EXPECT_EQ (entriesOnly->keyRunsIndex(), nullptr);
        return std::pair<std::shared_ptr<const PlaybackInstrument>, std::shared_ptr<const PlaybackInstrument>>{
            unindexed, entriesOnly
        };
    };

    const auto startsOf = [&] (std::shared_ptr<const PlaybackInstrument> instrument,
                               std::shared_ptr<const GroupPlaybackState> state)
    {
        VoiceManagerRig rig (test::SfzPlayback{ std::move (instrument), std::move (state) });
        std::vector<std::vector<int>> starts;
        for (const auto keyswitch : { -1, 24, 25 })
        {
            if (keyswitch >= 0)
            {
                rig.noteOn (keyswitch);
                rig.noteOff (keyswitch);
                rig.takeStartedRegions();
            }
            for (const auto note : { 30, 40, 47, 48, 59, 60, 66, 70, 72, 84, 96 })
                for (const auto velocity : { 40, 90, 110 })
                {
                    rig.noteOn (note, velocity);
                    starts.push_back (rig.takeStartedRegions());
                    rig.noteOff (note);
                    rig.takeStartedRegions();
                }
        }
        return starts;
    };

    const auto indexedStarts = startsOf (playback.instrument, state);
    const auto [unindexed, entriesOnly] = variantsOf (playback.instrument);
    EXPECT_EQ (indexedStarts, startsOf (unindexed, state));
    EXPECT_EQ (indexedStarts, startsOf (entriesOnly, state));
    // The events reached every kind of region: the transposed group, both layers, the keyswitched ones.
    std::set<int> started;
    for (const auto& starts : indexedStarts)
        started.insert (starts.begin(), starts.end());
    EXPECT_THAT (started, ::testing::IsSupersetOf ({ 0, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (started.count (1), 0u);

    // In drum mode a note's own settings transpose it, for every run alike.
    const auto drums = test::makeSfzPlayback (text, InstrumentPlaybackMode::drums, sampleOf);
    ASSERT_NE (drums.instrument->keyRunsIndex(), nullptr);
    auto drumState = std::make_shared<GroupPlaybackState> (*drums.state);
    GroupRuntimeSettings up;
    up.transpose = 12;
    drumState->noteSettings.insert (drumState->noteSettings.begin(), { 60, up, true }); // the first entry wins
    const auto drumStarts = startsOf (drums.instrument, drumState);
    const auto [drumsUnindexed, drumsEntriesOnly] = variantsOf (drums.instrument);
    EXPECT_EQ (drumStarts, startsOf (drumsUnindexed, drumState));
    EXPECT_EQ (drumStarts, startsOf (drumsEntriesOnly, drumState));
    EXPECT_NE (drumStarts, startsOf (drums.instrument, drums.state)) << "the transposition moves note 60's regions";
}
