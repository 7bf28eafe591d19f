/*
 * Turns a path into a descriptor, a stream or a block of bytes, for regular files alone. The calls
 * build on one another: readText decodes what read collects, read drains the stream from
 * openStream, and openStream wraps the descriptor that openDescriptor has opened and checked. The
 * descriptor then belongs to the stream, whose destructor closes it. The length is taken once,
 * from the open descriptor.
 */
#include "library/RegularFile.h"

#include "library/Utf8Text.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::library
{
namespace
{
/** Reads a descriptor it owns, as FileInputStream reads a file. */
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int fd, juce::int64 numBytes) : descriptor (fd), length (numBytes) {}
    ~DescriptorInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    // A seek past the end succeeds, as lseek allows it; isExhausted() is then true. A failed seek
    // leaves position as it was.
    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0 || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    // Returns 0 both at the end and on an error, so a caller tells them apart only by comparing
    // its count with the length. A read interrupted by a signal is repeated.
    int read (void* destination, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;

        ssize_t numRead;
        do
            numRead = ::read (descriptor, destination, (size_t) maxBytesToRead);
        while (numRead < 0 && errno == EINTR);

        if (numRead <= 0)
            return 0;

        position += numRead;
        return (int) numRead;
    }

private:
    int descriptor;
    juce::int64 length;
    juce::int64 position = 0;
};

juce::int64 sizeOf (int descriptor)
{
    struct stat info{};
    return ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
}
} // namespace

bool RegularFile::is (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    struct stat info{};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int RegularFile::openDescriptor (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return -1;

    // O_NONBLOCK makes opening a pipe with no writer return at once (a device may block in open
    // otherwise); the type is then checked on what was opened, not on what the path named before.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (descriptor < 0)
        return -1;

    struct stat info{};
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return -1;
    }

    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

std::unique_ptr<juce::InputStream> RegularFile::openStream (const juce::File& file)
{
    const auto descriptor = openDescriptor (file);

    if (descriptor < 0)
        return nullptr;

    return std::make_unique<DescriptorInputStream> (descriptor, sizeOf (descriptor));
}

bool RegularFile::read (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    bytes.reset();
    const auto stream = openStream (file);

    // Checked before the block is sized, so an oversized file costs no allocation.
    if (stream == nullptr || stream->getTotalLength() > maxBytes)
        return false;

    // No more than the length at the open: a file that grows meanwhile is read as it was.
    const auto length = stream->getTotalLength();
    bytes.setSize ((size_t) length);
    auto* out = static_cast<char*> (bytes.getData());

    // Asks for at most 16 MiB at a time, which keeps the count within an int: 40 MiB takes
    // requests of 16, 16 and 8 if none falls short. An empty file skips the loop and succeeds.
    for (juce::int64 done = 0; done < length;)
    {
        const auto numRead = stream->read (out + done, (int) std::min<juce::int64> (length - done, 1 << 24));
        // The file shrank or a read failed; the part already read is dropped.
        if (numRead <= 0)
        {
            bytes.reset();
            return false;
        }
        done += numRead;
    }

    return true;
}

bool RegularFile::readText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    const auto isRead = read (file, bytes, maxBytes);
    // After a failed read the block is empty, and so is the text.
    text = textFromOutsideBytes (bytes.getData(), bytes.getSize());
    return isRead;
}
} // namespace velmora::library
