#pragma once

#include <juce_core/juce_core.h>

namespace velmora::library
{
/** The desktop's Trash as the freedesktop.org trash format lays it out: "$XDG_DATA_HOME/Trash" (an
    absolute XDG_DATA_HOME, else "~/.local/share/Trash") with the trashed files in "files/" and, per
    file, "info/<name>.trashinfo" holding its original path and the time it was trashed, which file
    managers read to list and restore it. JUCE's own moveToTrash on Linux writes no info file, so a
    file trashed through it cannot be restored from the file manager.

    A file is only ever renamed into the Trash, never copied and deleted: one that cannot be moved
    there (it lies on another file system, or the Trash cannot be written) stays where it is and the
    failure says why. Reads the environment on every call; any thread; does file I/O. */
struct DesktopTrash
{
    /** "$XDG_DATA_HOME/Trash", or "~/.local/share/Trash" when XDG_DATA_HOME is unset or not absolute. */
    static juce::File getTrashFolder();

    /** Moves the file into the Trash under a name no other trashed file has there ("name.ext", else
        "name.2.ext", "name.3.ext" ...), after its info file was written. Fails, leaving the file where
        it is and no info file behind, when it does not exist or the rename is refused. */
    static juce::Result moveToTrash (const juce::File& file);

    /** moveToTrash into the given trash folder with the given deletion time. */
    static juce::Result moveToTrash (const juce::File& file, const juce::File& trashFolder, juce::Time deletionTime);

    /** The path as the info file's "Path" key holds it: UTF-8, every byte other than letters, digits,
        "-", "_", ".", "~" and "/" written as "%" and two upper-case hex digits. */
    static juce::String encodePath (const juce::String& path);

    /** The info file's text for a file trashed from path at the time (local time, to the second). */
    static juce::String makeInfoText (const juce::String& path, juce::Time deletionTime);
};
} // namespace velmora::library
