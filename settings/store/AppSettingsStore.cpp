#include "settings/store/AppSettingsStore.h"

#include "library/FileReplacement.h"
#include "library/SafeXml.h"
#include "settings/store/SettingsPaths.h"

#include <mutex>

namespace velmora::app_settings_store
{
namespace
{
constexpr const char* rootTag = "VelmoraSettings";
constexpr const char* retiredSectionTag = "DefaultSettings";
constexpr const char* lockName = "VelmoraSettings";
constexpr int interProcessTimeoutMs = 5000;

/** The settings file holds a handful of small sections; a larger file is not ours. */
constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

/** Serialises reading and writing the file across this process's threads and, through the lock file,
    with other processes. Inter-process locks are per process on POSIX, hence the mutex. A lock that
    cannot be had within the timeout (a file that cannot be created) leaves only the mutex: the write
    is still whole, at worst the last one wins, as without the lock. */
class ScopedSettingsLock
{
public:
    ScopedSettingsLock() : guard (processLock()), interProcess (lockName)
    {
        interProcess.enter (interProcessTimeoutMs);
    }

    ~ScopedSettingsLock() { interProcess.exit(); }

private:
    static std::mutex& processLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::scoped_lock<std::mutex> guard;
    juce::InterProcessLock interProcess;
};

bool writeRoot (const juce::File& file, const juce::XmlElement& root)
{
    return library::FileReplacement::replace (file,
                                              [&root] (juce::OutputStream& stream)
                                              {
                                                  root.writeTo (stream, juce::XmlElement::TextFormat{});
                                                  return true;
                                              });
}

/** The file's root under the caller's lock; a missing file is created with the empty root. */
ParsedRoot loadRoot (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
    {
        auto root = createEmptyRoot();
        writeRoot (file, *root); // a folder in the way, or no write access, shows at the next save
        return { std::move (root), false };
    }

    juce::String text;

    if (! library::SafeXml::readFileText (file, text, maxFileBytes))
        return { createEmptyRoot(), true };

    return parseRoot (text);
}

/** Keeps a damaged file beside the settings file for the user, so that the save replacing it does not
    silently lose what it held. */
bool moveAside (const juce::File& file)
{
    auto corrupt = file.getSiblingFile (file.getFileName() + ".corrupt");

    if (corrupt.exists())
        corrupt = file.getSiblingFile (file.getFileName() + ".corrupt-" +
                                       juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-" +
                                       juce::String (juce::Random::getSystemRandom().nextInt (1000000)));

    if (! file.moveFileTo (corrupt))
    {
        juce::Logger::writeToLog ("Velmora settings: " + file.getFullPathName() +
                                  " is not a readable settings file and could not be moved aside; not saving.");
        return false;
    }

    juce::Logger::writeToLog ("Velmora settings: " + file.getFullPathName() +
                              " was not a readable settings file; kept as " + corrupt.getFullPathName() + ".");
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> createEmptyRoot()
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", "1");
    return root;
}

ParsedRoot parseRoot (const juce::String& text)
{
    // Settings never need a DTD or entities, nor deep nesting; the guarded parser refuses them.
    auto root = library::SafeXml::parse (text);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return { createEmptyRoot(), true };

    return { std::move (root), false };
}

void replaceSection (juce::XmlElement& root, const juce::XmlElement& section)
{
    const auto tag = section.getTagName();

    // Every element of the section's name goes, not just the first: a file holding two (say "UiSettings"
    // and "uisettings") would otherwise keep serving the stale second one to the next load.
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->getTagName().equalsIgnoreCase (retiredSectionTag) || child->getTagName().equalsIgnoreCase (tag))
            root.removeChildElement (child, true);

        child = next;
    }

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
        const ScopedSettingsLock lock;
        parsed = loadRoot (file);
    }

    for (auto* child : parsed.root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return std::make_unique<juce::XmlElement> (*child);

    return nullptr;
}

bool saveSection (const juce::XmlElement& section)
{
    const auto file = settings_paths::getApplicationSettingsFile();
    const ScopedSettingsLock lock;
    auto parsed = loadRoot (file);

    if (parsed.isDamaged && ! moveAside (file))
        return false;

    replaceSection (*parsed.root, section);
    return writeRoot (file, *parsed.root);
}
} // namespace velmora::app_settings_store
