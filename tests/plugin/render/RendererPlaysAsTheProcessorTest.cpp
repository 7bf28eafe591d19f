// What the offline renderer plays against what the processor plays as a host drives it: a file opens
// with the same load defaults (one without effects gets the mode's default send reverb), the render
// equals the host's bounce of the same MIDI, and the effects play the same at any block size.
#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::plugin::test
{
namespace
{
using Channels = std::array<std::vector<float>, 2>;

constexpr double rate = 48000.0;

/** How a host calls the processor in its bounce: offline as fast as it can, or saying it plays in real time,
    either as fast as it can or each block a block's time after the one before, as a device calls. */
struct HostRun
{
    bool isOffline = true;
    bool atRealTimePace = false;
};

class RendererPlaysAsTheProcessorTest : public OfflineRenderTest
{
protected:
    /** The user's defaults as the program ships them, the tone mode's send reverb among them (the
        fixture's user keeps no default effects). */
    static void useBuiltInDefaults()
    {
        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
            ASSERT_TRUE (defaults_store::saveForMode (mode, defaults_store::makeHardcodedDefaults (mode)));
    }

    /** A sine sample of a second and two notes on it, the second released a quarter second after it
        starts. */
    juce::File writeSample()
    {
        return writeMonoWav (
            "samples/tone.wav", (int) rate, rate,
            [] (int i) { return 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate); });
    }

    juce::File writeNotes()
    {
        return writeMidi (
            "notes.mid",
            { { { 0, noteOn (60, 100) }, { 240, noteOff (60) }, { 960, noteOn (64, 90) }, { 1200, noteOff (64) } } });
    }

    /** velmora-render's output WAV. */
    Channels renderWithTheCommand (const juce::File& instrument, const juce::File& midi, int blockSize)
    {
        const auto wav = folder.getFolder().getChildFile ("render-" + juce::String (blockSize) + ".wav");
        const auto ran = run ({ "--sfz", instrument.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                                wav.getFullPathName(), "--block", juce::String (blockSize) });
        EXPECT_EQ (ran.exitCode, 0) << ran.err;

        Channels channels;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (wav.createInputStream().release(), true));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no WAV at " << wav.getFullPathName();
            return channels;
        }
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            channels[(size_t) ch].assign (audio.getReadPointer (ch), audio.getReadPointer (ch) + audio.getNumSamples());
        return channels;
    }

    /** The processor as a host plays the file: prepared, the file opened through the processor's own
        file opener, then a bounce of numFrames frames (prepared again, then the MIDI's blocks). The samples
        stream from the disk (the fast-disk default); streamingWaits, where given, receives how many chunks
        waited for their pages. */
    Channels bounceInAHost (const juce::File& instrument, const juce::File& midi, int blockSize, std::size_t numFrames,
                            HostRun run = {}, std::uint64_t* streamingWaits = nullptr)
    {
        VelmoraAudioProcessor processor (processorOptions());
        processor.setNonRealtime (run.isOffline);
        processor.setSampleInterpolationMode (engine::SampleInterpolationMode::high); // the render's
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        auto opened = InstrumentFileOpener::prepareFirstFile (processor, { instrument });
        EXPECT_TRUE (opened.success);
        EXPECT_TRUE (InstrumentFileOpener::finishActivation (processor, opened));

        processor.prepareToPlay (rate, blockSize);
        const auto score = engine::MidiScore::readFile (midi, rate);
        EXPECT_TRUE (score.success) << score.error;

        Channels channels;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer events;
        std::size_t next = 0;
        for (std::size_t start = 0; start < numFrames; start += (std::size_t) blockSize)
        {
            events.clear();
            for (; next < score.score.events.size() &&
                   score.score.events[next].samplePosition < (std::int64_t) (start + (std::size_t) blockSize);
                 ++next)
            {
                const auto& event = score.score.events[next];
                events.addEvent (event.bytes.data(), event.numBytes,
                                 (int) (event.samplePosition - (std::int64_t) start));
            }
            processor.processBlock (block, events);
            if (run.atRealTimePace)
                juce::Thread::sleep ((int) std::ceil (1000.0 * blockSize / rate));
            const auto n = std::min ((std::size_t) blockSize, numFrames - start);
            for (int ch = 0; ch < 2; ++ch)
                channels[(size_t) ch].insert (channels[(size_t) ch].end(), block.getReadPointer (ch),
                                              block.getReadPointer (ch) + n);
        }
        processor.releaseResources();
        if (streamingWaits != nullptr)
            *streamingWaits = processor.getStreamingWaitCount();
        return channels;
    }

    /** The largest difference over the frames both hold, and the largest magnitude the longer one holds
        past them (a render ends with the first silent block, so its length rounds to its blocks). */
    struct Difference
    {
        double largest = 0.0, pastTheShorter = 0.0, peak = 0.0;
    };

    static Difference differenceOf (const Channels& a, const Channels& b)
    {
        Difference d;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const auto& x = a[ch];
            const auto& y = b[ch];
            const auto common = std::min (x.size(), y.size());
            for (std::size_t i = 0; i < common; ++i)
            {
                d.largest = std::max (d.largest, (double) std::abs (x[i] - y[i]));
                d.peak = std::max (d.peak, (double) std::abs (x[i]));
            }
            const auto& longer = x.size() > y.size() ? x : y;
            for (std::size_t i = common; i < longer.size(); ++i)
                d.pastTheShorter = std::max (d.pastTheShorter, (double) std::abs (longer[i]));
        }
        return d;
    }

    static double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); }

    /** What a host tells the processor of its transport before each block. */
    struct HostPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (isPlaying);
            info.setTimeInSamples (timeInSamples);
            return info;
        }

        bool isPlaying = false;
        std::int64_t timeInSamples = 0;
    };

    /** Blocks of the host's transport, the MIDI's events placed with its frame 0 at the transport's
        scoreStart (none while stopped); appends numFrames frames when a destination is given. */
    static void playBlocks (VelmoraAudioProcessor& processor, HostPlayHead& head, const engine::MidiScore& score,
                            std::int64_t scoreStart, std::size_t numFrames, int blockSize, Channels* destination)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer events;
        for (std::size_t done = 0; done < numFrames; done += (std::size_t) blockSize)
        {
            events.clear();
            if (head.isPlaying)
                for (const auto& event : score.events)
                {
                    const auto at = scoreStart + event.samplePosition - head.timeInSamples;
                    if (at >= 0 && at < blockSize)
                        events.addEvent (event.bytes.data(), event.numBytes, (int) at);
                }

            processor.processBlock (block, events);
            if (head.isPlaying)
                head.timeInSamples += blockSize;

            const auto n = std::min ((std::size_t) blockSize, numFrames - done);
            if (destination != nullptr)
                for (int ch = 0; ch < 2; ++ch)
                    (*destination)[(size_t) ch].insert ((*destination)[(size_t) ch].end(), block.getReadPointer (ch),
                                                        block.getReadPointer (ch) + n);
        }
    }
};

