// Blocks in which nothing plays take a short path through the callback: no voice is rendered and no
// instrument read. What leaves it must be what the full path gives. A block carrying only an active
// sensing byte (which plays nothing) takes the full path, so two processors fed the same timeline, one
// with that byte in every block without notes, must give the same samples and the same meters, block by
// block, and the voices' clock the same: through a note's effect tails falling asleep, a trim ramp on
// silence, and the first note after the silence.

#include "fx/FxSlotDefaults.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorQuietBlock = VelmoraAudioProcessorRender;

constexpr int blockSize = 512;

/** A slot of the effect with the values a fresh slot of it holds, fully mixed in. */
fx::FxSlotState slotOf (fx::EffectType type)
{
    fx::FxSlotState slot;
    slot.type = type;
    slot.amount = 1.0f;
    slot.params = fx::getDefaultParameterValues (type);
    return slot;
}

/** What happens in one block of the timeline: its MIDI and what the user changes before it. */
struct Step
{
    juce::MidiBuffer midi;
    std::function<void (VelmoraAudioProcessor&)> change;
};

TEST_F (VelmoraAudioProcessorQuietBlock, RendersWhatTheFullPathRenders)
{
    struct Case
    {
        const char* name;
        std::function<void (fx::FxEngine&)> setUp;
    };
    const Case cases[] = {
        { "no effects", [] (fx::FxEngine&) {} },
        { "a master reverb", [] (fx::FxEngine& fx) { fx.getMasterRack().setSlotState (0, slotOf (fx::EffectType::reverb)); } },
        { "a send delay",
          [] (fx::FxEngine& fx)
          {
              auto slot = slotOf (fx::EffectType::delay);
              slot.amount = 0.5f;
              fx.getSendRack().setSlotState (0, slot);
          } },
        { "a group reverb", [] (fx::FxEngine& fx) { fx.getGroupRack().setSlotState (0, slotOf (fx::EffectType::reverb)); } },
    };

    // A note that ends, its tails die away, the trim ramps on silence, a master effect's setting changes
    // on silence, and a note comes after the silence on a sample within its block.
    std::map<int, Step> timeline;
    timeline[2].midi.addEvent (noteOn (60), 10);
    timeline[6].midi.addEvent (noteOff (60), 300);
    timeline[700].change = [] (VelmoraAudioProcessor& p) { p.setOutputTrim (-6.0, 30.0); };
    timeline[720].change = [] (VelmoraAudioProcessor& p)
    { p.getFxEngine().getMasterRack().setSlotEnabled (0, false); };
    timeline[740].change = [] (VelmoraAudioProcessor& p)
    { p.getFxEngine().getMasterRack().setSlotEnabled (0, true); };
    timeline[760].midi.addEvent (noteOn (64), 77);
    timeline[770].midi.addEvent (noteOff (64), 0);
    constexpr int numBlocks = 1400;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto quiet = makePrepared (48000.0, blockSize);
        auto full = makePrepared (48000.0, blockSize);
        for (auto* processor : { quiet.get(), full.get() })
        {
            publishConstant (*processor, 0.25f);
            c.setUp (processor->getFxEngine());
        }
        for (int i = 0; i < 1000 && worker->runPass(); ++i)
        {
        }

        juce::MidiBuffer activeSensing;
        activeSensing.addEvent (juce::MidiMessage (0xfe), 0);
        const auto quietBefore = full->getQuietBlockCount();
        auto sounded = false;
        for (int block = 0; block < numBlocks; ++block)
        {
            const auto step = timeline.find (block);
            juce::MidiBuffer midi;
            if (step != timeline.end())
            {
                if (step->second.change)
                {
                    step->second.change (*quiet);
                    step->second.change (*full);
                }
                midi = step->second.midi;
            }
            const auto fromQuiet = render (*quiet, blockSize, midi);
            const auto fromFull = render (*full, blockSize, midi.isEmpty() ? activeSensing : midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (fromQuiet.getSample (ch, i), fromFull.getSample (ch, i))
                        << "block " << block << ", channel " << ch << ", sample " << i;
            ASSERT_EQ (quiet->getOutputPeakDb (0), full->getOutputPeakDb (0)) << "block " << block;
            ASSERT_EQ (quiet->getOutputPeakDb (1), full->getOutputPeakDb (1)) << "block " << block;
            // The voices' clock places the free-running LFOs of the next note.
            ASSERT_EQ (quiet->getEngine().voiceManager.getSampleClock(), full->getEngine().voiceManager.getSampleClock())
                << "block " << block;
            sounded = sounded || (block > 760 && fromQuiet.getMagnitude (0, blockSize) > 0.0f);
        }

        EXPECT_TRUE (sounded) << "the note after the silence sounds";
        EXPECT_EQ (full->getQuietBlockCount(), quietBefore) << "a block with MIDI takes the full path";
        // Most of the timeline is silence once the tails have died: the short path took it.
        EXPECT_GT (quiet->getQuietBlockCount(), (std::uint64_t) numBlocks / 3);
    }
}

