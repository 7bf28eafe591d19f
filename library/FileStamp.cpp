/*
 * Turns a file's status record, read by path or handed in, into a size and millisecond stamp.
 */
#include "library/FileStamp.h"

#include <sys/stat.h>

namespace velmora::library
{
FileStamp statStamp (const juce::File& file)
{
    FileStamp stamp;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return stamp;

    struct stat info
    {
    };

    // stat follows symbolic links, so the stamp is the linked file's, not the link's.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return stamp;

    return stampOf (info);
}

FileStamp stampOf (const struct stat& info)
{
#if JUCE_MAC || JUCE_IOS
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif

    FileStamp stamp;
    stamp.size = (juce::int64) info.st_size;
    // Rounds down: 5 s and 250999999 ns give 5250.
    stamp.modificationTimeMs = (juce::int64) time.tv_sec * 1000 + (juce::int64) time.tv_nsec / 1000000;
    stamp.ok = true;
    return stamp;
}
} // namespace velmora::library
