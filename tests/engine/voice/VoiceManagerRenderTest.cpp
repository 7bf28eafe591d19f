#include "tests/support/AllocationProbe.h"
#include "tests/support/VoiceManagerRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;
using test::maxDifference;
using ::testing::ElementsAre;

namespace
{
const char* const toneGroups = R"(
<group> group_label=Keys effect1=50
<region> sample=a.wav lokey=60 hikey=61
<region> sample=b.wav lokey=60 hikey=60
<group> group_label=Pad
<region> sample=c.wav lokey=61 hikey=62
)";

// Two headers share a label, a third has none.
const char* const sharedLabel = R"(
<group> group_label=Keys
<region> sample=a.wav key=60
<group> group_label=Keys
<region> sample=b.wav key=60
<group>
<region> sample=c.wav key=61
)";

const char* const drumNotes = R"(
<group>
<region> sample=k.wav key=36
<group>
<region> sample=s.wav key=38
)";

/** Renders a fixed performance (three notes, one released) through the driver. */
juce::AudioBuffer<float> playPhrase (VoiceManagerRig& rig, int blockSize)
{
    const std::vector<test::TimedMessage> events{
        { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
        { 300, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 80) },
        { 1000, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64) },
        { 1500, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90) },
    };
    return test::renderPerformance (rig.driver, events, 3000, blockSize);
}

} // namespace

TEST (VoiceManagerRender, GroupsVoicesByPlaybackContext)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        InstrumentPlaybackMode mode;
        std::vector<int> notes;
        std::vector<juce::String> contexts;
    };

    const Case cases[] = {
        { "tone: one context per group, named by its identity and its label",
          toneGroups,
          InstrumentPlaybackMode::tone,
          { 60, 61 },
          { "__velmora_group_1 Keys", "__velmora_group_2 Pad" } },
        { "tone: groups that share a label render apart, one without a label has no second name",
          sharedLabel,
          InstrumentPlaybackMode::tone,
          { 60, 61 },
          { "__velmora_group_1 Keys", "__velmora_group_2 Keys", "__velmora_group_3 " } },
        { "drums: one context per sounding note",
          drumNotes,
          InstrumentPlaybackMode::drums,
          { 38, 36, 38 },
          { "note:38 ", "note:36 " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (c.sfz, c.mode);
        std::vector<juce::String> seen;
        std::vector<int> lengths;
        rig.driver.contextCallback =
            [&] (const juce::String& name, const juce::String& label, juce::AudioBuffer<float>& buffer)
        {
            seen.push_back (name + " " + label);
            lengths.push_back (buffer.getNumSamples());
            return false;
        };

        for (const auto note : c.notes)
            rig.noteOn (note);
        rig.render (256);

        EXPECT_EQ (seen, c.contexts);
        EXPECT_EQ (lengths, std::vector<int> (c.contexts.size(), 256));
    }
}

// Voices that end while they render let go of their instrument, which may have no other holder by then
// (it was replaced); the names their contexts hand to the racks after the voices rendered still read.
TEST (VoiceManagerRender, AContextsNamesOutliveItsVoicesEndingInTheBlock)
{
    const test::RegionSampleFactory shortSample = [] (const sfz::EffectiveRegion&)
    {
        static const auto sample = test::makeSineSample (440.0, 100);
        return sample;
    };
    VoiceManagerRig rig (sharedLabel, InstrumentPlaybackMode::tone, shortSample);
    std::vector<juce::String> seen;
    rig.driver.contextCallback = [&] (const juce::String& name, const juce::String& label, juce::AudioBuffer<float>&)
    {
        seen.push_back (name + " " + label);
        return false;
    };

    rig.noteOn (60);
    ASSERT_EQ (rig.manager->getActiveVoiceCount(), 2);
    rig.playback.instrument.reset();
    rig.driver.instrument.reset(); // the voices hold the instrument alone now

    rig.render (512);
    EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);
    EXPECT_THAT (seen, ElementsAre ("__velmora_group_1 Keys", "__velmora_group_2 Keys"));
}

