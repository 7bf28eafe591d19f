/*
 * Renders the same SFZ instrument and MIDI scores twice offline, once with sample audio decoded at
 * the load and once only for samples the notes can reach, and requires identical output. The
 * fixture writes the sample files, and its render helper loads an instrument, plays the scores
 * through one renderer and then sorts the regions' samples by whether they hold decoded audio.
 * Tests compare those outcomes; where a region's own sound is the point, a third render without it
 * proves that it is heard. The last test drives the renderer itself, because it has to change the
 * disk between load and render.
 */
#include "engine/samples/DeferredSampleData.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/DecodedAudio.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
using velmora::test::TestMidiEvent;

/** What one render gave: the load's outcome, the audio, and which sample files were decoded. */
struct Outcome
{
    bool loaded = false;
    juce::String error, warnings;
    // File names in region order, without duplicates. Comparing two StringArrays heeds order, so
    // expected lists must follow the order of the regions in the SFZ text.
    juce::StringArray withoutAudio, decoded, notDecoded;
    // Filled score after score and never cleared between them; both stay empty when the load
    // fails.
    std::vector<float> left, right;
};

// Sample files are written anew for each test into "samples/", which the SFZ texts reach through
// default_path=samples/. "missing.wav" is deliberately not among them.
class DeferredDecodeRenderTest : public OfflineRenderTest
{
protected:
    DeferredDecodeRenderTest()
    {
        writeSample ("sine.wav", velmora::test::TestWaveform::sine, 2, 16, 3000);
        writeSample ("ramp.wav", velmora::test::TestWaveform::ramp, 2, 24, 2500);
        writeSample ("release.wav", velmora::test::TestWaveform::ramp, 1, 16, 1200);
        writeSample ("cc.wav", velmora::test::TestWaveform::sine, 1, 16, 4000);
        writeSample ("far.wav", velmora::test::TestWaveform::ramp, 2, 16, 5000);
        // Starts with RIFF and WAVE tags but holds no chunks after them, so the file is found yet
        // cannot be read as audio, unlike a missing one. The array has embedded zeros: sizeof
        // gives all 22 bytes with the terminator, where strlen would stop after 5.
        const char garbage[] = "RIFF\x10\0\0\0WAVEnot audio";
        folder.writeBytes ("samples/broken.wav", garbage, sizeof (garbage));
    }

    void writeSample (const juce::String& name, velmora::test::TestWaveform waveform, int channels, int bits, int frames)
    {
        velmora::test::TestWavSpec spec;
        spec.waveform = waveform;
        spec.numChannels = channels;
        spec.bitsPerSample = bits;
        spec.numFrames = frames;
        spec.sampleRate = 44100.0; // played resampled, so every frame read counts
        velmora::test::writeTestWav (folder, "samples/" + name, spec);
    }

    Outcome render (const juce::File& sfz, const juce::File& midi, bool decodeWhenReached)
    {
        return render (sfz, std::vector<juce::File>{ midi }, decodeWhenReached);
    }

