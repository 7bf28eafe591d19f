#include "settings/store/SettingsFile.h"

#include "library/FileReplacement.h"
#include "library/SafeXml.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::settings_file
{
namespace
{
constexpr int interProcessTimeoutMs = 5000;
constexpr int lockRetryMs = 20;

/** The settings files hold a handful of small elements; a larger file is not ours. */
constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

std::mutex& processLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

int readInteger (const juce::XmlElement& element, const char* name, int fallback)
{
    const auto text = element.getStringAttribute (name).trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return fallback;

    const auto value = text.getLargeIntValue();
    return value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max() ? fallback : (int) value;
}

double readNumber (const juce::XmlElement& element, const char* name, double fallback)
{
    const auto text = element.getStringAttribute (name).trim().toStdString();
    if (text.empty())
        return fallback;

    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value) ? value : fallback;
}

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

bool moveAside (const juce::File& file, juce::File* keptAs)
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
    if (keptAs != nullptr)
        *keptAs = corrupt;

    // The rename keeps the damaged file's own time; the copies are aged by when they were set aside, to
    // the nanosecond, as several can be set aside within one second.
    std::error_code ignored;
    std::filesystem::last_write_time (corrupt.getFullPathName().toStdString(),
                                      std::filesystem::file_time_type::clock::now(), ignored);
    removeOldCopies (file);
    return true;
}

juce::String setAsideIfDamaged (const juce::File& file, const juce::String& rootTag, const juce::String& whatIsReset)
{
    if (read (file, rootTag).state != Contents::State::damaged)
        return {};

    const ScopedLock lock (file);
    if (read (file, rootTag).state != Contents::State::damaged)
        return {};

    juce::File keptAs;
    if (! moveAside (file, &keptAs))
        return "The settings file " + file.getFullPathName() + " cannot be read and could not be moved aside; "
               "these start from their defaults and are not saved: " + whatIsReset + ".";

    return "The settings file " + file.getFullPathName() + " could not be read: it was kept as \""
           + keptAs.getFileName() + "\", and these start from their defaults: " + whatIsReset + ".";
}

void removeOldCopies (const juce::File& file)
{
    auto copies = file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                            file.getFileName() + ".corrupt*");

    if (copies.size() <= maxCorruptCopies)
        return;

    const auto setAsideTime = [] (const juce::File& copy)
    {
        std::error_code ignored;
        return std::filesystem::last_write_time (copy.getFullPathName().toStdString(), ignored);
    };

    std::vector<std::pair<std::filesystem::file_time_type, juce::File>> aged;
    for (const auto& copy : copies)
        aged.emplace_back (setAsideTime (copy), copy);

    std::sort (aged.begin(), aged.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (size_t i = maxCorruptCopies; i < aged.size(); ++i)
        aged[i].second.deleteFile();
}

juce::File lockFile (const juce::File& file)
{
    // Beside the file, in the user's own folder: a lock in a folder every user shares could be taken by
    // another, and one lock for every settings file would make programs whose settings lie apart (another
    // home folder, a test's own) wait for each other.
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

ScopedLock::ScopedLock (const juce::File& file) : guard (processLock())
{
    const auto lock = lockFile (file);
    if (! lock.getParentDirectory().createDirectory())
        return;

    descriptor = ::open (lock.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) interProcessTimeoutMs;

    while (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            // Another instance holds it too long: the write still goes, whole.
            ::close (descriptor);
            descriptor = -1;
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (lockRetryMs));
    }
}

ScopedLock::~ScopedLock()
{
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
}
} // namespace velmora::settings_file
