// SFZ files of other programs play what they state and nothing of this program's own mode defaults: no
// effects, no vibrato routes, no group voice limit, SFZ's envelope defaults; "<global>" carries the
// group settings; a stated "off_time" fades a stopped voice over that time. Rendered through the audio
// processor (and the render command) with the samples asserted on.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::plugin::test
{
namespace
{
class ForeignFileDefaultsRenderTest : public ForeignSfzRenderTest
{
protected:
    static constexpr int second = 48000;

    ForeignFileDefaultsRenderTest()
    {
        // 440 cycles of 440 Hz in one second: looped whole, it plays at its pitch for as long as a case needs.
        writeMonoWav ("samples/a440.wav", second, rate,
                      [] (int i)
                      { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate); });
        writeMonoWav ("samples/zero.wav", 64, rate, [] (int) { return 0.0f; });
        writeMonoWav ("samples/quiet.wav", 64, rate, [] (int) { return 0.01f; });
    }

    static juce::String a440Region (const juce::String& opcodes = {})
    {
        return "<region> sample=a440.wav loop_mode=loop_continuous loop_start=0 loop_end=47999 pitch_keycenter=69 " +
               opcodes + "\n";
    }

    /** The user keeps the program's own default effects for each mode, the send reverb among them. */
    static void keepBuiltInDefaultEffects()
    {
        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
            ASSERT_TRUE (defaults_store::saveForMode (mode, defaults_store::makeHardcodedDefaults (mode)));
    }

    /** RMS in dB of both channels over a span of frames; frames past the end are silence. */
    static double rmsDb (const std::vector<float>& left, const std::vector<float>& right, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            if ((std::size_t) i < left.size())
                sum += 0.5 * ((double) left[(std::size_t) i] * left[(std::size_t) i] +
                              (double) right[(std::size_t) i] * right[(std::size_t) i]);
        return decibels (std::sqrt (sum / (double) (to - from)));
    }
};

// A 0.3 s note of a file that states no effects leaves nothing behind once its release is over, however
// the file is played; the program's own file still gets the default send reverb it always had.
TEST_F (ForeignFileDefaultsRenderTest, AFileWithoutEffectsLeavesNoTailAfterTheNote)
{
    keepBuiltInDefaultEffects();
    const auto onFrame = second / 10, offFrame = onFrame + (int) (0.3 * second);
    const auto tailFrom = offFrame + (int) (0.7 * second), tailTo = offFrame + (int) (2.1 * second);

    const auto foreign = writeSfz ("plain.sfz", a440Region());
    const auto own = folder.writeText ("own.sfz", "// Velmora: Tone\n<control> default_path=samples/\n" +
                                                      a440Region ("ampeg_release=0.001"));

    const auto renderInProcessor = [&] (const juce::File& sfz)
    {
        const auto rendered = render (sfz, { { onFrame, noteOn (69) }, { offFrame, noteOff (69) } }, 2.6);
        EXPECT_GT (rmsDb (rendered.left, rendered.right, onFrame + 4800, offFrame), -20.0);
        return rmsDb (rendered.left, rendered.right, tailFrom, tailTo);
    };

    // velmora-render plays the file from a MIDI file into a WAV file; the last event only gives the score its length.
    const auto renderByCommand = [&] (const juce::File& sfz)
    {
        const auto midi =
            writeMidi ("note.mid", { { { 96, noteOn (69) }, { 384, noteOff (69) }, { 2496, noteOff (20) } } });
        const auto wav = folder.getFolder().getChildFile (sfz.getFileNameWithoutExtension() + ".wav");
        const auto result =
            run ({ "--sfz", sfz.getFullPathName(), "--midi", midi.getFullPathName(), "--wav", wav.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.err;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::FileInputStream (wav), true));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no WAV written";
            return 0.0;
        }
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        std::vector<float> right (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples());
        EXPECT_GT (rmsDb (left, right, onFrame + 4800, offFrame), -20.0);
        return rmsDb (left, right, tailFrom, tailTo);
    };

    EXPECT_LT (renderInProcessor (foreign), -100.0);
    EXPECT_LT (renderByCommand (foreign), -100.0);
    EXPECT_GT (renderInProcessor (own), -80.0) << "the own file's default reverb";
    EXPECT_GT (renderByCommand (own), -80.0) << "the own file's default reverb";
}

