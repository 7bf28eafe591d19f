#include "library/download/DownloadLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brevont::library_download
{
DownloadLock::~DownloadLock()
{
    exit();
}

juce::String DownloadLock::fileNameFor (const juce::String& key)
{
    juce::uint64 h = 0;

    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
        h = h * 101 + (juce::uint64) *p;

    return "BrevontLibraryDownload-" + juce::String::toHexString ((juce::int64) h).toLowerCase() + ".lock";
}

bool DownloadLock::tryEnter (const juce::File& folder, const juce::String& key)
{
    exit();

    if (! folder.createDirectory())
        return false;

    const auto path = folder.getChildFile (fileNameFor (key)).getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return false;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return false;
    }

    descriptor = fd;
    return true;
}

void DownloadLock::exit()
{
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
        descriptor = -1;
    }
}
} // namespace brevont::library_download
