#pragma once

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** A regular sample file's stream for the audio readers, open once for the whole load of the sample.
    Its length is the size the file had when it was looked at (JUCE's file stream reads the file's
    status for every length it is asked, and the readers ask for each chunk they walk), and small reads
    come from one block read ahead: the readers take a header apart a few bytes at a time and seek
    between its chunks, which unbuffered costs a system call per field. A read of at least a block goes
    straight to the file. The bytes a read returns are the file's own, as the plain file stream returns
    them. The decode maps the audio from the same open file (mapRange), so a sample's file is opened
    once. One thread at a time. */
class SampleFileInputStream final : public juce::InputStream
{
public:
    SampleFileInputStream (const juce::File& file, juce::int64 knownLength);
    ~SampleFileInputStream() override;

    SampleFileInputStream (const SampleFileInputStream&) = delete;
    SampleFileInputStream& operator= (const SampleFileInputStream&) = delete;

    bool failedToOpen() const noexcept { return descriptor < 0; }

    juce::int64 getTotalLength() override { return length; }
    juce::int64 getPosition() override { return position; }
    bool isExhausted() override { return position >= length; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int bytesToRead) override;

    /** The file's bytes [start, start + count) mapped read-only into memory, for as long as the mapping
        lives; no bytes (data() null) when the range is outside the known length or the file cannot be
        mapped. The file must not change meanwhile. */
    class Mapping
    {
    public:
        Mapping() = default;
        ~Mapping();
        Mapping (Mapping&& other) noexcept;
        Mapping& operator= (Mapping&&) = delete;
        Mapping (const Mapping&) = delete;
        Mapping& operator= (const Mapping&) = delete;

        const unsigned char* data() const noexcept { return bytes; }

    private:
        friend class SampleFileInputStream;
        void* address = nullptr;
        size_t mappedBytes = 0;
        const unsigned char* bytes = nullptr;
    };

    Mapping mapRange (juce::int64 start, juce::int64 count) const;

private:
    static constexpr int blockBytes = 4096;

    int copyBuffered (char* out, int count) noexcept;
    bool fillBlock (juce::int64 start);
    int readFile (juce::int64 start, char* out, int count);

    int descriptor = -1;
    juce::int64 length;
    juce::int64 position = 0;
    juce::int64 blockStart = 0;
    int blockFill = 0;
    char block[blockBytes];
};
} // namespace velmora::engine
