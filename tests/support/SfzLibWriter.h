#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{
/** Builds ".sfzlib" archives for tests (the program itself never writes them).

    A fresh writer holds a valid but empty index: "version" 1, "libraryId" "test.library", no entries
    and no patches. Entries are laid out one after another in the data area in the order they are
    added; every add returns the entry's or patch's JSON object so a row can change one property
    (`w.addEntry ("a.wav", "x").setProperty ("offset", 12.5)`). The raw setters break the container
    itself (explicit index text, index length, data-area size, magic or a truncated file), so each
    malformed variant is one extra call. Large entries can be left as holes in a sparse file.

        SfzLibWriter w;
        w.addEntry ("Piano.sfz", "<region> sample=a.wav");
        w.addPatch ("Piano.sfz");
        w.write (folder.getChildFile ("Lib.sfzlib"));
*/
class SfzLibWriter
{
public:
    SfzLibWriter();

    /** The top-level index object ("version", "libraryId", "entries", "patches"). */
    juce::DynamicObject& index();

    juce::DynamicObject& addEntry (const juce::String& path, const juce::String& utf8Text);
    juce::DynamicObject& addEntry (const juce::String& path, const juce::MemoryBlock& bytes);

    /** An entry of the given size of which only head is written; the rest stays a hole on disk. */
    juce::DynamicObject& addSparseEntry (const juce::String& path, juce::int64 size,
                                         const juce::String& headUtf8Text = {});

    /** Leaves unused bytes in the data area before the next entry. */
    SfzLibWriter& skipBytes (juce::int64 numBytes);

    /** A patch for the entry path; bank, mode and counts are only written when given afterwards. */
    juce::DynamicObject& addPatch (const juce::String& path);

    /** The JSON text the index currently gives (or the explicit text, when one was set). */
    std::string indexText() const;

    /** Replaces the generated index by these exact bytes (need not be JSON, nor UTF-8). */
    SfzLibWriter& setIndexText (std::string bytes);

    /** Writes this value as the header's index length instead of the real length of the index. */
    SfzLibWriter& setIndexLength (juce::int64 length);

    /** The data area's size; by default it ends after the last entry. A larger size adds a hole. */
    SfzLibWriter& setDataAreaSize (juce::int64 numBytes);

    /** The first 8 bytes of the file (default "SFZLIB01"); shorter text is written as it is. */
    SfzLibWriter& setMagic (std::string magic);

    /** Cuts the written file to this many bytes. */
    SfzLibWriter& truncateFileTo (juce::int64 numBytes);

    /** Writes the archive, replacing any file there, creating parent folders. Returns the file. */
    juce::File write (const juce::File& file) const;

    /** The whole archive in memory (for small archives only: holes are filled with zero bytes). */
    juce::MemoryBlock toMemory() const;

    /** The size of the data area as it will be written. */
    juce::int64 dataAreaSize() const;

private:
    struct Chunk
    {
        juce::int64 offset = 0; // within the data area
        juce::MemoryBlock bytes;
    };

    juce::var indexObject;
    std::vector<Chunk> chunks;
    juce::int64 cursor = 0;
    std::string magic{ "SFZLIB01" };
    std::optional<std::string> explicitIndex;
    std::optional<juce::int64> explicitIndexLength;
    std::optional<juce::int64> explicitDataAreaSize;
    std::optional<juce::int64> truncatedLength;

    juce::DynamicObject& appendTo (const char* arrayName, juce::DynamicObject* element);
    juce::int64 totalLength (juce::int64 indexBytes) const;
};
} // namespace velmora::test
