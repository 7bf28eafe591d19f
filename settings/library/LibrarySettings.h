#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace velmora::library_settings
{
/** The MIDI messages that select a patch: bank select MSB (controller 0) and LSB (controller 32), then
    the 0-based program change. Valid when each lies in 0..127; metadata files hold only valid ones. */
struct ProgramChangeAddress
{
    std::int32_t bankMsb = 0;
    std::int32_t bankLsb = 0;
    std::int32_t program = 0;

    bool isValid() const noexcept
    {
        return bankMsb >= 0 && bankMsb <= 127 && bankLsb >= 0 && bankLsb <= 127 && program >= 0 && program <= 127;
    }

    bool operator== (const ProgramChangeAddress&) const = default;
};

/** Orders texts by code point, as juce::String's less-than does, but on the UTF-8 bytes: comparing
    UTF-8 bytewise gives code-point order without decoding, which full paths with long common prefixes
    make worth having. */
struct CodePointLess
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

using CategoryByFile = std::map<juce::String, juce::String, CodePointLess>;
using ProgramChangeByFile = std::map<juce::String, ProgramChangeAddress, CodePointLess>;

/** Everything known about the library the user browses, passed by value between the editor, the
    library browser, the main view and the processor. The preference half is stored in the settings
    file ("LibrarySettings"); the metadata half, from startupPatch to overrideScope, beside the library.
    Map keys and overrideScope entries are full paths of plain files or of archive entries
    ("/L/Lib.sfzlib/Piano.sfz"); the maps order them by code point, as every file written from them. */
struct LibrarySettings
{
    juce::File path;                 // the user library: a folder or a ".sfzlib" archive file
    juce::File factoryPath;          // the factory library folder
    juce::File previousPath;         // the stored library path, when it moved and no user location file exists
    juce::String previousLibraryId;  // the identity stored with previousPath
    juce::String libraryId;          // never empty after loadPreferences
    juce::String libraryFingerprint; // 64 lowercase hex digits, or empty
    juce::File startupPatch;         // opened when the editor starts; empty for none
    CategoryByFile categoryByFile;
    std::vector<juce::String> categoryOrder;
    ProgramChangeByFile programChanges;
    std::vector<juce::String> manualOrder;   // order keys: "/" + library-relative path, or "/@factory/..."
    std::vector<juce::String> overrideScope; // the patch files the user metadata covers
    bool singleClickLoad = false;
    bool closeOnSelect = false;

    /** Set by loadMetadata. save writes the user metadata file only for a record that has it, so a
        record straight from loadPreferences cannot replace the library's metadata with empty lists. */
    bool metadataLoaded = false;

    /** Set by loadMetadata when it set a damaged metadata file aside: what the user is told, once. */
    juce::String metadataNotice;

    bool operator== (const LibrarySettings&) const = default;
};
} // namespace velmora::library_settings
