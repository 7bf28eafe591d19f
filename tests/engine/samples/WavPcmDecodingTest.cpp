#include "engine/samples/WavPcmDecoding.h"
#include "engine/samples/PcmFrameConversion.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleReaderFactory.h"
#include "tests/support/DecodedAudio.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace velmora::engine
{
namespace
{
/** How a hand-made WAV file differs from a plain one. */
struct WavShape
{
    int numChannels = 2;
    int bitsPerSample = 16;
    int numFrames = 1000;
    int formatTag = 1;            // 1 integer PCM, 3 float
    int listBytesBeforeData = 0;  // an odd size leaves the frames at an odd offset
    int missingDataBytes = 0;     // the data chunk declares more than the file holds
    bool secondDataChunk = false; // another of 10 frames after it (JUCE's reader takes the last)
};

void append16 (juce::MemoryBlock& bytes, int value)
{
    const char b[2] = { (char) (value & 0xff), (char) ((value >> 8) & 0xff) };
    bytes.append (b, 2);
}

void append32 (juce::MemoryBlock& bytes, juce::uint32 value)
{
    const char b[4] = { (char) (value & 0xff), (char) ((value >> 8) & 0xff), (char) ((value >> 16) & 0xff),
                        (char) ((value >> 24) & 0xff) };
    bytes.append (b, 4);
}

/** Random frames over the whole range, the extremes included, so that every bit of a value counts. */
juce::MemoryBlock makeWav (const WavShape& shape, unsigned int seed)
{
    const auto sampleBytes = shape.bitsPerSample / 8;
    const auto frameBytes = shape.numChannels * sampleBytes;
    const auto dataBytes = shape.numFrames * frameBytes;
    std::mt19937 random (seed);

    juce::MemoryBlock data ((size_t) dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        data[(size_t) i] = (char) (random() & 0xff);

    // The first frames hold the extremes of each channel.
    for (int i = 0; i < shape.numChannels * 2 && shape.numFrames >= 2; ++i)
        for (int b = 0; b < sampleBytes; ++b)
            data[(size_t) (i * sampleBytes + b)] =
                (char) (b == sampleBytes - 1 ? (i % 2 == 0 ? 0x80 : 0x7f) : (i % 2 == 0 ? 0x00 : 0xff));

    juce::MemoryBlock body;
    body.append ("WAVEfmt ", 8);
    append32 (body, 16);
    append16 (body, shape.formatTag);
    append16 (body, shape.numChannels);
    append32 (body, 48000);
    append32 (body, (juce::uint32) (48000 * frameBytes));
    append16 (body, frameBytes);
    append16 (body, shape.bitsPerSample);

    if (shape.listBytesBeforeData > 0)
    {
        body.append ("LIST", 4);
        append32 (body, (juce::uint32) shape.listBytesBeforeData);
        juce::MemoryBlock list ((size_t) shape.listBytesBeforeData, true);
        body.append (list.getData(), list.getSize());
        if (shape.listBytesBeforeData % 2 == 1)
            body.append ("\0", 1);
    }

    body.append ("data", 4);
    append32 (body, (juce::uint32) (dataBytes + shape.missingDataBytes));
    body.append (data.getData(), data.getSize());

    if (shape.secondDataChunk)
    {
        body.append ("data", 4);
        append32 (body, (juce::uint32) (10 * frameBytes));
        body.append (data.getData(), (size_t) (10 * frameBytes));
    }

    juce::MemoryBlock file;
    file.append ("RIFF", 4);
    append32 (file, (juce::uint32) body.getSize());
    file.append (body.getData(), body.getSize());
    return file;
}

/** The sample as JUCE's reader decodes it, the way whole samples were always loaded. */
juce::AudioBuffer<float> decodedByJuce (const juce::AudioFormatManager& formats, const juce::File& file)
{
    juce::String error;
    const auto reader = SampleReaderFactory::openPlayableReader (formats, file, error);
    EXPECT_NE (reader, nullptr) << error;
    if (reader == nullptr)
        return {};

    const auto numFrames = (int) SampleReaderFactory::getPlausibleLength (formats, *reader);
    juce::AudioBuffer<float> buffer (reader->numChannels >= 2 ? 2 : 1, numFrames);
    buffer.clear();
    reader->read (&buffer, 0, numFrames, 0, true, true);
    return buffer;
}

void expectBitForBit (const juce::AudioBuffer<float>& expected, const SampleData& actual)
{
    const auto buffer = test::decodedAudio (actual);
    ASSERT_EQ (buffer.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (buffer.getNumSamples(), expected.getNumSamples());

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
    {
        const auto* got = buffer.getReadPointer (channel);
        const auto* want = expected.getReadPointer (channel);

        if (std::memcmp (got, want, sizeof (float) * (size_t) expected.getNumSamples()) == 0)
            continue;

        for (int frame = 0; frame < expected.getNumSamples(); ++frame)
            ASSERT_EQ (std::memcmp (got + frame, want + frame, sizeof (float)), 0)
                << "channel " << channel << " frame " << frame << ": " << got[frame] << " against " << want[frame];
    }
}

class WavPcmDecodingTest : public ::testing::Test
{
protected:
    WavPcmDecodingTest() { loader.getFormatManager().registerBasicFormats(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getFolder().getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** Whether the one-pass decoding takes the file (else the load goes through JUCE's reader). */
    bool takesTheFastPath (const juce::File& file)
    {
        juce::String error;
        const auto reader = SampleReaderFactory::openPlayableReader (loader.getFormatManager(), file, error);
        return reader != nullptr &&
               WavPcmDecoding::findLayout (*reader->input, *reader,
                                           SampleReaderFactory::getPlausibleLength (loader.getFormatManager(), *reader))
                   .has_value();
    }

    test::TempFolder folder;
    PreloadedSampleLoader loader;
};

TEST_F (WavPcmDecodingTest, WholeSamplesAreBitForBitWhatJucesReaderDecodes)
{
    struct Case
    {
        const char* name;
        WavShape shape;
        bool fastPath;
    };

    // 40001 frames of stereo cross several of the decoder's reads and end off the vector width.
    const Case cases[] = {
        { "16-bit stereo, several reads", { 2, 16, 40001 }, true },
        { "16-bit stereo, fewer frames than one vector", { 2, 16, 3 }, true },
        { "16-bit stereo, whole vectors (both channels written past the caches)", { 2, 16, 4096 }, true },
        { "16-bit mono", { 1, 16, 777 }, true },
        { "24-bit stereo", { 2, 24, 30011 }, true },
        { "24-bit mono", { 1, 24, 513 }, true },
        { "16-bit, six channels keep the first two", { 6, 16, 1001 }, true },
        { "24-bit, three channels", { 3, 24, 999 }, true },
        { "frames at an odd offset after an odd chunk", { 2, 16, 5003, 1, 17 }, true },
        { "a data chunk longer than the file (the frames it holds)", { 2, 16, 2000, 1, 0, 4000 }, true },
        { "a second data chunk", { 2, 16, 2000, 1, 0, 0, true }, false },
        { "8-bit", { 2, 8, 1000 }, false },
        { "32-bit integer", { 2, 32, 1000 }, false },
        { "32-bit float", { 2, 32, 1000, 3 }, false },
    };

    unsigned int seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = write (juce::String ("s") + juce::String ((int) seed) + ".wav", makeWav (c.shape, seed));
        ++seed;

        EXPECT_EQ (takesTheFastPath (file), c.fastPath);
        const auto expected = decodedByJuce (loader.getFormatManager(), file);

        juce::String error;
        const auto plain = loader.load (file, error);
        ASSERT_NE (plain, nullptr) << error;
        expectBitForBit (expected, *plain);

        // The facts a load passes down give the same sample as a load that asks for them itself.
        const auto viaFacts = loader.load (SampleFileFacts::ofPlainFile (file, file.getSize()), error);
        ASSERT_NE (viaFacts, nullptr) << error;
        expectBitForBit (expected, *viaFacts);
    }
}

TEST_F (WavPcmDecodingTest, OneAndTwoChannelsOfEveryLengthAroundTheVectorWidthAreBitForBit)
{
    // A stereo file's right channel starts numFrames floats after the left one, so the lengths give it
    // every position against the left channel's vector boundaries; the shortest go frame by frame. Each
    // length in the widest forms the processor has and in those of a processor without AVX2.
    struct RestoreWideForms
    {
        ~RestoreWideForms() { allowWidePcmConversion (true); }
    } restore;

    for (const auto wide : { true, false })
        for (const auto bitsPerSample : { 16, 24 })
            for (const auto numChannels : { 1, 2 })
                for (const auto numFrames :
                     { 2, 7, 8, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 47, 48, 4095, 4097, 4099 })
                {
                    allowWidePcmConversion (wide);
                    const auto name = juce::String (bitsPerSample) + "-bit " + (numChannels == 1 ? "mono" : "stereo") +
                                      ", " + juce::String (numFrames) + " frames";
                    SCOPED_TRACE (name + (wide ? ", widest forms" : ", portable forms"));
                    const auto file = write (name + ".wav", makeWav ({ numChannels, bitsPerSample, numFrames },
                                                                     (unsigned int) (numFrames * bitsPerSample)));
                    juce::String error;
                    const auto data = loader.load (file, error);
                    ASSERT_NE (data, nullptr) << error;
                    expectBitForBit (decodedByJuce (loader.getFormatManager(), file), *data);
                }
}

TEST_F (WavPcmDecodingTest, ArchiveEntriesDecodeFromTheirStreamAlike)
{
    const auto bytes = makeWav ({ 2, 16, 20001 }, 7);
    const auto loose = write ("loose.wav", bytes);

    test::SfzLibWriter writer;
    writer.addEntry ("Kit.sfz", "<region> sample=samples/a.wav");
    writer.addPatch ("Kit.sfz");
    writer.addEntry ("samples/a.wav", bytes);
    const auto archive = writer.write (folder.getFolder().getChildFile ("Kit.sfzlib"));
    const auto entry = juce::File (archive.getFullPathName() + "/samples/a.wav");

    const auto facts = SampleFileFacts::of (entry);
    EXPECT_TRUE (facts.isArchiveEntry);
    EXPECT_TRUE (facts.exists);

    juce::String error;
    const auto data = loader.load (facts, error);
    ASSERT_NE (data, nullptr) << error;
    expectBitForBit (decodedByJuce (loader.getFormatManager(), loose), *data);
}

TEST_F (WavPcmDecodingTest, FactsOfMissingFilesAndFoldersFailTheLoadAsBefore)
{
    juce::String error;
    EXPECT_EQ (loader.load (SampleFileFacts::of (folder.getFolder().getChildFile ("absent.wav")), error), nullptr);
    EXPECT_EQ (error, "file does not exist");

    const auto facts = SampleFileFacts::of (folder.getFolder());
    EXPECT_FALSE (facts.exists);
    EXPECT_FALSE (facts.isArchiveEntry);
}
} // namespace
} // namespace velmora::engine
