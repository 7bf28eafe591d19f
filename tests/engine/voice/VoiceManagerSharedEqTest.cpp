#include "tests/support/AllocationProbe.h"
#include "tests/support/VoiceManagerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velmora;
using namespace velmora::engine;
using test::VoiceManagerRig;
using test::maxDifference;

namespace
{
using Bands = std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>;

// The opcodes of two sets of bands, and the bands they make.
constexpr auto cutText = "eq1_freq=1000 eq1_bw=1 eq1_gain=-12";
constexpr auto boostText = "eq2_freq=3000 eq2_bw=2 eq2_gain=9";
const Bands cutBands{ { { 1000.0, 1.0, -12.0 }, { 500.0, 1.0, 0.0 }, { 5000.0, 1.0, 0.0 } } };
const Bands boostBands{ { { 50.0, 1.0, 0.0 }, { 3000.0, 2.0, 9.0 }, { 5000.0, 1.0, 0.0 } } };

/** Two regions, keys 40 to 64 and 65 to 90, each with the opcodes given, and a short release. */
juce::String instrumentText (const juce::String& low, const juce::String& high)
{
    return "<group> ampeg_release=0.05 effect1=50\n<region> sample=a.wav lokey=40 hikey=64 " + low +
           "\n<region> sample=b.wav lokey=65 hikey=90 " + high + "\n";
}

struct Note
{
    int key, on, off; // sample times; off -1: held to the end
};

// Each region has a note held from the start and others that start inside blocks, all held to the end.
const std::vector<Note> lowNotes{ { 50, 0, -1 }, { 55, 300, -1 }, { 60, 1337, -1 }, { 57, 5000, -1 } };
const std::vector<Note> highNotes{ { 70, 0, -1 }, { 75, 777, -1 }, { 88, 3001, -1 } };
// Notes released inside blocks, their releases ending inside blocks too.
const std::vector<Note> releasedNotes{ { 50, 0, -1 }, { 55, 300, 2100 }, { 60, 1337, 4000 }, { 75, 777, 2600 },
                                       { 88, 3001, 3002 } };
constexpr int numSamples = 9000;

std::vector<test::TimedMessage> eventsOf (const std::vector<Note>& notes)
{
    std::vector<test::TimedMessage> events;
    for (const auto& note : notes)
    {
        events.push_back ({ note.on, juce::MidiMessage::noteOn (1, note.key, (juce::uint8) 100) });
        if (note.off >= 0)
            events.push_back ({ note.off, juce::MidiMessage::noteOff (1, note.key, (juce::uint8) 64) });
    }
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sampleTime < b.sampleTime; });
    return events;
}

struct Options
{
    int blockSize = 512;
    bool contexts = false; // the voices render into their context's buffer (a group's effects run)
    bool shared = true;
};

juce::AudioBuffer<float> play (const juce::String& sfz, const std::vector<Note>& notes, Options options = {})
{
    VoiceManagerRig rig (sfz, InstrumentPlaybackMode::tone, test::defaultRegionSample, 48000.0, options.blockSize);
    rig.manager->setEqualisersShared (options.shared);
    if (options.contexts)
        rig.driver.contextCallback = [] (const juce::String&, const juce::String&, juce::AudioBuffer<float>&)
        { return false; };
    return test::renderPerformance (rig.driver, eventsOf (notes), numSamples, options.blockSize);
}

std::vector<Note> allNotes()
{
    auto notes = lowNotes;
    notes.insert (notes.end(), highNotes.begin(), highNotes.end());
    return notes;
}
} // namespace