// A file of another program and one of this program's own without effects: the renderer gives each the
// effects the processor's file opener gives it (the own file the tone mode's send reverb, which rings on
// for seconds after the last note; the other program's file none, so its render ends with its notes),
// and its render equals a host's bounce of the same MIDI at the same block size.
TEST_F (RendererPlaysAsTheProcessorTest, ARenderEqualsTheHostsBounce)
{
    useBuiltInDefaults();
    writeSample();
    const auto midi = writeNotes();
    struct Case
    {
        juce::File file;
        bool rings;
    };
    const Case cases[]{
        { folder.writeText ("foreign.sfz", "<region> sample=samples/tone.wav pitch_keycenter=60\n"), false },
        { folder.writeText ("own.sfz", "// Velmora: Tone\n<group> group_label=Tone\n<region> sample=samples/tone.wav "
                                       "pitch_keycenter=60\n"),
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto rendered = renderWithTheCommand (c.file, midi, 512);
        // The notes end 1.25 s in.
        ASSERT_GT (rendered[0].size(), (std::size_t) (1.25 * rate));
        const auto bounced = bounceInAHost (c.file, midi, 512, rendered[0].size());

        const auto difference = differenceOf (rendered, bounced);
        EXPECT_GT (difference.peak, 0.05);
        EXPECT_LT (difference.largest, 1.0e-6);

        if (! c.rings)
        {
            EXPECT_LT (rendered[0].size(), (std::size_t) (1.3 * rate)) << "no tail past the notes";
            continue;
        }

        // The default reverb still rings half a second after the notes.
        ASSERT_GT (rendered[0].size(), (std::size_t) (2.0 * rate));
        double late = 0.0;
        for (const auto& channel : rendered)
            for (auto i = (std::size_t) (1.7 * rate); i < (std::size_t) (1.8 * rate); ++i)
                late = std::max (late, (double) std::abs (channel[i]));
        EXPECT_GT (late, 1.0e-3);
    }
}

// A host that keeps the plug-in running, stopped, between two bounces: the default send reverb's modulation
// runs on through the silence, yet every playback start, after any length of silence, plays what the
// renderer plays. A host that never says it started (the transport playing all along) shows why: its
// bounce lands wherever the modulation stood.
TEST_F (RendererPlaysAsTheProcessorTest, EveryPlaybackStartOfAHostRepeatsTheRender)
{
    useBuiltInDefaults();
    writeSample();
    const auto midi = writeNotes();
    // A file of this program's own, which takes the default send reverb.
    const auto file = folder.writeText ("own.sfz", "// Velmora: Tone\n<group> group_label=Tone\n"
                                                   "<region> sample=samples/tone.wav pitch_keycenter=60\n");
    const auto rendered = renderWithTheCommand (file, midi, 512);
    ASSERT_GT (rendered[0].size(), (std::size_t) (2.0 * rate));
    const auto score = engine::MidiScore::readFile (midi, rate);
    ASSERT_TRUE (score.success) << score.error;

    struct Case
    {
        const char* name;
        bool isOffline;
        bool saysItStarts;
    };
    const Case cases[]{ { "real time", false, true },
                        { "offline", true, true },
                        { "never says it starts", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelmoraAudioProcessor processor (processorOptions());
        // The render's reading of the samples: whole in memory, the offline interpolation.
        ASSERT_TRUE (processor.setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr));
        processor.setSampleInterpolationMode (engine::SampleInterpolationMode::high);
        processor.setNonRealtime (c.isOffline);
        HostPlayHead head;
        head.isPlaying = ! c.saysItStarts;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);

        auto opened = InstrumentFileOpener::prepareFirstFile (processor, { file });
        ASSERT_TRUE (opened.success);
        ASSERT_TRUE (InstrumentFileOpener::finishActivation (processor, opened));

        // The effects are made ready on their worker while the host plays on.
        for (int i = 0; i < 2000 && processor.getFxEngine().isPreparationPending(); ++i)
        {
            playBlocks (processor, head, {}, 0, 512, 512, nullptr);
            juce::Thread::sleep (1);
        }

        for (const auto stoppedSeconds : { 1.3, 0.45 })
        {
            SCOPED_TRACE (stoppedSeconds);
            head.isPlaying = ! c.saysItStarts;
            playBlocks (processor, head, {}, 0, (std::size_t) (stoppedSeconds * rate), 512, nullptr);

            // A start from the session's beginning; the transport that never stopped plays on instead.
            if (c.saysItStarts)
                head.timeInSamples = 0;
            head.isPlaying = true;
            Channels bounced;
            playBlocks (processor, head, score.score, head.timeInSamples, rendered[0].size(), 512, &bounced);

            const auto difference = differenceOf (rendered, bounced);
            EXPECT_GT (difference.peak, 0.05);
            if (c.saysItStarts)
                EXPECT_LT (difference.largest, 1.0e-6);
            else
                EXPECT_GT (difference.largest, 1.0e-4);
        }
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }
}