    /** The scores rendered one after the other by one renderer, their audio one after the other. */
    Outcome render (const juce::File& sfz, const std::vector<juce::File>& midiFiles, bool decodeWhenReached)
    {
        OfflineRenderer::Settings settings{ 48000.0, 256, 2.0 };
        settings.decodeSamplesWhenReached = decodeWhenReached;
        // One renderer serves all the scores, so notes still held at the end of one are held at
        // the start of the next.
        OfflineRenderer renderer (settings, processorOptions());

        Outcome outcome;
        outcome.loaded = renderer.loadInstrumentFile (sfz, 0, &outcome.error, &outcome.warnings);
        // A failed load returns with error and warnings filled in but no audio and no sample
        // names, so two failed loads can still be compared field by field.
        if (! outcome.loaded)
            return outcome;

        for (const auto& midi : midiFiles)
        {
            // The score is read at the renderer's own sample rate, so that its event times fit the
            // frames being rendered.
            const auto score = engine::MidiScore::readFile (midi, settings.sampleRate);
            // EXPECT rather than ASSERT, here and below: a fatal assertion returns without a
            // value, which a function returning an Outcome cannot do.
            EXPECT_TRUE (score.success) << score.error;
            const auto result = renderer.render (score.score, appendTo (outcome.left, outcome.right));
            EXPECT_TRUE (result.success) << result.error;
        }

        // Looked at only after the last score, since rendering is what decodes the deferred
        // samples; before it, reached samples would be listed as not decoded.
        for (const auto& region : renderer.getProcessor().getEngine().getInstrument()->regions)
        {
            const auto name = region.region.sampleFile.getFileName();
            // The null test has to come first, as the next branch dereferences the sample data. A
            // region without sample data is one whose file gave no audio at the load, which is
            // different from audio still waiting to be decoded.
            if (region.sampleData == nullptr)
                outcome.withoutAudio.addIfNotAlreadyThere (name);
            else if (velmora::test::holdsDecodedAudio (*region.sampleData))
                outcome.decoded.addIfNotAlreadyThere (name);
            else
                outcome.notDecoded.addIfNotAlreadyThere (name);
        }
        return outcome;
    }
};

// Rendered with the samples decoded when the notes reach them, each instrument plays sample for sample
// what it plays with every sample decoded at the load, with the same load warnings and the same samples
// without audio; a sample no key of the score reaches is never decoded.
TEST_F (DeferredDecodeRenderTest, PlaysWhatALoadOfEverySamplePlays)
{
    // Key 60 is struck at 100 and later at 30, so it plays both sides of a velocity split at
    // 64/65. Controller 1 at 100 lies within the gate 64 to 127 used below. The second note-off of
    // key 60, at 400, falls while the pedal (controller 64) is down from 320 to 480, so its
    // release waits for the pedal's lift.
    const std::vector<TestMidiEvent> melody = {
        { 0, juce::MidiMessage::controllerEvent (1, 1, 100) },
        { 10, noteOn (60, 100) },
        { 20, noteOn (64, 80) },
        { 200, noteOff (60) },
        { 240, noteOff (64) },
        { 300, noteOn (60, 30) },
        { 320, juce::MidiMessage::controllerEvent (1, 64, 127) },
        { 400, noteOff (60) },
        { 480, juce::MidiMessage::controllerEvent (1, 64, 0) },
        { 500, noteOn (64, 90) }, // the controller still opens the gated region
        { 600, noteOff (64) },
    };

    struct Case
    {
        const char* name;
        juce::String header, regions;
        // What the deferred render should give; the eager one shares only withoutAudio, since it
        // decodes the rest.
        juce::StringArray decoded, notDecoded, withoutAudio;
    };
    // In the first case velocity 100 on key 60 picks ramp.wav (from 65) and velocity 30 picks
    // sine.wav (up to 64), whose loop lets the note outlast the file. In all three cases far.wav
    // sits on keys the melody does not strike: 90 to 100, 65 to 127, and 36.
    const Case cases[] = {
        { "velocity layers, a release sample and a controller-gated region",
          "// Velmora: Tone",
          "<group> ampeg_release=0.05\n"
          "<region> sample=sine.wav lokey=60 hikey=60 hivel=64 loop_mode=loop_continuous loop_start=0 loop_end=63\n"
          "<region> sample=ramp.wav lokey=60 hikey=60 lovel=65\n"
          "<region> sample=release.wav lokey=60 hikey=64 trigger=release\n"
          "<region> sample=cc.wav lokey=64 hikey=64 locc1=64 hicc1=127\n"
          "<region> sample=far.wav lokey=90 hikey=100\n",
          { "sine.wav", "ramp.wav", "release.wav", "cc.wav" },
          { "far.wav" },
          {} },
        { "a missing and an unreadable sample",
          "// Velmora: Tone",
          "<group> ampeg_release=0.02\n"
          "<region> sample=missing.wav lokey=60 hikey=60\n"
          "<region> sample=broken.wav lokey=60 hikey=60\n"
          "<region> sample=ramp.wav lokey=60 hikey=64\n"
          "<region> sample=far.wav lokey=65 hikey=127\n",
          { "ramp.wav" },
          { "far.wav" },
          { "missing.wav", "broken.wav" } },
        { "drums, one note a layer of its own",
          "// Velmora: Drums",
          "<group> ampeg_release=0.01\n"
          "<region> sample=sine.wav key=60\n"
          "<region> sample=release.wav key=60 trigger=release\n"
          "<region> sample=ramp.wav key=64\n"
          "<region> sample=far.wav key=36\n",
          { "sine.wav", "release.wav", "ramp.wav" },
          { "far.wav" },
          {} },
    };

    const auto midi = writeMidi ("melody.mid", { melody });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same file name is used for all the cases; both renders of a case are finished before
        // the next one writes it again.
        const auto sfz = folder.writeText ("instrument.sfz", c.header + "\n<control>\ndefault_path=samples/\n" + c.regions);

        const auto eager = render (sfz, midi, false);
        const auto reached = render (sfz, midi, true);
        ASSERT_TRUE (eager.loaded) << eager.error;
        ASSERT_TRUE (reached.loaded) << reached.error;

        EXPECT_EQ (reached.warnings, eager.warnings);
        EXPECT_EQ (reached.withoutAudio, c.withoutAudio);
        EXPECT_EQ (eager.withoutAudio, c.withoutAudio);
        EXPECT_EQ (reached.decoded, c.decoded);
        EXPECT_EQ (reached.notDecoded, c.notDecoded);
        // Shows that the two renders really differ in when they decode: the eager one holds audio
        // even for far.wav.
        EXPECT_TRUE (eager.notDecoded.isEmpty());

        // Fatal, because the loop below indexes both renders by the eager one's length.
        ASSERT_EQ (reached.left.size(), eager.left.size());
        // Two silent renders would also be equal, so some sound is required first.
        EXPECT_GT (*std::max_element (eager.left.begin(), eager.left.end()), 0.01f) << "the score plays";
        for (size_t i = 0; i < eager.left.size(); ++i)
        {
            // Exact equality, with no tolerance: deferring the decoding may not alter the audio at
            // all. Being fatal, it stops at the first differing frame instead of reporting
            // thousands.
            ASSERT_EQ (reached.left[i], eager.left[i]) << "frame " << i;
            ASSERT_EQ (reached.right[i], eager.right[i]) << "frame " << i;
        }
    }
}

