#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <juce_core/juce_core.h>

namespace velmora::test
{
/** A home folder of its own for library tests: HOME and XDG_CONFIG_HOME point into a temporary folder,
    so the settings file, the maker's location files and the default library roots all lie inside it.
    "F" and "L" are a factory and a user library folder (created); nothing is configured until the
    location files are written. */
struct LibraryFolders
{
    TempFolder temp;
    const juce::File home = temp.getFolder();
    ScopedEnvironment environment{ { "HOME", home.getFullPathName() },
                                   { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() } };
    const juce::File factory = makeFolder ("F");
    const juce::File user = makeFolder ("L");

    juce::File makerFolder() const { return home.getChildFile (".config/Brevont Audio"); }
    juce::File productFolder() const { return makerFolder().getChildFile ("Velmora"); }

    juce::File makeFolder (const juce::String& relativePath) const
    {
        const auto folder = home.getChildFile (relativePath);
        folder.createDirectory();
        return folder;
    }

    /** Writes UTF-8 text at a path below home, creating folders. */
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        return temp.writeText (relativePath, text);
    }

    /** Writes a ".sfzlib" archive below home holding the entries (path, text), each ".sfz" one a patch. */
    juce::File writeArchive (const juce::String& relativePath,
                             std::initializer_list<std::pair<const char*, juce::String>> entries,
                             const juce::String& libraryId = "test.library") const
    {
        SfzLibWriter writer;
        writer.index().setProperty ("libraryId", libraryId);

        for (const auto& [path, text] : entries)
        {
            writer.addEntry (path, text);

            if (juce::String (path).endsWithIgnoreCase (".sfz"))
                writer.addPatch (path);
        }

        return writer.write (home.getChildFile (relativePath));
    }

    /** Points the maker's factory location file at the folder. */
    void configureFactoryRoot (const juce::File& root) const
    {
        write (".config/Brevont Audio/Library/location.xml",
               "<BrevontLibraryLocation path=\"" + root.getFullPathName() + "\"/>");
    }

    /** Points the maker's user location file at the folder. */
    void configureUserRoot (const juce::File& root) const
    {
        write (".config/Brevont Audio/Library/user-location.xml",
               "<BrevontUserLibraryLocation path=\"" + root.getFullPathName() + "\"/>");
    }
};
} // namespace velmora::test