// A context whose own effects ring (the callback says so) is rendered on after its voices end, with
// silence in, so that its tail sounds, at any block size alike; once its output has stayed silent for
// the hold it ends. A context whose effects do not ring ends with its voices.
TEST (VoiceManagerRender, AContextWhoseEffectsRingRendersOnAfterItsVoices)
{
    constexpr int released = 4800, length = released + 48000;
    const auto play = [] (int blockSize, std::vector<int>* keysCalls)
    {
        VoiceManagerRig rig (toneGroups, InstrumentPlaybackMode::tone, test::defaultRegionSample, 48000.0, 512);
        // Keys' rack is an echo whose repeats fall by a tenth each 10 ms; Pad's passes its group as it is.
        std::array<float, 480> echo{};
        int at = 0, calls = 0;
        rig.driver.contextCallback =
            [&] (const juce::String&, const juce::String& label, juce::AudioBuffer<float>& buffer)
        {
            if (label != "Keys")
                return false;
            ++calls;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto out = buffer.getSample (0, i) + 0.9f * echo[(size_t) at];
                echo[(size_t) at] = out;
                at = (at + 1) % (int) echo.size();
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, out);
            }
            return true;
        };

        const std::vector<test::TimedMessage> events{
            { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
            { 0, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) },
            { released, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64) },
            { released, juce::MidiMessage::noteOff (1, 62, (juce::uint8) 64) },
        };
        const auto output = test::renderPerformance (rig.driver, events, length, blockSize);
        EXPECT_EQ (rig.manager->getActiveVoiceCount(), 0);

        if (keysCalls != nullptr)
        {
            // The echo falls silent within about 1.5 s; the hold past that, and the context is no longer
            // rendered.
            calls = 0;
            test::renderPerformance (rig.driver, {}, (int) ((VoiceManager::tailHoldSeconds + 1.0) * 48000.0),
                                     blockSize);
            keysCalls->push_back (calls);
            calls = 0;
            test::renderPerformance (rig.driver, {}, 4096, blockSize);
            keysCalls->push_back (calls);
        }
        return output;
    };

    std::vector<int> keysCalls;
    const auto reference = play (512, &keysCalls);
    // The echo sounds on half a second after the voices ended (within a few milliseconds of the
    // note-off), 4.5 dB down each 50 ms.
    EXPECT_GT (reference.getMagnitude (0, released + 24000, 480), 1.0e-3f);
    ASSERT_EQ (keysCalls.size(), 2u);
    EXPECT_GT (keysCalls[0], 0);
    EXPECT_EQ (keysCalls[1], 0);

    for (const auto blockSize : { 64, 100 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_LT (maxDifference (play (blockSize, nullptr), reference), 1.0e-6f);
    }
}

TEST (VoiceManagerRender, ContextRenderingMatchesDirectRenderingInAnyBlockSize)
{
    VoiceManagerRig direct (toneGroups, InstrumentPlaybackMode::tone, test::defaultRegionSample, 48000.0, 256);
    const auto reference = playPhrase (direct, 256);
    ASSERT_GT (test::peakOf (reference), 0.4f);

    for (const auto blockSize : { 1, 7, 64, 256, 1024 })
    {
        SCOPED_TRACE (blockSize);
        VoiceManagerRig rig (toneGroups, InstrumentPlaybackMode::tone, test::defaultRegionSample, 48000.0, 256);
        rig.driver.contextCallback = [] (const juce::String&, const juce::String&, juce::AudioBuffer<float>&)
        { return false; };
        EXPECT_LT (maxDifference (playPhrase (rig, blockSize), reference), 1.0e-5f);
    }
}

