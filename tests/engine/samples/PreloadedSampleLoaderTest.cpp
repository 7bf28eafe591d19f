/*
 * Checks that PreloadedSampleLoader decodes WAV, AIFF and FLAC into memory, keeps at most two
 * channels, and answers bad input with a null result and a fixed error text. Fixtures are written
 * by the test helpers and, for malformed input, patched afterwards at known byte offsets so that a
 * single header field or chunk is wrong. Decoded values are compared with the formula that
 * generated the file. The tests also cover entries inside an archive and headers that declare more
 * audio than the file holds.
 */
#include "engine/samples/PreloadedSampleLoader.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;

// Placed in the error string before a load. If it is still there afterwards, the loader did not
// write to the string on success.
constexpr const char* untouched = "untouched";

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Returns the first place where the four bytes occur, without walking the chunks, so a match
// inside earlier data would win. The tag needs four characters, as in "fmt " with its space.
// Testing i + 4 against the size avoids an unsigned underflow for blocks shorter than four bytes.
size_t offsetOf (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i;

    // A missing tag marks the test as failed but lets it carry on, since a function that returns a
    // value cannot use the fatal form.
    ADD_FAILURE() << "no " << tag << " in the fixture";
    return 0;
}

// WAV stores numbers with the low byte first: 0x7ffffff0 becomes f0 ff ff 7f.
void putLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

// AIFF stores the high byte first, so the same 0x7ffffff0 becomes 7f ff ff f0.
void putBigEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) ((value >> (8 * (3 - i))) & 0xff);
}

// For the channel count 4000, which is 0x0fa0, this writes a0 and then 0f.
void putLittleEndian16 (juce::MemoryBlock& bytes, size_t offset, juce::uint16 value)
{
    bytes[offset] = (char) (value & 0xff);
    bytes[offset + 1] = (char) (value >> 8);
}

// Returns the file it was given so that a fixture lambda can end with this call.
juce::File rewrite (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// A 64-frame mono fixture with one more chunk appended after the audio. The chunk's header declares
// declaredLength (the body's size when 0); the container size is updated to cover what follows.
juce::File withChunkAppended (const test::TempFolder& folder, const juce::String& name, TestAudioFormat format,
                              const char* chunkTag, const juce::MemoryBlock& body, juce::uint32 declaredLength = 0)
{
    // 64 mono frames of 16 bits are 128 bytes of audio. That is an even number, so the added chunk
    // starts on the even offset both container formats require, without a pad byte.
    const auto file = test::writeTestWav (folder, name, { 64, 1, 16, TestWaveform::sine, 44100.0, format });
    auto bytes = readBytes (file);
    const auto chunkAt = bytes.getSize();
    bytes.append (chunkTag, 4);
    // Reserves the length field; it is filled in below, once the format has settled the byte
    // order.
    bytes.append ("\0\0\0\0", 4);
    bytes.append (body.getData(), body.getSize());
    const auto length = declaredLength != 0 ? declaredLength : (juce::uint32) body.getSize();

    if (format == TestAudioFormat::wav)
    {
        putLittleEndian32 (bytes, chunkAt + 4, length);
        // The container size at offset 4 leaves out its own 8-byte header. It is computed from the
        // real byte count even when the chunk's declared length is false, so the chunk length
        // remains the one wrong field.
        putLittleEndian32 (bytes, 4, (juce::uint32) bytes.getSize() - 8);
    }
    else
    {
        putBigEndian32 (bytes, chunkAt + 4, length);
        putBigEndian32 (bytes, 4, (juce::uint32) bytes.getSize() - 8);
    }

    return rewrite (file, bytes);
}

// Takes ints so that a braced list may hold values such as 0xff, which would be a narrowing error
// for char elements.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock bytes;

    for (const auto value : values)
    {
        const auto byte = (char) value;
        bytes.append (&byte, 1);
    }

    return bytes;
}

