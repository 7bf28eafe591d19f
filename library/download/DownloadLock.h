#pragma once

#include <juce_core/juce_core.h>

/** The lock that keeps two processes (the program and the maker's host application) from downloading
    the same library at once: an advisory flock on a file in the user's own settings folder, so no other
    user can take it first. Tried once, never waited for; released by the destructor or when the process
    ends. The file stays on disk. Any thread; one object per holder. */
namespace brevont::library_download
{
class DownloadLock
{
public:
    DownloadLock() = default;
    ~DownloadLock();
    DownloadLock (const DownloadLock&) = delete;
    DownloadLock& operator= (const DownloadLock&) = delete;

    /** "BrevontLibraryDownload-" + the lower-case hex of h = h * 101 + code point over the key (uint64,
        no leading zeros) + ".lock". */
    static juce::String fileNameFor (const juce::String& key);

    /** Takes the lock on the named file in folder, creating both as needed. False when another holder
        has it or the file cannot be opened. */
    bool tryEnter (const juce::File& folder, const juce::String& key);

    void exit();
    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;
};
} // namespace brevont::library_download