TEST (VoiceManagerRender, ContextsFeedTheSendsAtTheirGroupLevels)
{
    VoiceManagerRig rig (toneGroups);
    juce::AudioBuffer<float> send1 (2, 256), send2 (2, 256), output (2, 256);
    VoiceManager::SendBuffers sends{ &send1, &send2, nullptr, nullptr };
    juce::AudioBuffer<float> keys;
    const VoiceManager::ContextCallback callback =
        [&] (const juce::String&, const juce::String& label, juce::AudioBuffer<float>& buffer)
    {
        if (label == "Keys")
            keys.makeCopyOf (buffer);
        else
            buffer.clear(); // a rack that mutes its group: nothing reaches output or sends
        return false;
    };

    rig.noteOn (60); // Keys only, send 1 at 0.5
    rig.noteOn (62); // Pad only, no sends

    // The first block of a snapshot, and the next one, where each voice has its group's entry at hand;
    // then the same for a snapshot that turns Keys' send down.
    auto keysSettings = rig.playback.state->groupSettings.front();
    ASSERT_EQ (keysSettings.settings.sends[0], 0.5f);
    keysSettings.settings.sends[0] = 0.25f;
    const std::shared_ptr<const GroupPlaybackState> turnedDown =
        GroupPlaybackStateEditor::withGroupSettings (rig.playback.state, keysSettings.groupName, keysSettings.settings);

    for (const auto& [snapshot, level] : { std::pair{ rig.playback.state, 0.5f }, std::pair{ turnedDown, 0.25f } })
        for (int block = 0; block < 2; ++block)
        {
            SCOPED_TRACE (testing::Message() << "send level " << level << ", block " << block);
            for (auto* b : { &send1, &send2, &output })
                b->clear();
            rig.manager->renderActiveVoices (output, &sends, 0, 256, snapshot, callback);

            ASSERT_GT (test::peakOf (keys), 0.2f);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_FLOAT_EQ (send1.getSample (c, i), level * keys.getSample (c, i));
                    ASSERT_FLOAT_EQ (output.getSample (c, i), keys.getSample (c, i));
                }
            EXPECT_TRUE (send2.hasBeenCleared());
            EXPECT_EQ (send2.getMagnitude (0, 256), 0.0f);
        }
}

TEST (VoiceManagerRender, SteadyStatePlayingAllocatesAndFreesNothing)
{
    VoiceManagerRig rig (R"(
<group> group_label=Keys seq_length=2 ampeg_release=0.02 brevont_portamento_time=30 brevont_portamento_type=rpi
<region> sample=a.wav seq_position=1
<region> sample=b.wav seq_position=2
<group> group_label=Rel trigger=release effect2=30
<region> sample=r.wav
<group> group_label=Rand
<region> sample=c.wav lorand=0 hirand=0.5
<region> sample=d.wav lorand=0.5 hirand=1
)");
    juce::AudioBuffer<float> output (2, 512), send (2, 512);
    VoiceManager::SendBuffers sends{ &send, &send, nullptr, nullptr };
    int contexts = 0;
    const VoiceManager::ContextCallback callback =
        [&contexts] (const juce::String&, const juce::String&, juce::AudioBuffer<float>&)
    {
        ++contexts;
        return false;
    };

    const juce::MidiMessage messages[] = {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90),
        juce::MidiMessage::controllerEvent (1, 64, 127),      juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0),
        juce::MidiMessage::controllerEvent (1, 1, 40),        juce::MidiMessage::noteOff (1, 64, (juce::uint8) 0),
        juce::MidiMessage::controllerEvent (1, 64, 0),        juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::controllerEvent (1, 123, 0),
    };
    const auto play = [&]
    {
        for (const auto& message : messages)
        {
            rig.driver.handle (message);
            output.clear();
            send.clear();
            rig.manager->renderActiveVoices (output, &sends, 0, 512, rig.playback.state, callback);
            rig.manager->advanceSampleClock (512);
        }
    };

    play(); // warm up: first use of every voice and table
    play();

    test::AllocationProbe probe;
    for (int i = 0; i < 4; ++i)
        play();
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_GT (contexts, 0);
}