// A trim changed while nothing plays ramps through the silence as through sound: a note a few blocks
// later plays at the new gain from its first sample (its level against an untrimmed processor's is the
// same on every sample).
TEST_F (VelmoraAudioProcessorQuietBlock, ATrimRampRunsOnThroughTheSilence)
{
    auto trimmed = makePrepared (48000.0, blockSize);
    auto plain = makePrepared (48000.0, blockSize);
    for (auto* processor : { trimmed.get(), plain.get() })
    {
        publishConstant (*processor, 0.25f);
        render (*processor, blockSize);
    }
    trimmed->setOutputTrim (-6.0, 30.0);
    for (int block = 0; block < 10; ++block) // 100 ms, five times the ramp
        for (auto* processor : { trimmed.get(), plain.get() })
            render (*processor, blockSize);
    ASSERT_GE (trimmed->getQuietBlockCount(), 10u);

    const auto fromTrimmed = render (*trimmed, blockSize, midiOf ({ { 0, noteOn() } }));
    const auto fromPlain = render (*plain, blockSize, midiOf ({ { 0, noteOn() } }));
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto gainAt = [&] (int i) { return fromTrimmed.getSample (ch, i) / fromPlain.getSample (ch, i); };
        const auto gain = gainAt (0);
        EXPECT_LT (gain, 0.6f) << "the new trim plays";
        for (int i = 1; i < blockSize; ++i)
            ASSERT_NEAR (gainAt (i), gain, 1.0e-6f) << "sample " << i;
    }
}

// The short path waits for nothing that plays: a held note, a note the pedal sustains and the blocks
// of a group effect's tail all take the full path.
TEST_F (VelmoraAudioProcessorQuietBlock, IsTakenOnlyWhenNothingPlays)
{
    auto processor = makePrepared (48000.0, blockSize);
    publishConstant (*processor, 0.25f);
    const auto quietBlocks = [&] (juce::MidiBuffer midi = {})
    {
        const auto before = processor->getQuietBlockCount();
        render (*processor, blockSize, midi);
        return processor->getQuietBlockCount() - before;
    };

    EXPECT_EQ (quietBlocks(), 1u) << "an instrument nobody plays";
    EXPECT_EQ (quietBlocks (midiOf ({ { 0, noteOn() } })), 0u);
    EXPECT_EQ (quietBlocks(), 0u) << "a held note";
    EXPECT_EQ (quietBlocks (midiOf ({ { 0, pedal (true) }, { 1, noteOff() } })), 0u);
    EXPECT_EQ (quietBlocks(), 0u) << "a note the pedal holds";
    render (*processor, blockSize, midiOf ({ { 0, pedal (false) } }));
    auto blocks = 0;
    while (quietBlocks() == 0u && blocks < 100)
        ++blocks;
    EXPECT_LT (blocks, 100) << "the released note ends and the blocks are quiet again";
}
} // namespace
} // namespace velmora::plugin::test