// Voices whose bands are the same sound through their shared equaliser as through their own: each
// equalises itself in its attack and hands its filter state to the bus after it, so a voice that
// starts inside a block, in blocks of any size, straight into the output or through its context's
// buffer, sounds the same from its first sample on; two sets of bands make two buses.
TEST (VoiceManagerSharedEq, SharedBandsSoundAsEachVoicesOwn)
{
    struct Case
    {
        const char* name;
        juce::String sfz;
        Options options;
    };
    const Case cases[] = {
        { "one set of bands", instrumentText (cutText, cutText), {} },
        { "one set of bands in blocks of 100", instrumentText (cutText, cutText), { 100, false, true } },
        { "one set of bands through the contexts", instrumentText (cutText, cutText), { 512, true, true } },
        { "two sets of bands", instrumentText (cutText, boostText), {} },
        { "two sets of bands through the contexts in blocks of 333", instrumentText (cutText, boostText),
          { 333, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = play (c.sfz, allNotes(), c.options);
        auto own = c.options;
        own.shared = false;

        EXPECT_GT (output.getMagnitude (0, 0, numSamples), 0.2f);
        EXPECT_LT (maxDifference (output, play (c.sfz, allNotes(), own)), 2.0e-6f);
        // The bands are heard: without them the output is another.
        EXPECT_GT (maxDifference (output, play (instrumentText ("", ""), allNotes(), c.options)), 0.01f);
    }
}

// Bands an LFO moves are the voice's own from the start, even while the LFO waits out its delay and
// the bands still stand where they started.
TEST (VoiceManagerSharedEq, BandsAnLfoMovesStayTheVoicesOwn)
{
    for (const auto lfoMovesBands : { false, true })
    {
        SCOPED_TRACE (lfoMovesBands ? "an LFO on the first band's gain" : "no LFO");
        auto region = test::makePlaybackRegion (test::makeSineSample (440.0, 48000));
        region.region.play.eqBands[0] = { 1000.0, 1.0, -12.0 };
        const auto instrument = test::makeInstrument ({ region });
        VoiceStartModifiers modifiers;
        modifiers.lfos[0].frequency = 2.0f;
        modifiers.lfos[0].delay = 1.0f;
        modifiers.lfos[0].eqGainDb[0] = lfoMovesBands ? 6.0f : 0.0f;

        SamplerVoice voice;
        voice.prepare (48000.0);
        voice.start (instrument, 0, 60, 100, 1, modifiers, false, 1.0f, false);
        juce::AudioBuffer<float> output (2, 2048);
        output.clear();
        const MidiModulationState midi;
        voice.render (output, nullptr, 0, 2048, nullptr, midi, SampleInterpolationMode::normal);

        EXPECT_TRUE (voice.eq.keepsStartBands());
        EXPECT_EQ (voice.mayShareEq(), ! lfoMovesBands);
    }
}

// Past its attack a voice's gains may still move, and its release ends it, with the bus after its
// gains where its own equaliser sat before them: a moving expression and releases make the two differ
// by far less than what the bands do.
TEST (VoiceManagerSharedEq, MovingGainsAndReleasesDifferLittleFromTheVoicesOwnEqualisers)
{
    const auto render = [] (bool shared)
    {
        VoiceManagerRig rig (instrumentText (cutText, cutText));
        rig.manager->setEqualisersShared (shared);
        const auto events = eventsOf (releasedNotes);
        juce::AudioBuffer<float> output (2, numSamples);
        for (int start = 0, b = 0; start < numSamples; start += 512, ++b)
        {
            std::vector<test::TimedMessage> block;
            for (const auto& event : events)
                if (event.sampleTime >= start && event.sampleTime < start + 512)
                    block.push_back ({ event.sampleTime - start, event.message });
            block.insert (block.begin(),
                          { 0, juce::MidiMessage::controllerEvent (1, 11, 64 + (int) std::lround (60.0 * std::sin (0.4 * b))) });
            const auto rendered = test::renderPerformance (rig.driver, block, std::min (512, numSamples - start), 512);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, rendered, ch, 0, rendered.getNumSamples());
        }
        return output;
    };

    const auto shared = render (true), own = render (false);
    const auto difference = maxDifference (shared, own);
    const auto bandsDifference = maxDifference (own, [] {
        VoiceManagerRig rig (instrumentText ("", ""));
        return test::renderPerformance (rig.driver, eventsOf (releasedNotes), numSamples, 512);
    }());
    EXPECT_GT (difference, 0.0f);
    EXPECT_LT (difference, 0.05f * bandsDifference) << difference << " against " << bandsDifference;
}

// A voice takes a bus only while its bands stay as they started: bands a controller moves keep the
// voice's own equaliser, and so does a manager told not to share; velocity forms give each velocity
// bands of its own, shared by the voices of that velocity.
TEST (VoiceManagerSharedEq, OnlyFixedBandsShareABus)
{
    struct Case
    {
        const char* name;
        juce::String opcodes;
        bool shared;
        bool onBus;
    };
    const Case cases[] = {
        { "fixed bands", cutText, true, true },
        { "bands on a controller", juce::String (cutText) + " eq1_gain_oncc1=12", true, false },
        { "velocity forms", juce::String (cutText) + " eq1_vel2gain=6", true, true },
        { "sharing off", cutText, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (instrumentText (c.opcodes, c.opcodes));
        rig.manager->setEqualisersShared (c.shared);
        rig.noteOn (50, 100);
        rig.noteOn (52, 40);
        rig.render (1024);

        for (const auto key : { 50, 52 })
        {
            auto* voice = rig.findVoice (0, key);
            ASSERT_NE (voice, nullptr);
            EXPECT_TRUE (voice->eq.isActive());
            EXPECT_EQ (voice->eqShared, c.onBus) << key;
        }
    }
}

// Straight into the output, the send buses get the shared equaliser's output at the group's send
// level, as they got each voice's equalised samples.
TEST (VoiceManagerSharedEq, SendsHearTheSharedEqualiser)
{
    VoiceManagerRig rig (instrumentText (cutText, cutText));
    juce::AudioBuffer<float> sendBuffers[4];
    auto pointers = std::make_shared<VoiceManager::SendBuffers>();
    for (int k = 0; k < 4; ++k)
    {
        sendBuffers[k].setSize (2, 512);
        (*pointers)[(size_t) k] = &sendBuffers[k];
    }
    rig.driver.sends = pointers;

    const auto events = eventsOf (releasedNotes);
    juce::AudioBuffer<float> block (2, 512);
    auto worst = 0.0f, peak = 0.0f;
    for (int start = 0; start < numSamples; start += 512)
    {
        juce::MidiBuffer midi;
        for (const auto& event : events)
            if (event.sampleTime >= start && event.sampleTime < start + 512)
                midi.addEvent (event.message, event.sampleTime - start);
        for (auto& send : sendBuffers)
            send.clear();

        rig.driver.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                worst = std::max (worst, std::abs (sendBuffers[0].getSample (ch, i) - 0.5f * block.getSample (ch, i)));
                peak = std::max (peak, std::abs (block.getSample (ch, i)));
            }
        EXPECT_EQ (sendBuffers[1].getMagnitude (0, 0, 512), 0.0f);
    }

    EXPECT_GT (peak, 0.2f);
    EXPECT_LT (worst, 1.0e-6f);
    EXPECT_TRUE (rig.findVoice (0, 50)->eqShared);
}

// Warmed up, the shared equalisers take nothing from the heap while voices come, join their buses and go.
TEST (VoiceManagerSharedEq, RendersWithoutAllocating)
{
    for (const auto contexts : { false, true })
    {
        SCOPED_TRACE (contexts ? "through the contexts" : "straight into the output");
        VoiceManagerRig rig (instrumentText (cutText, boostText));
        if (contexts)
            rig.driver.contextCallback = [] (const juce::String&, const juce::String&, juce::AudioBuffer<float>&)
            { return false; };

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer none, starts, stops;
        starts.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 100);
        starts.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 300);
        stops.addEvent (juce::MidiMessage::noteOff (1, 50, (juce::uint8) 64), 200);
        rig.driver.processBlock (block, starts);
        for (int b = 0; b < 4; ++b)
            rig.driver.processBlock (block, none);

        test::AllocationProbe probe;
        starts.clear (0, 200); // the second note alone, again
        rig.driver.processBlock (block, starts);
        for (int b = 0; b < 3; ++b)
            rig.driver.processBlock (block, none);
        rig.driver.processBlock (block, stops);
        for (int b = 0; b < 8; ++b)
            rig.driver.processBlock (block, none);
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        EXPECT_TRUE (rig.findVoice (1, 70)->eqShared);
    }
}
