/*
 * Writes samples to WAV files in a temporary folder and checks the audio, the error text and what
 * is left on disk. Successful writes are read back through JUCE's own WAV reader, so the result is
 * judged independently of the writer. The failing cases cover audio that is not in memory, a
 * folder that cannot be made, a target that cannot be replaced and a name that is too long. They
 * also check that whatever stood at the target before is still there.
 */
#include "engine/saving/SfzSaveDocumentBuilder.h"

#include "tests/support/TestFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora::engine
{
namespace
{
const juce::String incomplete ("The complete sample source is unavailable. Reconnect the original library before "
                               "saving this sound.");

/** A sine as floats, or in whole 16-bit steps kept as 16-bit values (compact). */
std::shared_ptr<const SampleData> makeSample (int channels, int frames, double rate, bool compact = false)
{
    // The wave peaks at 0.9, below full scale, so nothing clips. Using i + 1 avoids a zero first
    // frame, and c + 1 gives the channels different pitches, so swapped channels would show.
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto value = 0.9f * std::sin (0.01f * (float) (i + 1) * (float) (c + 1));
            // Rounding to a multiple of 1/32768 makes the value fit 16 bits exactly: the first
            // frame, about 0.009, becomes 295 / 32768.
            buffer.setSample (c, i, compact ? std::round (value * 32768.0f) / 32768.0f : value);
        }
    if (! compact)
        return std::make_shared<SampleData> (juce::File ("/virtual/imported.wav"), std::move (buffer), rate);

    auto audio = SampleAudio::allocate (channels, frames);
    for (int c = 0; c < channels; ++c)
        audio.buffer.copyFrom (c, 0, buffer, c, 0, frames);
    // The rounding above is what lets this succeed. It is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_TRUE (audio.compactWhereExact());
    return std::make_shared<SampleData> (juce::File ("/virtual/loaded.wav"), std::move (audio), rate);
}

// A paged sample: its length and channels are known, its audio is not in memory.
struct PagedSample : SampleData
{
    PagedSample() : SampleData (juce::File ("/virtual/streamed.wav"), 48000.0, 1000, 2) {}
    bool isFullyPreloaded() const noexcept override { return false; }
};

// The defaults are what a caller sees when the file cannot be opened as a WAV, so such a failure
// shows up as 0 channels instead of a crash.
struct ReadBack
{
    int channels = 0;
    juce::int64 frames = 0;
    double rate = 0.0;
    unsigned int bits = 0;
    juce::AudioBuffer<float> audio;
};

ReadBack readWav (const juce::File& file)
{
    ReadBack result;
    juce::WavAudioFormat format;
    // createReaderFor takes over the released stream, and its true argument deletes that stream if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return result;

    result.channels = (int) reader->numChannels;
    result.frames = reader->lengthInSamples;
    result.rate = reader->sampleRate;
    result.bits = reader->bitsPerSample;
    result.audio.setSize (result.channels, (int) result.frames);
    reader->read (&result.audio, 0, (int) result.frames, 0, true, true);
    return result;
}

TEST (SfzSaveDocumentBuilderWav, WritesTheWholeSampleAs24BitPcm)
{
    const test::TempFolder folder;
    const struct
    {
        int channels, frames;
        double rate;
        bool compact;
    } cases[] = { { 1, 1000, 44100.0, false }, { 2, 4096, 96000.0, false }, { 2, 3000, 48000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels" << (c.compact ? ", 16-bit values" : ""));
        const auto sample = makeSample (c.channels, c.frames, c.rate, c.compact);
        // The folders new/deeper do not exist at first, so the writer has to create them. The last
        // two cases both have 2 channels and so share s2.wav, which makes the third write replace
        // the second.
        const auto target = folder.getFolder().getChildFile ("new/deeper/s" + juce::String (c.channels) + ".wav");

        juce::String error ("untouched");
        ASSERT_TRUE (SfzSaveDocumentBuilder::writeSampleDataToWav (*sample, target, &error));
        // A successful write leaves the caller's error string as it was.
        EXPECT_EQ (error, "untouched");

        const auto back = readWav (target);
        EXPECT_EQ (back.channels, c.channels);
        EXPECT_EQ (back.frames, c.frames);
        EXPECT_EQ (back.rate, c.rate);
        EXPECT_EQ (back.bits, 24u);

        float worst = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                worst =
                    std::max (worst, std::abs (back.audio.getSample (ch, i) - sample->getSampleValue (ch, i)));
        // One step of signed 24-bit audio is 2^-23, about 0.00000012, so the stored value may
        // differ from the source by at most one step.
        EXPECT_LE (worst, std::ldexp (1.0f, -23));
    }
}

TEST (SfzSaveDocumentBuilderWav, AudioNotAllInMemoryFailsAndTouchesNothing)
{
    const test::TempFolder folder;
    const auto target = folder.writeText ("old.wav", "the old file");

    const PagedSample paged;
    // An empty buffer is the second way to have no audio to write; it must give the same error as
    // the paged sample.
    const std::shared_ptr<const SampleData> silent =
        std::make_shared<SampleData> (juce::File ("/virtual/none.wav"), juce::AudioBuffer<float>(), 44100.0);

    for (const auto* sample : { static_cast<const SampleData*> (&paged), silent.get() })
    {
        juce::String error;
        EXPECT_FALSE (SfzSaveDocumentBuilder::writeSampleDataToWav (*sample, target, &error));
        EXPECT_EQ (error, incomplete);
        EXPECT_EQ (target.loadFileAsString(), "the old file");
    }

    // The error pointer is optional, on failure as well.
    EXPECT_FALSE (SfzSaveDocumentBuilder::writeSampleDataToWav (paged, target, nullptr));
}

TEST (SfzSaveDocumentBuilderWav, OverwritingLeavesOnlyTheNewWav)
{
    const test::TempFolder folder;
    const auto target = folder.getFolder().getChildFile ("s.wav");
    ASSERT_TRUE (SfzSaveDocumentBuilder::writeSampleDataToWav (*makeSample (2, 4000, 48000.0), target, nullptr));
    const auto longSize = target.getSize();

    // The first file holds 2 x 4000 x 3 = 24000 bytes of audio and this one 1 x 100 x 3 = 300, so
    // a leftover tail of the old file would show in the size.
    ASSERT_TRUE (SfzSaveDocumentBuilder::writeSampleDataToWav (*makeSample (1, 100, 22050.0), target, nullptr));
    const auto back = readWav (target);
    EXPECT_EQ (back.channels, 1);
    EXPECT_EQ (back.frames, 100);
    EXPECT_LT (target.getSize(), longSize);
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    // Unlike the count above, this one includes hidden files, which is how a leftover temporary
    // would be found.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left beside it";
}

TEST (SfzSaveDocumentBuilderWav, FolderAndFileFailuresAreReported)
{
    const test::TempFolder folder;
    const auto blocker = folder.writeText ("blocker", "a file where a folder should be");
    const auto sample = makeSample (1, 64, 44100.0);

    juce::String error;
    // The target's parent is an ordinary file, so no folder can be created there.
    EXPECT_FALSE (SfzSaveDocumentBuilder::writeSampleDataToWav (*sample, blocker.getChildFile ("s.wav"), &error));
    EXPECT_EQ (error, "Could not create samples folder.");

    // A folder in the target's place cannot be replaced: the write fails and the folder stays.
    const auto occupied = folder.getFolder().getChildFile ("taken.wav");
    // Creating the inner file also creates taken.wav as a folder, one that is not empty.
    ASSERT_TRUE (occupied.getChildFile ("inside").create());
    EXPECT_FALSE (SfzSaveDocumentBuilder::writeSampleDataToWav (*sample, occupied, &error));
    EXPECT_EQ (error, "Could not write sample file.");
    EXPECT_TRUE (occupied.getChildFile ("inside").existsAsFile());
    // The two entries are blocker and taken.wav. The count does not go into subfolders, so the
    // inner file is not part of it.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2)
        << "no temporary file is left beside it";

    // A name the file system takes, whose hidden temporary beside it (".<name>_temp<hex>.wav") it does not.
    const auto longName = folder.getFolder().getChildFile (juce::String::repeatedString ("n", 250) + ".wav");
    // The target name has 254 characters, within the usual limit of 255. The temporary adds a dot,
    // _temp and hex digits, at least 261 in total, so creating it fails before the target is
    // touched.
    EXPECT_FALSE (SfzSaveDocumentBuilder::writeSampleDataToWav (*sample, longName, &error));
    EXPECT_EQ (error, "Could not create sample file: " + longName.getFullPathName() + " could not be written: file name too long.");
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
} // namespace
} // namespace velmora::engine