// Velocity layers that no start can play at are not decoded, and the render is still the eager one's:
// a held note releases at its note-on's velocity, a note-off of a key not held at its own, a note-on of
// velocity 0 (a note-off) at 127.
TEST_F (DeferredDecodeRenderTest, LayersNoStartPlaysAtAreLeftUndecoded)
{
    // Key 60 sounds and is released at 50, which is above the limit of 40 on cc.wav and far.wav.
    // The note-off of the unheld key 62 at 110 falls within release.wav's 105 to 115, and the
    // velocity 0 note-on of key 64 counts as 127, which is ramp.wav's lower limit.
    const auto midi = writeMidi ("velocities.mid",
                                 { { { 10, noteOn (60, 50) },
                                     { 200, noteOff (60) },
                                     { 300, juce::MidiMessage::noteOff (1, 62, (juce::uint8) 110) },
                                     { 400, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) } } });
    const auto sfz = folder.writeText ("instrument.sfz",
                                       "<control>\ndefault_path=samples/\n<group> ampeg_release=0.05\n"
                                       "<region> sample=cc.wav key=60 hivel=40\n"
                                       "<region> sample=sine.wav key=60 lovel=41\n"
                                       "<region> sample=release.wav lokey=60 hikey=64 lovel=105 hivel=115 trigger=release\n"
                                       "<region> sample=ramp.wav key=64 lovel=127 trigger=release\n"
                                       "<region> sample=far.wav key=60 hivel=40 trigger=release\n");

    const auto eager = render (sfz, midi, false);
    const auto reached = render (sfz, midi, true);
    ASSERT_TRUE (eager.loaded) << eager.error;
    ASSERT_TRUE (reached.loaded) << reached.error;

    EXPECT_EQ (reached.decoded, (juce::StringArray{ "sine.wav", "release.wav", "ramp.wav" }));
    // Key 60 is both struck and released, so the key alone would reach these two; only the
    // velocity rules them out.
    EXPECT_EQ (reached.notDecoded, (juce::StringArray{ "cc.wav", "far.wav" }));
    ASSERT_EQ (reached.left.size(), eager.left.size());
    EXPECT_GT (*std::max_element (eager.left.begin(), eager.left.end()), 0.01f) << "the score plays";
    EXPECT_EQ (reached.left, eager.left);
    EXPECT_EQ (reached.right, eager.right);
}

