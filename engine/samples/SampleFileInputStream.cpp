#include "engine/samples/SampleFileInputStream.h"

#include "library/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::engine
{
SampleFileInputStream::SampleFileInputStream (const juce::File& file, juce::int64 knownLength) : length (knownLength)
{
    descriptor = library::RegularFile::openDescriptor (file);
}

SampleFileInputStream::~SampleFileInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool SampleFileInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

int SampleFileInputStream::read (void* destination, int bytesToRead)
{
    if (bytesToRead <= 0)
        return 0;

    auto* out = static_cast<char*> (destination);
    auto done = copyBuffered (out, bytesToRead);

    if (done < bytesToRead)
    {
        const auto wanted = bytesToRead - done;

        if (wanted >= blockBytes)
            done += readFile (position, out + done, wanted);
        else if (fillBlock (position))
            done += copyBuffered (out + done, wanted);
    }

    return done;
}

/** Copies what the block holds from the position on, up to the count, and moves past it. */
int SampleFileInputStream::copyBuffered (char* out, int count) noexcept
{
    if (position < blockStart || position >= blockStart + blockFill)
        return 0;

    const auto offset = (int) (position - blockStart);
    const auto available = juce::jmin (count, blockFill - offset);
    std::memcpy (out, block + offset, (size_t) available);
    position += available;
    return available;
}

bool SampleFileInputStream::fillBlock (juce::int64 start)
{
    blockStart = start;
    blockFill = 0;
    const auto got = readFile (start, block, blockBytes);
    position = start; // readFile moved it; the copy that follows moves it on
    blockFill = got;
    return got > 0;
}

/** Reads at the position from the file itself and moves past what was read. */
int SampleFileInputStream::readFile (juce::int64 start, char* out, int count)
{
    if (descriptor < 0)
        return 0;

    int got = 0;

    while (got < count)
    {
        const auto result = ::pread (descriptor, out + got, (size_t) (count - got), (off_t) (start + got));

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            break;

        got += (int) result;
    }

    position = start + got;
    return got;
}

SampleFileInputStream::Mapping SampleFileInputStream::mapRange (juce::int64 start, juce::int64 count) const
{
    Mapping mapping;
    static const auto pageBytes = (juce::int64)::sysconf (_SC_PAGESIZE);

    if (descriptor < 0 || start < 0 || count <= 0 || start > length - count || pageBytes <= 0)
        return mapping;

    // Touching a mapped page past the file's end would fault: the file must still hold the range now.
    struct stat info
    {
    };

    if (::fstat (descriptor, &info) != 0 || start > (juce::int64) info.st_size - count)
        return mapping;

    // A mapping starts on a page; the range's first byte lies that far into it.
    const auto mapStart = start - start % pageBytes;
    const auto bytes = (size_t) (start + count - mapStart);
    auto* address = ::mmap (nullptr, bytes, PROT_READ, MAP_SHARED, descriptor, (off_t) mapStart);

    if (address == MAP_FAILED)
        return mapping;

    mapping.address = address;
    mapping.mappedBytes = bytes;
    mapping.bytes = static_cast<const unsigned char*> (address) + (start - mapStart);
    return mapping;
}

SampleFileInputStream::Mapping::~Mapping()
{
    if (address != nullptr)
        ::munmap (address, mappedBytes);
}

SampleFileInputStream::Mapping::Mapping (Mapping&& other) noexcept
    : address (std::exchange (other.address, nullptr)), mappedBytes (std::exchange (other.mappedBytes, 0)),
      bytes (std::exchange (other.bytes, nullptr))
{
}
} // namespace velmora::engine
