#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The library download offer without its dialogs: whether the editor offers the factory library, the
    offer's texts, the progress text of a running download, and where the installed library is and which
    version it has. Pure functions and file reads; the editor calls them on the message thread. */
namespace velmora::releases
{
inline constexpr std::uint8_t fullLibraryOfferBit = 2;
inline constexpr const char* offerTitle = "Velmora Library";
inline constexpr const char* downloadSectionName = "LibraryDownload";

/** What the editor's offer step does next. */
struct LibraryOfferStep
{
    enum class Action
    {
        notYet,        // call again later (the step returns false)
        done,          // nothing to show (the step returns true)
        beginDownload, // the forced command: start the download at once
        showOffer      // show the choice dialog with message
    };

    Action action = Action::notYet;
    juce::String message;
};

/** The offer's decision. section is the stored "LibraryDownload" element (or null); available the
    server's library version (possibly empty); installedExists whether the installed library is a
    file; offerFlags the processor's once-per-process flags, whose full-library bit is set (atomically)
    exactly when the result is showOffer, so a second editor of the same processor offers nothing. */
LibraryOfferStep LibraryOfferDecision (bool force, bool inQuillon, bool loadInProgress, bool dialogVisible,
                                       const juce::XmlElement* section, const juce::String& available,
                                       bool installedExists, const juce::String& installedVersion,
                                       std::atomic<std::uint8_t>& offerFlags);

/** The offer's message for an installed library (with both versions) or a missing one. */
juce::String offerMessage (bool installedExists, const juce::String& installedVersion, const juce::String& available);

/** The section "Do Not Remind" stores: a copy of existing (or a new element) with "skipFull" "1" and
    "skipFullVersion" the version offered. */
juce::XmlElement doNotRemindSection (const juce::XmlElement* existing, const juce::String& available);

/** "Connecting..." until the size is known, then the whole percent received, 0..100, and "%". */
juce::String downloadProgressText (juce::int64 bytesReceived, juce::int64 totalBytes);

/** The installed library: expected when it is a file; else, for the demo library, expected when
    configured is the default demo file or one of its two parent folders; else configured when it is a
    file of expected's name; else the first such file (by path) at most three folders deep under a
    configured folder, never following a link back into a folder already searched; else expected. */
juce::File findInstalledLibraryFile (bool full, const juce::File& expected, const juce::File& configured);

/** The installed archive's "releaseVersion" when it is an x.y.z version and the header is sound;
    empty otherwise. Read through a cache keyed by the file's path, size and modification time. Any
    thread. */
juce::String installedLibraryVersion (const juce::File& file);

/** The About box's text for a library file: its version, "Unknown (unversioned library)" or
    "Not installed". */
juce::String installedLibraryVersionLabel (const juce::File& file);
} // namespace velmora::releases
