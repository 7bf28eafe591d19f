/*
 * Sets a file's modification time through utimensat, which takes seconds and nanoseconds
 * separately.
 */
#include "tests/support/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace velmora::test
{
bool setModificationTimeMs (const juce::File& file, juce::int64 millisecondsSince1970)
{
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT; // leave the access time alone
    // For example, 1234567 ms splits into 1234 s and 567000000 ns.
    times[1].tv_sec = (time_t) (millisecondsSince1970 / 1000);
    times[1].tv_nsec = (long) ((millisecondsSince1970 % 1000) * 1000000);
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}
} // namespace velmora::test
