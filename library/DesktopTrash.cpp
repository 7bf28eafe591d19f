/*
 * Moves a file into a freedesktop-style Trash, where "files" holds the trashed items and "info"
 * holds a text for each with its old path and deletion time. moveToTrash tries numbered names
 * until one is free in both folders. It writes the info file first, which reserves the name, and
 * only then renames the file into place. If the rename fails the info file is removed again, and
 * the original stays where it was.
 */
#include "library/DesktopTrash.h"

#include "library/PlatformPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::library
{
namespace
{
juce::Result failWith (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("Could not move " + file.getFullPathName() + " to the Trash: " + why);
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    // mkdir makes one level only, so the parents come first; the recursion ends at the nearest
    // folder that exists.
    if (! makeFolder (folder.getParentDirectory()))
        return false;
    // When mkdir fails, the second test still accepts a folder that another program made since the
    // check above.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// Reserves the info file's name by creating it exclusively, so two programs trashing at once never
// take the same name; true when written whole.
bool writeInfoExclusively (const juce::File& info, const juce::String& text, bool& nameTaken)
{
    nameTaken = false;
    const auto fd = ::open (info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // Only a taken name lets the caller try the next number; other failures, such as a full
        // disk, end the move.
        nameTaken = errno == EEXIST;
        return false;
    }

    const auto bytes = text.toStdString();
    size_t written = 0;
    while (written < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, and the loop goes on from there; a result of 0
        // ends it so that it cannot spin forever.
        if (n <= 0)
            break;
        written += static_cast<size_t> (n);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    const auto closed = ::close (fd) == 0;
    if (written != bytes.size() || ! closed)
    {
        info.deleteFile();
        return false;
    }
    return true;
}

// The number goes before the last extension: for n = 2 "song.wav" becomes "song.2.wav" and
// ".profile" becomes ".profile.2".
juce::String candidateName (const juce::File& file, int n)
{
    if (n < 2)
        return file.getFileName();
    // A leading dot is part of the name, not an extension.
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    if (dot <= 0)
        return name + "." + juce::String (n);
    return name.substring (0, dot) + "." + juce::String (n) + name.substring (dot);
}

bool lexists (const juce::File& file)
{
    struct stat info
    {
    };
    // lstat looks at a link itself, so a symbolic link whose target is gone still counts as
    // existing and can be trashed.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

juce::File DesktopTrash::getTrashFolder()
{
    return platform_paths::userDataFolder().getChildFile ("Trash");
}

juce::Result DesktopTrash::moveToTrash (const juce::File& file)
{
    return moveToTrash (file, getTrashFolder(), juce::Time::getCurrentTime());
}

juce::Result DesktopTrash::moveToTrash (const juce::File& file, const juce::File& trashFolder,
                                        juce::Time deletionTime)
{
    if (! lexists (file))
        return failWith (file, "it does not exist");

    const auto filesFolder = trashFolder.getChildFile ("files");
    const auto infoFolder = trashFolder.getChildFile ("info");
    if (! makeFolder (filesFolder) || ! makeFolder (infoFolder))
        return failWith (file, "the Trash folder " + trashFolder.getFullPathName() + " cannot be created");

    const auto infoText = makeInfoText (file.getFullPathName(), deletionTime);
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = candidateName (file, n);
        const auto trashed = filesFolder.getChildFile (name);
        // Covers an item in the Trash that has no info file, whose name the exclusive creation
        // below would not find taken.
        if (lexists (trashed))
            continue;

        const auto info = infoFolder.getChildFile (name + ".trashinfo");
        bool nameTaken = false;
        if (! writeInfoExclusively (info, infoText, nameTaken))
        {
            if (nameTaken)
                continue;
            return failWith (file, "its information file cannot be written");
        }

        // rename never replaces a folder with a file, but it would replace a file that appeared at the
        // name since the check: the info file's exclusive creation keeps other trashers off the name.
        if (::rename (file.getFullPathName().toRawUTF8(), trashed.getFullPathName().toRawUTF8()) == 0)
            return juce::Result::ok();

        // Saved at once, because deleting the info file may change errno.
        const auto error = errno;
        info.deleteFile();
        // rename cannot cross file systems, and there is no fallback that copies.
        if (error == EXDEV)
            return failWith (file, "it lies on another file system than the Trash");
        return failWith (file, std::strerror (error));
    }
    return failWith (file, "no free name in the Trash");
}

// Works on the UTF-8 bytes, not on characters: a space becomes %20 and "é", two bytes long,
// becomes %C3%A9. Slashes stay, so the path keeps its shape.
juce::String DesktopTrash::encodePath (const juce::String& path)
{
    juce::String encoded;
    const auto utf8 = path.toStdString();
    for (const auto c : utf8)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (byte)) && byte < 0x80)
            encoded += juce::String::charToString (static_cast<juce::juce_wchar> (byte));
        else if (byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/')
            encoded += juce::String::charToString (static_cast<juce::juce_wchar> (byte));
        else
            encoded += "%" + juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

juce::String DesktopTrash::makeInfoText (const juce::String& path, juce::Time deletionTime)
{
    // formatted gives local time, and the text carries no zone.
    return "[Trash Info]\nPath=" + encodePath (path) + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") +
           "\n";
}
} // namespace velmora::library