// The tail the processor reports to a host is the one the renderer plays: a reverb's ring (here in the
// send and in a group's own rack) ends within it, and not long before.
TEST_F (RendererPlaysAsTheProcessorTest, TheReportedTailHoldsTheRenderersTail)
{
    writeSample();
    const auto oneNote = writeMidi ("one.mid", { { { 0, noteOn (60, 100) }, { 240, noteOff (60) } } });
    const auto score = engine::MidiScore::readFile (oneNote, rate);
    ASSERT_TRUE (score.success) << score.error;

    struct Case
    {
        const char* name;
        const char* global;
        const char* group;
    };
    const Case cases[]{
        { "send reverb", "brevont_send_fx1=reverb brevont_send_fx1_amount=50 brevont_send_fx1_time=2", "" },
        { "group reverb", "", "brevont_group_fx1=reverb brevont_group_fx1_time=1.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.writeText ("tail.sfz", juce::String ("// Velmora: Tone\n<global> ") + c.global +
                                                            "\n<group> group_label=Tone ampeg_release=0.01 " + c.group +
                                                            "\n<region> sample=samples/tone.wav pitch_keycenter=60\n");
        const auto rendered = renderWithTheCommand (file, oneNote, 512);

        VelmoraAudioProcessor processor (processorOptions());
        processor.prepareToPlay (rate, 512);
        auto opened = InstrumentFileOpener::prepareFirstFile (processor, { file });
        ASSERT_TRUE (opened.success);
        ASSERT_TRUE (InstrumentFileOpener::finishActivation (processor, opened));
        const auto tail = processor.getTailLengthSeconds();
        processor.releaseResources();

        const auto ringSeconds = (double) rendered[0].size() / rate - (double) score.score.lengthInSamples / rate;
        EXPECT_LE (ringSeconds, tail + 0.05);
        EXPECT_GE (ringSeconds, 0.7 * tail);
        EXPECT_LE (tail, VelmoraAudioProcessor::maxTailSeconds);
    }
}

