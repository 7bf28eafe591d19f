#include "tests/support/TestWav.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace velmora::test
{
namespace
{
std::unique_ptr<juce::AudioFormat> makeFormat (TestAudioFormat format)
{
    switch (format)
    {
        case TestAudioFormat::wav:
            return std::make_unique<juce::WavAudioFormat>();
        case TestAudioFormat::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case TestAudioFormat::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case TestAudioFormat::oggVorbis:
            return std::make_unique<juce::OggVorbisAudioFormat>();
    }

    return {};
}
} // namespace

float testWavValue (const TestWavSpec& spec, int channel, int frame)
{
    constexpr float peak = 0.5f;
    float value = 0.0f;

    switch (spec.waveform)
    {
        case TestWaveform::sine:
            value = peak * (float) std::sin (juce::MathConstants<double>::twoPi * frame / 64.0);
            break;
        case TestWaveform::impulse:
            value = frame == 0 ? peak : 0.0f;
            break;
        case TestWaveform::ramp:
            value = spec.numFrames > 1 ? peak * (float) frame / (float) (spec.numFrames - 1) : 0.0f;
            break;
        case TestWaveform::noise:
        {
            // An integer hash of the frame, so the noise needs no state and is the same on every run.
            auto x = (std::uint32_t) frame * 2654435761u;
            x ^= x >> 16;
            x *= 2246822519u;
            x ^= x >> 13;
            value = peak * ((float) (x & 0xffff) / 32767.5f - 1.0f);
            break;
        }
    }

    const auto sign = channel % 2 == 0 ? 1.0f : -1.0f;
    return value * sign / (float) (1 << (channel / 2));
}

juce::File writeTestWav (const TempFolder& folder, const juce::String& relativePath, const TestWavSpec& spec)
{
    juce::AudioBuffer<float> audio (spec.numChannels, spec.numFrames);

    for (int channel = 0; channel < spec.numChannels; ++channel)
        for (int frame = 0; frame < spec.numFrames; ++frame)
            audio.setSample (channel, frame, testWavValue (spec, channel, frame));

    auto file = folder.getFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto format = makeFormat (spec.format);
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        ADD_FAILURE() << "cannot create " << file.getFullPathName();
        return {};
    }

    // Ogg Vorbis at its best quality, which fills the most pages; FLAC at its first compression level.
    const auto quality = spec.format == TestAudioFormat::oggVorbis ? format->getQualityOptions().size() - 1 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), spec.sampleRate, (unsigned int) spec.numChannels, spec.bitsPerSample, spec.metadata, quality));

    if (writer == nullptr)
    {
        ADD_FAILURE() << "no " << format->getFormatName() << " writer for " << spec.numChannels << " channels at "
                      << spec.bitsPerSample << " bits";
        return {};
    }

    stream.release(); // the writer owns it now

    if (spec.numFrames > 0 && ! writer->writeFromAudioSampleBuffer (audio, 0, spec.numFrames))
    {
        ADD_FAILURE() << "writing " << file.getFullPathName() << " failed";
        return {};
    }

    return file;
}

juce::StringPairArray storedLoopMetadata (TestAudioFormat format, int startFrame, int endFrame)
{
    juce::StringPairArray metadata;

    if (format == TestAudioFormat::aiff)
    {
        // The loop ends before its end marker.
        metadata.set ("NumCuePoints", "2");
        metadata.set ("Cue0Identifier", "1");
        metadata.set ("Cue0Offset", juce::String (startFrame));
        metadata.set ("Cue1Identifier", "2");
        metadata.set ("Cue1Offset", juce::String (endFrame));
        metadata.set ("MidiUnityNote", "60");
        metadata.set ("Loop0Type", "1");
        metadata.set ("Loop0StartIdentifier", "1");
        metadata.set ("Loop0EndIdentifier", "2");
        return metadata;
    }

    // "smpl" names the last frame played.
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Type", "0");
    metadata.set ("Loop0Start", juce::String (startFrame));
    metadata.set ("Loop0End", juce::String (endFrame - 1));
    return metadata;
}

namespace
{
const juce::File flacTool ("/usr/bin/flac");
} // namespace

bool isFlacToolInstalled()
{
    if (flacTool.existsAsFile())
        return true;

    if (juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true")
        ADD_FAILURE() << "the flac tool is not installed (scripts/install-deps.sh installs it)";

    return false;
}

juce::File encodeWithFlacTool (const TempFolder& folder, const juce::File& wav, const juce::String& relativePath)
{
    const auto flac = folder.getFolder().getChildFile (relativePath);
    flac.getParentDirectory().createDirectory();

    juce::ChildProcess process;
    const juce::StringArray command{ flacTool.getFullPathName(),
                                     "--silent",
                                     "--force",
                                     "--keep-foreign-metadata",
                                     "--output-name=" + flac.getFullPathName(),
                                     wav.getFullPathName() };

    if (! process.start (command, juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "the flac tool did not start";
        return {};
    }

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0 || ! flac.existsAsFile())
    {
        ADD_FAILURE() << "the flac tool failed on " << wav.getFullPathName() << ": " << output;
        return {};
    }

    return flac;
}
juce::MemoryBlock extensibleWavBytes (int numChannels, int riffSize)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (riffSize);
    out.write ("WAVEfmt \x28\0\0\0", 12);
    out.writeShort ((short) 0xfffe);
    out.writeShort ((short) numChannels);
    out.writeInt (8000);
    out.writeInt (8000 * numChannels * 3);
    out.writeShort ((short) (numChannels * 3));
    out.writeShort (24);
    out.writeShort (22);
    out.writeShort (24);
    out.writeInt (0);                                                 // no speaker positions
    out.write ("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16); // PCM
    out.write ("data\x06\0\0\0\1\2\3\4\5\6", 14);
    return out.getMemoryBlock();
}

juce::MemoryBlock extensibleWav24Bytes (const std::vector<float>& values, double sampleRate, ExtensibleWavLayout layout)
{
    const auto dataBytes = (int) values.size() * 3;
    const auto listChunkBytes = layout.listBytes > 0 ? 8 + layout.listBytes + (layout.listBytes & 1) : 0;
    const auto trueRiffSize = 4 + 48 + listChunkBytes + 8 + dataBytes + (dataBytes & 1);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (layout.riffSize >= 0 ? layout.riffSize : trueRiffSize));
    out.write ("WAVEfmt \x28\0\0\0", 12);
    out.writeShort ((short) 0xfffe);
    out.writeShort (1);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * 3);
    out.writeShort (3);
    out.writeShort (24);
    out.writeShort (22);
    out.writeShort (24);
    out.writeInt (4);                                                 // front centre
    out.write ("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16); // PCM
    if (layout.listBytes > 0)
    {
        out.write ("LIST", 4);
        out.writeInt (layout.listBytes);
        out.writeRepeatedByte (0, (size_t) (layout.listBytes + (layout.listBytes & 1)));
    }
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (const auto value : values)
    {
        const auto integer = (int) std::lround (std::clamp (value, -1.0f, 1.0f) * 8388607.0f);
        out.writeByte ((char) (integer & 0xff));
        out.writeByte ((char) ((integer >> 8) & 0xff));
        out.writeByte ((char) ((integer >> 16) & 0xff));
    }
    if (dataBytes & 1)
        out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace velmora::test