// What such a file states of effects is all it plays with, and a reverb the user adds is saved.
TEST_F (ForeignFileDefaultsRenderTest, TheRacksHoldWhatTheFileStatesAndWhatTheUserAdds)
{
    keepBuiltInDefaultEffects();
    const auto sendSlot = (std::size_t) fx::FxState::slotIndex (fx::RackType::send, 0);
    const auto masterSlot = (std::size_t) fx::FxState::slotIndex (fx::RackType::master, 0);

    OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
    juce::String error;
    ASSERT_TRUE (renderer.loadSfzFile (writeSfz ("plain.sfz", a440Region()), &error, nullptr)) << error;
    auto& processor = renderer.getProcessor();
    EXPECT_EQ (processor.getFxEngine().getState(), fx::FxState()) << "no effect in any rack";

    ASSERT_TRUE (renderer.loadSfzFile (writeSfz ("stated.sfz", "<global> brevont_master_fx1=eq\n" + a440Region()),
                                       &error, nullptr))
        << error;
    auto state = processor.getFxEngine().getState();
    EXPECT_EQ (state.slots[masterSlot].type, fx::EffectType::eq);
    EXPECT_EQ (state.slots[sendSlot].type, fx::EffectType::none);

    // The user puts a reverb in send 1; the save writes it and the saved file brings it back.
    state.slots[sendSlot] = defaults_store::makeHardcodedDefaults (InstrumentPlaybackMode::tone).fx.slots[sendSlot];
    ASSERT_EQ (state.slots[sendSlot].type, fx::EffectType::reverb);
    const auto saved = processor.getEngine().capturePluginDocument (state, {}, nullptr);
    EXPECT_TRUE (saved.contains ("brevont_send_fx1=reverb")) << saved;

    ASSERT_TRUE (renderer.loadSfzFile (folder.writeText ("saved.sfz", saved), &error, nullptr)) << error;
    EXPECT_EQ (processor.getFxEngine().getState().slots[sendSlot].type, fx::EffectType::reverb);
    EXPECT_EQ (processor.getFxEngine().getState().slots[masterSlot].type, fx::EffectType::eq);
}

// The mod wheel and channel aftertouch, fully up, leave the pitch alone: the file routes them nowhere.
TEST_F (ForeignFileDefaultsRenderTest, TheModWheelAndAftertouchDoNotBendTheNote)
{
    const auto sfz = writeSfz ("a440.sfz", a440Region());
    const auto rendered = render (
        sfz,
        { { 0, controller (1, 127) }, { 0, juce::MidiMessage::channelPressureChange (1, 127) }, { 480, noteOn (69) } },
        1.2);

    double lowest = 1.0e9, highest = 0.0;
    for (int from = second / 10; from + 960 <= second; from += 960)
    {
        const auto hz = velmora::test::estimateHz (rendered.left.data() + from, 960, rate);
        lowest = std::min (lowest, hz);
        highest = std::max (highest, hz);
    }
    EXPECT_NEAR (lowest, 440.0, 0.5);
    EXPECT_NEAR (highest, 440.0, 0.5);
}

// Fifty held notes of one group all sound, fifty times as loud as one: the group has no voice limit of
// its own unless the file states one.
TEST_F (ForeignFileDefaultsRenderTest, FiftyHeldNotesSoundAsFiftyVoices)
{
    struct Case
    {
        const char* name;
        const char* group;
        int voices;
    };
    const Case cases[] = { { "no limit stated", "", 50 }, { "polyphony=8", "polyphony=8", 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz (
            "fifty.sfz", "<group> " + juce::String (c.group) +
                             "\n<region> sample=quiet.wav loop_mode=loop_continuous loop_start=0 loop_end=63 lokey=0 "
                             "hikey=127 pitch_keytrack=0\n");
        const auto one = render (sfz, { { 0, noteOn (40) } }, 0.6);

        std::vector<Event> held;
        for (int k = 0; k < 50; ++k)
            held.push_back ({ k * 48, noteOn (40 + k) });
        const auto fifty = render (sfz, held, 0.6);

        EXPECT_NEAR (fifty.levelAt (second / 2) / one.levelAt (second / 2), (double) c.voices, 0.05 * c.voices);
    }
}

// Without "ampeg_release" a note stops as SFZ says, in a millisecond; a stated release still plays.
TEST_F (ForeignFileDefaultsRenderTest, ANoteWithoutAStatedReleaseStopsAtOnce)
{
    struct Case
    {
        const char* name;
        const char* text;
        double mostDb, leastDb; // 10 to 20 ms after the note-off, against the held level
    };
    const Case cases[] = {
        { "nothing stated", "<region> sample=dc.wav\n", -60.0, -1000.0 },
        { "attack stated", "<region> sample=dc.wav ampeg_attack=0.01\n", -60.0, -1000.0 },
        { "release stated", "<region> sample=dc.wav ampeg_release=0.5\n", 0.0, -20.0 },
        { "release in global", "<global> ampeg_release=0.5\n<region> sample=dc.wav\n", 0.0, -20.0 },
    };

    const auto offFrame = second / 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered =
            render (writeSfz ("release.sfz", c.text), { { 0, noteOn (60) }, { offFrame, noteOff (60) } }, 1.0);
        const auto held = rendered.levelAt (offFrame - 960);
        ASSERT_GT (held, 0.01);
        const auto afterDb = decibels (rendered.levelAt (offFrame + 480) / held);
        EXPECT_LT (afterDb, c.mostDb);
        EXPECT_GT (afterDb, c.leastDb);
    }
}