// Each test gets a new folder and a new loader, so neither files nor registered formats carry
// over.
class PreloadedSampleLoaderTest : public ::testing::Test
{
protected:
    // Registration has to come before the first load; a JUCE format manager without formats
    // recognises no file.
    PreloadedSampleLoaderTest() { loader.getFormatManager().registerBasicFormats(); }

    test::TempFolder folder;
    PreloadedSampleLoader loader;
};

// Covers each supported format with several depths and lengths. Besides the audio itself it checks
// how the audio is stored, because the loader chooses between 16-bit and float storage by the
// content and not by the file's declared depth.
TEST_F (PreloadedSampleLoaderTest, DecodesWavAiffAndFlacIntoAtMostTwoChannels)
{
    struct Case
    {
        const char* name;
        TestWavSpec spec;
        float tolerance;
    };

    // Each tolerance is slightly more than one quantisation step: 1/32768 for 16 bits and
    // 1/8388608 for 24 bits. The float file has to match exactly.
    constexpr float sixteenBit = 1.0f / 30000.0f;
    constexpr float twentyFourBit = 1.0f / 8000000.0f;

    const Case cases[] = {
        { "16-bit mono WAV", { 64, 1, 16, TestWaveform::sine, 44100.0, TestAudioFormat::wav }, sixteenBit },
        { "24-bit stereo WAV", { 4096, 2, 24, TestWaveform::ramp, 48000.0, TestAudioFormat::wav }, twentyFourBit },
        { "float stereo WAV", { 256, 2, 32, TestWaveform::impulse, 96000.0, TestAudioFormat::wav }, 0.0f },
        { "two frames are enough", { 2, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::wav }, sixteenBit },
        { "16-bit stereo AIFF", { 512, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::aiff }, sixteenBit },
        { "24-bit mono AIFF", { 100, 1, 24, TestWaveform::ramp, 22050.0, TestAudioFormat::aiff }, twentyFourBit },
        { "16-bit stereo FLAC", { 1000, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::flac }, sixteenBit },
        { "24-bit mono FLAC", { 64, 1, 24, TestWaveform::impulse, 44100.0, TestAudioFormat::flac }, twentyFourBit },
        { "six channels keep the first two",
          { 300, 6, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::wav },
          sixteenBit },
    };

    // Indexed by the TestAudioFormat value, so the order must stay that of the enumerators: wav,
    // aiff, flac.
    const char* extensions[] = { ".wav", ".aif", ".flac" };
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The running index gives each case its own file, so one case never reads what another
        // wrote.
        const auto file = test::writeTestWav (
            folder, juce::String ("sample") + juce::String (index++) + extensions[(int) c.spec.format], c.spec);
        juce::String error = untouched;
        const auto data = loader.load (file, error);

        ASSERT_NE (data, nullptr) << error;
        EXPECT_EQ (error, untouched);
        EXPECT_EQ (data->getFile(), file);
        EXPECT_EQ (data->getSampleRate(), c.spec.sampleRate);
        EXPECT_EQ (data->getLengthInFrames(), c.spec.numFrames);
        // Audio of whole 16-bit steps (every 16-bit file, and an impulse of any depth) is kept as
        // 16-bit values, in half the memory; the rest as floats.
        auto compact = true;
        // Works out from the loaded values which storage the loader should have picked. A value
        // qualifies if it is a whole number of 1/32768 steps. Full scale 1.0 scales to 32768, one
        // above the largest 16-bit value, and does not; -1.0 gives -32768, which fits, so there is
        // no lower test.
        for (int channel = 0; channel < std::min (2, c.spec.numChannels); ++channel)
            for (int frame = 0; frame < c.spec.numFrames; ++frame)
            {
                // A negated float impulse holds -0, which 16-bit values cannot.
                const auto value = data->getSampleValue (channel, frame);
                const auto scaled = value * 32768.0f;
                compact = compact && scaled == std::round (scaled) && scaled < 32768.0f &&
                          ! (value == 0.0f && std::signbit (value));
            }
        // The expectation above is derived from the loader's own output. This fixes it
        // independently for 16-bit files, which must always qualify.
        if (c.spec.bitsPerSample == 16)
            EXPECT_TRUE (compact);
        EXPECT_EQ ((bool) data->getCompactChannels(), compact);
        // The two stores exclude each other: with 16-bit channels present, the float buffer is
        // empty.
        EXPECT_EQ (data->getBuffer().getNumSamples(), compact ? 0 : c.spec.numFrames);
        // The six-channel case keeps 2 channels of 300 frames at 2 bytes each, so it must report
        // 1200 bytes plus the object. Channels that were dropped must not be counted.
        EXPECT_EQ (data->getRetainedMemoryBytes(),
                   (std::uint64_t) std::min (2, c.spec.numChannels) * (std::uint64_t) c.spec.numFrames *
                           (compact ? 2u : 4u) +
                       sizeof (SampleData));
        EXPECT_EQ (data->getNumChannels(), std::min (2, c.spec.numChannels));
        EXPECT_TRUE (data->isFullyPreloaded());

        for (int channel = 0; channel < data->getNumChannels(); ++channel)
            for (int frame = 0; frame < c.spec.numFrames; ++frame)
                ASSERT_NEAR (data->getSampleValue (channel, frame), test::testWavValue (c.spec, channel, frame),
                             c.tolerance)
                    << "channel " << channel << " frame " << frame;
    }
}

