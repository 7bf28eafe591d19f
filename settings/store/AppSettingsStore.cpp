/*
 * Keeps one XML settings file in which each part of the program owns a named section. Loading and
 * saving both go through loadRoot, which takes the file lock for granted and turns a missing or
 * damaged file into an empty root. A load only reports damage by finding no section; a save moves
 * the damaged file aside before writing. Section names are compared ignoring case.
 */
#include "settings/store/AppSettingsStore.h"

#include "library/FileReplacement.h"
#include "settings/store/SettingsFile.h"
#include "settings/store/SettingsPaths.h"

namespace velmora::app_settings_store
{
namespace
{
constexpr const char* rootTag = "VelmoraSettings";
constexpr const char* retiredSectionTag = "DefaultSettings";

/** The file's root under the caller's lock; a missing file is created with the empty root. */
ParsedRoot loadRoot (const juce::File& file)
{
    auto contents = settings_file::read (file, rootTag);

    switch (contents.state)
    {
        case settings_file::Contents::State::valid:
            return { std::move (contents.root), false };

        case settings_file::Contents::State::damaged:
            // The damaged file stays where it is; the flag leaves it to the caller to move it
            // aside before writing.
            return { createEmptyRoot(), true };

        case settings_file::Contents::State::missing:
            break;
    }

    auto root = createEmptyRoot();
    settings_file::write (file, *root); // a folder in the way, or no write access, shows at the next save
    return { std::move (root), false };
}
} // namespace

std::unique_ptr<juce::XmlElement> createEmptyRoot()
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", "1");
    return root;
}

// The result holds a root either way, so callers may use it without a null check and read
// isDamaged to tell the cases apart.
ParsedRoot parseRoot (const juce::String& text)
{
    if (auto root = settings_file::parse (text, rootTag))
        return { std::move (root), false };

    return { createEmptyRoot(), true };
}

void replaceSection (juce::XmlElement& root, const juce::XmlElement& section)
{
    const auto tag = section.getTagName();

    // Every element of the section's name goes, not just the first: a file holding two (say "UiSettings"
    // and "uisettings") would otherwise keep serving the stale second one to the next load.
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, which deletes child and its link to the next element.
        auto* next = child->getNextElement();

        if (child->getTagName().equalsIgnoreCase (retiredSectionTag) || child->getTagName().equalsIgnoreCase (tag))
            root.removeChildElement (child, true);

        child = next;
    }

    // Added after the loop, which would otherwise delete it as one of its own name. The root owns
    // its children, so it gets a copy.
    root.addChildElement (new juce::XmlElement (section));
    root.setAttribute ("version", "1");
}

juce::String formatRoot (const juce::XmlElement& root)
{
    return root.toString (juce::XmlElement::TextFormat{});
}

std::unique_ptr<juce::XmlElement> loadSection (const juce::String& name)
{
    const auto file = settings_paths::getApplicationSettingsFile();
    ParsedRoot parsed;
    {
        // The lock covers only the reading. It is needed even for a load, because loadRoot writes
        // the file when it is missing.
        const settings_file::ScopedLock lock (file);
        parsed = loadRoot (file);
    }

    // Returns a copy, since the parsed tree ends with this call. No match, or a damaged file,
    // gives nullptr, and callers then keep their defaults.
    for (auto* child : parsed.root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return std::make_unique<juce::XmlElement> (*child);

    return nullptr;
}

// Goes from the outside in, the folder first and then the file, and returns the first obstacle as
// a text for the user, or an empty text. It creates the settings folder if that is missing.
juce::String whySettingsCannotBeSaved()
{
    const auto file = settings_paths::getApplicationSettingsFile();
    const auto folder = file.getParentDirectory();
    const auto advice = " Velmora runs with its default settings, and changes to them are not kept.";

    if (! folder.isDirectory() && ! folder.createDirectory())
        return "Settings cannot be saved: the folder " + folder.getFullPathName() + " cannot be made." + advice;

    if (file.isDirectory())
        return "Settings cannot be saved: " + file.getFullPathName() + " is a folder. Move it away to keep settings."
               + advice;

    if (const auto checked = library::FileReplacement::checkTarget (file); checked.failed())
        return "Settings cannot be saved: " + checked.getErrorMessage() + "." + advice;

    return {};
}

juce::String setDamagedFileAside()
{
    return settings_file::setAsideIfDamaged (settings_paths::getApplicationSettingsFile(), rootTag,
                                             "every setting (interface size, sample loading, library, audio device, "
                                             "network and file dialog folders)");
}

// The lock is held from reading to writing. Were it released between the two, a section saved by
// another holder in the meantime would be overwritten with its old content.
bool saveSection (const juce::XmlElement& section)
{
    const auto file = settings_paths::getApplicationSettingsFile();
    const settings_file::ScopedLock lock (file);
    auto parsed = loadRoot (file);

    // If the damaged file cannot be moved, the save gives up rather than write over what may still
    // be recovered from it.
    if (parsed.isDamaged && ! settings_file::moveAside (file))
        return false;

    replaceSection (*parsed.root, section);
    return settings_file::write (file, *parsed.root);
}
} // namespace velmora::app_settings_store