// Each effect in the master rack, the send rack and a group's own rack plays the same whether the
// render runs in blocks of 64, 512 or 1024 frames: within -100 dB of the signal's peak of each other. A
// group's own effects ring on after its last voice ends, so its tail too is the same at every size.
TEST_F (RendererPlaysAsTheProcessorTest, EffectsPlayTheSameAtEveryBlockSize)
{
    writeSample();
    const auto midi = writeNotes();
    const char* const effects[]{ "reverb", "delay", "eq", "phaser", "chorus", "compressor", "amplifier" };
    const char* const racks[]{ "master", "send", "group" };

    for (const auto* effect : effects)
        for (const juce::String rack : racks)
        {
            SCOPED_TRACE (juce::String (effect) + " in the " + rack + " rack");
            const auto slot = "brevont_" + rack + "_fx1";
            const auto opcodes = slot + "=" + effect + " " + slot + "_amount=50";
            const auto isGroupRack = rack == "group";
            const auto file = folder.writeText (
                "fx.sfz", "// Velmora: Tone\n<global> " + (isGroupRack ? juce::String() : opcodes) +
                              "\n<group> group_label=Tone " + (isGroupRack ? opcodes : juce::String()) +
                              "\n<region> sample=samples/tone.wav pitch_keycenter=60\n");
            const auto reference = renderWithTheCommand (file, midi, 512);

            for (const auto blockSize : { 64, 1024 })
            {
                SCOPED_TRACE (blockSize);
                const auto difference = differenceOf (reference, renderWithTheCommand (file, midi, blockSize));
                ASSERT_GT (difference.peak, 0.01);
                EXPECT_LT (decibels (difference.largest / difference.peak), -100.0);
                EXPECT_LT (difference.pastTheShorter, 1.0e-5);
            }
        }
}

