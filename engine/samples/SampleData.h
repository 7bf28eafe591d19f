#pragma once

#include "engine/samples/SampleFileLoop.h"
#include "engine/samples/SampleMemoryRecycler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::engine
{
/** Left and right values of two frames; mono data repeats left as right. */
struct SampleFrames2
{
    std::array<float, 2> left{};
    std::array<float, 2> right{};
};

/** Left and right values of four frames; mono data repeats left as right. */
struct SampleFrames4
{
    std::array<float, 4> left{};
    std::array<float, 4> right{};
};

/** A window of contiguous sample memory. Frame f (startFrame <= f < endFrame) is left[f - startFrame]
    and right[f - startFrame]; right == left for mono data. keepAlive holds the memory while the span
    is held (empty for whole-buffer data). The empty span has null pointers and both frames 0. */
struct SampleReadSpan
{
    const float* left = nullptr;
    const float* right = nullptr;
    int startFrame = 0;
    int endFrame = 0;
    std::shared_ptr<const void> keepAlive;
};

/** A sample's channels as 16-bit values, each standing for value / 32768 (compactUnit): null pointers
    for audio held as floats. right equals left for mono data. */
struct CompactChannels
{
    const std::int16_t* left = nullptr;
    const std::int16_t* right = nullptr;

    static constexpr float compactUnit = 1.0f / 32768.0f;
    explicit operator bool() const noexcept { return left != nullptr; }
};

/** Whole decoded audio: a buffer referring to one block of sample memory that holds its channels one
    after the other (left, then right), with the block; or a buffer owning its data and no block; or,
    after compactWhereExact(), the same values as 16-bit numbers in a block of half the size, with an
    empty buffer. */
struct SampleAudio
{
    juce::AudioBuffer<float> buffer;
    SampleMemoryBlock memory;
    SampleMemoryBlock compact; // compactChannels channels of compactFrames 16-bit values, one after the other
    int compactChannels = 0;
    int compactFrames = 0;

    /** Room for numChannels channels of numFrames frames from the shared recycler, its values left as
        they are (recycled memory holds old audio): the caller writes every frame. Nothing (no channels)
        when the system has no memory for it. Not on the audio thread. */
    static SampleAudio allocate (int numChannels, int numFrames) noexcept;

    /** Where every value of the buffer is a whole number of 1/32768 from -1 to 32767/32768 (audio
        decoded from 16-bit files), moves it into 16-bit values, which read back as the same floats to
        the bit, and gives the float memory back. Returns whether it did; audio with any other value
        (a -0 or NaN among them), or with no memory for the 16-bit block, stays as it is. Not on the
        audio thread. */
    bool compactWhereExact() noexcept;

    int getNumChannels() const noexcept { return compactChannels > 0 ? compactChannels : buffer.getNumChannels(); }
    int getNumFrames() const noexcept { return compactChannels > 0 ? compactFrames : buffer.getNumSamples(); }
};

/** The audio of one sample, as every player and inspector reaches it. The base class holds the whole
    sample decoded in memory; paged kinds derive from it and override the read operations. Always held
    as std::shared_ptr<const SampleData>; immutable once a loader returns it.
    The read operations are called on the audio thread: they never allocate, lock or fail (positions
    outside the sample read as 0), and any number of threads may read at once. */
class SampleData
{
public:
    /** Takes the whole decoded audio; the length and channel count come from the buffer. A sample rate
        not greater than 0 is stored as 44100. */
    SampleData (juce::File file, juce::AudioBuffer<float> buffer, double sampleRate);
    /** The same with audio in sample memory (as floats or as 16-bit values), which is held as long as
        this object. */
    SampleData (juce::File file, SampleAudio audio, double sampleRate);
    virtual ~SampleData();

    SampleData (const SampleData&) = delete;
    SampleData& operator= (const SampleData&) = delete;

    /** For an archive entry, the archive's path followed by "/" and the entry's path. */
    const juce::File& getFile() const noexcept { return file; }

    /** The complete audio for the whole-buffer kinds held as floats; empty for the paged kinds and for
        audio held as 16-bit values (getCompactChannels()). Read it directly only after
        isFullyPreloaded() said true. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    /** The complete audio as 16-bit values, for a whole sample decoded from 16-bit data: it takes half
        the memory of floats and reads back as the same floats. Null pointers otherwise. */
    CompactChannels getCompactChannels() const noexcept { return compactChannels; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getLengthInFrames() const noexcept { return lengthInFrames; }
    int getNumChannels() const noexcept { return numChannels; }

    /** The length the file's header states: more than getLengthInFrames() when the file holds less
        audio than it claims and was loaded as far as it decodes. */
    int getDeclaredLengthInFrames() const noexcept { return std::max (lengthInFrames, declaredLengthInFrames); }

    /** The declared length of a file cut off before the end its format marks, where nothing states how
        long it was (an Ogg Vorbis stream without its last page). */
    static constexpr int unstatedLongerLength = -1;

    /** Whether the file holds less audio than it was made with and was loaded as far as it decodes: its
        header claims more, or it was cut off with nothing stating its length (unstatedLongerLength). */
    bool isCutShort() const noexcept
    {
        return declaredLengthInFrames == unstatedLongerLength || declaredLengthInFrames > lengthInFrames;
    }

    /** Set by the loader that made the sample, before anyone else holds it: a length, or
        unstatedLongerLength. */
    void setDeclaredLengthInFrames (int frames) noexcept { declaredLengthInFrames = frames; }

    /** Whether the file's audio lies past the end its container states (a WAV file whose RIFF size ends
        before its data chunk) and was read as far as the audio reaches. Set by the loader that made the
        sample, before anyone else holds it. */
    bool isAudioPastContainerEnd() const noexcept { return audioPastContainerEnd; }
    void setAudioPastContainerEnd (bool isPast) noexcept { audioPastContainerEnd = isPast; }

    /** Channels below 0 read channel 0, channels past the last read the last; frames outside the
        sample read 0. Audio thread: no allocation, locks or I/O. */
    virtual float getSampleValue (int channel, int frame) const noexcept;

    /** The frames in order through getSampleValue; mono data repeats left as right. */
    virtual SampleFrames2 readSampleFrames2 (std::array<int, 2> frames) const noexcept;
    virtual SampleFrames4 readSampleFrames4 (std::array<int, 4> frames) const noexcept;

    /** A window holding the frame, or the empty span when the frame is outside the sample or the audio
        is held as 16-bit values (which have no float window: read them through getCompactChannels()). */
    virtual SampleReadSpan acquireReadSpan (int frame) const noexcept;

    /** Linear interpolation at a fractional frame position. With the loop enabled, both neighbours
        wrap back by the loop length once the position has reached loopStart; loopEnd and endFrame are
        exclusive, and both neighbours are clamped into [0, endFrame - 1]. */
    virtual float readLinearValue (int channel, double position, int endFrame, bool loopEnabled, int loopStart,
                                   int loopEnd) const noexcept;

    /** Hint that playback is about to read from this frame; paged kinds queue the page there. */
    virtual void primeReadPosition (int frame) const noexcept;

    /** True when the whole sample is in memory: in getBuffer(), or as getCompactChannels(). */
    virtual bool isFullyPreloaded() const noexcept;

    /** Bytes this object keeps in memory, as weighed by the sample cache. */
    virtual std::uint64_t getRetainedMemoryBytes() const noexcept;

    /** The loop the sample's file stores (SampleFileLoop::read of the file with the formats), read the
        first time it is asked for and kept with the sample: a load that takes the sample from the pool
        opens no file for it. Any thread but the audio thread; the first caller reads, the others wait
        for its answer. */
    std::optional<SampleFileLoop> getStoredLoop (const juce::AudioFormatManager& formats,
                                                 const juce::File& sampleFile) const;

protected:
    /** For the paged kinds: no buffer, the length and channel count as the file's reader reports. */
    SampleData (juce::File file, double sampleRate, int lengthInFrames, int numChannels);

    /** For a kind made before its audio is decoded: takes the whole audio, which must have the length
        and channel count given at construction; from then on the object reads as one made with it.
        Called once, while no other thread reads the object. */
    void adoptDecodedAudio (SampleAudio&& audio) noexcept;

private:
    void takeAudio (SampleAudio&& audio) noexcept;

    juce::File file;
    SampleMemoryBlock memory; // where the buffer's channels lie, when they lie in sample memory
    juce::AudioBuffer<float> buffer;
    SampleMemoryBlock compactMemory; // where compactChannels lie
    CompactChannels compactChannels;
    double sampleRate = 44100.0;
    int lengthInFrames = 0;
    int numChannels = 0;
    int declaredLengthInFrames = 0;
    bool audioPastContainerEnd = false;
    mutable std::once_flag storedLoopRead;
    mutable std::optional<SampleFileLoop> storedLoop;
};
} // namespace velmora::engine