// Each case builds its file when its turn comes and names the exact text expected. Damaged
// metadata rejects the whole file even where the audio before it is intact.
TEST_F (PreloadedSampleLoaderTest, ReportsEachFailureWithItsText)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (const test::TempFolder&)> makeFile;
        const char* error;
    };

    // Two frames are the minimum length, so the cases below use 1 and 0 frames to fall short of it
    // and 64 to leave the length beyond doubt.
    const auto spec = [] (int frames, TestAudioFormat format = TestAudioFormat::wav)
    { return TestWavSpec{ frames, 1, 16, TestWaveform::ramp, 44100.0, format }; };

    const Case cases[] = {
        { "missing file", [] (const test::TempFolder& f) { return f.getFolder().getChildFile ("absent.wav"); },
          "file does not exist" },
        { "a folder is not a file", [] (const test::TempFolder& f) { return f.getFolder(); }, "file does not exist" },
        { "one frame", [&] (const test::TempFolder& f) { return test::writeTestWav (f, "one.wav", spec (1)); },
          "audio file is too short" },
        { "no frames", [&] (const test::TempFolder& f) { return test::writeTestWav (f, "none.wav", spec (0)); },
          "audio file is too short" },
        { "one-frame FLAC",
          [&] (const test::TempFolder& f)
          { return test::writeTestWav (f, "one.flac", spec (1, TestAudioFormat::flac)); },
          "audio file is too short" },
        { "text named .wav", [] (const test::TempFolder& f) { return f.writeText ("text.wav", "not audio at all"); },
          "unsupported audio file" },
        { "empty .flac",
          [] (const test::TempFolder& f)
          {
              // Creates a file of zero bytes, so the load gets past the existence test and fails
              // on the content.
              const auto file = f.getFolder().getChildFile ("empty.flac");
              file.create();
              return file;
          },
          "unsupported audio file" },
        { "WAV bytes under an extension no format claims",
          [&] (const test::TempFolder& f)
          {
              // The bytes are a valid WAV, which leaves the extension as the sole reason for the
              // refusal.
              const auto wav = test::writeTestWav (f, "real.wav", spec (64));
              const auto renamed = f.getFolder().getChildFile ("real.txt");
              wav.moveFileTo (renamed);
              return renamed;
          },
          "unsupported audio file" },
        { "FLAC bytes named .wav",
          [&] (const test::TempFolder& f)
          {
              // On disk the extension decides which format is tried, so valid FLAC data under a
              // .wav name is refused. Inside an archive the same mismatch is accepted, as a later
              // test shows.
              const auto flac = test::writeTestWav (f, "real.flac", spec (64, TestAudioFormat::flac));
              const auto renamed = f.getFolder().getChildFile ("flac.wav");
              flac.moveFileTo (renamed);
              return renamed;
          },
          "unsupported audio file" },
        { "WAV metadata chunk claiming more than the file",
          [] (const test::TempFolder& f) {
              // The body has 4 bytes while the header declares 2147483632. A reader that trusted
              // the header would try to allocate or read that much.
              return withChunkAppended (f, "bext.wav", TestAudioFormat::wav, "bext", bytesOf ({ 1, 2, 3, 4 }),
                                        0x7ffffff0u);
          },
          "unsupported audio file" },
        { "AIFF metadata chunk claiming more than the file",
          [] (const test::TempFolder& f) {
              return withChunkAppended (f, "inst.aif", TestAudioFormat::aiff, "INST", bytesOf ({ 1, 2, 3, 4 }),
                                        0x7ffffff0u);
          },
          "unsupported audio file" },
        { "AIFF comment chunk counting 65535 comments in 2 bytes",
          [] (const test::TempFolder& f) {
              return withChunkAppended (f, "comt.aif", TestAudioFormat::aiff, "COMT", bytesOf ({ 0xff, 0xff }));
          },
          "unsupported audio file" },
        { "AIFF marker chunk counting more markers than it holds",
          [] (const test::TempFolder& f)
          {
              // The first two bytes count two markers. The remaining eight describe one: id 1,
              // position 0 and an empty name with its pad byte. The second marker would have to be
              // read from beyond the chunk.
              return withChunkAppended (f, "mark.aif", TestAudioFormat::aiff, "MARK",
                                        bytesOf ({ 0, 2, 0, 1, 0, 0, 0, 0, 0, 0 }));
          },
          "unsupported audio file" },
        { "AIFF whose second COMM declares 0-bit samples after the audio",
          [] (const test::TempFolder& f)
          {
              // channels 1, frames 64, bits 0, then 44100 Hz as an 80-bit float
              return withChunkAppended (
                  f, "bits0.aif", TestAudioFormat::aiff, "COMM",
                  bytesOf ({ 0, 1, 0, 0, 0, 64, 0, 0, 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }));
          },
          "unsupported audio file" },
        { "AIFF of 12-bit samples",
          [&] (const test::TempFolder& f)
          {
              const auto file = test::writeTestWav (f, "bits12.aif", spec (64, TestAudioFormat::aiff));
              auto bytes = readBytes (file);
              // After the tag and length (8 bytes), COMM holds the channels in 2 bytes and the
              // frames in 4, so the sample depth is at offsets 14 and 15. Byte 15 is its low half,
              // and the 16 there becomes 12.
              bytes[offsetOf (bytes, "COMM") + 15] = 12;
              return rewrite (file, bytes);
          },
          "unsupported audio file" },
        { "WAV header declaring 4000 channels",
          [&] (const test::TempFolder& f)
          {
              const auto file = test::writeTestWav (f, "wide.wav", spec (64));
              auto bytes = readBytes (file);
              // The channel count follows the tag, the length and the 2-byte format code, at
              // offset 10 from "fmt ".
              putLittleEndian16 (bytes, offsetOf (bytes, "fmt ") + 10, 4000);
              return rewrite (file, bytes);
          },
          "unsupported audio file" },
        // JUCE's reader would number the channels its mask leaves unnamed past its last channel type.
        { "extensible WAV header declaring 230 channels",
          [] (const test::TempFolder& f)
          {
              const auto file = f.getFolder().getChildFile ("extensible.wav");
              const auto bytes = test::extensibleWavBytes (230, 0x42);
              file.replaceWithData (bytes.getData(), bytes.getSize());
              return file;
          },
          "unsupported audio file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset for each case, so an error text left over from the case before cannot satisfy the
        // comparison.
        juce::String error = untouched;
        EXPECT_EQ (loader.load (c.makeFile (folder), error), nullptr);
        EXPECT_EQ (error, c.error);
    }
}