// A score that begins with a silence longer than an effect's hold: the effect falls asleep on it and
// wakes with the first note at the same frame and in the same state whatever the block size, however
// many blocks of that size the load took before the score.
TEST_F (RendererPlaysAsTheProcessorTest, AnEffectAsleepBeforeTheFirstNotePlaysTheSameAtEveryBlockSize)
{
    writeSample();
    const auto midi = writeMidi ("late.mid", { { { 480, noteOn (60, 100) }, { 720, noteOff (60) } } });

    for (const auto* effect : { "reverb", "chorus", "phaser", "delay" })
    {
        SCOPED_TRACE (effect);
        const auto file = folder.writeText ("late.sfz", juce::String ("// Velmora: Tone\n<global> brevont_send_fx1=") +
                                                            effect + " brevont_send_fx1_amount=50\n<group> group_label=Tone"
                                                            "\n<region> sample=samples/tone.wav pitch_keycenter=60\n");
        const auto reference = renderWithTheCommand (file, midi, 512);

        for (const auto blockSize : { 64, 1024, 4096 })
        {
            SCOPED_TRACE (blockSize);
            const auto difference = differenceOf (reference, renderWithTheCommand (file, midi, blockSize));
            ASSERT_GT (difference.peak, 0.01);
            EXPECT_LT (decibels (difference.largest / difference.peak), -100.0);
        }
    }
}

// The tail goes on through the silence an effect leaves before its echo, on either channel, and ends with
// the last block that sounded: each render holds everything a host's longer bounce of the same MIDI
// holds, and equals it sample for sample. A delay longer than a block (wet only, so nothing sounds
// between its echoes) and a long reverb predelay each leave such a gap; without them a render ends
// where it always has, with the first silent block after the score (64000 frames for these notes).
TEST_F (RendererPlaysAsTheProcessorTest, TheTailHoldsEveryEchoAndEndsWithTheLastSound)
{
    const auto delayIn = [] (const juce::String& rack)
    {
        const auto slot = "brevont_" + rack + "_fx1";
        return slot + "=delay " + slot + "_time=700 " + slot + "_feedback=30 " + slot + "_mix=100 " + slot +
               "_amount=100";
    };
    // The notes at the sample's own pitch.
    const auto oneNote = writeMidi ("one.mid", { { { 0, noteOn (60, 100) }, { 240, noteOff (60) } } });
    const auto twoNotes = writeMidi (
        "two.mid", { { { 0, noteOn (60, 100) }, { 240, noteOff (60) }, { 960, noteOn (60, 90) }, { 1200, noteOff (60) } } });

    struct Case
    {
        const char* name;
        juce::String global, region;
        juce::File midi;
        std::size_t minFrames, maxFrames;
    };
    // Echoes every 0.7 s at 0.3 of the one before: below the threshold about 8 s after the notes.
    const Case cases[]{
        { "a master delay of 700 ms", delayIn ("master"), {}, twoNotes, 5 * 48000, 10 * 48000 },
        { "a send delay of 700 ms", delayIn ("send"), "effect1=100", twoNotes, 5 * 48000, 10 * 48000 },
        { "a hard right note through a master delay", delayIn ("master"), "pan=100", twoNotes, 5 * 48000, 10 * 48000 },
        { "a reverb with a predelay of 500 ms",
          "brevont_master_fx1=reverb brevont_master_fx1_late_pre=500 brevont_master_fx1_time=0.1 "
          "brevont_master_fx1_mix=100",
          {}, oneNote, 48000, 10 * 48000 },
        { "no effect", {}, {}, twoNotes, 64000, 64000 },
        { "a hard right note without an effect", {}, "pan=100", twoNotes, 64000, 64000 },
    };

    writeSample();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.writeText ("tail.sfz", "// Velmora: Tone\n<global> " + c.global +
                                                            "\n<group> group_label=Tone\n<region> "
                                                            "sample=samples/tone.wav pitch_keycenter=60 " +
                                                            c.region + "\n");
        const auto rendered = renderWithTheCommand (file, c.midi, 512);
        const auto length = rendered[0].size();
        EXPECT_GE (length, c.minFrames);
        EXPECT_LE (length, c.maxFrames);
        ASSERT_EQ (length % 512, 0u);

        const auto bounced = bounceInAHost (file, c.midi, 512, length + (std::size_t) (4.0 * rate));
        const auto difference = differenceOf (rendered, bounced);
        EXPECT_GT (difference.peak, 0.01);
        EXPECT_LT (difference.largest, 1.0e-6);
        EXPECT_LE (difference.pastTheShorter, OfflineRenderer::silenceThreshold);

        // The silence between the echoes is written as it was played, not as zeros; a note panned hard right
        // leaves the left channel silent throughout.
        double quietDifference = 0.0, left = 0.0;
        std::size_t quietFrames = 0;
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < length; ++i)
                if (std::abs (bounced[ch][i]) <= OfflineRenderer::silenceThreshold && bounced[ch][i] != 0.0f)
                {
                    ++quietFrames;
                    quietDifference = std::max (quietDifference, (double) std::abs (rendered[ch][i] - bounced[ch][i]));
                }
        for (const auto sample : rendered[0])
            left = std::max (left, (double) std::abs (sample));
        EXPECT_EQ (quietDifference, 0.0) << quietFrames << " quiet frames";
        if (c.region.contains ("pan=100"))
            EXPECT_LE (left, OfflineRenderer::silenceThreshold);

        // No silence held at the end: the last block sounded.
        double last = 0.0;
        for (const auto& channel : rendered)
            for (auto i = length - 512; i < length; ++i)
                last = std::max (last, (double) std::abs (channel[i]));
        EXPECT_GT (last, OfflineRenderer::silenceThreshold);
    }
}

