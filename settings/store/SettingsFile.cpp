#include "settings/store/SettingsFile.h"

#include "library/FileReplacement.h"
#include "library/SafeXml.h"

namespace velmora::settings_file
{
namespace
{
constexpr int interProcessTimeoutMs = 5000;

/** One inter-process lock per settings file: processes that keep their settings apart (another user,
    another home folder, a test's own folder) never wait for each other. */
juce::String lockNameFor (const juce::File& file)
{
    return "VelmoraSettings-" + juce::String::toHexString (file.getFullPathName().hashCode64());
}

/** The settings files hold a handful of small elements; a larger file is not ours. */
constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

std::mutex& processLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const juce::String& rootTag)
{
    // Settings never need a DTD or entities, nor deep nesting; the guarded parser refuses them.
    auto root = library::SafeXml::parse (text);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;

    return root;
}

Contents read (const juce::File& file, const juce::String& rootTag)
{
    Contents contents;

    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return contents;

    juce::String text;
    contents.state = Contents::State::damaged;

    if (! library::SafeXml::readFileText (file, text, maxFileBytes))
        return contents;

    if ((contents.root = parse (text, rootTag)) != nullptr)
        contents.state = Contents::State::valid;

    return contents;
}

bool write (const juce::File& file, const juce::XmlElement& root)
{
    return library::FileReplacement::replace (file,
                                              [&root] (juce::OutputStream& stream)
                                              {
                                                  root.writeTo (stream, juce::XmlElement::TextFormat{});
                                                  return true;
                                              });
}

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

ScopedLock::ScopedLock (const juce::File& file) : guard (processLock()), interProcess (lockNameFor (file))
{
    interProcess.enter (interProcessTimeoutMs);
}

ScopedLock::~ScopedLock()
{
    interProcess.exit();
}
} // namespace velmora::settings_file