// An archive entry is addressed by a path that continues past the archive file, and its bytes
// decide the format whatever the name says. The failures use the same texts as files on disk.
TEST_F (PreloadedSampleLoaderTest, LoadsArchiveEntriesByTheirContent)
{
    const TestWavSpec wavSpec{ 300, 2, 24, TestWaveform::sine, 48000.0, TestAudioFormat::wav };
    const TestWavSpec flacSpec{ 200, 1, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::flac };
    const TestWavSpec oneFrameSpec{ 1, 1, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::wav };
    // The fixtures are first written to disk under src/ and then copied into the archive as bytes,
    // so the entries hold complete audio files.
    const auto wavBytes = readBytes (test::writeTestWav (folder, "src/a.wav", wavSpec));
    const auto flacBytes = readBytes (test::writeTestWav (folder, "src/b.flac", flacSpec));

    test::SfzLibWriter writer;
    writer.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
    writer.addPatch ("Piano.sfz");
    writer.addEntry ("samples/a.wav", wavBytes);
    writer.addEntry ("samples/b.flac", flacBytes);
    // The same FLAC bytes are stored twice. Under the .wav name they must decode to the same audio
    // as under their own.
    writer.addEntry ("samples/flac under a wav name.wav", flacBytes);
    writer.addEntry ("samples/text.wav", "not audio at all");
    writer.addEntry ("samples/one.wav", readBytes (test::writeTestWav (folder, "src/one.wav", oneFrameSpec)));
    const auto archive = writer.write (folder.getFolder().getChildFile ("Lib.sfzlib"));

    struct Case
    {
        const char* entry;
        const TestWavSpec* spec; // nullptr: the load fails with error
        const char* error;
    };

    const Case cases[] = {
        { "samples/a.wav", &wavSpec, nullptr },
        { "samples/b.flac", &flacSpec, nullptr },
        { "samples/flac under a wav name.wav", &flacSpec, nullptr },
        { "samples/text.wav", nullptr, "unsupported audio file" },
        { "samples/one.wav", nullptr, "audio file is too short" },
        { "samples/absent.wav", nullptr, "file does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        // This path does not exist in the file system, because its parent is a file. The loader
        // has to notice the archive within the path and look the entry up there.
        const auto file = juce::File (archive.getFullPathName() + "/" + c.entry);
        juce::String error = untouched;
        const auto data = loader.load (file, error);

        if (c.spec == nullptr)
        {
            EXPECT_EQ (data, nullptr);
            EXPECT_EQ (error, c.error);
            // A failed load has no data to compare, so the checks below apply to entries that must
            // decode.
            continue;
        }

        ASSERT_NE (data, nullptr) << error;
        EXPECT_EQ (error, untouched);
        // The sample keeps the full path of the entry, not that of the archive, so samples from
        // one archive can be told apart.
        EXPECT_EQ (data->getFile(), file);
        EXPECT_EQ (data->getLengthInFrames(), c.spec->numFrames);
        EXPECT_EQ (data->getNumChannels(), c.spec->numChannels);
        EXPECT_EQ (data->getSampleRate(), c.spec->sampleRate);

        // One 16-bit tolerance serves the 24-bit entry as well. The concern here is that the right
        // bytes were found, and precision is covered by the test on plain files.
        for (int channel = 0; channel < c.spec->numChannels; ++channel)
            for (int frame = 0; frame < c.spec->numFrames; ++frame)
                ASSERT_NEAR (data->getSampleValue (channel, frame), test::testWavValue (*c.spec, channel, frame),
                             1.0f / 30000.0f)
                    << "channel " << channel << " frame " << frame;
    }
}

// A header can declare far more frames than the file contains. The loader must not reserve memory
// for that claim and has to return the audio that is really there, at its real length.
TEST_F (PreloadedSampleLoaderTest, BoundsADeclaredLengthByWhatTheFileCanHold)
{
    struct Case
    {
        const char* name;
        TestAudioFormat format;
        // Edits the finished file in place without changing its size, so the audio bytes stay as
        // they were written.
        std::function<void (juce::MemoryBlock&)> forge;
        juce::int64 maxFramesPerByte; // 0: one 16-bit mono frame per two bytes
    };

    const Case cases[] = {
        { "WAV data chunk of 4 GiB", TestAudioFormat::wav,
          [] (juce::MemoryBlock& b) { putLittleEndian32 (b, offsetOf (b, "data") + 4, 0xfffffff0u); }, 0 },
        { "AIFF of two billion frames", TestAudioFormat::aiff,
          [] (juce::MemoryBlock& b)
          {
              // The frame count is at COMM + 10 and the sound chunk's length at SSND + 4. Both are
              // raised to 2147483632, so neither field gives away the real length.
              putBigEndian32 (b, offsetOf (b, "COMM") + 10, 0x7ffffff0u);
              putBigEndian32 (b, offsetOf (b, "SSND") + 4, 0x7ffffff0u);
          },
          0 },
        { "FLAC stream info of four billion frames", TestAudioFormat::flac,
          [] (juce::MemoryBlock& b)
          {
              // The 36-bit total sample count ends the 64-bit field at byte 18 of the file.
              b[21] = (char) (b[21] | 0x0f);
              // These four bytes are the low 32 bits of the count; the upper 4 share byte 21 with
              // part of the sample depth, which is why that byte is combined with OR instead of
              // being overwritten.
              for (size_t i = 22; i < 26; ++i)
                  b[i] = (char) 0xff;
          },
          8192 },
    };

    // Follows the enumerator order of TestAudioFormat, as the index below casts the format to int.
    const char* extensions[] = { ".wav", ".aif", ".flac" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TestWavSpec spec{ 256, 1, 16, TestWaveform::ramp, 44100.0, c.format };
        const auto file = test::writeTestWav (folder, juce::String ("forged") + extensions[(int) c.format], spec);
        auto bytes = readBytes (file);
        c.forge (bytes);
        rewrite (file, bytes);

        juce::String error = untouched;
        const auto data = loader.load (file, error);
        ASSERT_NE (data, nullptr) << error;
        EXPECT_EQ (error, untouched);

        const auto fileBytes = (juce::int64) bytes.getSize();
        // For uncompressed audio the limit treats the whole file as 16-bit mono samples. Its 256
        // frames take 512 bytes and the headers come on top, so the limit is a little above 256. A
        // compressed file can hold many more frames to a byte and gets a wider limit.
        const auto bound = c.maxFramesPerByte > 0 ? fileBytes * c.maxFramesPerByte : fileBytes / 2;
        EXPECT_GE (data->getLengthInFrames(), spec.numFrames);
        EXPECT_LE (data->getLengthInFrames(), bound);

        // The false header must not shift or scale the audio that is present, so each real frame
        // is compared too.
        for (int frame = 0; frame < spec.numFrames; ++frame)
            ASSERT_NEAR (data->getSampleValue (0, frame), test::testWavValue (spec, 0, frame), 1.0f / 30000.0f)
                << "frame " << frame;

        // The file loads as far as its audio goes (a compressed one as far as it decodes, an uncompressed
        // one up to its end, counted from where its audio starts), with no frame of silence made up.
        EXPECT_EQ (data->getLengthInFrames(), spec.numFrames);
        // The header's claim is kept beside the real length, so a caller can see that the file
        // promised more than it delivered.
        EXPECT_GT (data->getDeclaredLengthInFrames(), spec.numFrames);
    }
}
} // namespace
} // namespace velmora::engine
