#pragma once

#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestFiles.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::test
{
/** A throwaway library on disk for tests of code that lists and reads libraries: SFZ texts, sample
    files of a chosen size and small ".sfzlib" archives with their patch catalogue, all below one
    temporary folder.

        LibraryTree tree;
        tree.sfz ("L/Keys/Piano.sfz", "<region> sample=piano.wav");
        tree.sample ("L/Keys/piano.wav", 2048);
        tree.archive ("L/Lib.sfzlib", { { "Pad.sfz", "<region> sample=p.wav" } },
                      { { "Pad.sfz", "Pads", "Tone", 4, 2, 1.5 } });
*/
struct LibraryTree
{
    /** One patch of an archive's catalogue; a negative count or size leaves the property out. */
    struct CataloguePatch
    {
        juce::String path;
        juce::String bank;
        juce::String mode;
        int regions = -1;
        int samples = -1;
        double sizeMb = -1.0;
    };

    struct Entry
    {
        juce::String path;
        juce::String text;
    };

    TempFolder temp;

    juce::File root() const { return temp.getFolder(); }
    juce::File file (const juce::String& relativePath) const { return root().getChildFile (relativePath); }

    juce::File folder (const juce::String& relativePath) const
    {
        const auto made = file (relativePath);
        made.createDirectory();
        return made;
    }

    juce::File sfz (const juce::String& relativePath, const juce::String& text) const
    {
        return temp.writeText (relativePath, text);
    }

    /** A file of numBytes zero bytes (sample readers are not involved: only existence and size count). */
    juce::File sample (const juce::String& relativePath, size_t numBytes) const
    {
        const std::vector<char> bytes (numBytes, 0);
        return temp.writeBytes (relativePath, bytes.data(), bytes.size());
    }

    /** An archive holding the entries, whose catalogue lists exactly the given patches. */
    juce::File archive (const juce::String& relativePath, const std::vector<Entry>& entries,
                        const std::vector<CataloguePatch>& patches) const
    {
        SfzLibWriter writer;

        for (const auto& entry : entries)
            writer.addEntry (entry.path, entry.text);

        for (const auto& patch : patches)
        {
            auto& written = writer.addPatch (patch.path);

            if (patch.bank.isNotEmpty())
                written.setProperty ("bank", patch.bank);
            if (patch.mode.isNotEmpty())
                written.setProperty ("mode", patch.mode);
            if (patch.regions >= 0)
                written.setProperty ("regions", patch.regions);
            if (patch.samples >= 0)
                written.setProperty ("samples", patch.samples);
            if (patch.sizeMb >= 0.0)
                written.setProperty ("sizeMb", patch.sizeMb);
        }

        return writer.write (file (relativePath));
    }
};
} // namespace velmora::test
