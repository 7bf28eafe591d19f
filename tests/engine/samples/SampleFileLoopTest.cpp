#include "engine/samples/SampleFileLoop.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWavSpec;

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The offset of the first occurrence of the text in the bytes, or -1. */
int offsetOf (const juce::MemoryBlock& bytes, const char* text)
{
    const auto length = std::strlen (text);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i + length <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, text, length) == 0)
            return (int) i;

    return -1;
}

class SampleFileLoopTest : public ::testing::Test
{
protected:
    SampleFileLoopTest() { formats.registerBasicFormats(); }

    /** A 64-frame mono sample in the format, storing the loop 8 to 40 when looped. */
    juce::File write (const juce::String& name, TestAudioFormat format, bool looped)
    {
        TestWavSpec spec;
        spec.numFrames = 64;
        spec.format = format;
        if (looped)
            spec.metadata = test::storedLoopMetadata (format, 8, 40);
        return test::writeTestWav (folder, name, spec);
    }

    /** The flac tool's encoding of a WAV file storing the loop 8 to 40 (or none). */
    juce::File writeFlac (const juce::String& name, bool looped)
    {
        return test::encodeWithFlacTool (folder, write (name + ".wav", TestAudioFormat::wav, looped), name + ".flac");
    }

    /** The file's bytes changed by forge, in a file of their own. */
    juce::File forged (const juce::File& file, const juce::String& name,
                       const std::function<void (juce::MemoryBlock&)>& forge)
    {
        auto bytes = readBytes (file);
        forge (bytes);
        return folder.writeBytes (name, bytes.getData(), bytes.getSize());
    }

    juce::AudioFormatManager formats;
    test::TempFolder folder;
};

TEST_F (SampleFileLoopTest, ReadsTheLoopEachFormatStores)
{
    if (! test::isFlacToolInstalled())
        GTEST_SKIP() << "the flac tool is not installed";

    const auto looped = writeFlac ("looped", true);
    const auto smplAt = [] (const juce::MemoryBlock& bytes) { return offsetOf (bytes, "riffsmpl") + 12; };

    test::SfzLibWriter archive;
    archive.addEntry ("looped.flac", readBytes (looped));
    archive.addEntry ("looped.wav", readBytes (write ("archived.wav", TestAudioFormat::wav, true)));
    archive.addEntry ("Piano.sfz", "<region> sample=looped.flac");
    archive.addPatch ("Piano.sfz");
    const auto library = archive.write (folder.getFolder().getChildFile ("Lib.sfzlib"));

    struct Case
    {
        const char* name;
        std::function<juce::File()> makeFile;
        std::optional<SampleFileLoop> loop;
    };
    const std::optional<SampleFileLoop> stored = SampleFileLoop{ 8, 40 };
    const Case cases[] = {
        { "WAV smpl", [&] { return write ("a.wav", TestAudioFormat::wav, true); }, stored },
        { "AIFF INST and MARK", [&] { return write ("a.aif", TestAudioFormat::aiff, true); }, stored },
        { "WAV without a loop", [&] { return write ("b.wav", TestAudioFormat::wav, false); }, std::nullopt },
        { "FLAC keeping the WAV file's smpl", [&] { return looped; }, stored },
        { "FLAC keeping a WAV file without one", [&] { return writeFlac ("plain", false); }, std::nullopt },
        { "FLAC of JUCE's writer, no foreign blocks", [&] { return write ("c.flac", TestAudioFormat::flac, false); },
          std::nullopt },
        { "FLAC under a WAV name",
          [&]
          {
              const auto renamed = folder.getFolder().getChildFile ("flac named.wav");
              looped.copyFileTo (renamed);
              return renamed;
          },
          stored },
        { "FLAC in a library archive", [&] { return juce::File (library.getFullPathName() + "/looped.flac"); },
          stored },
        { "WAV in a library archive", [&] { return juce::File (library.getFullPathName() + "/looped.wav"); }, stored },
        { "smpl counting no loops",
          [&]
          {
              return forged (looped, "none.flac",
                             [&] (juce::MemoryBlock& b) { std::memset ((char*) b.getData() + smplAt (b) + 28, 0, 4); });
          },
          std::nullopt },
        { "smpl whose loop ends before it starts",
          [&]
          {
              return forged (looped, "backwards.flac",
                             [&] (juce::MemoryBlock& b)
                             {
                                 // The first loop's last frame, before its first (8).
                                 const juce::uint32 last = 3;
                                 std::memcpy ((char*) b.getData() + smplAt (b) + 36 + 12, &last, 4);
                             });
          },
          std::nullopt },
        { "smpl claiming more than its block holds",
          [&]
          {
              return forged (looped, "claims.flac",
                             [&] (juce::MemoryBlock& b)
                             {
                                 const juce::uint32 huge = 0x7ffffff0u;
                                 std::memcpy ((char*) b.getData() + offsetOf (b, "riffsmpl") + 8, &huge, 4);
                             });
          },
          stored },
        { "smpl block cut to its header",
          [&]
          {
              return forged (looped, "cut.flac",
                             [&] (juce::MemoryBlock& b)
                             {
                                 // The block's 24-bit length, before its "riff" id: 12 bytes of chunk
                                 // header and 36 of smpl fields, no loop.
                                 auto* length = (unsigned char*) b.getData() + offsetOf (b, "riffsmpl") - 3;
                                 length[0] = 0;
                                 length[1] = 0;
                                 length[2] = 48;
                             });
          },
          std::nullopt },
        { "FLAC ending inside its metadata",
          [&]
          { return forged (looped, "short.flac", [&] (juce::MemoryBlock& b) { b.setSize ((size_t) smplAt (b)); }); },
          std::nullopt },
        { "missing file", [&] { return folder.getFolder().getChildFile ("absent.flac"); }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.makeFile();
        ASSERT_TRUE (c.loop == std::nullopt || file.getFullPathName().isNotEmpty());
        EXPECT_EQ (SampleFileLoop::read (formats, file), c.loop);
    }
}
} // namespace
} // namespace velmora::engine