// A host's track bounce that says it plays in real time but calls far faster, in blocks of 8192 frames: the
// voices wait for the pages they stream from the disk, so the bounce has none of the dropouts a player
// reads where a page has not arrived and equals velmora-render's output. Blocks that long play a note past
// its sample's head within one call, so the same host at a device's pace waits too (within a share of each
// block's time); in blocks of 512 at a device's pace it never waits on the disk. Each run streams a sample
// of its own, so no page is in memory before it starts.
TEST_F (RendererPlaysAsTheProcessorTest, ABounceInLongBlocksWaitsForTheDiskAndOneInShortBlocksAtRealTimePaceDoesNot)
{
    // The notes of writeNotes a second later, past the bounce's first blocks, in which its pace shows.
    const auto midi = writeMidi ("late.mid", { { { 960, noteOn (60, 100) },
                                                 { 1200, noteOff (60) },
                                                 { 1920, noteOn (64, 90) },
                                                 { 2160, noteOff (64) } } });
    struct Case
    {
        const char* name;
        HostRun run;
        int blockSize;
    };
    const Case cases[]{ { "faster than real time", { false, false }, 8192 },
                        { "long blocks at real-time pace", { false, true }, 8192 },
                        { "short blocks at real-time pace", { false, true }, 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = juce::String ("case-") + juce::String ((int) (&c - cases));
        const auto sample = "samples/" + name + ".wav";
        // Two seconds of a sine: far past the 4096 frames the fast-disk mode keeps in memory.
        writeMonoWav (sample, 2 * (int) rate, rate, [] (int i)
                      { return 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate); });
        const auto file = folder.writeText (name + ".sfz", "<region> sample=" + sample + " pitch_keycenter=60\n");

        std::uint64_t waits = 0;
        const auto bounced = bounceInAHost (file, midi, c.blockSize, (std::size_t) (2.5 * rate), c.run, &waits);
        if (c.blockSize < 4096)
        {
            EXPECT_EQ (waits, 0u);
            continue;
        }

        EXPECT_GT (waits, 0u);
        const auto rendered = renderWithTheCommand (file, midi, c.blockSize);
        ASSERT_GT (rendered[0].size(), (std::size_t) (2.25 * rate));
        const auto difference = differenceOf (rendered, bounced);
        EXPECT_GT (difference.peak, 0.05);
        EXPECT_LT (difference.largest, 1.0e-6);
    }
}
} // namespace
} // namespace velmora::plugin::test
