#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace velmora::library
{
/** Size and modification time of a file from the file system's status record, with the time in
    milliseconds (seconds * 1000 + nanoseconds / 1000000). JUCE rounds the time to whole seconds
    on Linux, which is too coarse for cache invalidation. */
struct FileStamp
{
    juce::int64 size = 0;
    juce::int64 modificationTimeMs = 0;
    bool ok = false; // false when the status could not be read; size and time are then 0

    bool operator== (const FileStamp&) const = default;
};

FileStamp statStamp (const juce::File& file);

/** The stamp of a status record already read (stat or lstat). */
FileStamp stampOf (const struct stat& info);
} // namespace velmora::library