// A filter stated in "<global>" (or a "<global>" scope after another) filters the groups under it,
// unless a group states its own.
TEST_F (ForeignFileDefaultsRenderTest, AGlobalFilterPlaysInEveryGroupUnderIt)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool filtered;
    };
    const Case cases[] = {
        { "global filter", "<global> cutoff=300 fil_type=lpf_2p\n<group>\n<region> sample=noise.wav\n", true },
        { "global filter, no group", "<global> cutoff=300 fil_type=lpf_2p\n<region> sample=noise.wav\n", true },
        { "second global scope",
          "<global>\n<region> sample=noise.wav key=20\n<global> cutoff=300 fil_type=lpf_2p\n"
          "<group>\n<region> sample=noise.wav\n",
          true },
        { "group opens it again",
          "<global> cutoff=300 fil_type=lpf_2p\n<group> cutoff=20000\n<region> sample=noise.wav\n", false },
        { "no filter", "<global>\n<group>\n<region> sample=noise.wav\n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = renderNote (writeSfz ("noise.sfz", c.text), 60, 127, 0.6);
        const auto centroid = rendered.centroidAt (second / 10);
        if (c.filtered)
            EXPECT_LT (centroid, 1500.0);
        else
            EXPECT_GT (centroid, 5000.0);
        EXPECT_FALSE (rendered.warnings.contains ("cutoff")) << rendered.warnings;
    }
}

// A controller route stated in "<global>" acts once, as the same route stated in the group does.
TEST_F (ForeignFileDefaultsRenderTest, AGlobalControllerRouteActsOnceAsTheGroupsDoes)
{
    struct Case
    {
        const char* name;
        const char* text;
        double expectedDb; // with the mod wheel fully up, against the file without the route
    };
    const Case cases[] = {
        { "gain in global", "<global> gain_cc1=-12\n<group>\n<region> sample=dc.wav\n", -12.0 },
        { "gain in the group", "<group> gain_cc1=-12\n<region> sample=dc.wav\n", -12.0 },
        { "amplitude in global", "<global> amplitude_oncc1=50\n<group>\n<region> sample=dc.wav\n", -6.02 },
    };

    const auto plain = render (writeSfz ("plain.sfz", "<group>\n<region> sample=dc.wav\n"),
                               { { 0, controller (1, 127) }, { 480, noteOn (60) } }, 0.5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered =
            render (writeSfz ("route.sfz", c.text), { { 0, controller (1, 127) }, { 480, noteOn (60) } }, 0.5);
        EXPECT_NEAR (decibels (rendered.levelAt (second / 4) / plain.levelAt (second / 4)), c.expectedDb, 0.2);
    }
}

// "off_time" alone fades a voice that "note_polyphony" stops over that time, wherever it is stated;
// "off_mode=fast" keeps the fast fade.
TEST_F (ForeignFileDefaultsRenderTest, OffTimeAloneFadesAStoppedVoiceOverItsTime)
{
    struct Case
    {
        const char* name;
        const char* global;
        const char* group;
        const char* region;
        bool fadesSlowly;
    };
    const Case cases[] = {
        { "on the group", "", "off_time=0.5", "", true },
        { "on the regions", "", "", "off_time=0.5", true },
        { "in global", "off_time=0.5", "", "", true },
        { "fast stated", "", "off_mode=fast off_time=0.5", "", false },
        { "nothing stated", "", "", "", false },
    };

    const auto stopFrame = second / 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The soft note sounds; the loud one on the same key plays silence and stops it.
        const auto text = "<global> " + juce::String (c.global) + "\n<group> note_polyphony=1 " + c.group +
                          "\n<region> sample=dc.wav hivel=64 " + c.region + "\n<region> sample=zero.wav lovel=65 " +
                          c.region + "\n";
        const auto rendered =
            render (writeSfz ("choke.sfz", text), { { 0, noteOn (60, 40) }, { stopFrame, noteOn (60, 127) } }, 1.0);
        const auto before = rendered.levelAt (stopFrame - 960);
        ASSERT_GT (before, 0.001);

        const auto later = decibels (rendered.levelAt (stopFrame + (int) (0.05 * rate)) / before);
        if (c.fadesSlowly)
        {
            EXPECT_GT (decibels (rendered.levelAt (stopFrame + (int) (0.03 * rate)) / before), -25.0);
            EXPECT_GT (later, -25.0);
        }
        else
            EXPECT_LT (later, -60.0);
    }
}
} // namespace
} // namespace velmora::plugin::test
