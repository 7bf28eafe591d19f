// Loop modes of instruments played in drum mode, rendered through the audio processor: a file of another
// program plays each region by the loop mode it states, or by the one SFZ gives a region that states
// none (the loop its sample file stores, else no loop), as it does in tone mode; this program's own drum
// kits keep the drum mode's one-shot hits.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/TestWav.h"

namespace velmora::plugin::test
{
namespace
{
struct DrumLoopCase
{
    const char* name;
    bool own;          // led by this program's drum header comment
    const char* text;  // after the control header
    double releaseAt;  // seconds: the note-off
    double soundingAt; // seconds: a moment the note is heard
    double silentAt;   // seconds: a moment it has stopped
};

// "short.wav" is 0.1 s of 0.5, "long.wav" 0.5 s of it, "stored.wav" a 0.1 s sine whose file stores a
// loop over all of it.
const DrumLoopCase drumLoopCases[] = {
    { "foreign loop_continuous loops while held", false,
      "<region> key=36 sample=short.wav loop_mode=loop_continuous loop_start=0 loop_end=4799", 0.3, 0.2, 0.45 },
    { "foreign loop_sustain loops while held", false,
      "<region> key=36 sample=short.wav loop_mode=loop_sustain loop_start=0 loop_end=4799", 0.3, 0.2, 0.45 },
    { "foreign group's loop_continuous loops while held", false,
      "<group> loop_mode=loop_continuous\n<region> key=36 sample=short.wav loop_start=0 loop_end=4799", 0.3, 0.2,
      0.45 },
    { "foreign loop the sample file stores loops while held", false, "<region> key=36 sample=stored.wav", 0.3, 0.2,
      0.45 },
    { "foreign without loop stops at its end while held", false, "<region> key=36 sample=short.wav", 0.3, 0.05, 0.2 },
    { "foreign without loop stops at note-off", false, "<region> key=36 sample=long.wav", 0.1, 0.05, 0.25 },
    { "foreign no_loop stops at note-off", false, "<region> key=36 sample=long.wav loop_mode=no_loop", 0.1, 0.05,
      0.25 },
    { "foreign one_shot ignores note-off", false, "<region> key=36 sample=long.wav loop_mode=one_shot", 0.1, 0.4, 0.6 },
    { "foreign group's one_shot ignores note-off", false, "<group> loop_mode=one_shot\n<region> key=36 sample=long.wav",
      0.1, 0.4, 0.6 },
    { "foreign release region sounds at note-off", false, "<region> key=36 sample=long.wav trigger=release", 0.1, 0.2,
      0.05 },
    { "own kit plays its hit to the end", true, "<group> trigger=one_shot\n<region> key=36 sample=long.wav", 0.1, 0.4,
      0.6 },
    { "own kit's looped hit plays to the end", true,
      "<group> trigger=one_shot\n<region> key=36 sample=short.wav loop_mode=loop_continuous loop_start=0 loop_end=4799",
      0.05, 0.08, 0.2 },
};

void PrintTo (const DrumLoopCase& c, std::ostream* out)
{
    *out << c.name;
}

class DrumModeLoopRenderTest : public ForeignSfzRenderTest, public ::testing::WithParamInterface<DrumLoopCase>
{
protected:
    DrumModeLoopRenderTest()
    {
        writeMonoWav ("samples/short.wav", 4800, rate, [] (int) { return 0.5f; });
        writeMonoWav ("samples/long.wav", 24000, rate, [] (int) { return 0.5f; });

        velmora::test::TestWavSpec stored;
        stored.numFrames = 4800;
        stored.waveform = velmora::test::TestWaveform::sine;
        stored.metadata = velmora::test::storedLoopMetadata (velmora::test::TestAudioFormat::wav, 0, 4800);
        velmora::test::writeTestWav (folder, "samples/stored.wav", stored);
    }

    juce::File write (const DrumLoopCase& c)
    {
        return folder.writeText ("kit.sfz", juce::String (c.own ? "// Velmora: Drums\n" : "") +
                                                "<control> default_path=samples/\n" + c.text + "\n");
    }

    static std::vector<Event> heldUntil (double releaseAt)
    {
        return { { 0, noteOn (36) }, { (int) (releaseAt * rate), noteOff (36) } };
    }
};

TEST_P (DrumModeLoopRenderTest, PlaysTheLoopModeItsFileGives)
{
    const auto& c = GetParam();
    const auto sfz = write (c);
    const auto rendered = render (sfz, heldUntil (c.releaseAt), 0.7, false, InstrumentPlaybackMode::drums);

    EXPECT_GT (rendered.levelAt ((int) (c.soundingAt * rate)), 0.01);
    EXPECT_LT (rendered.levelAt ((int) (c.silentAt * rate)), 1.0e-5);
}

// The canonical save states what the file left to SFZ, so the kit reopened as this program's own plays the same.
TEST_P (DrumModeLoopRenderTest, SavedKitPlaysTheSame)
{
    const auto& c = GetParam();
    expectSaveRendersTheSame (write (c), heldUntil (c.releaseAt), 0.7, InstrumentPlaybackMode::drums);
}

INSTANTIATE_TEST_SUITE_P (Cases, DrumModeLoopRenderTest, ::testing::ValuesIn (drumLoopCases),
                          [] (const ::testing::TestParamInfo<DrumLoopCase>& param)
                          {
                              juce::String name (param.param.name);
                              return name
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
                                  .replaceCharacter (' ', '_')
                                  .toStdString();
                          });

// A region of another program's kit over every key plays each key at the pitch its key centre and key
// tracking give, in drum mode as in tone mode: an octave above the centre at twice its rate.
class DrumModePitchRenderTest : public ForeignSfzRenderTest
{
};

TEST_F (DrumModePitchRenderTest, ARegionOverEveryKeyFollowsItsKeyCentre)
{
    velmora::test::TestWavSpec sine; // one cycle every 64 frames: 750 Hz at the render's rate
    sine.numFrames = 48000;
    sine.waveform = velmora::test::TestWaveform::sine;
    velmora::test::writeTestWav (folder, "samples/sine.wav", sine);

    struct Case
    {
        const char* text;
        int note;
        double hertz;
    };
    const Case cases[]{
        { "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=60", 60, 750.0 },
        { "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=60", 72, 1500.0 },
        { "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=60", 48, 375.0 },
        { "<group> pitch_keycenter=60\n<region> sample=sine.wav lokey=0 hikey=127", 72, 1500.0 },
        { "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=60 pitch_keytrack=50", 72,
          750.0 * std::sqrt (2.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " note " + juce::String (c.note));
        const auto sfz = writeSfz ("span.sfz", c.text);
        const auto rendered = render (sfz, { { 0, noteOn (c.note) } }, 0.3, false, InstrumentPlaybackMode::drums);

        // Rising zero crossings over 0.05 s to 0.25 s.
        int crossings = 0;
        for (auto i = (std::size_t) (0.05 * rate); i < (std::size_t) (0.25 * rate) && i + 1 < rendered.left.size(); ++i)
            if (rendered.left[i] <= 0.0f && rendered.left[i + 1] > 0.0f)
                ++crossings;
        EXPECT_NEAR (crossings / 0.2, c.hertz, c.hertz * 0.02);
    }
}
} // namespace
} // namespace velmora::plugin::test