// Starts whose velocity is not the one their own event carries: a release plays at its note-on's
// velocity whatever the note-off brings (let go by the key, by the pedal, by all-notes-off), and a glide
// in "first" mode plays the phrase's first note's velocity on another key. Each region below is reached
// only that way; it is decoded and the render is the eager one's. Without the region the render differs,
// so it does play.
TEST_F (DeferredDecodeRenderTest, StartsAtAVelocityTheirOwnEventDoesNotCarry)
{
    // The cast picks JUCE's overload taking 0 to 127; a plain int would be ambiguous between that
    // one and the float one.
    const auto noteOffAt = [] (int note, int velocity)
    { return juce::MidiMessage::noteOff (1, note, (juce::uint8) velocity); };
    const auto controller = [] (int number, int value)
    { return juce::MidiMessage::controllerEvent (1, number, value); };

    struct Case
    {
        const char* name;
        std::vector<TestMidiEvent> events;
        // The region under test is kept apart from the others so that the instrument can also be
        // written without it.
        juce::String group, reachedOnlyThatWay, others;
        juce::StringArray notDecoded;
    };
    // In each case far.wav covers only velocities strictly between the two in question, or below
    // the only one: 51 to 99 for a note-on at 50 and a note-off at 100. Decoding the whole span
    // between them would therefore show up. In the glide case ramp.wav, from 61 up, is expected to
    // be decoded as well, because the second note's own velocity of 100 reaches it although the
    // glide plays at 50.
    const Case cases[] = {
        { "a key let go releases at its note-on's velocity",
          { { 10, noteOn (60, 50) }, { 200, noteOffAt (60, 100) } },
          "<group> ampeg_release=0.05",
          "<region> sample=release.wav key=60 lovel=50 hivel=50 trigger=release",
          "<region> sample=sine.wav key=60\n"
          "<region> sample=far.wav key=60 lovel=51 hivel=99 trigger=release",
          { "far.wav" } },
        { "the pedal's lift releases at the note-on's velocity",
          { { 10, noteOn (60, 70) },
            { 50, controller (64, 127) },
            { 150, noteOffAt (60, 20) },
            { 300, controller (64, 0) } },
          "<group> ampeg_release=0.05",
          "<region> sample=release.wav key=60 lovel=70 hivel=70 trigger=release",
          "<region> sample=sine.wav key=60\n"
          "<region> sample=far.wav key=60 lovel=21 hivel=69 trigger=release",
          { "far.wav" } },
        { "all-notes-off releases at the note-on's velocity",
          { { 10, noteOn (60, 33) }, { 200, controller (123, 0) } },
          "<group> ampeg_release=0.05",
          "<region> sample=release.wav key=60 lovel=33 hivel=33 trigger=release",
          "<region> sample=sine.wav key=60\n"
          "<region> sample=far.wav key=60 lovel=1 hivel=32 trigger=release",
          { "far.wav" } },
        { "a glide plays the phrase's first velocity on the key it goes to",
          { { 10, noteOn (60, 50) }, { 40, noteOn (64, 100) }, { 300, noteOff (64) }, { 320, noteOff (60) } },
          "<group> group_label=Lead ampeg_release=0.05 brevont_portamento_time=100 brevont_portamento_type=rpi "
          "brevont_portamento_velocity=first",
          "<region> sample=cc.wav key=64 hivel=50",
          "<region> sample=sine.wav key=60 loop_mode=loop_continuous loop_start=0 loop_end=63\n"
          "<region> sample=ramp.wav key=64 lovel=61\n"
          "<region> sample=far.wav key=64 lovel=51 hivel=60",
          { "far.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto midi = writeMidi ("starts.mid", { c.events });
        // Each call overwrites instrument.sfz, so a render has to be finished before the next
        // call.
        const auto instrumentWith = [&] (const juce::String& regions)
        {
            return folder.writeText ("instrument.sfz",
                                     "// Velmora: Tone\n<control>\ndefault_path=samples/\n" + c.group + "\n" +
                                         regions + "\n");
        };

        const auto eager = render (instrumentWith (c.reachedOnlyThatWay + "\n" + c.others), midi, false);
        const auto reached = render (instrumentWith (c.reachedOnlyThatWay + "\n" + c.others), midi, true);
        // Comes last, because it replaces the instrument on disk with one lacking the region.
        const auto without = render (instrumentWith (c.others), midi, false);
        ASSERT_TRUE (eager.loaded) << eager.error;
        ASSERT_TRUE (reached.loaded) << reached.error;
        ASSERT_TRUE (without.loaded) << without.error;

        // Cuts the file name out of the region text, leaving out the marker and heeding case:
        // "<region> sample=cc.wav key=64 hivel=50" gives "cc.wav".
        const auto sample = c.reachedOnlyThatWay.fromFirstOccurrenceOf ("sample=", false, false)
                                .upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (reached.decoded.contains (sample)) << sample;
        EXPECT_EQ (reached.notDecoded, c.notDecoded);
        // Without this, the equality below would also hold for a region that neither render plays.
        EXPECT_TRUE (without.left != eager.left) << "the region plays";
        EXPECT_EQ (reached.left.size(), eager.left.size());
        // Comparing vectors checks their sizes first, so the length check above need not be fatal.
        // The comparison sits inside EXPECT_TRUE so that a failure prints the short message and
        // not the sample values.
        EXPECT_TRUE (reached.left == eager.left && reached.right == eager.right) << "sample for sample";
    }
}

// The voices' state carries from one render into the next: a note the first score leaves held opens a
// phrase whose first velocity a glide in the second plays on another key. The second render reaches the
// region only that velocity plays, and both play as with the eager load.
TEST_F (DeferredDecodeRenderTest, AVelocityHeldOverFromAnEarlierRenderIsReached)
{
    // There is no note-off, so key 60 is still held at velocity 50 when this score ends.
    const auto first = writeMidi ("first.mid", { { { 10, noteOn (60, 50) } } });
    // Taken alone, this score strikes key 64 only at 100, which reaches ramp.wav (from 61) but not
    // cc.wav (up to 50). Only the 50 held over from the first score leads to cc.wav.
    const auto second =
        writeMidi ("second.mid", { { { 10, noteOn (64, 100) }, { 300, noteOff (64) }, { 320, noteOff (60) } } });
    const auto instrumentWith = [this] (const juce::String& region)
    {
        return folder.writeText (
            "instrument.sfz",
            "// Velmora: Tone\n<control>\ndefault_path=samples/\n"
            "<group> group_label=Lead ampeg_release=0.05 brevont_portamento_time=100 brevont_portamento_type=rpi "
            "brevont_portamento_velocity=first\n"
            "<region> sample=sine.wav key=60 loop_mode=loop_continuous loop_start=0 loop_end=63\n"
            "<region> sample=ramp.wav key=64 lovel=61\n" +
                region);
    };

    // The order matters: the held note has to come before the glide that starts from it.
    const std::vector<juce::File> scores{ first, second };
    const auto eager = render (instrumentWith ("<region> sample=cc.wav key=64 hivel=50\n"), scores, false);
    const auto reached = render (instrumentWith ("<region> sample=cc.wav key=64 hivel=50\n"), scores, true);
    const auto without = render (instrumentWith ({}), scores, false);
    ASSERT_TRUE (eager.loaded) << eager.error;
    ASSERT_TRUE (reached.loaded) << reached.error;
    ASSERT_TRUE (without.loaded) << without.error;

    EXPECT_TRUE (reached.decoded.contains ("cc.wav"));
    EXPECT_TRUE (without.left != eager.left) << "the region plays";
    EXPECT_EQ (reached.left.size(), eager.left.size());
    EXPECT_TRUE (reached.left == eager.left && reached.right == eager.right) << "sample for sample";
}

// None of the samples loads: the load ends alike either way, with the same warnings naming each.
TEST_F (DeferredDecodeRenderTest, AnInstrumentWithoutAnyLoadableSampleEndsAlike)
{
    // broken.wav lies on key 61, which the score does not play, yet its warning is expected below:
    // whether a file can be read is settled at the load, not when a note reaches it.
    const auto sfz = folder.writeText ("instrument.sfz",
                                       "<control>\ndefault_path=samples/\n<region> sample=missing.wav\n"
                                       "<region> sample=broken.wav lokey=61 hikey=61\n");
    const auto midi = writeMidi ("one.mid", { { { 0, noteOn (60) }, { 100, noteOff (60) } } });

    const auto eager = render (sfz, midi, false);
    const auto reached = render (sfz, midi, true);
    // The two loads are compared with each other, not with a fixed result, so the test holds
    // whether such an instrument is refused or loaded silent.
    EXPECT_EQ (reached.loaded, eager.loaded);
    EXPECT_EQ (reached.error, eager.error);
    EXPECT_EQ (reached.warnings, eager.warnings);
    EXPECT_EQ (reached.withoutAudio, eager.withoutAudio);
    EXPECT_EQ (reached.left, eager.left);
    // Equal warnings could both be empty, so the text is checked as well, with a different reason
    // for a missing file and an unreadable one.
    EXPECT_THAT (reached.warnings.toStdString(), ::testing::HasSubstr ("missing.wav (not found)"));
    EXPECT_THAT (reached.warnings.toStdString(), ::testing::HasSubstr ("broken.wav (could not be read)"));
}

// A sample whose header read at the load but whose audio cannot be decoded when a note reaches it
// plays silent, and the render says so instead of passing it over.
TEST_F (DeferredDecodeRenderTest, ASampleThatNoLongerDecodesIsReported)
{
    const auto sfz = folder.writeText ("instrument.sfz", "<control>\ndefault_path=samples/\n"
                                                         "<region> sample=sine.wav lokey=60 hikey=60\n"
                                                         "<region> sample=ramp.wav lokey=64 hikey=64\n");
    const auto midi = writeMidi ("two.mid", { { { 0, noteOn (60) }, { 0, noteOn (64) }, { 100, noteOff (60) },
                                                { 100, noteOff (64) } } });

    // The render helper is not used here, since it loads and renders in one go and the file has to
    // vanish in between.
    OfflineRenderer::Settings settings{ 48000.0, 256, 2.0 };
    settings.decodeSamplesWhenReached = true;
    OfflineRenderer renderer (settings, processorOptions());
    juce::String error, warnings;
    ASSERT_TRUE (renderer.loadInstrumentFile (sfz, 0, &error, &warnings)) << error;
    // The load has already accepted sine.wav, and its audio is still undecoded. Fatal, because if
    // the file stayed on disk the rest would prove nothing.
    ASSERT_TRUE (folder.getFolder().getChildFile ("samples/sine.wav").deleteFile());

    const auto score = engine::MidiScore::readFile (midi, settings.sampleRate);
    ASSERT_TRUE (score.success) << score.error;
    std::vector<float> left, right;
    const auto result = renderer.render (score.score, appendTo (left, right));

    // A sample that cannot be decoded is a warning and not a failed render.
    EXPECT_TRUE (result.success) << result.error;
    EXPECT_THAT (result.warnings.toStdString(), ::testing::HasSubstr ("could not decode"));
    EXPECT_THAT (result.warnings.toStdString(), ::testing::HasSubstr ("sine.wav"));
    // ramp.wav is reached at the same moment and still decodes, so the warning must name only the
    // sample that failed.
    EXPECT_THAT (result.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("ramp.wav")));
}
} // namespace
} // namespace velmora::plugin::test

