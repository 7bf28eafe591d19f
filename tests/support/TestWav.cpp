#include "tests/support/TestWav.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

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
} // namespace velmora::test
