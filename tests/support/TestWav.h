#pragma once

#include "tests/support/TestFiles.h"

#include <vector>

namespace velmora::test
{
enum class TestWaveform
{
    sine,    // one cycle every 64 frames
    impulse, // frame 0 only
    ramp,    // rises linearly from 0 at frame 0 to the peak at the last frame
    noise    // the same white noise for every fixture: what a compressing encoder gets least out of
};

enum class TestAudioFormat
{
    wav,
    aiff,
    flac,
    oggVorbis // at the writer's best quality option
};

/** What writeTestWav writes. Usual fixtures are 64 to 4096 frames, mono or stereo; other sizes and
    channel counts serve the edge cases. 32 bits means float samples (WAV only); AIFF and FLAC take
    16 or 24; Ogg Vorbis ignores it. */
struct TestWavSpec
{
    int numFrames = 256;
    int numChannels = 1;
    int bitsPerSample = 16;
    TestWaveform waveform = TestWaveform::ramp;
    double sampleRate = 48000.0;
    TestAudioFormat format = TestAudioFormat::wav;
    /** Passed to JUCE's writer: WAV "smpl" loops ("NumSampleLoops", "Loop0Start" ...), AIFF markers
        ("NumCuePoints", "Cue0Identifier" ...) and "INST" loops (written when "MidiUnityNote" is set). */
    juce::StringPairArray metadata;
};

/** The value a fixture's channel holds at a frame before quantisation: the waveform at a peak of 0.5,
    times 1, -1, 0.5, -0.5, 0.25 ... for channels 0, 1, 2, 3, 4 ..., so every channel differs. */
float testWavValue (const TestWavSpec& spec, int channel, int frame);

/** Writes the fixture through JUCE's writer for the format to the relative path in the folder;
    returns the file, or an empty File (with a test failure) when the writer refused the format, channels or bits. */
juce::File writeTestWav (const TempFolder& folder, const juce::String& relativePath, const TestWavSpec& spec);

/** TestWavSpec::metadata for one loop stored in a WAV file ("smpl", the format of every other) or in an
    AIFF file (a sustain loop of "INST" between two "MARK" markers), from its first frame to one past its
    last. */
juce::StringPairArray storedLoopMetadata (TestAudioFormat format, int startFrame, int endFrame);

/** Whether Debian's flac tool is installed (the set-up installs it). Under CI=true its absence fails the
    calling test, so the tests that need it cannot turn into skips there. */
bool isFlacToolInstalled();

/** The WAV file encoded by the flac tool into a FLAC file at the relative path in the folder, its chunks
    ("smpl" among them) kept in APPLICATION metadata blocks (--keep-foreign-metadata), as sample libraries
    made for other players ship them. An empty File, with a test failure, when the tool fails. */
juce::File encodeWithFlacTool (const TempFolder& folder, const juce::File& wav, const juce::String& relativePath);
/** How extensibleWav24Bytes lays its file out: a chunk of listBytes bytes ("LIST") between the format
    and the data chunk, and the RIFF size as the file states it (the true size when negative). */
struct ExtensibleWavLayout
{
    int listBytes = 0;
    juce::int64 riffSize = -1;
};

/** The bytes of a mono 24-bit extensible WAV file (a 40-byte format chunk) of the values at the rate:
    what recorders and converters write for high-resolution samples. */
juce::MemoryBlock extensibleWav24Bytes (const std::vector<float>& values, double sampleRate,
                                        ExtensibleWavLayout layout = {});

/** The bytes of an extensible WAV file of numChannels 24-bit channels whose mask names none of them,
    over six bytes of audio, with the RIFF size given (0x42 for the size of what follows it). */
juce::MemoryBlock extensibleWavBytes (int numChannels, int riffSize);

} // namespace velmora::test
