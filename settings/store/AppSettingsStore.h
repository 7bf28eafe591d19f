#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The application settings file: one XML document, root "VelmoraSettings" version "1", with one child
    element per section ("UiSettings", "FileDialogSettings", "LibrarySettings", "StandaloneAudioSettings",
    "LibraryDownload", "Network", "SampleEditor"). Each section belongs to one store, which reads it with
    loadSection and replaces it with saveSection; this store knows no section's contents. Nothing is
    cached: every call reads the file anew. Section tags compare ignoring case.

    Callers run on the message thread. A save holds an inter-process lock from its read to its write, so
    two instances never interleave; it replaces the file as a whole or leaves it as it was. A file that
    cannot be read, or is not a settings document, reads as empty; the next save first moves it aside
    (beside it, as "<name>.corrupt") and logs that, so its other sections are kept for the user. */
namespace velmora::app_settings_store
{
/** A copy of the first section whose tag equals the name ignoring case, or null. A missing settings
    file is created holding the empty root. */
std::unique_ptr<juce::XmlElement> loadSection (const juce::String& name);

/** The record a section store reads from the named section, or the record's defaults when there is
    no such section. */
template <typename Record, typename Reader>
Record loadRecord (const juce::String& name, Reader readFromElement)
{
    if (const auto section = loadSection (name))
        return readFromElement (*section);

    return Record{};
}

/** Replaces the section of the same tag (ignoring case) with a copy of this one, appended last, drops
    any "DefaultSettings" child and rewrites the file. False when the file could not be written, or
    when a damaged file could not be moved aside first. */
bool saveSection (const juce::XmlElement& section);

/** Why no settings can be saved, for the window to tell once: the settings file is a folder (or
    anything but a regular file), read-only, or its folder cannot be made or written. Empty when saves
    can go ahead. The program then runs with its defaults. */
juce::String whySettingsCannotBeSaved();

/** Sets a damaged settings file aside now (settings_file::setAsideIfDamaged), before a save replaces
    it; what to tell the user, or empty. */
juce::String setDamagedFileAside();

/** What settings text holds: the root (never null; empty when the text is not a settings document)
    and whether the text was damaged (unparsable, a document type or entity declaration, nesting deeper
    than library::SafeXml allows, or a root of another name). */
struct ParsedRoot
{
    std::unique_ptr<juce::XmlElement> root;
    bool isDamaged = false;
};

ParsedRoot parseRoot (const juce::String& text);

/** A new root "VelmoraSettings" with version "1" and no sections. */
std::unique_ptr<juce::XmlElement> createEmptyRoot();

/** The save's change to a root: drops "DefaultSettings" children and every element of the section's
    name, appends a copy of the section last and sets version "1". Other sections and root attributes
    stay. */
void replaceSection (juce::XmlElement& root, const juce::XmlElement& section);

/** The root in the file's text format: XML declaration, two-space indent, attribute lists wrapped
    past 60 characters, CR LF line ends. */
juce::String formatRoot (const juce::XmlElement& root);
} // namespace velmora::app_settings_store
